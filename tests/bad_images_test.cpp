// Unusual and broken files in place of either image, each run through the
// real loadQuadTextures in a scratch working directory beside the other,
// good image. Every file is made here at run time. Meant for the sanitizer
// build too, which is where a read past a decoded buffer shows.
#include "gpu/quad_textures.hpp"
#include "gpu/stb_heap_fill.h"
#include "gpu/texture_decoding.hpp"
#include "support/gl_window.hpp"
#include "support/image_catalogue.hpp"
#include "support/jpeg_reference.hpp"
#include "support/output_capture.hpp"
#include "support/scratch_directory.hpp"
#include "support/texture_queries.hpp"

#include <stb_image.h>

#include <malloc.h>
#include <sys/resource.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// What the test puts at the image's path.
struct Fixture {
    // A FIFO holds the bytes in its buffer, with a writer still attached; a
    // closed FIFO holds them all, its writer gone (every byte is readable);
    // a FIFO without a writer holds nothing; a sparse file is the bytes
    // followed by a hole up to a gigabyte.
    enum Kind {
        nothing,
        file,
        directory,
        fifo,
        closedFifo,
        fifoWithoutAWriter,
        sparse
    } kind = file;
    Bytes bytes;
    int width = 0, height = 0;
    // The decoded picture in the slot's channel count, top row first, when
    // the file is lossless; empty means "whatever the decoder makes of it".
    Bytes expected;
};

// The file the slot normally holds: a JPEG for the first, a PNG with alpha
// for the second.
Bytes usualFile(int channels)
{
    return testImage(channels == 3 ? "RgbJpeg" : "RgbaPng");
}

Fixture bytesOnly(Bytes bytes)
{
    Fixture f;
    f.bytes = std::move(bytes);
    return f;
}

Fixture picture(Bytes bytes, int width, int height, Bytes expected = {})
{
    Fixture f;
    f.bytes = std::move(bytes);
    f.width = width;
    f.height = height;
    f.expected = std::move(expected);
    return f;
}

// The file makers, each given the channel count of the slot's upload.
Fixture missing(int)
{
    Fixture f;
    f.kind = Fixture::nothing;
    return f;
}

Fixture zeroBytes(int)
{
    return bytesOnly({});
}

Fixture truncated(int channels)
{
    Bytes b = usualFile(channels);
    b.resize(b.size() / 2);
    return bytesOnly(b);
}

Fixture corruptHeader(int channels)
{
    Bytes b = usualFile(channels);
    std::fill_n(b.begin(), 4, 'X');
    return bytesOnly(b);
}

Fixture directoryAtThePath(int)
{
    Fixture f;
    f.kind = Fixture::directory;
    return f;
}

Fixture hugeJpeg(int)
{
    return bytesOnly(testImage("JpegDeclaring65000Square"));
}

// One texel past what the context takes, declared in a small file's header
// or in a valid image: the decoder would take either at its word.
int pastTheTextureLimit()
{
    return integerState(GL_MAX_TEXTURE_SIZE) + 1;
}

Fixture jpegWiderThanTheLimit(int)
{
    return bytesOnly(
        withDimensions(rgbJpeg(16, 16), static_cast<uint16_t>(pastTheTextureLimit()), 16));
}

Fixture jpegTallerThanTheLimit(int)
{
    return bytesOnly(
        withDimensions(rgbJpeg(16, 16), 16, static_cast<uint16_t>(pastTheTextureLimit())));
}

// 20000 x 20000 is past every software driver's limit yet small enough for
// the decoder to take it on: decoded before its size is checked, it costs
// seconds and over a gigabyte. Past a larger limit, the square grows with it.
Fixture jpegSquarePastTheLimit(int)
{
    const int side = std::max(20000, pastTheTextureLimit());
    return bytesOnly(
        withDimensions(rgbJpeg(16, 16), static_cast<uint16_t>(side), static_cast<uint16_t>(side)));
}

Fixture pngWiderThanTheLimit(int channels)
{
    const int width = pastTheTextureLimit();
    return bytesOnly(png(width, 16, patterned(width, 16, channels), channels));
}

// Scans that decode with a Huffman table no DHT segment defined: the decoder
// would read tables it never filled.
Fixture jpegWithoutAcTable(int)
{
    return bytesOnly(testImage("JpegScanWithoutItsAcTable"));
}

