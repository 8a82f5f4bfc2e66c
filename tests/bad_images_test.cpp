// Unusual and broken files in place of either image, each run through the
// real loadQuadTextures in a scratch working directory beside the other,
// good image. Every file is made here at run time. Meant for the sanitizer
// build too, which is where a read past a decoded buffer shows.
#include "gpu/quad_textures.hpp"
#include "support/gl_window.hpp"
#include "support/output_capture.hpp"
#include "support/scratch_directory.hpp"
#include "support/texture_queries.hpp"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using Bytes = std::vector<unsigned char>;

// What the test puts at the image's path.
struct Fixture {
    enum Kind { nothing, file, directory } kind = file;
    Bytes bytes;
    int width = 0, height = 0;
    // The decoded picture in the slot's channel count, top row first, when
    // the file is lossless; empty means "whatever the decoder makes of it".
    Bytes expected;
};

// A pattern that differs along both axes and in every channel.
unsigned char pattern(int x, int y, int c)
{
    return static_cast<unsigned char>(x * 7 + y * 13 + c * 50);
}

Bytes patterned(int width, int height, int channels)
{
    Bytes pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                pixels.push_back(pattern(x, y, c));
    return pixels;
}

// The decoder's conversions to the channel count the upload asks for: grey
// is repeated, a missing alpha becomes opaque, a surplus one is dropped.
Bytes converted(const Bytes& pixels, int from, int to)
{
    Bytes out;
    for (size_t i = 0; i < pixels.size(); i += from) {
        const unsigned char* p = &pixels[i];
        const bool grey = from <= 2;
        for (int c = 0; c < 3 && c < to; ++c)
            out.push_back(grey ? p[0] : p[c]);
        if (to == 4)
            out.push_back(from == 2 ? p[1] : from == 4 ? p[3] : 255);
    }
    return out;
}

void appendTo(void* context, void* data, int size)
{
    auto* bytes = static_cast<Bytes*>(context);
    const auto* begin = static_cast<unsigned char*>(data);
    bytes->insert(bytes->end(), begin, begin + size);
}

Bytes rgbJpeg(int width, int height)
{
    Bytes bytes;
    stbi_write_jpg_to_func(appendTo, &bytes, width, height, 3, patterned(width, height, 3).data(),
                           90);
    return bytes;
}

Bytes png(int width, int height, const Bytes& pixels, int channels)
{
    Bytes bytes;
    stbi_write_png_to_func(appendTo, &bytes, width, height, channels, pixels.data(),
                           width * channels);
    return bytes;
}

void putBigEndian(Bytes& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

uint32_t crc32(const unsigned char* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void pngChunk(Bytes& out, const char* type, const Bytes& data)
{
    putBigEndian(out, static_cast<uint32_t>(data.size()), 4);
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBigEndian(out, crc32(&out[start], out.size() - start), 4);
}

// The image writer only makes 8-bit files, so this one is put together by
// hand: its zlib stream holds stored (uncompressed) deflate blocks.
Bytes png16(int width, int height, int channels)
{
    Bytes raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                putBigEndian(raw, pattern(x, y, c) << 8 | pattern(y, x, c), 2);
    }
    Bytes zlib = {0x78, 0x01};
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const auto length = static_cast<uint16_t>(std::min<size_t>(65535, raw.size() - at));
        zlib.push_back(at + length >= raw.size() ? 1 : 0);
        for (uint16_t v : {length, static_cast<uint16_t>(~length)}) {
            zlib.push_back(static_cast<unsigned char>(v));
            zlib.push_back(static_cast<unsigned char>(v >> 8));
        }
        zlib.insert(zlib.end(), raw.begin() + static_cast<long>(at),
                    raw.begin() + static_cast<long>(at + length));
    }
    uint32_t a = 1, b = 0;
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian(zlib, b << 16 | a, 4);

    Bytes header;
    putBigEndian(header, static_cast<uint32_t>(width), 4);
    putBigEndian(header, static_cast<uint32_t>(height), 4);
    header.insert(header.end(), {16, static_cast<unsigned char>(channels == 4 ? 6 : 2), 0, 0, 0});
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    pngChunk(out, "IHDR", header);
    pngChunk(out, "IDAT", zlib);
    pngChunk(out, "IEND", {});
    return out;
}

// The image writer always stores three components, so a true one-component
// JPEG is put together by hand: every 8 x 8 block one flat grey, coded as
// its DC coefficient alone with a quantiser of 1, which decodes exactly.
unsigned char greyLevel(int blockX, int blockY)
{
    return static_cast<unsigned char>(20 + 40 * blockX + 10 * blockY);
}

