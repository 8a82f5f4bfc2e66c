// A private Xvfb server per test, so tests that move the input focus or send
// keys never disturb each other, and the X calls the end-to-end tests need:
// find the program's window, read its pixels, ask it to close.
#pragma once

#include "harness/process.hpp"

// Xlib's own header stays out: its macros (None, Bool, Status) break other
// headers, GoogleTest's among them.
struct _XDisplay;
using XWindow = unsigned long;

#include <memory>
#include <string>
#include <vector>

class XvfbServer {
public:
    explicit XvfbServer(const std::vector<std::string>& extraArgs = {});
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", empty if the server did not start.
    const std::string& name() const { return displayName; }
    // An environment for a child that uses this server and no other.
    EnvChanges env() const;

private:
    int pid = -1;
    std::string displayName;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb; // top row first

    // Channels at (x, y) counted from the top left, as r, g, b.
    const unsigned char* at(int x, int y) const { return &rgb[(y * width + x) * 3]; }
};

// A connection to an X server, closed when it goes.
class XConnection {
public:
    explicit XConnection(const std::string& displayName);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    // The mapped top-level window with this exact title, or 0 after the time.
    XWindow waitForWindow(const std::string& title, double seconds);
    Image capture(XWindow window);
    // What a window manager sends when the user closes the window.
    void sendDeleteRequest(XWindow window);
    void focus(XWindow window);
    // A plain window of our own, to take the focus away from the program.
    XWindow createOtherWindow();

private:
    _XDisplay* display = nullptr;
};

// xdotool against the given server; true if it succeeded.
bool xdotool(const XvfbServer& server, const std::vector<std::string>& args);
