// The Wayland kind of the end-to-end tests' desktop: a private headless sway,
// the program's window from its tree, keys from a virtual keyboard, pictures
// from grim. Built only where GLFW has Wayland.
#pragma once

#include "support/desktop.hpp"

#include <memory>

std::unique_ptr<Desktop> makeWaylandDesktop();
