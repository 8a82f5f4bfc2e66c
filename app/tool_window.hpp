// The program's window for the tests and the benchmarks: the same steps as
// openWindow, with a title of their own so a desktop tells it from the
// program's, and hidden where a test must neither appear nor take the focus.
#pragma once

#include "gpu/gl.hpp"

enum class Visibility { shown, hidden };

GLFWwindow* openToolWindow(const char* title, Visibility visibility);
