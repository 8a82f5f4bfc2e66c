// The matrix that halves the quad, turns it clockwise at one radian per
// second and centres it in the window's lower-right quarter.
#pragma once

#include "gpu/gl.hpp"

#include <glm/glm.hpp>

using FrameTransform = glm::mat4;

// Pure: the same angle always gives the same 16 floats.
FrameTransform buildFrameTransform(float angle);
// Builds the matrix from glfwGetTime() and sends it to "transform" of the
// program id, which must be in use.
void updateFrameTransform(GLuint id);