Bytes greyJpeg(int blocksWide, int blocksHigh)
{
    // The usual luminance DC code lengths; the AC table has end-of-block only.
    const unsigned char dcCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    uint16_t dcCode[12];
    int dcLength[12];
    for (int length = 1, code = 0, symbol = 0; length <= 16; ++length, code <<= 1)
        for (int i = 0; i < dcCounts[length - 1]; ++i, ++code, ++symbol) {
            dcCode[symbol] = static_cast<uint16_t>(code);
            dcLength[symbol] = length;
        }

    Bytes out = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    out.insert(out.end(), 64, 1);
    out.insert(out.end(), {0xFF, 0xC0, 0, 11, 8});
    putBigEndian(out, static_cast<uint32_t>(blocksHigh * 8), 2);
    putBigEndian(out, static_cast<uint32_t>(blocksWide * 8), 2);
    out.insert(out.end(), {1, 1, 0x11, 0, 0xFF, 0xC4, 0, 49, 0x00});
    out.insert(out.end(), dcCounts, dcCounts + 16);
    for (unsigned char symbol = 0; symbol < 12; ++symbol)
        out.push_back(symbol);
    out.insert(out.end(), {0x10, 1});
    out.insert(out.end(), 15, 0);
    out.insert(out.end(), {0x00, 0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 63, 0});

    uint32_t pending = 0;
    int pendingBits = 0;
    auto put = [&](uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            pending = pending << 1 | ((bits >> i) & 1);
            if (++pendingBits == 8) {
                out.push_back(static_cast<unsigned char>(pending));
                if ((pending & 0xFF) == 0xFF)
                    out.push_back(0); // byte stuffing
                pending = 0;
                pendingBits = 0;
            }
        }
    };
    int previous = 0;
    for (int by = 0; by < blocksHigh; ++by) {
        for (int bx = 0; bx < blocksWide; ++bx) {
            const int dc = 8 * (greyLevel(bx, by) - 128);
            const int difference = dc - previous;
            previous = dc;
            int category = 0;
            while ((std::abs(difference) >> category) != 0)
                ++category;
            put(dcCode[category], dcLength[category]);
            if (category > 0)
                put(static_cast<uint32_t>(difference > 0 ? difference
                                                         : difference + (1 << category) - 1),
                    category);
            put(0, 1); // end of block
        }
    }
    while (pendingBits != 0)
        put(1, 1);
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

Bytes greyPixels(int blocksWide, int blocksHigh)
{
    Bytes pixels;
    for (int y = 0; y < blocksHigh * 8; ++y)
        for (int x = 0; x < blocksWide * 8; ++x)
            pixels.push_back(greyLevel(x / 8, y / 8));
    return pixels;
}

// The same JPEG with other dimensions in its baseline frame header.
Bytes withDimensions(Bytes jpeg, uint16_t width, uint16_t height)
{
    for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = static_cast<unsigned char>(height >> 8);
            jpeg[i + 6] = static_cast<unsigned char>(height);
            jpeg[i + 7] = static_cast<unsigned char>(width >> 8);
            jpeg[i + 8] = static_cast<unsigned char>(width);
            break;
        }
    }
    return jpeg;
}

// The file the slot normally holds: a JPEG for the first, a PNG with alpha
// for the second.
Bytes usualFile(int channels)
{
    return channels == 3 ? rgbJpeg(64, 48) : png(64, 48, patterned(64, 48, 4), 4);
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
    return bytesOnly(withDimensions(rgbJpeg(16, 16), 65000, 65000));
}

Fixture greyscaleJpeg(int channels)
{
    return picture(greyJpeg(5, 3), 40, 24, converted(greyPixels(5, 3), 1, channels));
}

Fixture oddWidthRgbJpeg(int)
{
    return picture(rgbJpeg(333, 20), 333, 20);
}

Fixture lossless(int width, int height, int fileChannels, int channels)
{
    const Bytes pixels = patterned(width, height, fileChannels);
    return picture(png(width, height, pixels, fileChannels), width, height,
                   converted(pixels, fileChannels, channels));
}

Fixture oddWidthRgbPng(int channels)
{
    return lossless(333, 20, 3, channels);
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
    Bytes bytes;
    stbi_write_bmp_to_func(appendTo, &bytes, 16, 16, channels, patterned(16, 16, channels).data());
    return bytesOnly(bytes);
}

