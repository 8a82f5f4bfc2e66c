// Image files made in memory for the tests, from a known pattern, so a
// test knows every pixel a decoder should give back. Rows top row first.
#pragma once

#include <cstdint>
#include <vector>

using Bytes = std::vector<unsigned char>;

// A pattern that differs along both axes and in every channel.
Bytes patterned(int width, int height, int channels);
// The pixels in another channel count, the way the decoder converts them.
Bytes converted(const Bytes& pixels, int from, int to);

Bytes rgbJpeg(int width, int height);
Bytes png(int width, int height, const Bytes& pixels, int channels);
Bytes bmp(int width, int height, int channels);
// 16 bits per sample, the high byte of each from patterned().
Bytes png16(int width, int height, int channels);
// How greyJpeg codes its scans, and which of the two tables they select (DC
// and AC, both id 0) its DHT segments define.
struct JpegTables {
    bool progressive = false;
    bool defineDc = true, defineAc = true;
};
// A one-component JPEG of flat 8 x 8 blocks, and the pixels it decodes to.
Bytes greyJpeg(int blocksWide, int blocksHigh, const JpegTables& tables = {});
Bytes greyPixels(int blocksWide, int blocksHigh);
// The same JPEG with bytes of padding before its frame header, which the
// decoder skips.
Bytes withPaddingBeforeTheFrame(Bytes jpeg);
// The same JPEG with other dimensions in its baseline frame header.
Bytes withDimensions(Bytes jpeg, uint16_t width, uint16_t height);
