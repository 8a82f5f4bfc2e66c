// Watches an X display for the first frame of a window: the moment the
// mapped top-level window of a given process, with a given title, shows the
// clear colour. Needs DISPLAY.
#pragma once

#include <string>
#include <sys/types.h>

struct _XDisplay;

class WindowWatcher {
public:
    // Held open for the watcher's life, the connection also keeps the X
    // server from resetting each time its last other client goes; during a
    // reset new connections are refused and the next client starts slower.
    WindowWatcher();
    ~WindowWatcher();
    WindowWatcher(const WindowWatcher&) = delete;
    WindowWatcher& operator=(const WindowWatcher&) = delete;

    bool connected() const { return display != nullptr; }
    // Seconds on nowSeconds()'s clock at which the pixel at (x, y) of the
    // process's window titled title first showed the program's clear colour
    // (as isClearColour judges it), or -1 after the time limit.
    double waitForClearColour(pid_t pid, const std::string& title, int x, int y,
                              double limitSeconds);
    // Until the process's window is gone: a killed client's window outlives
    // it until the server has seen the connection close, and the server's
    // work on it would weigh on the next client's start.
    bool waitForNoWindow(pid_t pid, const std::string& title, double limitSeconds);

private:
    _XDisplay* display = nullptr;
};
