// Finding a program's window on an X display and reading its pixels, for
// the tests and the benchmarks alike. Xlib's own header stays out: its
// macros (None, Bool, Status) break other headers, GoogleTest's among them.
#pragma once

#include <string>
#include <vector>

struct _XDisplay;
using XWindow = unsigned long;

// The mapped window with exactly this title, of the process pid or one in
// the process group it leads if pid > 0 (GLFW records it in _NET_WM_PID, so
// another program's window of the same title never stands in for it):
// among the root's children and, under a window manager, inside their
// frames. 0 if there is none now. Windows that vanish while they are looked
// at are passed over, not reported.
XWindow findWindow(_XDisplay* display, int pid, const std::string& title);
// What a failed search saw: each window where findWindow looks, with its
// title, owner and whether it is shown.
std::string describeWindows(_XDisplay* display);

// The window's pixels, top row first, as r, g, b; width and height are
// those of the window, or 0 if it could not be read.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    // Channels at (x, y) counted from the top left, as r, g, b.
    const unsigned char* at(int x, int y) const { return &rgb[(y * width + x) * 3]; }
};
// The whole window; empty if it is gone.
Image captureWindow(_XDisplay* display, XWindow window);
// The width x height pixels from (x, y) of the window; empty if it is gone.
Image captureWindow(_XDisplay* display, XWindow window, int x, int y, int width, int height);
