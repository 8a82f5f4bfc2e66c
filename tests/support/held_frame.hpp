// The real program's window at a clock held still, on a desktop of the
// caller's (needs the fixed-clock shim); and crops of such a capture.
#pragma once

#include "support/desktop.hpp"
#include "support/quad_picture.hpp"

#include <string>

struct HeldFrame {
    double clock;      // seconds, so radians of turn
    int renderingType; // 1 to 3, stepped to with R
    bool outlines;     // P held
};

// Starts the program with glfwGetTime answering frame.clock (a preloaded
// shim), presses keys until it shows the picture asked for, captures it once
// two captures in a row agree, then closes it with Esc. Empty, with
// `problem` saying why, if the picture did not show within 30 seconds or the
// program did not exit with 0. What the render test compares with its
// references and what scripts/pictures saves.
Image captureHeldFrame(Desktop& desktop, const HeldFrame& frame, std::string& problem);

// The lower-right quarter of an 800 x 600 capture, where the quad turns.
Image lowerRightQuarter(const Image& window);
// The pixels from (x, y), width x height of them.
Image cropped(const Image& image, int x, int y, int width, int height);
