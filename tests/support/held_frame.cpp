/*
 * Runs the program under a fixed clock, steps it to the wanted picture with keys, and returns a
 * capture that has stopped changing. The start picture has to settle before keys are sent, and the
 * settled result is taken while P is still held.
 */
#include "support/held_frame.hpp"

#include "support/shims.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

Picture pictureOf(const HeldFrame& frame)
{
    if (frame.outlines)
        return Picture::outlines;
    const Picture types[] = {Picture::bothImages, Picture::vertexColours, Picture::tintedImage};
    // renderingType counts from 1, so 3 picks the last entry; other values than 1 to 3 are outside
    // the array.
    return types[frame.renderingType - 1];
}

// Captures until the picture is `wanted` in two captures in a row that
// agree to the byte: with the clock held, every frame after the keys' is
// the same.
Image steadyCapture(Desktop& desktop, Process& program, Picture wanted)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Image previous;
    while (program.running() && std::chrono::steady_clock::now() < deadline) {
        Image image = desktop.capture();
        // The first non-empty capture cannot match the empty `previous`, so at least two captures
        // are taken.
        if (classify(measureQuad(image)) == wanted && image.width > 0 && image.rgb == previous.rgb)
            return image;
        previous = std::move(image);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

} // namespace

Image captureHeldFrame(Desktop& desktop, const HeldFrame& frame, std::string& problem)
{
    char clock[32];
    std::snprintf(clock, sizeof clock, "%.17g", frame.clock);
    EnvChanges env = desktop.env();
    env["VANTOREL_CLOCK"] = clock;
    preloadShims(env, {VANTOREL_CLOCK_SHIM});
    Process program({VANTOREL_BINARY}, env);
    if (!desktop.waitForWindowOf(program, 30)) {
        problem = "no window: " + program.output();
        return {};
    }
    Image shot = steadyCapture(desktop, program, Picture::bothImages);
    // The program starts at type 1, so type 3 takes two taps and type 1 none.
    for (int type = 1; type < frame.renderingType && shot.width > 0; ++type)
        desktop.tap(Key::r);
    if (frame.outlines)
        desktop.press(Key::p);
    if (shot.width > 0)
        shot = steadyCapture(desktop, program, pictureOf(frame));
    if (frame.outlines)
        desktop.release(Key::p);
    // Sent after a missing picture too, so that the program can end before the wait.
    desktop.tap(Key::escape);
    const int status = program.wait(20);
    if (shot.width == 0)
        problem = "the picture did not show";
    else if (status != 0)
        problem = "exit status " + std::to_string(status);
    // `problem` has to be empty on entry: it is assigned on failure alone, and any text in it
    // discards the shot.
    return problem.empty() ? shot : Image{};
}

Image cropped(const Image& image, int x, int y, int width, int height)
{
    Image part;
    part.width = width;
    part.height = height;
    for (int row = y; row < y + height; ++row)
        part.rgb.insert(part.rgb.end(), image.at(x, row), image.at(x, row) + width * 3);
    return part;
}

Image lowerRightQuarter(const Image& window)
{
    return cropped(window, 400, 300, 400, 300);
}