Fixture progressiveJpegWithoutAcTable(int)
{
    return bytesOnly(testImage("ProgressiveJpegAcScanWithoutItsTable"));
}

// The decoder skips padding ahead of the frame header; a check that lost step
// there would never see the scan. Found by fuzzing, where the decoder then
// crashed.
Fixture paddedJpegWithoutAcTable(int)
{
    return bytesOnly(testImage("PaddingBeforeTheFrameOfAJpegWithoutItsAcTable"));
}

// Its DC scan names an AC table that only a later segment defines, as
// ordinary progressive files do.
Fixture progressiveJpeg(int channels)
{
    return picture(testImage("ProgressiveJpegDcScanNamingALaterAcTable"), 40, 24,
                   converted(greyPixels(5, 3), 1, channels));
}

Fixture greyscaleJpeg(int channels)
{
    return picture(testImage("GreyJpeg"), 40, 24, converted(greyPixels(5, 3), 1, channels));
}

Fixture oddWidthRgbJpeg(int)
{
    return picture(testImage("RgbJpegOf333x20"), 333, 20);
}

Fixture lossless(int width, int height, int fileChannels, int channels)
{
    const Bytes pixels = patterned(width, height, fileChannels);
    return picture(png(width, height, pixels, fileChannels), width, height,
                   converted(pixels, fileChannels, channels));
}

Fixture pngAtTheLimit(int channels)
{
    return lossless(pastTheTextureLimit() - 1, 1, channels, channels);
}

Fixture pngAtTheLimitInHeight(int channels)
{
    return lossless(1, pastTheTextureLimit() - 1, channels, channels);
}

Fixture oddWidthRgbPng(int channels)
{
    return lossless(333, 20, 3, channels);
}

// Rows of 150 bytes: even, yet not a multiple of 4.
Fixture width50RgbPng(int channels)
{
    return lossless(50, 20, 3, channels);
}

Fixture oddWidthRgbaPng(int channels)
{
    return lossless(333, 20, 4, channels);
}

Fixture pngWithoutAlpha(int channels)
{
    return lossless(64, 48, 3, channels);
}

Fixture greyAndAlphaPng(int channels)
{
    return lossless(64, 48, 2, channels);
}

// A well-formed image of a format the program does not offer.
Fixture bmpFile(int channels)
{
    return bytesOnly(bmp(16, 16, channels));
}

Fixture endlessHdr(int)
{
    return bytesOnly(testImage("HdrThatNeverEndsDecoding"));
}

// Eight bits per channel come from each sample's high byte.
Fixture sixteenBitPng(int channels)
{
    return picture(png16(64, 48, channels), 64, 48, patterned(64, 48, channels));
}

// The hostile files: each would crash, stall or bloat the decoder, or have
// it draw memory it never wrote, if it reached it.
Fixture oversizedHuffmanTable(int)
{
    return bytesOnly(testImage("JpegWithAHuffmanTableOf656Codes"));
}

Fixture scanHeaderCutShort(int)
{
    return bytesOnly(testImage("JpegScanHeaderCutShort"));
}

Fixture scanHeaderCutShortAfterALargeSegment(int)
{
    return bytesOnly(testImage("JpegScanHeaderCutShortAfterA24KbSegment"));
}

Fixture noHuffmanTables(int)
{
    return bytesOnly(testImage("JpegWithoutHuffmanTables"));
}

Fixture noQuantisationTable(int)
{
    return bytesOnly(testImage("JpegWithoutQuantisationTable"));
}

Fixture secondFrameHeader(int)
{
    return bytesOnly(testImage("JpegWithASecondFrameHeader"));
}

Fixture badHuffmanTableAfterTheFrame(int)
{
    return bytesOnly(testImage("JpegWithABadHuffmanTableAfterTheFrame"));
}

// Every scan walks every block of the frame: thousands over a large frame
// keep a decoder busy for minutes. One past the limit is refused as well;
// at the limit the file loads.
Fixture thousandsOfEmptyScans(int)
{
    return bytesOnly(testImage("JpegOf6000EmptyScansOver4096Square"));
}

Fixture oneScanPastTheLimit(int)
{
    return bytesOnly(testImage("JpegOf33Scans"));
}

Fixture scansUpToTheLimit(int channels)
{
    return picture(testImage("JpegOf32Scans"), 64, 48, converted(Bytes(64 * 48, 128), 1, channels));
}

