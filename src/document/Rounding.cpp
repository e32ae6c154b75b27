#include "document/Rounding.h"

namespace rounding {

namespace {

std::int64_t floorQuotient(std::int64_t numerator, std::int64_t denominator)
{
    std::int64_t quotient = numerator / denominator;
    if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0)))
        --quotient;
    return quotient;
}

} // namespace

std::int64_t roundedQuotient(std::int64_t numerator, std::int64_t denominator)
{
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    // floor(n / d + 1/2) = floor((2n + d) / 2d); the operands stay far below 2^62 for the
    // 32-bit values multiplied here.
    return floorQuotient(2 * numerator + denominator, 2 * denominator);
}

std::int64_t scaleRounded(std::int64_t value, std::int64_t multiplier, std::int64_t divisor)
{
    return roundedQuotient(value * multiplier, divisor);
}

} // namespace rounding
