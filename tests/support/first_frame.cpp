/*
 * Judges captures by the colour of a pixel and polls until one satisfies the test's own condition.
 */
#include "support/first_frame.hpp"

#include "harness/clear_colour.hpp"

#include <chrono>

bool showsClearColour(const Image& image, int x, int y)
{
    const unsigned char* p = image.at(x, y);
    return isClearColour(p[0], p[1], p[2]);
}

bool showsAFrame(const Image& image)
{
    // The size is compared first, so an empty capture is turned down before any pixel is read.
    return image.width == 800 && image.height == 600 && showsClearColour(image, 10, 10);
}

bool waitForPicture(Desktop& desktop, Process& program,
                    const std::function<bool(const Image&)>& shown, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (program.running() && std::chrono::steady_clock::now() < deadline)
        if (shown(desktop.capture()))
            return true;
    return false;
}