// 1 x 1 pixels declared, 1 GiB of zeros in the image data.
Fixture pngInflatingBeyondItsSize(int)
{
    return bytesOnly(testImage("PngOf1PixelInflatingTo1GiB"));
}

// Its rows end in the first IDAT; 272 MiB of zeros follow in a third.
Fixture pngInflatingBeyondItsSizeInALaterChunk(int)
{
    return bytesOnly(testImage("PngOf16384x1With272MiBInALaterChunk"));
}

// A palette of 5 entries and one pixel of index 5; interlaced, the pixel
// is in the last pass.
Fixture paletteIndexEqualToItsLength(int)
{
    return bytesOnly(testImage("PalettePngWithAnIndexEqualToItsLength"));
}

Fixture interlacedPaletteIndexPastItsEnd(int)
{
    return bytesOnly(testImage("InterlacedPalettePngWithAnIndexPastItsEnd"));
}

Fixture paletteIndexOneBelowItsLength(int channels)
{
    return picture(testImage("InterlacedPalettePngWithAnIndexOneBelowItsLength"), 37, 29,
                   converted(palettePngOfEntriesPixels(37, 29, 5, 4), 4, channels));
}

Fixture sparseGigabyte(int channels)
{
    Fixture f = bytesOnly(usualFile(channels));
    f.kind = Fixture::sparse;
    return f;
}

Fixture fifoWithAWriter(int channels)
{
    Fixture f = bytesOnly(usualFile(channels));
    f.kind = Fixture::fifo;
    return f;
}

// A whole, valid image in a FIFO is still no image file.
Fixture closedFifo(int channels)
{
    Fixture f = bytesOnly(usualFile(channels));
    f.kind = Fixture::closedFifo;
    return f;
}

Fixture fifoWithoutAWriter(int)
{
    Fixture f;
    f.kind = Fixture::fifoWithoutAWriter;
    return f;
}

// Damage the decoder would not see: it never checks a chunk's CRC.
Fixture pngWithAWrongHeaderCrc(int)
{
    return bytesOnly(testImage("PngWithAWrongHeaderCrc"));
}

Fixture pngWithAWrongDataCrc(int channels)
{
    return bytesOnly(withAWrongCrc(png(64, 48, patterned(64, 48, channels), channels), "IDAT"));
}

Fixture pngWithAWrongPaletteCrc(int)
{
    return bytesOnly(testImage("PalettePngWithAWrongPaletteCrc"));
}

// Valid files from the encoders of libjpeg-turbo and libpng: they must
// load exactly as stb_image decodes them.
Fixture encoded(const char* name)
{
    return picture(testImage(name), 64, 48);
}

Fixture baselineJpeg420(int)
{
    return encoded("BaselineJpeg420");
}

Fixture baselineJpeg444(int)
{
    return encoded("BaselineJpeg444");
}

// stb_image upsamples its last columns otherwise than libjpeg-turbo.
Fixture baselineJpeg422OfOddWidth(int)
{
    return picture(testImage("BaselineJpeg422Of333x20"), 333, 20);
}

// The column stb_image upsamples otherwise, between two chroma samples as
// far apart as colours go.
Fixture jpeg422WithAColourEdgeAtTheRight(int)
{
    return picture(testImage("BaselineJpeg422Of333x20WithAColourEdgeAtTheRight"), 333, 20);
}

Fixture progressiveEncodedJpeg(int)
{
    return encoded("ProgressiveEncodedJpeg");
}

Fixture jpegWithRestartMarkers(int)
{
    return encoded("JpegWithRestartMarkers");
}

Fixture greyscaleEncodedJpeg(int)
{
    return encoded("GreyscaleEncodedJpeg");
}

Fixture jpegWithExifAndIcc(int)
{
    return encoded("ProgressiveJpegWithExifAndIccSegments");
}

Fixture jpegWithAScanPerComponent(int)
{
    return picture(testImage("JpegWithAScanPerComponent"), 64, 48);
}

Fixture jpegStoredAsRgb(int)
{
    return picture(testImage("JpegStoredAsRgb"), 64, 48);
}

Fixture jpegWithFillBeforeTheEnd(int)
{
    return picture(testImage("JpegWithFillBeforeTheEndOfImage"), 64, 48);
}

Fixture jpegRefinementAtTheEndOfItsBand(int)
{
    return picture(testImage("JpegRefinementAtTheEndOfItsBand"), 8, 8);
}

