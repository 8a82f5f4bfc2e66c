// A JPEG as libjpeg-turbo decodes it with its default (accurate) settings,
// but for the one column of a 4:2:2 file that stb_image upsamples its own
// way: the picture stb_image's decode of an accepted file must agree with,
// and how far it may stray. Needs libjpeg-turbo; the tests and the fuzz target
// both check this agreement.
#pragma once

#include "support/image_files.hpp"

struct ReferenceJpeg {
    int width = 0, height = 0, channels = 0;
    Bytes pixels; // rows top row first, channels as the file has them
};
ReferenceJpeg referenceDecode(const Bytes& jpeg);

// One sample of the two decodes and the largest difference allowed there.
struct SampleDifference {
    int amount = 0, limit = 0;
    int x = 0, y = 0, channel = 0;
};
// Of stb_image's decode (the reference's size and channel count, rows top
// row first), the sample furthest over its limit, or closest to it: the
// decoders agree when its amount is within its limit.
SampleDifference worstDifference(const ReferenceJpeg& reference, const unsigned char* decoded);
