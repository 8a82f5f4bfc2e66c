// The quad's two textures: decoded from fixed paths relative to the working
// directory and uploaded once (current context needed), then bound on units
// 0 and 1 every frame.
#pragma once

#include "gpu/gl.hpp"

struct QuadTextures {
    GLuint texture1;
    GLuint texture2;
};

// A file that cannot be opened or decoded, or is larger than the context's
// GL_MAX_TEXTURE_SIZE, prints its failure line; the texture then stays
// without an image. Leaves texture2 bound on unit 0.
QuadTextures loadQuadTextures();
// Puts the program in use and leaves it so.
void assignSamplerUnits(GLuint id);
// Leaves unit 1 active.
void bindQuadTextures(const QuadTextures& textures);
