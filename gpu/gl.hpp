// The GL entry points and GLFW, in the one order that compiles: the loader's
// header must come before GLFW's, and GLFW must not pull in a GL header.
#pragma once

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
