// The rules of the vetting, file by file, without a GL context: what
// readVettedImage hands on (the file's own bytes) and what it refuses,
// at each rule's boundary. The table of bad images runs the same files
// through the texture loading.
#include "support/image_files.hpp"
#include "support/scratch_directory.hpp"
#include "vetting/image_vetting.hpp"

#include <gtest/gtest.h>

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

} // namespace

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
