#include "support/image_catalogue.hpp"

#include <cstdint>
#include <stdexcept>

namespace {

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

JpegOptions withOptions(void (*set)(JpegOptions&))
{
    JpegOptions o;
    set(o);
    return o;
}

JpegOptions rgbIds(bool adobe)
{
    JpegOptions o;
    o.rgbIds = true;
    o.adobe = adobe;
    return o;
}

Bytes rgbaPng(int width, int height)
{
    return png(width, height, patterned(width, height, 4), 4);
}

Bytes cutShort(Bytes file, size_t size)
{
    file.resize(size);
    return file;
}

// A PNG of one pixel, then zeros up to length bytes: bytes after the end
// of the image count toward the file limit of 16 MiB plus 9 bytes per
// declared pixel.
Bytes onePixelPngOfLength(size_t length)
{
    Bytes b = rgbaPng(1, 1);
    b.resize(length, 0);
    return b;
}

struct Entry {
    const char* name;
    Bytes (*make)();
};

// The hostile files are as large as the ones that stalled, crashed or
// bloated the program before the vetting.
const Entry catalogue[] = {
    // The usual kinds of the two images: a JPEG, a PNG with alpha.
    {"RgbJpeg", [] { return rgbJpeg(64, 48); }},
    {"RgbaPng", [] { return rgbaPng(64, 48); }},
    // Wider than any GL implementation's GL_MAX_TEXTURE_SIZE (at most
    // 32768), well within what the decoder takes.
    {"JpegWiderThanAnyTextureLimit", [] { return withDimensions(rgbJpeg(16, 16), 65535, 16); }},
    // Beyond the texture limit of llvmpipe and most GPUs, and 1.2 GB once
    // decoded, in a few hundred bytes.
    {"JpegDeclaring20000Square", [] { return withDimensions(rgbJpeg(16, 16), 20000, 20000); }},
    {"JpegOf64x16", [] { return rgbJpeg(64, 16); }},
    {"PngOf16x64", [] { return rgbaPng(16, 64); }},
    // Cut short within their headers: refused by every version of the
    // decoder.
    {"JpegCutShortInItsHeaders", [] { return cutShort(rgbJpeg(64, 48), 40); }},
    {"PngCutShortInItsHeaders", [] { return cutShort(rgbaPng(64, 48), 40); }},
    {"GreyJpeg", [] { return greyJpeg(5, 3); }},
    {"RgbJpegOf333x20", [] { return rgbJpeg(333, 20); }},
    {"JpegDeclaring65000Square", [] { return withDimensions(rgbJpeg(16, 16), 65000, 65000); }},
    // A Radiance HDR file whose first run-length count is 0: the decoder
    // would never get past that scanline.
    {"HdrThatNeverEndsDecoding",
     [] {
         const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 8\n";
         Bytes bytes(header.begin(), header.end());
         bytes.insert(bytes.end(), {2, 2, 0, 8, 0});
         return bytes;
     }},
    {"JpegWithAHuffmanTableOf656Codes", [] { return withOversizedHuffmanTable(greyJpeg(5, 3)); }},
    {"JpegScanHeaderCutShort", [] { return withScanHeaderCutShort(greyJpeg(5, 3), 0); }},
    {"JpegScanHeaderCutShortAfterA24KbSegment",
     [] { return withScanHeaderCutShort(greyJpeg(5, 3), 24000); }},
    {"JpegWithoutQuantisationTable", [] { return withoutQuantisationTable(greyJpeg(5, 3)); }},
    {"JpegWithoutHuffmanTables", [] { return withoutHuffmanTables(rgbJpeg(64, 48)); }},
    {"JpegWithASecondFrameHeader", [] { return withSecondFrameHeader(greyJpeg(5, 3)); }},
    {"JpegWithABadHuffmanTableAfterTheFrame",
     [] { return withBadHuffmanTableAfterTheFrame(greyJpeg(5, 3)); }},
    // Every scan walks every block of the frame; the vetting takes up to 32.
    {"JpegOf32Scans", [] { return emptyScansJpeg(64, 48, 32); }},
    {"JpegOf33Scans", [] { return emptyScansJpeg(64, 48, 33); }},
    {"JpegOf6000EmptyScansOver4096Square", [] { return emptyScansJpeg(4096, 4096, 6000); }},
    {"PngOf1PixelInflatingTo1GiB", [] { return pngInflatingTo(1, 1, std::uint64_t{1} << 30); }},
    // Its rows end in the first IDAT; 272 MiB of zeros follow in a third.
    {"PngOf16384x1With272MiBInALaterChunk",
     [] { return pngWithImageDataInALaterChunk(16384, 272u << 20); }},
    {"PngWithAWrongHeaderCrc", [] { return withAWrongCrc(rgbaPng(64, 48), "IHDR"); }},
    // Scans that decode with a Huffman table no DHT segment defined.
    {"JpegScanWithoutItsAcTable",
     [] {
         return greyJpeg(5, 3, {false, true, false});
     }},
    {"ProgressiveJpegAcScanWithoutItsTable",
     [] {
         return greyJpeg(5, 3, {true, true, false});
     }},
    // The decoder skips padding ahead of the frame header; a check that lost
    // step there would never see the scan.
    {"PaddingBeforeTheFrameOfAJpegWithoutItsAcTable",
     [] {
         return withPaddingBeforeTheFrame(greyJpeg(5, 3, {true, true, false}));
     }},
    // Its DC scan names an AC table that only a later segment defines, as
    // ordinary progressive files do.
    {"ProgressiveJpegDcScanNamingALaterAcTable",
     [] {
         return greyJpeg(5, 3, {true, true, true});
     }},
    // With 1 KiB after the end of the image libjpeg-turbo decodes the scan
    // on its fast path, which takes a code the empty table cannot hold as
    // symbol 0 (end of block) and warns of nothing; 4 bytes of zeros at the
    // end of the scan keep it from reaching the marker early and falling
    // back.
    {"JpegScanWithoutItsAcTableOnTheFastPath",
     [] {
         Bytes b = withZerosBeforeTheEnd(greyJpeg(3, 2, {false, true, false}), 4);
         b.resize(b.size() + 1024, 0);
         return b;
     }},
    // Ids past the four table slots, which libjpeg-turbo checks only when
    // it starts decoding.
    {"JpegScanNamingDcTable5", [] { return withFirstScanTables(greyJpeg(5, 3), 0x50); }},
    // The AC scan coded in the standard table: libjpeg-turbo's progressive
    // decoder assumes no table.
    {"ProgressiveJpegAcScanInTheStandardTable",
     [] {
         return greyJpeg(5, 3, {true, true, false, true});
     }},
    // The grey levels run from 108 below mid-grey to 72 above, each
    // block's DC coefficient alone: times 4 the darkest block's pixels are
    // 432 below, times 5 540 below, times 16 1728 below.
    {"JpegOfDcTimes4", [] { return withQuantisers(greyJpeg(5, 3), 4); }},
    {"JpegOfDcTimes5", [] { return withQuantisers(greyJpeg(5, 3), 5); }},
    {"JpegOfDcTimes16", [] { return withQuantisers(greyJpeg(5, 3), 16); }},
    // Valid files from libjpeg-turbo's encoder.
    {"BaselineJpeg420", [] { return encodedJpeg(64, 48, {}); }},
    {"BaselineJpeg444",
     [] { return encodedJpeg(64, 48, withOptions([](JpegOptions& o) { o.subsampled = false; })); }},
    {"BaselineJpeg422Of333x20",
     [] {
         return encodedJpeg(333, 20, withOptions([](JpegOptions& o) { o.halfWidthChroma = true; }));
     }},
    {"BaselineJpeg422Of333x20WithAColourEdgeAtTheRight",
     [] {
         return encodedJpeg(333, 20, withOptions([](JpegOptions& o) {
                                o.halfWidthChroma = true;
                                o.colourEdgeAtTheRight = true;
                            }));
     }},
    {"ProgressiveEncodedJpeg", [] { return encodedJpeg(64, 48, progressive()); }},
    {"JpegWithRestartMarkers",
     [] {
         return encodedJpeg(64, 48, withOptions([](JpegOptions& o) { o.restartInterval = 1; }));
     }},
    {"GreyscaleEncodedJpeg",
     [] { return encodedJpeg(64, 48, withOptions([](JpegOptions& o) { o.grey = true; })); }},
    {"ProgressiveJpegWithExifAndIccSegments",
     [] {
         JpegOptions o = progressive();
         o.exif = true;
         o.icc = true;
         return encodedJpeg(64, 48, o);
     }},
    {"JpegWithAScanPerComponent", [] { return encodedJpeg(64, 48, scanPerComponent()); }},
    // The chroma scans' AC table (id 1) is coded, as the encoder's are, in
    // the standard table, which libjpeg-turbo's sequential decoder assumes
    // in a slot the file leaves undefined; its DC table is defined.
    {"JpegLaterScanWithoutItsAcTable",
     [] { return withoutHuffmanTable(encodedJpeg(64, 48, scanPerComponent()), 0x11); }},
    // stb_image would leave the chroma planes, or their AC coefficients, as
    // memory gave them.
    {"JpegWithoutItsChromaScans",
     [] { return withoutScansOf(withoutScansOf(encodedJpeg(64, 48, scanPerComponent()), 2), 3); }},
    {"ProgressiveJpegWithoutItsChromaAcScans",
     [] { return withoutScansOf(withoutScansOf(encodedJpeg(64, 48, progressive()), 2), 3); }},
    // Every AC coefficient's lowest bit is never sent.
    {"ProgressiveJpegWithoutItsLastRefinement",
     [] { return withoutLastScan(encodedJpeg(64, 48, progressive())); }},
    {"ProgressiveGreyJpegWithoutItsLastRefinement",
     [] {
         JpegOptions o = progressive();
         o.grey = true;
         return withoutLastScan(encodedJpeg(64, 48, o));
     }},
    {"JpegQuantisationTableChangedBeforeTheLastScan",
     [] { return withQuantisationTableBeforeTheLastScan(encodedJpeg(64, 48, progressive())); }},
    // libjpeg-turbo reads YCbCr, stb_image RGB.
    {"JpegWithRgbIdsUnderJfif", [] { return encodedJpeg(64, 48, rgbIds(false)); }},
    {"JpegWithRgbIdsUnderAdobeTransform1", [] { return encodedJpeg(64, 48, rgbIds(true)); }},
    {"JpegStoredAsRgb",
     [] { return encodedJpeg(64, 48, withOptions([](JpegOptions& o) { o.rgb = true; })); }},
    // libjpeg-turbo reads CMYK, stb_image YCbCr with K dropped.
    {"CmykJpegWithoutAdobeSegment",
     [] { return encodedJpeg(64, 48, withOptions([](JpegOptions& o) { o.cmyk = true; })); }},
    {"JpegWithFillBeforeAStuffedZero", [] { return withFillBeforeAStuffedZero(rgbJpeg(64, 48)); }},
    {"JpegWithFillBeforeTheEndOfImage", [] { return withFillBeforeTheEnd(rgbJpeg(64, 48)); }},
    // A refinement scan's new coefficient after the band's last zero, or
    // after more zeros than its band has left: libjpeg-turbo puts it just
    // past the band's end (at 63 for a band ending there), stb_image drops
    // it; a first scan's coefficient after 63 zeros lands at 63 in both.
    {"JpegRefinementAtTheEndOfItsBand", [] { return refinedJpeg(5, 3); }},
    {"JpegRefinementPastItsBand", [] { return refinedJpeg(5, 4); }},
    {"JpegRefinementAtCoefficient63", [] { return refinedJpeg(63, 61); }},
    {"JpegRefinementPastCoefficient63", [] { return refinedJpeg(63, 62); }},
    {"JpegRefinementAfterRunsOf16Zeros", [] { return refinedJpeg(40, 38); }},
    {"JpegRefinementRunningOf16ZerosPastItsBand", [] { return refinedJpeg(40, 39); }},
    {"JpegRefinementAfterAFirstCoefficientPast63", [] { return refinedJpeg(63, 61, 63); }},
    {"JpegRefinementPastItsBandAfterAFirstCoefficientPast63",
     [] { return refinedJpeg(63, 62, 63); }},
    // Every scan's blocks in restart intervals; 4:2:0 of odd size, where a
    // component's own scans hold fewer blocks than its share of the frame's
    // MCUs.
    {"ProgressiveJpegOf333x20WithRestartMarkers",
     [] {
         JpegOptions o = progressive();
         o.restartInterval = 3;
         return encodedJpeg(333, 20, o);
     }},
    {"ProgressiveGreyJpegOf61x37",
     [] {
         JpegOptions o = progressive();
         o.grey = true;
         return encodedJpeg(61, 37, o);
     }},
    {"JpegOfSamplingFactorsInAWholeRatio", [] { return flatJpegSampled(2, 1, 1); }},
    {"JpegOfSamplingFactorsInAFractionalRatio", [] { return flatJpegSampled(3, 2, 1); }},
    {"InterlacedPngOf37x29", [] { return interlacedPng(37, 29, 4); }},
    // Every other entry of its palette half transparent (tRNS).
    {"PalettePngWithTransparency", [] { return palettePng(64, 48); }},
    {"PalettePngWithAWrongPaletteCrc", [] { return withAWrongCrc(palettePng(64, 48), "PLTE"); }},
    // A palette of 5 entries and one pixel of an index at or past its end,
    // or just inside it; interlaced, the pixel is in the last pass.
    {"PalettePngWithAnIndexEqualToItsLength",
     [] { return palettePngOfEntries(37, 29, 5, 5, false); }},
    {"InterlacedPalettePngWithAnIndexPastItsEnd",
     [] { return palettePngOfEntries(37, 29, 5, 200, true); }},
    {"InterlacedPalettePngWithAnIndexOneBelowItsLength",
     [] { return palettePngOfEntries(37, 29, 5, 4, true); }},
    {"PngWithTrailingBytesUpToTheFileLimit", [] { return onePixelPngOfLength((16u << 20) + 9); }},
    {"PngWithTrailingBytesPastTheFileLimit", [] { return onePixelPngOfLength((16u << 20) + 10); }},
    // Of the sizes photographs and wallpapers have.
    {"JpegOf1920x1080", [] { return encodedJpeg(1920, 1080, {}); }},
    {"PngOf1920x1080", [] { return rgbaPng(1920, 1080); }},
    {"PngOf2048x2048", [] { return rgbaPng(2048, 2048); }},
    {"SixteenBitPngOf1920x1080", [] { return png16(1920, 1080, 4); }},
    // Its coefficients take 24 MiB in libjpeg-turbo, at 4:4:4.
    {"ProgressiveJpegOf2048x2048At444",
     [] {
         JpegOptions o = progressive();
         o.subsampled = false;
         return encodedJpeg(2048, 2048, o);
     }},
};

} // namespace

Bytes testImage(const std::string& name)
{
    for (const Entry& entry : catalogue)
        if (name == entry.name)
            return entry.make();
    throw std::out_of_range("no test image is named " + name);
}

std::vector<std::string> testImageNames()
{
    std::vector<std::string> names;
    for (const Entry& entry : catalogue)
        names.push_back(entry.name);
    return names;
}
