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

// With 1 KiB after the end of the image libjpeg-turbo decodes the scan on
// its fast path, which takes a code the empty table cannot hold as symbol 0
// (end of block) and warns of nothing; 4 bytes of zeros at the end of the
// scan keep it from reaching the marker early and falling back.
Bytes scanWithoutItsAcTableOnTheFastPath()
{
    Bytes b = withZerosBeforeTheEnd(greyJpeg(3, 2, {false, true, false}), 4);
    b.resize(b.size() + 1024, 0);
    return b;
}

// Ids past the four table slots, which the library checks only when it
// starts decoding.
Bytes scanNamingDcTable5()
{
    return withFirstScanTables(greyJpeg(5, 3), 0x50);
}

// The AC scan coded in the standard table: libjpeg-turbo's progressive
// decoder assumes no table.
Bytes progressiveAcScanInTheStandardTable()
{
    return greyJpeg(5, 3, {true, true, false, true});
}

// The grey levels run from 108 below mid-grey to 72 above, each block's
// DC coefficient alone: times 4 the darkest block's pixels are 432 below,
// times 5 540 below, past the range of the block check.
Bytes dcTimes4()
{
    return withQuantisers(greyJpeg(5, 3), 4);
}

Bytes dcTimes5()
{
    return withQuantisers(greyJpeg(5, 3), 5);
}

JpegOptions progressive()
{
    JpegOptions o;
    o.progressive = true;
    return o;
}

JpegOptions scanPerComponent()
{
    JpegOptions o;
    o.separateScans = true;
    return o;
}

Bytes sequentialScanPerComponent()
{
    return encodedJpeg(64, 48, scanPerComponent());
}

// The chroma scans' AC table (id 1) is coded, as the encoder's are, in
// the standard table, which libjpeg-turbo's sequential decoder assumes in a
// slot the file leaves undefined; its DC table is defined.
Bytes laterScanWithoutItsAcTable()
{
    return withoutHuffmanTable(sequentialScanPerComponent(), 0x11);
}

// stb_image would leave the chroma planes, or their AC coefficients, as
// memory gave them.
Bytes sequentialWithoutChromaScans()
{
    return withoutScansOf(withoutScansOf(sequentialScanPerComponent(), 2), 3);
}

Bytes progressiveWithoutChromaAcScans()
{
    return withoutScansOf(withoutScansOf(encodedJpeg(64, 48, progressive()), 2), 3);
}

// Every AC coefficient's lowest bit is never sent.
Bytes progressiveWithoutItsLastRefinement()
{
    JpegOptions o = progressive();
    o.grey = true;
    return withoutLastScan(encodedJpeg(64, 48, o));
}

Bytes quantisersChangedBeforeTheLastScan()
{
    return withQuantisationTableBeforeTheLastScan(encodedJpeg(64, 48, progressive()));
}

// libjpeg-turbo reads YCbCr, stb_image RGB.
Bytes rgbIdsUnderJfif()
{
    JpegOptions o;
    o.rgbIds = true;
    return encodedJpeg(64, 48, o);
}

Bytes rgbIdsUnderAdobeTransform1()
{
    JpegOptions o;
    o.rgbIds = true;
    o.adobe = true;
    return encodedJpeg(64, 48, o);
}

Bytes storedAsRgb()
{
    JpegOptions o;
    o.rgb = true;
    return encodedJpeg(64, 48, o);
}

// libjpeg-turbo reads CMYK, stb_image YCbCr with K dropped.
Bytes cmykWithoutAdobeSegment()
{
    JpegOptions o;
    o.cmyk = true;
    return encodedJpeg(64, 48, o);
}

Bytes fillBeforeAStuffedZero()
{
    return withFillBeforeAStuffedZero(rgbJpeg(64, 48));
}

Bytes fillBeforeTheEnd()
{
    return withFillBeforeTheEnd(rgbJpeg(64, 48));
}

// A refinement scan puts its new coefficient after the band's last zero,
// or would put it past the band's end (libjpeg-turbo there, stb_image
// nowhere); for a band of 40, after runs of 16 zeros too.
Bytes refinementAtTheEndOfItsBand()
{
    return refinedJpeg(5, 3);
}

Bytes refinementPastItsBand()
{
    return refinedJpeg(5, 4);
}

Bytes refinementAtCoefficient63()
{
    return refinedJpeg(63, 61);
}

Bytes refinementPastCoefficient63()
{
    return refinedJpeg(63, 62);
}

Bytes refinementAfterRunsOf16Zeros()
{
    return refinedJpeg(40, 38);
}

Bytes refinementRunningOf16ZerosPastItsBand()
{
    return refinedJpeg(40, 39);
}

// A first scan's coefficient after 63 zeros lands at 63 in both decoders,
// which leaves the band 62 zeros for the refinement.
Bytes refinementAfterAFirstCoefficientPast63()
{
    return refinedJpeg(63, 61, 63);
}

Bytes refinementPastItsBandAfterAFirstCoefficientPast63()
{
    return refinedJpeg(63, 62, 63);
}

