#include "support/image_files.hpp"

#include <stb_image_write.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace {

// A pattern that differs along both axes and in every channel.
unsigned char pattern(int x, int y, int c)
{
    return static_cast<unsigned char>(x * 7 + y * 13 + c * 50);
}

void appendTo(void* context, void* data, int size)
{
    auto* bytes = static_cast<Bytes*>(context);
    const auto* begin = static_cast<unsigned char*>(data);
    bytes->insert(bytes->end(), begin, begin + size);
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

unsigned char greyLevel(int blockX, int blockY)
{
    return static_cast<unsigned char>(20 + 40 * blockX + 10 * blockY);
}

} // namespace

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

// The image writer always stores three components and only baseline files,
// so a true one-component JPEG is put together by hand: every 8 x 8 block one
// flat grey, coded as its DC coefficient alone with a quantiser of 1, which
// decodes exactly. The progressive form sends the DC coefficients in a first
// scan and the (all zero) AC coefficients in a second, each scan's table
// defined just before it, as encoders write them.
Bytes greyJpeg(int blocksWide, int blocksHigh, const JpegTables& tables)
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
    Bytes dcTable = {0x00};
    dcTable.insert(dcTable.end(), dcCounts, dcCounts + 16);
    for (unsigned char symbol = 0; symbol < 12; ++symbol)
        dcTable.push_back(symbol);
    Bytes acTable = {0x10, 1};
    acTable.insert(acTable.end(), 15, 0);
    acTable.push_back(0x00);

    Bytes out = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    out.insert(out.end(), 64, 1);
    out.insert(out.end(),
               {0xFF, static_cast<unsigned char>(tables.progressive ? 0xC2 : 0xC0), 0, 11, 8});
    putBigEndian(out, static_cast<uint32_t>(blocksHigh * 8), 2);
    putBigEndian(out, static_cast<uint32_t>(blocksWide * 8), 2);
    out.insert(out.end(), {1, 1, 0x11, 0});
    auto defineTables = [&](bool dc, bool ac) {
        Bytes segment;
        if (dc)
            segment.insert(segment.end(), dcTable.begin(), dcTable.end());
        if (ac)
            segment.insert(segment.end(), acTable.begin(), acTable.end());
        if (segment.empty())
            return;
        out.insert(out.end(), {0xFF, 0xC4});
        putBigEndian(out, static_cast<uint32_t>(segment.size() + 2), 2);
        out.insert(out.end(), segment.begin(), segment.end());
    };
    auto startScan = [&](int spectralStart, int spectralEnd) {
        out.insert(out.end(),
                   {0xFF, 0xDA, 0, 8, 1, 1, 0x00, static_cast<unsigned char>(spectralStart),
                    static_cast<unsigned char>(spectralEnd), 0});
    };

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
    auto flush = [&] {
        while (pendingBits != 0)
            put(1, 1);
    };
    auto putBlocks = [&](bool dc, bool ac) {
        int previous = 0;
        for (int by = 0; by < blocksHigh; ++by) {
            for (int bx = 0; bx < blocksWide; ++bx) {
                const int value = 8 * (greyLevel(bx, by) - 128);
                const int difference = value - previous;
                previous = value;
                int category = 0;
                while ((std::abs(difference) >> category) != 0)
                    ++category;
                if (dc) {
                    put(dcCode[category], dcLength[category]);
                    if (category > 0)
                        put(static_cast<uint32_t>(
                                difference > 0 ? difference : difference + (1 << category) - 1),
                            category);
                }
                if (ac)
                    put(0, 1); // end of block
            }
        }
        flush();
    };

    if (tables.progressive) {
        defineTables(tables.defineDc, false);
        startScan(0, 0);
        putBlocks(true, false);
        defineTables(false, tables.defineAc);
        startScan(1, 63);
        putBlocks(false, true);
    } else {
        defineTables(tables.defineDc, tables.defineAc);
        startScan(0, 63);
        putBlocks(true, true);
    }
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

Bytes withPaddingBeforeTheFrame(Bytes jpeg)
{
    for (size_t i = 2; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg.insert(jpeg.begin() + static_cast<long>(i), {0x00, 0x5A, 0x00});
            break;
        }
    }
    return jpeg;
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

Bytes bmp(int width, int height, int channels)
{
    Bytes bytes;
    stbi_write_bmp_to_func(appendTo, &bytes, width, height, channels,
                           patterned(width, height, channels).data());
    return bytes;
}
