#pragma once
// Integer arithmetic in device units: products are formed in 64 bits, so no size or
// resolution a printer reports can overflow them.
#include <cstdint>

namespace rounding {

// numerator / denominator to the nearest integer, a half going up (towards +infinity).
// The denominator must not be 0.
std::int64_t roundedQuotient(std::int64_t numerator, std::int64_t denominator);

// value * multiplier / divisor, rounded as above.
std::int64_t scaleRounded(std::int64_t value, std::int64_t multiplier, std::int64_t divisor);

} // namespace rounding
