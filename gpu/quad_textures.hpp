// The quad's two textures: decoded from fixed paths relative to the working
// directory and uploaded once (current context needed), then bound on units
// 0 and 1 every frame.
#pragma once

#include "gpu/gl.hpp"

struct QuadTextures {
    GLuint texture1;
    GLuint texture2;
};

// One image file and the upload it gets; the format belongs to the file, not
// to what the decoder finds in it.
struct TextureSource {
    const char* path;
    GLenum format;
    int channels;
    const char* failureLine;
};

extern const TextureSource texture1Source;
extern const TextureSource texture2Source;

// GL's default unpack alignment of 4, or 1 for rows whose length in bytes is
// not a multiple of 4.
GLint unpackAlignmentFor(int width, int channels);

// The source's file decoded to the channel count its upload reads, or null if
// it cannot be opened or decoded, or the checks of vetting/image_vetting.hpp
// refuse it (among them a width or height above maxSize).
// Rows come bottom first once loadQuadTextures has turned the decoder's flip
// on. Release with stbi_image_free.
unsigned char* decodeTextureImage(const TextureSource& source, int maxSize, int* width,
                                  int* height);

// A file that cannot be opened or decoded, or is larger than the context's
// GL_MAX_TEXTURE_SIZE, prints its failure line; the texture then stays
// without an image. Leaves texture2 bound on unit 0.
QuadTextures loadQuadTextures();
// Puts the program in use and leaves it so.
void assignSamplerUnits(GLuint id);
// Leaves unit 1 active.
void bindQuadTextures(const QuadTextures& textures);