// Every scan's blocks in restart intervals; chroma of 167 x 10 pixels in
// scans of its own, fewer blocks than its share of the frame's MCUs.
Fixture progressiveJpegWithRestartMarkers(int)
{
    return picture(testImage("ProgressiveJpegOf333x20WithRestartMarkers"), 333, 20);
}

Fixture interlaced(int channels)
{
    return picture(interlacedPng(37, 29, channels), 37, 29, patterned(37, 29, channels));
}

Fixture paletteWithTransparency(int channels)
{
    return picture(testImage("PalettePngWithTransparency"), 64, 48,
                   converted(palettePngPixels(64, 48), 4, channels));
}

enum Slots { first = 1, second = 2, both = 3 };
enum Outcome { failureLine, correctUpload };

// A row's file: made for the slot's channel count, or, where it is the
// same for both slots, the catalogue's of that name.
struct BadImage {
    const char* name;
    Fixture (*make)(int channels);
    Slots slots;
    Outcome outcome;
    const char* catalogued = nullptr;
};

Fixture fixtureOf(const BadImage& image, int channels)
{
    return image.catalogued ? bytesOnly(testImage(image.catalogued)) : image.make(channels);
}

const BadImage badImages[] = {
    {"Missing", missing, both, failureLine},
    {"ZeroBytes", zeroBytes, both, failureLine},
    // Some versions of stb_image decode a truncated file in part (the
    // missing part grey); the vetting refuses it everywhere.
    {"Truncated", truncated, both, failureLine},
    {"CorruptHeader", corruptHeader, both, failureLine},
    {"DirectoryAtThePath", directoryAtThePath, both, failureLine},
    {"JpegDeclaring65000Square", hugeJpeg, both, failureLine},
    {"JpegDeclaring20000Square", jpegSquarePastTheLimit, both, failureLine},
    {"JpegWiderThanTheTextureLimit", jpegWiderThanTheLimit, both, failureLine},
    {"JpegTallerThanTheTextureLimit", jpegTallerThanTheLimit, both, failureLine},
    {"PngWiderThanTheTextureLimit", pngWiderThanTheLimit, both, failureLine},
    {"JpegScanWithoutItsAcTable", jpegWithoutAcTable, both, failureLine},
    {"ProgressiveJpegAcScanWithoutItsTable", progressiveJpegWithoutAcTable, both, failureLine},
    {"PaddingBeforeTheFrameOfAJpegWithoutItsAcTable", paddedJpegWithoutAcTable, both, failureLine},
    {"BmpFile", bmpFile, both, failureLine},
    {"HdrThatNeverEndsDecoding", endlessHdr, both, failureLine},
    {"GreyscaleJpeg", greyscaleJpeg, both, correctUpload},
    {"PngAtTheTextureLimit", pngAtTheLimit, both, correctUpload},
    {"PngAtTheTextureLimitInHeight", pngAtTheLimitInHeight, both, correctUpload},
    {"ProgressiveJpeg", progressiveJpeg, both, correctUpload},
    {"RgbJpegOfOddWidth", oddWidthRgbJpeg, first, correctUpload},
    {"RgbPngOfOddWidth", oddWidthRgbPng, first, correctUpload},
    {"RgbPngOfWidth50", width50RgbPng, first, correctUpload},
    {"RgbaPngOfOddWidth", oddWidthRgbaPng, second, correctUpload},
    {"PngWithoutAlpha", pngWithoutAlpha, both, correctUpload},
    {"GreyAndAlphaPng", greyAndAlphaPng, both, correctUpload},
    {"SixteenBitPng", sixteenBitPng, both, correctUpload},
    {"JpegWithAHuffmanTableOf656Codes", oversizedHuffmanTable, both, failureLine},
    {"JpegScanHeaderCutShort", scanHeaderCutShort, both, failureLine},
    {"JpegScanHeaderCutShortAfterA24KbSegment", scanHeaderCutShortAfterALargeSegment, both,
     failureLine},
    {"JpegWithoutHuffmanTables", noHuffmanTables, both, failureLine},
    {"JpegWithoutQuantisationTable", noQuantisationTable, both, failureLine},
    {"JpegWithASecondFrameHeader", secondFrameHeader, both, failureLine},
    {"JpegWithABadHuffmanTableAfterTheFrame", badHuffmanTableAfterTheFrame, both, failureLine},
    {"JpegOf6000EmptyScansOver4096Square", thousandsOfEmptyScans, both, failureLine},
    {"JpegOf33Scans", oneScanPastTheLimit, both, failureLine},
    {"PngInflatingTo1GiBFor1Pixel", pngInflatingBeyondItsSize, both, failureLine},
    {"SparseGigabyteFile", sparseGigabyte, both, failureLine},
    {"FifoWithAWriter", fifoWithAWriter, both, failureLine},
    {"FifoHoldingAWholeImageWithItsWriterGone", closedFifo, both, failureLine},
    {"FifoWithoutAWriter", fifoWithoutAWriter, both, failureLine},
    {"PngWithAWrongHeaderCrc", pngWithAWrongHeaderCrc, both, failureLine},
    {"PngWithAWrongImageDataCrc", pngWithAWrongDataCrc, both, failureLine},
    {"PalettePngWithAWrongPaletteCrc", pngWithAWrongPaletteCrc, both, failureLine},
    {"JpegOf32Scans", scansUpToTheLimit, both, correctUpload},
    {"BaselineJpeg420", baselineJpeg420, both, correctUpload},
    {"BaselineJpeg444", baselineJpeg444, both, correctUpload},
    {"BaselineJpeg422OfOddWidth", baselineJpeg422OfOddWidth, both, correctUpload},
    {"Jpeg422WithAColourEdgeAtTheRight", jpeg422WithAColourEdgeAtTheRight, both, correctUpload},
    {"ProgressiveEncodedJpeg", progressiveEncodedJpeg, both, correctUpload},
    {"JpegWithRestartMarkers", jpegWithRestartMarkers, both, correctUpload},
    {"GreyscaleEncodedJpeg", greyscaleEncodedJpeg, both, correctUpload},
    {"JpegWithExifAndIccSegments", jpegWithExifAndIcc, both, correctUpload},
    {"JpegWithAScanPerComponent", jpegWithAScanPerComponent, both, correctUpload},
    // Files libjpeg-turbo reads whole that stb_image would draw from memory
    // it never wrote, or read as another picture.
    {"JpegScanWithoutItsAcTableOnTheFastPath", nullptr, both, failureLine,
     "JpegScanWithoutItsAcTableOnTheFastPath"},
    {"JpegLaterScanWithoutItsAcTable", nullptr, both, failureLine,
     "JpegLaterScanWithoutItsAcTable"},
    {"JpegWithoutItsChromaScans", nullptr, both, failureLine, "JpegWithoutItsChromaScans"},
    {"ProgressiveJpegWithoutItsChromaAcScans", nullptr, both, failureLine,
     "ProgressiveJpegWithoutItsChromaAcScans"},
    {"ProgressiveJpegWithoutItsLastRefinement", nullptr, both, failureLine,
     "ProgressiveJpegWithoutItsLastRefinement"},
    {"JpegQuantisationTableChangedBeforeTheLastScan", nullptr, both, failureLine,
     "JpegQuantisationTableChangedBeforeTheLastScan"},
    {"JpegWithRgbIdsUnderJfif", nullptr, both, failureLine, "JpegWithRgbIdsUnderJfif"},
    {"JpegWithRgbIdsUnderAdobeTransform1", nullptr, both, failureLine,
     "JpegWithRgbIdsUnderAdobeTransform1"},
    {"JpegStoredAsRgb", jpegStoredAsRgb, both, correctUpload},
    {"CmykJpeg", nullptr, both, failureLine, "CmykJpegWithoutAdobeSegment"},
    // Each block's pixels reach 1728 below mid-grey, where libjpeg-turbo's
    // clamping wraps round to white.
    {"JpegDequantisedPastThePixelRange", nullptr, both, failureLine, "JpegOfDcTimes16"},
    {"JpegWithFillBeforeAStuffedZero", nullptr, both, failureLine,
     "JpegWithFillBeforeAStuffedZero"},
    {"JpegWithFillBeforeTheEndOfImage", jpegWithFillBeforeTheEnd, both, correctUpload},
    // A refinement scan's new coefficient after more zeros than its band has
    // left: libjpeg-turbo puts it just past the band's end (at 63 for a band
    // ending there), stb_image drops it. After the band's last zero, both put
    // it there.
    {"JpegRefinementPastItsBand", nullptr, both, failureLine, "JpegRefinementPastItsBand"},
    {"JpegRefinementPastCoefficient63", nullptr, both, failureLine,
     "JpegRefinementPastCoefficient63"},
    {"JpegRefinementAtTheEndOfItsBand", jpegRefinementAtTheEndOfItsBand, both, correctUpload},
    {"ProgressiveJpegOfOddSizeWithRestartMarkers", progressiveJpegWithRestartMarkers, both,
     correctUpload},
    {"InterlacedPng", interlaced, both, correctUpload},
    {"PalettePngWithTransparency", paletteWithTransparency, both, correctUpload},
    {"PngInflatingTo272MiBInALaterChunk", pngInflatingBeyondItsSizeInALaterChunk, both,
     failureLine},
    {"PaletteIndexEqualToThePaletteLength", paletteIndexEqualToItsLength, both, failureLine},
    {"InterlacedPaletteIndexPastThePalette", interlacedPaletteIndexPastItsEnd, both, failureLine},
    {"PaletteIndexOneBelowThePaletteLength", paletteIndexOneBelowItsLength, both, correctUpload},
};

