// The decisions behind each texture's upload, apart from GL: which file, how
// it is decoded and vetted, and the unpack alignment its rows need. The
// program uses them inside loadQuadTextures; the tests, the fuzz target and
// the benchmarks call them directly.
#pragma once

#include "gpu/gl.hpp"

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
