// Which picture a capture of the real program's window shows, whatever the
// quad's angle, from shares of the quad's pixels by colour. Needs nothing
// but the capture: the page tests use it too, through tests/tools.
#pragma once

#include "harness/x_window.hpp" // Image

#include <ostream>

// The spinning quad always covers the same number of pixels (its turn has
// determinant one), so shares of the covered area are the same at every
// angle.
struct QuadStats {
    int covered = 0;  // pixels of the 800 x 600 window's lower-right quarter
                      // that do not show the clear colour
    double white = 0; // shares of the covered pixels
    double dark = 0;
    double purple = 0;
    double mean[3] = {0, 0, 0};
};

// The quad turns about the middle of the 800 x 600 window's lower-right
// quarter and never leaves it. Nothing is covered in a capture smaller than
// the window.
QuadStats measureQuad(const Image& window);
// The same from a capture of that quarter alone, 400 x 300: all the page
// tests carry over the browser's protocol.
QuadStats measureQuarter(const Image& quarter);
std::ostream& operator<<(std::ostream& out, const QuadStats& s);

// Whether the quad is drawn filled, whatever it shows.
bool filledQuad(const QuadStats& s);

// One judgment for every end-to-end test, the page tests and
// scripts/pictures. What the window shows: rendering type 1 (both images),
// 2 (the vertex colours), 3 (the first image tinted), the outlines, or
// type 1 with the first image failed, where the second lies over black.
enum class Picture { unclear, outlines, bothImages, vertexColours, tintedImage, overlayAlone };

Picture classify(const QuadStats& s);
std::ostream& operator<<(std::ostream& out, Picture p);
