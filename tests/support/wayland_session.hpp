// A private headless sway compositor per test, and what the end-to-end
// tests need from it: the program's window from the compositor's tree, its
// pixels (grim), the close request (swaymsg), a second client to take the
// focus, and a virtual keyboard that sends evdev key codes.
#pragma once

#include "harness/process.hpp"
#include "harness/x_window.hpp" // Image

#include <memory>
#include <string>

struct wl_display;
struct wl_proxy;

// Where a window lies on the compositor's output, and whether it has the
// keyboard focus.
struct WaylandWindow {
    bool found = false;
    int x = 0, y = 0, width = 0, height = 0;
    bool focused = false;
};

class SwaySession {
public:
    SwaySession();
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    // Empty once the compositor accepts clients; otherwise why it does not.
    const std::string& problem() const { return failure; }
    // An environment for a client of this compositor and no other display.
    EnvChanges env() const;
    // The socket clients connect to, as an absolute path.
    std::string socketPath() const { return runtimeDir + "/" + displayName; }

    // The window of process pid with this title, as the compositor's tree
    // shows it now.
    WaylandWindow window(int pid, const std::string& title);
    // A swaymsg command; true if the compositor carried it out.
    bool command(const std::string& text);
    // The output's pixels inside the rectangle (grim).
    Image capture(int x, int y, int width, int height);

private:
    std::unique_ptr<ChildProcess> compositor;
    std::string runtimeDir;
    std::string displayName;
    std::string failure;
};

// A keyboard of the virtual-keyboard protocol (wlroots compositors), kept
// from construction to the end: a keyboard made per key would not yet be
// known to the program when a short tap arrives.
class VirtualKeyboard {
public:
    explicit VirtualKeyboard(const SwaySession& session);
    ~VirtualKeyboard();
    VirtualKeyboard(const VirtualKeyboard&) = delete;
    VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

    // Empty when the keyboard exists; otherwise why it does not.
    const std::string& problem() const { return failure; }
    // Presses (true) or releases an evdev key code; true once the compositor
    // has received it.
    bool send(int evdevCode, bool pressed);

private:
    wl_display* display = nullptr;
    wl_proxy* keyboard = nullptr;
    std::string failure;
};