struct Row {
    BadImage image;
    int slot;
};

std::vector<Row> rows()
{
    std::vector<Row> result;
    for (const auto& image : badImages)
        for (int slot : {1, 2})
            if (image.slots & slot)
                result.push_back({image, slot});
    return result;
}

// Names the row in failure messages instead of dumping its bytes.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.image.name << " in slot " << row.slot;
}

// The process's peak resident memory so far.
long peakMemoryKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

const TextureSource& sourceOf(int slot)
{
    return slot == 1 ? texture1Source : texture2Source;
}

// The slot's image as the loader decodes it, with every block of memory
// stb_image is handed filled with fill first.
Bytes decodedOnAHeapOf(const TextureSource& source, unsigned char fill)
{
    GLint maxSize;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    setStbHeapFill(fill);
    int width = 0, height = 0;
    unsigned char* pixels = decodeTextureImage(source, maxSize, &width, &height);
    setStbHeapFill(0);
    Bytes decoded;
    if (pixels)
        decoded.assign(pixels, pixels + static_cast<size_t>(width) * height * source.channels);
    stbi_image_free(pixels);
    return decoded;
}

GLuint textureOf(const QuadTextures& textures, int slot)
{
    return slot == 1 ? textures.texture1 : textures.texture2;
}

// An open that waits for a FIFO's writer waits for good; so that the test
// ends and fails instead, a load still running after 30 seconds gets one,
// and again every second until it returns. That is no measure of speed,
// only a guard: the load takes a moment. An alarm, not a thread: a thread
// just ended can still be winding down when the leak checker stops every
// thread at the test's exit, and the checker then fails.
const char* fifoNeedingAWriter;
volatile sig_atomic_t fifoGotAWriter;

