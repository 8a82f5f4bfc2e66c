// The rules of the vetting, file by file, without a GL context: what
// readVettedImage hands on (the file's own bytes) and what it refuses,
// at each rule's boundary. The table of bad images runs the same files
// through the texture loading.
#include "support/image_catalogue.hpp"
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
    const char* image; // in the catalogue
    int maxSize;
    bool accepted;
};

// libjpeg-turbo would decode the files without tables with its standard
// tables, stb_image with tables it never filled; the files that differ in
// colour or lowest bits read as two pictures; the dequantised pixels of DC
// times 5 reach past the range of the block check, times 4 stay inside.
const VettingCase cases[] = {
    {"JpegWithoutHuffmanTables", "JpegWithoutHuffmanTables", 64, false},
    {"ScanWithoutItsAcTable", "JpegScanWithoutItsAcTable", 64, false},
    {"ProgressiveDcScanNamingALaterAcTable", "ProgressiveJpegDcScanNamingALaterAcTable", 64, true},
    {"ScanWithoutItsAcTableOnTheFastPath", "JpegScanWithoutItsAcTableOnTheFastPath", 64, false},
    {"ScanNamingDcTable5", "JpegScanNamingDcTable5", 64, false},
    {"LaterScanWithoutItsAcTableInTheStandardTable", "JpegLaterScanWithoutItsAcTable", 64, false},
    {"ProgressiveAcScanInTheStandardTableWithoutItsTable",
     "ProgressiveJpegAcScanInTheStandardTable", 64, false},
    {"DcTimes4ReachingBelowMidGreyBy432", "JpegOfDcTimes4", 64, true},
    {"DcTimes5ReachingBelowMidGreyBy540", "JpegOfDcTimes5", 64, false},
    {"SequentialScanPerComponent", "JpegWithAScanPerComponent", 64, true},
    {"SequentialWithoutItsChromaScans", "JpegWithoutItsChromaScans", 64, false},
    {"ProgressiveWithoutItsChromaAcScans", "ProgressiveJpegWithoutItsChromaAcScans", 64, false},
    {"ProgressiveWithoutItsLastRefinement", "ProgressiveGreyJpegWithoutItsLastRefinement", 64,
     false},
    {"QuantisationTableChangedBeforeTheLastScan", "JpegQuantisationTableChangedBeforeTheLastScan",
     64, false},
    {"RgbIdsUnderJfif", "JpegWithRgbIdsUnderJfif", 64, false},
    {"RgbIdsUnderAdobeTransform1", "JpegWithRgbIdsUnderAdobeTransform1", 64, false},
    {"StoredAsRgb", "JpegStoredAsRgb", 64, true},
    {"CmykWithoutAdobeSegment", "CmykJpegWithoutAdobeSegment", 64, false},
    {"FillBeforeAStuffedZero", "JpegWithFillBeforeAStuffedZero", 64, false},
    {"FillBeforeTheEndOfImage", "JpegWithFillBeforeTheEndOfImage", 64, true},
    // A refinement scan puts its new coefficient after the band's last zero,
    // or would put it past the band's end (libjpeg-turbo there, stb_image
    // nowhere); for a band of 40, after runs of 16 zeros too; after a first
    // scan's coefficient that lands at 63 from past it.
    {"RefinementAtTheEndOfItsBand", "JpegRefinementAtTheEndOfItsBand", 64, true},
    {"RefinementPastItsBand", "JpegRefinementPastItsBand", 64, false},
    {"RefinementAtCoefficient63", "JpegRefinementAtCoefficient63", 64, true},
    {"RefinementPastCoefficient63", "JpegRefinementPastCoefficient63", 64, false},
    {"RefinementAfterRunsOf16Zeros", "JpegRefinementAfterRunsOf16Zeros", 64, true},
    {"RefinementRunningOf16ZerosPastItsBand", "JpegRefinementRunningOf16ZerosPastItsBand", 64,
     false},
    {"RefinementAfterAFirstCoefficientPast63", "JpegRefinementAfterAFirstCoefficientPast63", 64,
     true},
    {"RefinementPastItsBandAfterAFirstCoefficientPast63",
     "JpegRefinementPastItsBandAfterAFirstCoefficientPast63", 64, false},
    // Files as encoders write them, their refinements followed block by
    // block.
    {"ProgressiveWithRestartMarkers", "ProgressiveJpegOf333x20WithRestartMarkers", 512, true},
    {"ProgressiveGreyOfOddSize", "ProgressiveGreyJpegOf61x37", 64, true},
    // stb_image and libjpeg-turbo resample in whole factors only.
    {"SamplingFactorsInAWholeRatio", "JpegOfSamplingFactorsInAWholeRatio", 64, true},
    {"SamplingFactorsInAFractionalRatio", "JpegOfSamplingFactorsInAFractionalRatio", 64, false},
    {"JpegAsWideAsTheLimit", "JpegOf64x16", 64, true},
    {"JpegWiderThanTheLimit", "JpegOf64x16", 63, false},
    {"PngAsTallAsTheLimit", "PngOf16x64", 64, true},
    {"PngTallerThanTheLimit", "PngOf16x64", 63, false},
    // A file may be 16 MiB plus 9 bytes per declared pixel long; bytes
    // after the end of the image count too.
    {"TrailingBytesWithinTheFileLimit", "PngWithTrailingBytesUpToTheFileLimit", 64, true},
    {"TrailingBytesPastTheFileLimit", "PngWithTrailingBytesPastTheFileLimit", 64, false},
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
    const char* image;      // in the catalogue
    std::uint64_t rowBytes; // what the declared rows need inflated
};

const InflationCase inflationCases[] = {
    {"PngDeclaringOnePixel", "PngOf1PixelInflatingTo1GiB", 5},
    {"PngWithDataInALaterChunk", "PngOf16384x1With272MiBInALaterChunk", 1 + 16384 * 4},
    // Adam7's seven passes of 37 x 29: one filter byte per row of a pass.
    {"SoundInterlacedPng", "InterlacedPngOf37x29", 37 * 29 * 4 + 15 + 8 + 4 + 15 + 8 + 15 + 15},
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
    writeFile(path, testImage(c.image));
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
    const Bytes bytes = testImage(c.image);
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
