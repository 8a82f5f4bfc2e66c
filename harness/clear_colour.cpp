/*
 * Accepts a pixel with red from 49 to 53 and green and blue from 75 to 78.
 */
#include "harness/clear_colour.hpp"

#include <cmath>

bool isClearColour(int r, int g, int b)
{
    const double clear[3] = {0.2 * 255, 0.3 * 255, 0.3 * 255};
    const int got[3] = {r, g, b};
    for (int c = 0; c < 3; ++c)
        if (std::abs(got[c] - clear[c]) > 2)
            return false;
    return true;
}