void giveTheFifoAWriter(int)
{
    fifoGotAWriter = 1;
    // Succeeds once the load waits in its open, the FIFO's one reader; a
    // writer that comes and goes is enough to end that wait.
    const int writer = open(fifoNeedingAWriter, O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        close(writer);
    alarm(1);
}

QuadTextures loadGivingTheFifoAWriterAfter30Seconds(const char* fifo, bool& waited)
{
    fifoNeedingAWriter = fifo;
    fifoGotAWriter = 0;
    struct sigaction action = {};
    action.sa_handler = giveTheFifoAWriter;
    action.sa_flags = SA_RESTART;
    struct sigaction previous;
    sigaction(SIGALRM, &action, &previous);
    alarm(30);
    const QuadTextures textures = loadQuadTextures();
    alarm(0);
    sigaction(SIGALRM, &previous, nullptr);
    waited = fifoGotAWriter != 0;
    return textures;
}

class BadImagesTest : public GlWindowTest, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override
    {
        GlWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // Every allocation from here on starts as the same pattern, so a
        // decoder that reads tables it never filled reads the same garbage on
        // every run, not what earlier allocations happened to leave.
        mallopt(M_PERTURB, 165);
        ASSERT_FALSE(scratch.path.empty());
        ASSERT_TRUE(inScratch.changed);
    }

    const Row& row = GetParam();
    const TextureSource& source = sourceOf(row.slot);
    const TextureSource& other = sourceOf(3 - row.slot);
    ScratchDirectory scratch{std::vector<std::string>{other.path}};
    CurrentDirectory inScratch{scratch.path};
};

} // namespace