// A Radiance HDR file whose first run-length count is 0: the decoder would
// never get past that scanline.
Fixture endlessHdr(int)
{
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 8\n";
    Bytes bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), {2, 2, 0, 8, 0});
    return bytesOnly(bytes);
}

// Eight bits per channel come from each sample's high byte.
Fixture sixteenBitPng(int channels)
{
    return picture(png16(64, 48, channels), 64, 48, patterned(64, 48, channels));
}

enum Slots { first = 1, second = 2, both = 3 };
enum Outcome { failureLine, correctUpload };

struct BadImage {
    const char* name;
    Fixture (*make)(int channels);
    Slots slots;
    Outcome outcome;
};

const BadImage badImages[] = {
    {"Missing", missing, both, failureLine},
    {"ZeroBytes", zeroBytes, both, failureLine},
    {"Truncated", truncated, both, failureLine},
    {"CorruptHeader", corruptHeader, both, failureLine},
    {"DirectoryAtThePath", directoryAtThePath, both, failureLine},
    {"JpegDeclaring65000Square", hugeJpeg, both, failureLine},
    {"BmpFile", bmpFile, both, failureLine},
    {"HdrThatNeverEndsDecoding", endlessHdr, both, failureLine},
    {"GreyscaleJpeg", greyscaleJpeg, both, correctUpload},
    {"RgbJpegOfOddWidth", oddWidthRgbJpeg, first, correctUpload},
    {"RgbPngOfOddWidth", oddWidthRgbPng, first, correctUpload},
    {"RgbaPngOfOddWidth", oddWidthRgbaPng, second, correctUpload},
    {"PngWithoutAlpha", pngWithoutAlpha, both, correctUpload},
    {"GreyAndAlphaPng", greyAndAlphaPng, both, correctUpload},
    {"SixteenBitPng", sixteenBitPng, both, correctUpload},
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

const TextureSource& sourceOf(int slot)
{
    return slot == 1 ? texture1Source : texture2Source;
}

GLuint textureOf(const QuadTextures& textures, int slot)
{
    return slot == 1 ? textures.texture1 : textures.texture2;
}

class BadImagesTest : public GlWindowTest, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override
    {
        GlWindowTest::SetUp();
        if (HasFatalFailure())
            return;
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
    const Fixture fixture = row.image.make(source.channels);
    std::filesystem::create_directories("resources");
    if (fixture.kind == Fixture::directory) {
        ASSERT_TRUE(std::filesystem::create_directory(source.path));
    }
    if (fixture.kind == Fixture::file) {
        std::ofstream(source.path, std::ios::binary)
            .write(reinterpret_cast<const char*>(fixture.bytes.data()),
                   static_cast<long>(fixture.bytes.size()));
    }

    StdoutCapture capture;
    const QuadTextures textures = loadQuadTextures();
    EXPECT_EQ(capture.finish(),
              row.image.outcome == correctUpload ? "" : std::string(source.failureLine) + "\n");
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
    if (row.image.outcome == failureLine) {
        EXPECT_EQ(textureLevelParameter(0, GL_TEXTURE_WIDTH), 0);
        EXPECT_EQ(textureLevelParameter(0, GL_TEXTURE_HEIGHT), 0);
        return;
    }
    ASSERT_EQ(textureLevelParameter(0, GL_TEXTURE_WIDTH), fixture.width);
    ASSERT_EQ(textureLevelParameter(0, GL_TEXTURE_HEIGHT), fixture.height);
    EXPECT_EQ(textureLevelParameter(0, GL_TEXTURE_INTERNAL_FORMAT),
              static_cast<GLint>(source.format));
    EXPECT_EQ(textureLevelParameter(1, GL_TEXTURE_WIDTH), fixture.width / 2);

    const Bytes expected = fixture.expected.empty()
                               ? decodeUnflipped(source.path, source.channels).pixels
                               : fixture.expected;
    const size_t rowBytes = static_cast<size_t>(fixture.width) * source.channels;
    ASSERT_EQ(expected.size(), rowBytes * fixture.height);
    Bytes texels(expected.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, source.format, GL_UNSIGNED_BYTE, texels.data());
    for (int y = 0; y < fixture.height; ++y) {
        ASSERT_EQ(std::memcmp(&texels[y * rowBytes], &expected[(fixture.height - 1 - y) * rowBytes],
                              rowBytes),
                  0)
            << "texture row " << y << " is not file row " << fixture.height - 1 - y;
    }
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
