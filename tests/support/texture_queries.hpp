// What the tests read back about textures: GL state of the texture bound to
// GL_TEXTURE_2D on the active unit (current context needed), and an image
// file decoded as it is stored, top row first, to compare it with.
#pragma once

#include "gpu/gl.hpp"

#include <vector>

GLint textureLevelParameter(int level, GLenum name);
GLint textureParameter(GLenum name);
GLint integerState(GLenum name);
// Selects the unit and reports the 2D texture bound on it.
GLint textureOnUnit(int unit);

struct DecodedImage {
    int width = 0, height = 0, channels = 0;
    std::vector<unsigned char> pixels; // empty if the file did not decode
};

// Leaves the decoder's vertical flip off.
DecodedImage decodeUnflipped(const char* path, int channels);