// Files as encoders write them, their refinements followed block by
// block: restart intervals, and 4:2:0 of odd size, where a component's own
// scans hold fewer blocks than its share of the frame's MCUs.
Bytes progressiveWithRestartMarkers()
{
    JpegOptions o = progressive();
    o.restartInterval = 3;
    return encodedJpeg(333, 20, o);
}

Bytes progressiveGreyOfOddSize()
{
    JpegOptions o = progressive();
    o.grey = true;
    return encodedJpeg(61, 37, o);
}

// Three components of flat mid-grey blocks (every coefficient 0: one 1-bit
// code in each table, for a DC difference of 0 and for end of block), 37 x
// 21 pixels, sampled horizontally by the factors given.
Bytes flatJpegSampled(int luma, int blue, int red)
{
    const int factors[3] = {luma, blue, red};
    Bytes out = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    out.insert(out.end(), 64, 1);
    out.insert(out.end(), {0xFF, 0xC0, 0, 17, 8, 0, 21, 0, 37, 3});
    for (unsigned char i = 0; i < 3; ++i)
        out.insert(out.end(), {static_cast<unsigned char>(i + 1),
                               static_cast<unsigned char>(factors[i] << 4 | 1), 0});
    for (unsigned char table : {0x00, 0x10}) {
        out.insert(out.end(), {0xFF, 0xC4, 0, 20, table, 1});
        out.insert(out.end(), 15, 0);
        out.push_back(0);
    }
    out.insert(out.end(), {0xFF, 0xDA, 0, 12, 3, 1, 0, 2, 0, 3, 0, 0, 63, 0});
    const int mcus = (37 + 8 * luma - 1) / (8 * luma) * 3;
    const int bits = 2 * mcus * (luma + blue + red);
    out.insert(out.end(), static_cast<size_t>(bits / 8), 0);
    if (bits % 8 != 0)
        out.push_back(static_cast<unsigned char>((1 << (8 - bits % 8)) - 1));
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// stb_image and libjpeg-turbo resample in whole factors only.
Bytes wholeSamplingRatio()
{
    return flatJpegSampled(2, 1, 1);
}

Bytes fractionalSamplingRatio()
{
    return flatJpegSampled(3, 2, 1);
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
    {"ScanWithoutItsAcTableOnTheFastPath", scanWithoutItsAcTableOnTheFastPath, 64, false},
    {"ScanNamingDcTable5", scanNamingDcTable5, 64, false},
    {"LaterScanWithoutItsAcTableInTheStandardTable", laterScanWithoutItsAcTable, 64, false},
    {"ProgressiveAcScanInTheStandardTableWithoutItsTable", progressiveAcScanInTheStandardTable, 64,
     false},
    {"DcTimes4ReachingBelowMidGreyBy432", dcTimes4, 64, true},
    {"DcTimes5ReachingBelowMidGreyBy540", dcTimes5, 64, false},
    {"SequentialScanPerComponent", sequentialScanPerComponent, 64, true},
    {"SequentialWithoutItsChromaScans", sequentialWithoutChromaScans, 64, false},
    {"ProgressiveWithoutItsChromaAcScans", progressiveWithoutChromaAcScans, 64, false},
    {"ProgressiveWithoutItsLastRefinement", progressiveWithoutItsLastRefinement, 64, false},
    {"QuantisationTableChangedBeforeTheLastScan", quantisersChangedBeforeTheLastScan, 64, false},
    {"RgbIdsUnderJfif", rgbIdsUnderJfif, 64, false},
    {"RgbIdsUnderAdobeTransform1", rgbIdsUnderAdobeTransform1, 64, false},
    {"StoredAsRgb", storedAsRgb, 64, true},
    {"CmykWithoutAdobeSegment", cmykWithoutAdobeSegment, 64, false},
    {"FillBeforeAStuffedZero", fillBeforeAStuffedZero, 64, false},
    {"FillBeforeTheEndOfImage", fillBeforeTheEnd, 64, true},
    {"RefinementAtTheEndOfItsBand", refinementAtTheEndOfItsBand, 64, true},
    {"RefinementPastItsBand", refinementPastItsBand, 64, false},
    {"RefinementAtCoefficient63", refinementAtCoefficient63, 64, true},
    {"RefinementPastCoefficient63", refinementPastCoefficient63, 64, false},
    {"RefinementAfterRunsOf16Zeros", refinementAfterRunsOf16Zeros, 64, true},
    {"RefinementRunningOf16ZerosPastItsBand", refinementRunningOf16ZerosPastItsBand, 64, false},
    {"RefinementAfterAFirstCoefficientPast63", refinementAfterAFirstCoefficientPast63, 64, true},
    {"RefinementPastItsBandAfterAFirstCoefficientPast63",
     refinementPastItsBandAfterAFirstCoefficientPast63, 64, false},
    {"ProgressiveWithRestartMarkers", progressiveWithRestartMarkers, 512, true},
    {"ProgressiveGreyOfOddSize", progressiveGreyOfOddSize, 64, true},
    {"SamplingFactorsInAWholeRatio", wholeSamplingRatio, 64, true},
    {"SamplingFactorsInAFractionalRatio", fractionalSamplingRatio, 64, false},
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
