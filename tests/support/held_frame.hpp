// The real program's window at a clock held still: the program started on a
// desktop with glfwGetTime answering one fixed value (a preloaded shim),
// keys pressed until it shows the picture asked for, captured once two
// captures in a row agree, then closed with Esc. What the render test
// compares with its reference images and what scripts/pictures saves.
#pragma once

#include "support/desktop.hpp"
#include "support/quad_picture.hpp"

#include <string>

struct HeldFrame {
    double clock;      // seconds, so radians of turn
    int renderingType; // 1 to 3, stepped to with R
    bool outlines;     // P held
};

// The window's picture; empty, with `problem` saying why, if the program
// did not show it within 30 seconds or did not exit with 0 on Esc.
Image captureHeldFrame(Desktop& desktop, const HeldFrame& frame, std::string& problem);

// The lower-right quarter of an 800 x 600 capture, where the quad turns.
Image lowerRightQuarter(const Image& window);
// The pixels from (x, y), width x height of them.
Image cropped(const Image& image, int x, int y, int width, int height);
