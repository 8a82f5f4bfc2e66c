// A private Xvfb server per test, so tests that move the input focus or send
// keys never disturb each other, the user's own display for tests that can
// run there, and the X calls the end-to-end tests need: find the program's
// window, read its pixels, ask it to close.
#pragma once

#include "harness/process.hpp"
#include "harness/x_window.hpp"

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
    // The file with the cookie its clients need (XAUTHORITY).
    const std::string& authority() const { return authorityFile; }
    // An environment for a child that uses this server and no other, with
    // a private runtime directory.
    EnvChanges env() const;

private:
    std::string runtimeDir;
    std::string authorityFile;
    std::unique_ptr<ChildProcess> server;
    std::string displayName;
};

// True when the suite runs on the user's own display and driver
// (VANTOREL_OWN_DISPLAY=1, which scripts/test --own-display sets) instead of
// private Xvfb servers.
bool onOwnDisplay();

// Where an end-to-end test that needs no private server runs the program: a
// private Xvfb server of its own, or the user's X display when the suite
// runs there.
class TestDisplay {
public:
    TestDisplay();

    // ":N" or the user's DISPLAY; empty if there is none to use.
    const std::string& name() const { return server ? server->name() : ownName; }
    // The cookie file for it; empty on the user's display (Xlib's own
    // search, XAUTHORITY or ~/.Xauthority).
    std::string authority() const { return server ? server->authority() : ""; }
    // An environment for a child on this display. On the user's display it
    // keeps the child on X (no Wayland), where its window can be watched.
    EnvChanges env() const;

private:
    std::unique_ptr<XvfbServer> server;
    std::string ownName;
};

// A connection to an X server, closed when it goes.
class XConnection {
public:
    // With the cookie in the authority file, if one is named.
    XConnection(const std::string& displayName, const std::string& authority);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    // The mapped top-level window with this exact title, or 0 after the time.
    XWindow waitForWindow(const std::string& title, double seconds);
    // The same, but only a window of the process pid (GLFW sets _NET_WM_PID),
    // so another program's window of that title never stands in for it.
    XWindow waitForWindowOf(int pid, const std::string& title, double seconds);
    // Each window the searches look at: title, owner, shown or not.
    std::string describeWindows();
    // The window's picture: its own pixels, or those of the one child window
    // a Windows program's window has under Wine (inside a frame it draws).
    Image capture(XWindow window);
    // What a window manager sends when the user closes the window.
    void sendDeleteRequest(XWindow window);
    // Gives the window the input focus, as a window manager would.
    void focus(XWindow window);
    // A plain window of our own, to take the focus away from the program.
    XWindow createOtherWindow();

private:
    _XDisplay* display = nullptr;
};

// xdotool against the given server; true if it succeeded.
bool xdotool(const XvfbServer& server, const std::vector<std::string>& args);
