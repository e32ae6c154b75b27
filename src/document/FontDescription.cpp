#include "document/FontDescription.h"

#include <algorithm>
#include <climits>

namespace {

// The integer nearest to numerator / denominator (denominator > 0), a half going up, held
// within the range of int.
int roundedQuotient(long long numerator, long long denominator)
{
    const long long twice = 2 * numerator + denominator;
    const long long doubled = 2 * denominator;
    // Floor division, so that negative quotients round up at a half as well.
    long long quotient = twice / doubled;
    if (twice % doubled != 0 && (twice < 0) != (doubled < 0))
        --quotient;
    return static_cast<int>(std::clamp<long long>(quotient, INT_MIN, INT_MAX));
}

} // namespace

int emHeightForPoints(int points, int dotsPerInch)
{
    return roundedQuotient(static_cast<long long>(points) * dotsPerInch, 72);
}

int pointsForEmHeight(int emHeight, int dotsPerInch)
{
    if (dotsPerInch <= 0)
        return 0;
    return roundedQuotient(static_cast<long long>(emHeight) * 72, dotsPerInch);
}
