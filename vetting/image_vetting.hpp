// The checks an image file passes before stb_image may decode it: read once
// into memory with a bound, a JPEG or a PNG only, and decoded in full by the
// field's hardened decoder of its format (libjpeg-turbo, libpng) without
// a sign of damage, within the texture size limit.
#pragma once

#include <vector>

// The file's bytes, for the decoder to decode, or empty if it is refused.
// maxSize is GL_MAX_TEXTURE_SIZE: a larger width or height is refused from
// the header, before anything is decoded.
std::vector<unsigned char> readVettedImage(const char* path, int maxSize);
