// Watching the real program's window from outside: its clear colour in a
// capture, and waiting until a capture shows what a test waits for.
#pragma once

#include "support/desktop.hpp"

#include <functional>

// Whether the capture holds the program's clear colour at (x, y) from the
// top left, as isClearColour judges it.
bool showsClearColour(const Image& image, int x, int y);

// Only the frame loop clears to that colour, so once a corner of the full
// 800 x 600 window shows it, everything the program does before its first
// frame has been done.
bool showsAFrame(const Image& image);

// Captures the window until `shown` holds for a capture; false if the
// program ends or the time runs out first.
bool waitForPicture(Desktop& desktop, Process& program,
                    const std::function<bool(const Image&)>& shown, double seconds);
