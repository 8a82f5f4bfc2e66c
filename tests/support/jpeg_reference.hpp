// A JPEG as libjpeg-turbo decodes it with its default (accurate) settings:
// the picture stb_image's decode of an accepted file must agree with.
#pragma once

#include "support/image_files.hpp"

struct ReferenceJpeg {
    int width = 0, height = 0, channels = 0;
    // Chroma sampled at half the width and the full height (4:2:2), where
    // stb_image upsamples the last columns its own way.
    bool halfWidthChroma = false;
    Bytes pixels; // rows top row first, channels as the file has them
};
ReferenceJpeg referenceDecode(const Bytes& jpeg);
