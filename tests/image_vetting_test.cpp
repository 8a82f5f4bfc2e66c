// The rules of the vetting, file by file, without a GL context: what
// readVettedImage hands on (the file's own bytes) and what it refuses,
// at each rule's boundary. The table of bad images runs the same files
// through the texture loading.
#include "support/image_files.hpp"
#include "support/scratch_directory.hpp"
#include "vetting/image_vetting.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>

namespace {

struct VettingCase {
    const char* name;
    Bytes (*make)();
    int maxSize;
    bool accepted;
};

// libjpeg-turbo would decode these with its standard tables; stb_image with
// tables it never filled.
Bytes noHuffmanTables()
{
    return withoutHuffmanTables(rgbJpeg(64, 48));
}

Bytes scanWithoutItsAcTable()
{
    return greyJpeg(5, 3, {false, true, false});
}

// The DC scan names an AC table that only a later segment defines.
Bytes progressiveWithALaterAcTable()
{
    return greyJpeg(5, 3, {true, true, true});
}

Bytes jpeg64Wide()
{
    return rgbJpeg(64, 16);
}

Bytes png64Tall()
{
    return png(16, 64, patterned(16, 64, 4), 4);
}

// A file may be 16 MiB plus 9 bytes per declared pixel long; bytes after
// the end of the image count too.
Bytes onePixelPngOfLength(size_t length)
{
    Bytes b = png(1, 1, patterned(1, 1, 4), 4);
    b.resize(length, 0);
    return b;
}

Bytes trailingWithinTheLimit()
{
    return onePixelPngOfLength((16u << 20) + 9);
}

Bytes trailingPastTheLimit()
{
    return onePixelPngOfLength((16u << 20) + 10);
}

const VettingCase cases[] = {
    {"JpegWithoutHuffmanTables", noHuffmanTables, 64, false},
    {"ScanWithoutItsAcTable", scanWithoutItsAcTable, 64, false},
    {"ProgressiveDcScanNamingALaterAcTable", progressiveWithALaterAcTable, 64, true},
    {"JpegAsWideAsTheLimit", jpeg64Wide, 64, true},
    {"JpegWiderThanTheLimit", jpeg64Wide, 63, false},
    {"PngAsTallAsTheLimit", png64Tall, 64, true},
    {"PngTallerThanTheLimit", png64Tall, 63, false},
    {"TrailingBytesWithinTheFileLimit", trailingWithinTheLimit, 64, true},
    {"TrailingBytesPastTheFileLimit", trailingPastTheLimit, 64, false},
};

void PrintTo(const VettingCase& c, std::ostream* out)
{
    *out << c.name;
}

class ImageVetting : public ::testing::TestWithParam<VettingCase> {};

// Every byte zlib inflates in this program, the vetting's and libpng's
// alike: this definition takes the place of zlib's for both, and passes
// each call on to it.
std::uint64_t bytesInflated = 0;

} // namespace

extern "C" int inflate(z_streamp stream, int flush)
{
    using Inflate = int (*)(z_streamp, int);
    static const auto real = reinterpret_cast<Inflate>(dlsym(RTLD_NEXT, "inflate"));
    const uInt room = stream->avail_out;
    const int status = real(stream, flush);
    bytesInflated += room - stream->avail_out;
    return status;
}

namespace {

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

// Image data that inflates to more than the declared image needs, and a
// file that needs what it holds: the vetting inflates no more than what
// the rows need, once for its own count and once in libpng.
struct InflationCase {
    const char* name;
    Bytes (*make)();
    std::uint64_t rowBytes; // what the declared rows need inflated
};

Bytes oneRgbaPixelInflatingTo64MiB()
{
    return pngInflatingTo(1, 1, 64u << 20);
}

Bytes rowsEndingBefore64MiBInALaterChunk()
{
    return pngWithImageDataInALaterChunk(16384, 64u << 20);
}

Bytes soundInterlacedPng()
{
    return interlacedPng(37, 29, 4);
}

const InflationCase inflationCases[] = {
    {"PngDeclaringOnePixel", oneRgbaPixelInflatingTo64MiB, 5},
    {"PngWithDataInALaterChunk", rowsEndingBefore64MiBInALaterChunk, 1 + 16384 * 4},
    // Adam7's seven passes of 37 x 29: one filter byte per row of a pass.
    {"SoundInterlacedPng", soundInterlacedPng, 37 * 29 * 4 + 15 + 8 + 4 + 15 + 8 + 15 + 15},
};

void PrintTo(const InflationCase& c, std::ostream* out)
{
    *out << c.name;
}

class PngInflation : public ::testing::TestWithParam<InflationCase> {};

} // namespace

TEST_P(PngInflation, InflatesNoMoreThanTheDeclaredRowsNeed)
{
    const InflationCase& c = GetParam();
    ScratchDirectory scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string path = scratch.path + "/image";
    writeFile(path, c.make());
    bytesInflated = 0;
    readVettedImage(path.c_str(), 16384);
    EXPECT_GT(bytesInflated, 0u);
    EXPECT_LE(bytesInflated, 2 * (c.rowBytes + 1));
}

INSTANTIATE_TEST_SUITE_P(Bounds, PngInflation, ::testing::ValuesIn(inflationCases),
                         [](const ::testing::TestParamInfo<InflationCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_P(ImageVetting, HandsOnTheFileOrRefusesIt)
{
    const VettingCase& c = GetParam();
    ScratchDirectory scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string path = scratch.path + "/image";
    const Bytes bytes = c.make();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    const Bytes vetted = readVettedImage(path.c_str(), c.maxSize);
    if (c.accepted)
        EXPECT_TRUE(vetted == bytes) << vetted.size() << " bytes of " << bytes.size();
    else
        EXPECT_TRUE(vetted.empty());
}

INSTANTIATE_TEST_SUITE_P(Rules, ImageVetting, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<VettingCase>& info) {
                             return std::string(info.param.name);
                         });
