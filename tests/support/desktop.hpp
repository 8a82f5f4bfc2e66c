// The end-to-end tests' view of where the real program runs: a private
// desktop of its own, X11 (Xvfb, xdotool, XGetImage) or Wayland (headless
// sway, a virtual keyboard, grim, swaymsg), chosen for the whole run by
// VANTOREL_DESKTOP (scripts/test --wayland sets "wayland"). The same
// scenario runs on either: find the window, read its picture, press and
// release keys, move the focus away and back, ask the window to close.
#pragma once

#include "harness/process.hpp"
#include "harness/x_window.hpp" // Image

#include <memory>
#include <string>
#include <vector>

enum class Key { escape, r, p };

class Desktop {
public:
    virtual ~Desktop() = default;

    // Empty once the desktop is up; otherwise why it is not.
    virtual std::string problem() const = 0;
    // An environment for the program on this desktop and no other display.
    virtual EnvChanges env() const = 0;
    // Waits for the program's window titled "Vantorel" to be shown with the
    // input focus; false after the time.
    virtual bool waitForWindowOf(const Process& program, double seconds) = 0;
    // The window's picture, top row first; empty if it cannot be had.
    virtual Image capture() = 0;
    // True once the key has been sent.
    virtual bool press(Key key) = 0;
    virtual bool release(Key key) = 0;
    bool tap(Key key) { return press(key) && release(key); }
    // A second client takes the input focus, then gives it back.
    virtual void focusElsewhere() = 0;
    virtual void focusProgram() = 0;
    // What a window manager or compositor sends when the user closes the
    // window.
    virtual void requestClose() = 0;
};

// True when this run's desktop is Wayland.
bool onWayland();

// A private desktop of the run's kind. xServerArgs go to Xvfb and mean
// nothing to the Wayland side: its key repeat is made by GLFW itself, for
// keys it saw pressed.
std::unique_ptr<Desktop> makeDesktop(const std::vector<std::string>& xServerArgs = {});