TEST_P(BadImagesTest, PrintsItsLineOrUploadsTheRightPicture)
{
    const Fixture fixture = fixtureOf(row.image, source.channels);
    std::filesystem::create_directories("resources");
    if (fixture.kind == Fixture::directory) {
        ASSERT_TRUE(std::filesystem::create_directory(source.path));
    }
    if (fixture.kind == Fixture::file || fixture.kind == Fixture::sparse) {
        std::ofstream(source.path, std::ios::binary)
            .write(reinterpret_cast<const char*>(fixture.bytes.data()),
                   static_cast<long>(fixture.bytes.size()));
    }
    if (fixture.kind == Fixture::sparse)
        std::filesystem::resize_file(source.path, 1u << 30);
    // Opened for reading and writing, the FIFO never blocks and keeps a
    // writer until the end of the test; the file fits its buffer. A closed
    // FIFO keeps its bytes while the test holds its reading end.
    int heldOpen = -1;
    if (fixture.kind == Fixture::fifo || fixture.kind == Fixture::closedFifo ||
        fixture.kind == Fixture::fifoWithoutAWriter) {
        ASSERT_EQ(mkfifo(source.path, 0600), 0);
    }
    if (fixture.kind == Fixture::fifo) {
        heldOpen = open(source.path, O_RDWR | O_NONBLOCK);
        ASSERT_GE(heldOpen, 0);
        ASSERT_EQ(write(heldOpen, fixture.bytes.data(), fixture.bytes.size()),
                  static_cast<ssize_t>(fixture.bytes.size()));
    }
    if (fixture.kind == Fixture::closedFifo) {
        heldOpen = open(source.path, O_RDONLY | O_NONBLOCK);
        ASSERT_GE(heldOpen, 0);
        const int writer = open(source.path, O_WRONLY | O_NONBLOCK);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(write(writer, fixture.bytes.data(), fixture.bytes.size()),
                  static_cast<ssize_t>(fixture.bytes.size()));
        close(writer);
    }

    // The picture the file must give, decoded as it is stored; none if it
    // must print its line.
    DecodedImage wanted;
    if (row.image.outcome == correctUpload) {
        wanted.width = fixture.width;
        wanted.height = fixture.height;
        wanted.pixels = fixture.expected.empty()
                            ? decodeUnflipped(source.path, source.channels).pixels
                            : fixture.expected;
        ASSERT_FALSE(wanted.pixels.empty());
    }
    const bool uploads = !wanted.pixels.empty();

    const long peakBefore = peakMemoryKilobytes();
    StdoutCapture capture;
    // A FIFO the test holds open only for reading has no writer.
    bool waitedForAWriter = false;
    const QuadTextures textures =
        fixture.kind == Fixture::closedFifo || fixture.kind == Fixture::fifoWithoutAWriter
            ? loadGivingTheFifoAWriterAfter30Seconds(source.path, waitedForAWriter)
            : loadQuadTextures();
    if (heldOpen >= 0)
        close(heldOpen);
    EXPECT_EQ(capture.finish(), uploads ? "" : std::string(source.failureLine) + "\n");
    EXPECT_FALSE(waitedForAWriter) << "the load waited in its open for the FIFO's writer";
    // What a file's header declares is settled before anything is decoded:
    // no row needs more than a few megabytes.
    EXPECT_LT(peakMemoryKilobytes() - peakBefore, 100 * 1024) << "kB of peak memory";
    EXPECT_EQ(integerState(GL_UNPACK_ALIGNMENT), 4);

    // The other image is untouched, and the binds work whatever happened.
    bindQuadTextures(textures);
    EXPECT_EQ(integerState(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_EQ(textureOnUnit(0), static_cast<GLint>(textures.texture1));
    EXPECT_EQ(textureOnUnit(1), static_cast<GLint>(textures.texture2));
    glBindTexture(GL_TEXTURE_2D, textureOf(textures, 3 - row.slot));
    EXPECT_EQ(textureLevelParameter(0, GL_TEXTURE_WIDTH), 512);
    EXPECT_EQ(textureLevelParameter(0, GL_TEXTURE_INTERNAL_FORMAT),
              static_cast<GLint>(other.format));

    glBindTexture(GL_TEXTURE_2D, textureOf(textures, row.slot));
    EXPECT_EQ(textureParameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(textureParameter(GL_TEXTURE_WRAP_T), GL_REPEAT);
    EXPECT_EQ(textureParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(textureParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    if (!uploads) {
        EXPECT_EQ(textureLevelParameter(0, GL_TEXTURE_WIDTH), 0);
        EXPECT_EQ(textureLevelParameter(0, GL_TEXTURE_HEIGHT), 0);
        return;
    }
    // The picture is the file's alone, whatever the memory stb_image is
    // handed held before.
    EXPECT_TRUE(decodedOnAHeapOf(source, 0x00) == decodedOnAHeapOf(source, 0xFF))
        << "the decoded pixels depend on memory the decoder never wrote";

    const int width = wanted.width, height = wanted.height;
    ASSERT_EQ(textureLevelParameter(0, GL_TEXTURE_WIDTH), width);
    ASSERT_EQ(textureLevelParameter(0, GL_TEXTURE_HEIGHT), height);
    EXPECT_EQ(textureLevelParameter(0, GL_TEXTURE_INTERNAL_FORMAT),
              static_cast<GLint>(source.format));
    EXPECT_EQ(textureLevelParameter(1, GL_TEXTURE_WIDTH), std::max(width / 2, 1));

    const size_t rowBytes = static_cast<size_t>(width) * source.channels;
    ASSERT_EQ(wanted.pixels.size(), rowBytes * height);
    Bytes texels(wanted.pixels.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, source.format, GL_UNSIGNED_BYTE, texels.data());
    for (int y = 0; y < height; ++y) {
        ASSERT_EQ(std::memcmp(&texels[y * rowBytes], &wanted.pixels[(height - 1 - y) * rowBytes],
                              rowBytes),
                  0)
            << "texture row " << y << " is not file row " << height - 1 - y;
    }
}

// Every JPEG the table uploads, decoded by stb_image as the program does
// and by libjpeg-turbo, within the tolerance of support/jpeg_reference.hpp.
class DecodersTest : public GlWindowTest {};

TEST_F(DecodersTest, AgreeOnEveryJpegTheTableUploads)
{
    int compared = 0;
    for (const BadImage& image : badImages) {
        if (image.outcome != correctUpload)
            continue;
        const Fixture fixture = fixtureOf(image, 3);
        if (fixture.bytes.size() < 2 || fixture.bytes[0] != 0xFF || fixture.bytes[1] != 0xD8)
            continue;
        SCOPED_TRACE(image.name);
        ++compared;
        const ReferenceJpeg reference = referenceDecode(fixture.bytes);
        stbi_set_flip_vertically_on_load(0);
        int width, height, channels;
        unsigned char* decoded =
            stbi_load_from_memory(fixture.bytes.data(), static_cast<int>(fixture.bytes.size()),
                                  &width, &height, &channels, reference.channels);
        ASSERT_NE(decoded, nullptr);
        const Bytes pixels(decoded, decoded + reference.pixels.size());
        stbi_image_free(decoded);
        ASSERT_EQ(width, reference.width);
        ASSERT_EQ(height, reference.height);
        const SampleDifference worst = worstDifference(reference, pixels.data());
        EXPECT_LE(worst.amount, worst.limit)
            << "at x " << worst.x << ", y " << worst.y << ", channel " << worst.channel;
    }
    EXPECT_GT(compared, 0);
}

TEST(BadImageFiles, AreWhatTheirNamesSay)
{
    int width, height, channels;
    const Bytes grey = greyJpeg(5, 3);
    ASSERT_TRUE(stbi_info_from_memory(grey.data(), static_cast<int>(grey.size()), &width, &height,
                                      &channels));
    EXPECT_EQ(channels, 1);
    const Bytes greyAlpha = png(64, 48, patterned(64, 48, 2), 2);
    ASSERT_TRUE(stbi_info_from_memory(greyAlpha.data(), static_cast<int>(greyAlpha.size()), &width,
                                      &height, &channels));
    EXPECT_EQ(channels, 2);
    const Bytes plain = rgbJpeg(64, 48);
    EXPECT_EQ(withFillBeforeAStuffedZero(plain).size(), plain.size() + 1);
    for (int n : {3, 4}) {
        const Bytes deep = png16(64, 48, n);
        ASSERT_TRUE(stbi_info_from_memory(deep.data(), static_cast<int>(deep.size()), &width,
                                          &height, &channels));
        EXPECT_EQ(channels, n);
        EXPECT_TRUE(stbi_is_16_bit_from_memory(deep.data(), static_cast<int>(deep.size())));
    }
}

INSTANTIATE_TEST_SUITE_P(Images, BadImagesTest, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.image.name) + "InSlot" +
                                    std::to_string(info.param.slot);
                         });
