/*
 * Converts between points and device pixels, rounding in 64 bits and clamping the result to int.
 */
#include "document/FontDescription.h"

#include "document/Rounding.h"

#include <algorithm>
#include <climits>

namespace {

// Held within the range of int.
int toInt(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

} // namespace

int emHeightForPoints(int points, int dotsPerInch)
{
    // 12 points at 96 dots per inch: 1152 / 72 = 16 pixels.
    return toInt(rounding::scaleRounded(points, dotsPerInch, 72));
}

int pointsForEmHeight(int emHeight, int dotsPerInch)
{
    // Zero would be the divisor below.
    if (dotsPerInch <= 0)
        return 0;
    return toInt(rounding::scaleRounded(emHeight, 72, dotsPerInch));
}
