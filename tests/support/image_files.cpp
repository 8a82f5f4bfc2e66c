/*
 * Builds JPEG, PNG and BMP files in memory for tests, along with the pixels some of them should
 * decode to. Whole files come from stb, libjpeg or libpng, or are written byte by byte where a
 * test needs exact control of tables, scans or compressed data. The functions that alter a JPEG
 * take a finished file by value, find a segment by its marker, splice bytes and return the result,
 * so they can be chained. Files and expected pixels draw on the same small formulas for samples,
 * grey levels and palette colours, so changing a formula changes both sides together. No state is
 * kept between calls.
 */
#include "support/image_files.hpp"

#include <stb_image_write.h>

#include <cstdio> // jpeglib.h needs FILE declared first
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A pattern that differs along both axes and in every channel.
unsigned char pattern(int x, int y, int c)
{
    // The sum wraps modulo 256: x = 10, y = 20, c = 2 gives 70 + 260 + 100 = 430, stored as 174.
    return static_cast<unsigned char>(x * 7 + y * 13 + c * 50);
}

// Write callback for stb, which may deliver a file in several pieces, so each piece is appended.
// The context is the Bytes the caller passed by address.
void appendTo(void* context, void* data, int size)
{
    auto* bytes = static_cast<Bytes*>(context);
    const auto* begin = static_cast<unsigned char*>(data);
    bytes->insert(bytes->end(), begin, begin + size);
}

// Writes the low bytes of value, most significant first: 0x1234 in 2 bytes becomes 0x12, 0x34.
// Higher bits are dropped without a check, so the caller must pick a width that holds the value.
void putBigEndian(Bytes& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// The bitwise CRC-32 that PNG chunks carry. zlib.h declares a crc32 with three arguments; the two
// arguments here select this one.
uint32_t crc32(const unsigned char* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void pngChunk(Bytes& out, const char* type, const Bytes& data)
{
    putBigEndian(out, static_cast<uint32_t>(data.size()), 4);
    // Taken after the length is written, because a chunk's CRC covers its type and data but not
    // its length.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBigEndian(out, crc32(&out[start], out.size() - start), 4);
}

// Shared by greyJpeg and greyPixels, so the coded blocks and the expected pixels agree. Block (5,
// 3) is 20 + 200 + 30 = 250; larger positions wrap, as block (6, 0) does from 260 to 4.
unsigned char greyLevel(int blockX, int blockY)
{
    return static_cast<unsigned char>(20 + 40 * blockX + 10 * blockY);
}

// Huffman-coded bits, most significant first, with the byte stuffing of
// entropy-coded data; a flush pads the last byte with ones.
struct BitWriter {
    // Held by reference: whole bytes go straight to the file, so anything else appended to it must
    // wait until flush has written the last partial byte.
    Bytes& out;
    uint32_t pending = 0;
    int pendingBits = 0;

    // Takes the low count bits of bits. A count of 0 writes nothing, which the end-of-block runs
    // with no extra bits rely on.
    void put(uint32_t bits, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            pending = pending << 1 | ((bits >> i) & 1);
            if (++pendingBits == 8) {
                out.push_back(static_cast<unsigned char>(pending));
                // A 0xFF in coded data would read as the start of a marker, so a zero follows it.
                if ((pending & 0xFF) == 0xFF)
                    out.push_back(0);
                pending = 0;
                pendingBits = 0;
            }
        }
    }
    void flush()
    {
        // Padding goes through put, so a last byte that fills up to 0xFF is stuffed too. On a byte
        // boundary nothing is added.
        while (pendingBits != 0)
            put(1, 1);
    }
};

// The offset of the first marker segment with this code, or npos.
size_t findMarker(const Bytes& jpeg, unsigned char code)
{
    // Starts at 2 to step over the start-of-image marker.
    for (size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code)
            return i;
    return std::string::npos;
}

// The length field counts its own two bytes but not the marker's two: a quantisation segment with
// length 67 ends 69 bytes after at. Only for markers that carry a length.
size_t segmentEnd(const Bytes& jpeg, size_t at)
{
    return at + 2 + (static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
}

// Looks for a baseline frame first and a progressive one only if there is none; npos if the file
// has neither.
size_t frameHeader(const Bytes& jpeg)
{
    const size_t baseline = findMarker(jpeg, 0xC0);
    return baseline != std::string::npos ? baseline : findMarker(jpeg, 0xC2);
}

// A DHT segment of one table: class (0 DC, 1 AC) and id in one byte, the
// code counts by length, then the symbols.
Bytes huffmanSegment(unsigned char classAndId, const unsigned char (&counts)[16],
                     const Bytes& symbols)
{
    Bytes segment = {0xFF, 0xC4};
    // The length covers itself (2), the class and id byte with the 16 counts (17), and the
    // symbols.
    putBigEndian(segment, static_cast<uint32_t>(2 + 17 + symbols.size()), 2);
    segment.push_back(classAndId);
    segment.insert(segment.end(), counts, counts + 16);
    segment.insert(segment.end(), symbols.begin(), symbols.end());
    return segment;
}

// Where a scan's entropy-coded data ends: the next marker other than a
// restart marker.
size_t scanDataEnd(const Bytes& jpeg, size_t at)
{
    // Starts behind the scan header. 0xFF followed by 0 is a stuffed data byte and 0xD0 to 0xD7
    // are restart markers, so both belong to the scan. A 0xFF followed by another 0xFF ends it
    // here; without any marker the data runs to the end of the file.
    for (size_t i = segmentEnd(jpeg, at); i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] != 0 && (jpeg[i + 1] < 0xD0 || jpeg[i + 1] > 0xD7))
            return i;
    return jpeg.size();
}

// The offsets of the scan headers, segment by segment.
std::vector<size_t> scanHeaders(const Bytes& jpeg)
{
    std::vector<size_t> scans;
    // Walks from segment to segment up to the end-of-image marker, or to the first place where no
    // marker stands.
    for (size_t at = 2; at + 3 < jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xD9;) {
        if (jpeg[at + 1] == 0xDA) {
            scans.push_back(at);
            // Coded data has no length field, so it has to be searched for the next marker;
            // segmentEnd alone would land inside it.
            at = scanDataEnd(jpeg, at);
        } else {
            at = segmentEnd(jpeg, at);
        }
    }
    return scans;
}

// Removes the scan header and its coded data. Tables defined ahead of the scan stay in the file.
void eraseScan(Bytes& jpeg, size_t at)
{
    jpeg.erase(jpeg.begin() + static_cast<long>(at),
               jpeg.begin() + static_cast<long>(scanDataEnd(jpeg, at)));
}

// libpng hands back the pointer given to png_set_write_fn, here the Bytes being filled.
void appendToPng(png_structp png, png_bytep data, size_t size)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Needed although it does nothing: given a null flush function, libpng falls back on its own,
// which treats the output pointer as a FILE.
void noFlush(png_structp) {}

// A PNG written by libpng from rows of samples packed one after another.
Bytes writtenPng(int width, int height, int colorType, bool interlaced, const Bytes& rows,
                 const std::vector<png_color>& palette = {}, const Bytes& paletteAlpha = {})
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendToPng, noFlush);
    // The writer would refuse an index past the palette: damaged files
    // need one.
    png_set_check_for_invalid_index(png, 0);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!paletteAlpha.empty())
        png_set_tRNS(png, info, paletteAlpha.data(), static_cast<int>(paletteAlpha.size()),
                     nullptr);
    std::vector<png_bytep> rowPointers;
    // The row size is derived from the data, so rows must hold exactly height rows: 24 bytes for 4
    // x 2 RGB give 12 a row. The row pointers point into rows, and both must live until
    // png_write_png returns.
    const size_t rowBytes = rows.size() / static_cast<size_t>(height);
    for (int y = 0; y < height; ++y)
        rowPointers.push_back(const_cast<png_bytep>(&rows[y * rowBytes]));
    png_set_rows(png, info, rowPointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Red is the index itself, so a wrong lookup shows which entry was used. Blue wraps: index 100
// gives (100, 155, 44).
png_color paletteColour(int i)
{
    return {static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 3)};
}

// Even entries are opaque and odd ones half transparent, so neighbouring indices differ in alpha.
unsigned char paletteAlpha(int i)
{
    return i % 2 ? 128 : 255;
}

// Every index below entries, the last pixel's lastIndex.
Bytes paletteIndices(int width, int height, int entries, int lastIndex)
{
    Bytes indices;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Only the last pixel ignores the limit, so a lastIndex of entries or more puts
            // exactly one index outside the palette. With 4 entries, pixel (2, 3) gets 5 % 4 = 1.
            const bool last = y == height - 1 && x == width - 1;
            indices.push_back(static_cast<unsigned char>(last ? lastIndex : (x + y) % entries));
        }
    return indices;
}

} // namespace

// Samples run row by row with the channels interleaved and no padding between rows, the layout the
// encoders here are fed.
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
    // The size of pixels must be a multiple of from. Going to 4 channels, grey 90 becomes 90, 90,
    // 90, 255, while grey 90 with alpha 40 becomes 90, 90, 90, 40.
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

// JPEG at quality 90 is lossy, so decoding this gives values near patterned(width, height, 3)
// rather than equal to it.
Bytes rgbJpeg(int width, int height)
{
    Bytes bytes;
    stbi_write_jpg_to_func(appendTo, &bytes, width, height, 3, patterned(width, height, 3).data(),
                           90);
    return bytes;
}

// The last argument to stb is the row stride in bytes, so pixels must be packed without row
// padding.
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
        // Each sample has pattern(x, y) as its high byte and pattern(y, x) as its low byte, so
        // swapped bytes or a wrongly kept half show up, except on the diagonal, where the two are
        // equal.
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                putBigEndian(raw, pattern(x, y, c) << 8 | pattern(y, x, c), 2);
    }
    Bytes zlib = {0x78, 0x01};
    // A stored block's length is 16 bits, so it holds at most 65535 bytes: 70000 bytes become
    // blocks of 65535 and 4465. The test for at == 0 gives empty input the one final block a
    // stream needs.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const auto length = static_cast<uint16_t>(std::min<size_t>(65535, raw.size() - at));
        // The lowest bit marks the last block; the two zero bits above it mean stored.
        zlib.push_back(at + length >= raw.size() ? 1 : 0);
        // Deflate wants the length and its complement low byte first, unlike the big-endian
        // numbers elsewhere in a PNG.
        for (uint16_t v : {length, static_cast<uint16_t>(~length)}) {
            zlib.push_back(static_cast<unsigned char>(v));
            zlib.push_back(static_cast<unsigned char>(v >> 8));
        }
        zlib.insert(zlib.end(), raw.begin() + static_cast<long>(at),
                    raw.begin() + static_cast<long>(at + length));
    }
    // The Adler-32 that ends a zlib stream, computed over the uncompressed bytes, not over the
    // blocks.
    uint32_t a = 1, b = 0;
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian(zlib, b << 16 | a, 4);

    Bytes header;
    putBigEndian(header, static_cast<uint32_t>(width), 4);
    putBigEndian(header, static_cast<uint32_t>(height), 4);
    // Bit depth 16, then colour type 6 for RGBA or 2 for RGB, so channels has to be 3 or 4.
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
    // Assigns the canonical codes a decoder rebuilds from the counts: codes of one length count
    // up, and moving to the next length shifts left. Symbol 0 gets 00, symbols 1 to 5 get 010 to
    // 110, and symbol 6 gets 1110.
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
    // Class 1, id 0, with a single code of length 1. That code is the bit 0 and means end of
    // block.
    Bytes acTable = {0x10, 1};
    acTable.insert(acTable.end(), 15, 0);
    acTable.push_back(0x00);

    // Start of image, then a quantisation segment whose length 67 is 2 for itself, 1 for the table
    // id and 64 quantisers.
    Bytes out = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    out.insert(out.end(), 64, 1);
    out.insert(out.end(),
               {0xFF, static_cast<unsigned char>(tables.progressive ? 0xC2 : 0xC0), 0, 11, 8});
    putBigEndian(out, static_cast<uint32_t>(blocksHigh * 8), 2);
    putBigEndian(out, static_cast<uint32_t>(blocksWide * 8), 2);
    out.insert(out.end(), {1, 1, 0x11, 0});
    // Tables asked for together share one segment. When none is wanted nothing is written, which
    // leaves the file relying on tables the decoder already has.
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
    // Codes the blocks of one scan in raster order. The DC predictor starts at 0 in each scan, so
    // it lives inside this function.
    auto putBlocks = [&](bool dc, bool ac) {
        int previous = 0;
        for (int by = 0; by < blocksHigh; ++by) {
            for (int bx = 0; bx < blocksWide; ++bx) {
                // A flat block's DC coefficient is 8 times its level after the shift by 128. Block
                // (0, 0) has grey 20, giving 8 * -108 = -864.
                const int value = 8 * (greyLevel(bx, by) - 128);
                const int difference = value - previous;
                previous = value;
                int category = 0;
                // Counts the bits of the difference. Levels stay within 0 to 255, so a difference
                // is at most 2040 in size, 11 bits, and the 12 symbols suffice.
                while ((std::abs(difference) >> category) != 0)
                    ++category;
                // A negative difference is sent offset by 2^category - 1. The first block's -864
                // has category 10 and is sent as -864 + 1023 = 159; block (1, 0) is -544, a
                // difference of 320, sent as it is in 9 bits.
                if (dc) {
                    put(dcCode[category], dcLength[category]);
                    if (category > 0)
                        put(static_cast<uint32_t>(
                                difference > 0 ? difference : difference + (1 << category) - 1),
                            category);
                }
                // 1010 is end of block in the standard luminance AC table, while the one-code
                // table above uses the bit 0. The choice must match the table the decoder will
                // hold.
                if (ac && tables.standardAc)
                    put(0b1010, 4); // end of block
                else if (ac)
                    put(0, 1);
            }
        }
        // A marker follows each scan and has to start on a byte boundary. This also empties
        // pending for the next scan.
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

// One byte a pixel, 8 x 8 pixels to a block: what greyJpeg decodes to for the same block counts.
Bytes greyPixels(int blocksWide, int blocksHigh)
{
    Bytes pixels;
    for (int y = 0; y < blocksHigh * 8; ++y)
        for (int x = 0; x < blocksWide * 8; ++x)
            pixels.push_back(greyLevel(x / 8, y / 8));
    return pixels;
}

// Puts three bytes that are not a marker in front of the first baseline or progressive frame
// header, so a reader has to search on for the marker. Without such a header the file comes back
// unchanged.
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
    // Behind the marker (2), length (2) and precision (1) come the height and then the width, both
    // big-endian. The coded data is left alone, so it still holds the blocks of the old size. A
    // progressive file comes back unchanged.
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

Bytes encodedJpeg(int width, int height, const JpegOptions& options)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    // Starting from null and 0 makes libjpeg allocate the buffer itself and hand over ownership,
    // hence the free below.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    // Grey takes precedence over cmyk if both are set.
    const int channels = options.grey ? 1 : options.cmyk ? 4 : 3;
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = channels;
    cinfo.in_color_space = options.grey ? JCS_GRAYSCALE : options.cmyk ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space, so that must be set first, and the changes below must
    // come after or they would be overwritten.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    // The default luma factors are 2 x 2; this leaves 2 x 1, chroma halved in width only. It lasts
    // only together with subsampled, since otherwise all factors are reset to 1 below.
    if (options.halfWidthChroma)
        cinfo.comp_info[0].v_samp_factor = 1;
    // Stores RGB without conversion. The call rewrites the component table, so component ids and
    // the final sampling factors are set after it.
    if (options.rgb)
        jpeg_set_colorspace(&cinfo, JCS_RGB);
    // For CMYK libjpeg turns the Adobe marker on by default. The adobe option comes next and can
    // turn it back on.
    if (options.cmyk)
        cinfo.write_Adobe_marker = FALSE;
    if (options.adobe) {
        cinfo.write_JFIF_header = FALSE;
        cinfo.write_Adobe_marker = TRUE;
    }
    // Changes the component ids only; whether the data is converted from RGB depends on the rgb
    // option.
    for (int i = 0; options.rgbIds && i < 3; ++i)
        cinfo.comp_info[i].component_id = "RGB"[i];
    // Declared outside the condition because cinfo keeps a pointer to it while compressing.
    jpeg_scan_info scans[3];
    if (options.separateScans) {
        for (int i = 0; i < channels; ++i)
            scans[i] = {1, {i}, 0, 63, 0, 0};
        cinfo.scan_info = scans;
        cinfo.num_scans = channels;
    }
    if (!options.grey && !options.subsampled)
        for (int i = 0; i < 3; ++i)
            cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    // Counted in MCUs; 0 means no restart markers.
    cinfo.restart_interval = static_cast<unsigned>(options.restartInterval);
    // Replaces any scan script set above, so progressive wins over separateScans.
    if (options.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // Extra markers can only go between jpeg_start_compress and the first scanline.
    if (options.exif) {
        // "Exif", then a big-endian TIFF header and an empty first directory.
        const Bytes exif = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42,
                            0,   0,   0,   8,   0, 0, 0,   0,   0, 0};
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
    }
    if (options.icc) {
        // Larger than one segment holds, so it spreads over two APP2 segments.
        const Bytes profile = patterned(70000, 1, 1);
        jpeg_write_icc_profile(&cinfo, profile.data(), static_cast<unsigned>(profile.size()));
    }
    Bytes pixels = patterned(width, height, channels);
    // Paints the last three columns: two blue (0, 0, 255), then yellow (255, 255, 0) at the very
    // edge. The index assumes three channels and a width of at least 3.
    for (int y = 0; options.colourEdgeAtTheRight && y < height; ++y)
        for (int x = width - 3; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                pixels[(y * width + x) * 3 + c] = (x == width - 1) == (c < 2) ? 255 : 0;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&pixels[cinfo.next_scanline * width * channels]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // buffer and size are final only after jpeg_finish_compress, so the copy has to wait for it.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    jpeg_destroy_compress(&cinfo);
    return out;
}

Bytes interlacedPng(int width, int height, int channels)
{
    // Indexed by channel count, 1 to 4; the first entry is only a placeholder.
    const int types[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                         PNG_COLOR_TYPE_RGB_ALPHA};
    return writtenPng(width, height, types[channels], true, patterned(width, height, channels));
}

// The palette has all 256 entries, so every byte of the pattern is a valid index.
Bytes palettePng(int width, int height)
{
    std::vector<png_color> palette;
    Bytes alpha;
    for (int i = 0; i < 256; ++i) {
        palette.push_back(paletteColour(i));
        alpha.push_back(paletteAlpha(i));
    }
    return writtenPng(width, height, PNG_COLOR_TYPE_PALETTE, false, patterned(width, height, 1),
                      palette, alpha);
}

// The RGBA pixels palettePng decodes to, found by looking up the same indices in the same colour
// and alpha formulas.
Bytes palettePngPixels(int width, int height)
{
    Bytes pixels;
    for (unsigned char index : patterned(width, height, 1)) {
        const png_color c = paletteColour(index);
        pixels.insert(pixels.end(), {c.red, c.green, c.blue, paletteAlpha(index)});
    }
    return pixels;
}

Bytes withOversizedHuffmanTable(Bytes jpeg)
{
    // 255 + 255 + 146 codes of 14, 15 and 16 bits.
    const unsigned char counts[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 146};
    Bytes symbols;
    for (int i = 0; i < 656; ++i)
        symbols.push_back(static_cast<unsigned char>(i % 12));
    // Each count fits its byte, but the 656 symbols exceed the 256 a table may hold. Being symbols
    // 0 to 11, they are valid DC categories one by one. The segment goes right before the first
    // scan, after the tables already there.
    const Bytes segment = huffmanSegment(0x00, counts, symbols);
    jpeg.insert(jpeg.begin() + static_cast<long>(findMarker(jpeg, 0xDA)), segment.begin(),
                segment.end());
    return jpeg;
}

Bytes withScanHeaderCutShort(Bytes jpeg, int appSegmentBytes)
{
    // The marker, the length and the component count; the selectors are missing.
    jpeg.resize(findMarker(jpeg, 0xDA) + 5);
    // The optional APP1 segment goes directly behind the start-of-image marker and holds only 0xFF
    // bytes. Its length field has 16 bits, so appSegmentBytes can be at most 65533.
    if (appSegmentBytes > 0) {
        Bytes segment = {0xFF, 0xE1};
        putBigEndian(segment, static_cast<uint32_t>(appSegmentBytes + 2), 2);
        segment.insert(segment.end(), static_cast<size_t>(appSegmentBytes), 0xFF);
        jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    }
    return jpeg;
}

Bytes withoutHuffmanTables(Bytes jpeg)
{
    // Searches afresh after each erase, because the offsets behind the removed segment have moved.
    for (size_t at = findMarker(jpeg, 0xC4); at != std::string::npos; at = findMarker(jpeg, 0xC4))
        jpeg.erase(jpeg.begin() + static_cast<long>(at),
                   jpeg.begin() + static_cast<long>(segmentEnd(jpeg, at)));
    return jpeg;
}

// Compares only the first table's class and id in each segment and removes the whole segment,
// including further tables in it. It stops after one match and steps over coded data, which has no
// length.
Bytes withoutHuffmanTable(Bytes jpeg, unsigned char classAndId)
{
    for (size_t at = 2; at + 4 < jpeg.size() && jpeg[at + 1] != 0xD9;
         at = jpeg[at + 1] == 0xDA ? scanDataEnd(jpeg, at) : segmentEnd(jpeg, at)) {
        if (jpeg[at + 1] == 0xC4 && jpeg[at + 4] == classAndId) {
            jpeg.erase(jpeg.begin() + static_cast<long>(at),
                       jpeg.begin() + static_cast<long>(segmentEnd(jpeg, at)));
            break;
        }
    }
    return jpeg;
}

Bytes withFirstScanTables(Bytes jpeg, unsigned char tables)
{
    // Offset 6 passes the marker (2), length (2), component count (1) and first component id (1).
    // The byte there names the DC table in its high half and the AC table in its low half.
    jpeg[findMarker(jpeg, 0xDA) + 6] = tables;
    return jpeg;
}

// Removes the first such segment with all the tables in it; later ones stay.
Bytes withoutQuantisationTable(Bytes jpeg)
{
    const size_t at = findMarker(jpeg, 0xDB);
    jpeg.erase(jpeg.begin() + static_cast<long>(at),
               jpeg.begin() + static_cast<long>(segmentEnd(jpeg, at)));
    return jpeg;
}

Bytes withSecondFrameHeader(Bytes jpeg)
{
    const size_t at = frameHeader(jpeg);
    // A separate copy, because a vector may not insert a range of its own elements.
    const Bytes frame(jpeg.begin() + static_cast<long>(at),
                      jpeg.begin() + static_cast<long>(segmentEnd(jpeg, at)));
    jpeg.insert(jpeg.begin() + static_cast<long>(segmentEnd(jpeg, at)), frame.begin(), frame.end());
    return jpeg;
}

Bytes withBadHuffmanTableAfterTheFrame(Bytes jpeg)
{
    const unsigned char counts[16] = {1};
    // The table itself is well formed, one 1-bit code; its id 5 is the bad part, as ids end at 3.
    const Bytes segment = huffmanSegment(0x05, counts, {0});
    const size_t end = segmentEnd(jpeg, frameHeader(jpeg));
    jpeg.insert(jpeg.begin() + static_cast<long>(end), segment.begin(), segment.end());
    return jpeg;
}

Bytes withoutScansOf(Bytes jpeg, unsigned char componentId)
{
    const std::vector<size_t> scans = scanHeaders(jpeg);
    // Goes from the last scan to the first, so an erase does not move the offsets still to be
    // visited. Scans that interleave several components are kept.
    for (auto at = scans.rbegin(); at != scans.rend(); ++at)
        if (jpeg[*at + 4] == 1 && jpeg[*at + 5] == componentId)
            eraseScan(jpeg, *at);
    return jpeg;
}

// The file must hold at least one scan.
Bytes withoutLastScan(Bytes jpeg)
{
    eraseScan(jpeg, scanHeaders(jpeg).back());
    return jpeg;
}

Bytes withQuantisers(Bytes jpeg, unsigned char value)
{
    const size_t at = findMarker(jpeg, 0xDB);
    // The values start behind the marker (2), length (2) and the precision and id byte (1). Only
    // the first table is filled, as 64 one-byte values.
    std::fill_n(jpeg.begin() + static_cast<long>(at + 5), 64, value);
    return jpeg;
}

Bytes withQuantisationTableBeforeTheLastScan(Bytes jpeg)
{
    const size_t at = findMarker(jpeg, 0xDB);
    // 69 bytes are the marker and a segment with one 8-bit table, so the first segment must be of
    // that form.
    Bytes table(jpeg.begin() + static_cast<long>(at), jpeg.begin() + static_cast<long>(at + 69));
    // Each quantiser goes up by one, capped at 255, under the same table id: 16 becomes 17. A
    // decoder that applies the later table to earlier scans gets different pixels.
    for (size_t i = 5; i < table.size(); ++i)
        table[i] = static_cast<unsigned char>(std::min(table[i] + 1, 255));
    jpeg.insert(jpeg.begin() + static_cast<long>(scanHeaders(jpeg).back()), table.begin(),
                table.end());
    return jpeg;
}

// Turns the first 0xFF, 0x00 of the first scan into 0xFF, 0xFF, 0x00. If the scan has no such pair
// the file is unchanged.
Bytes withFillBeforeAStuffedZero(Bytes jpeg)
{
    const size_t scan = scanHeaders(jpeg).front();
    for (size_t i = segmentEnd(jpeg, scan); i + 1 < scanDataEnd(jpeg, scan); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0) {
            jpeg.insert(jpeg.begin() + static_cast<long>(i), 0xFF);
            break;
        }
    }
    return jpeg;
}

Bytes withZerosBeforeTheEnd(Bytes jpeg, int count)
{
    // The file must end with its two-byte end-of-image marker; the zeros go right in front of it.
    jpeg.insert(jpeg.end() - 2, static_cast<size_t>(count), 0);
    return jpeg;
}

Bytes withFillBeforeTheEnd(Bytes jpeg)
{
    jpeg.insert(jpeg.end() - 2, 0xFF);
    return jpeg;
}

// Builds a progressive one-component file in which every scan says its coefficients are zero: one
// DC scan, then AC scans made of end-of-block runs.
Bytes emptyScansJpeg(int width, int height, int scans)
{
    Bytes out = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    out.insert(out.end(), 64, 1);
    out.insert(out.end(), {0xFF, 0xC2, 0, 11, 8});
    putBigEndian(out, static_cast<uint32_t>(height), 2);
    putBigEndian(out, static_cast<uint32_t>(width), 2);
    out.insert(out.end(), {1, 1, 0x11, 0});
    // DC: one 1-bit code, for a difference of 0. AC: 4-bit codes r for the
    // end-of-block runs of 2^r to 2^(r + 1) - 1 blocks, r = 0 to 14.
    const unsigned char dcCounts[16] = {1};
    const unsigned char acCounts[16] = {0, 0, 0, 15};
    Bytes runs;
    for (unsigned char r = 0; r < 15; ++r)
        runs.push_back(static_cast<unsigned char>(r << 4));
    const Bytes dc = huffmanSegment(0x00, dcCounts, {0});
    const Bytes ac = huffmanSegment(0x10, acCounts, runs);
    out.insert(out.end(), dc.begin(), dc.end());
    out.insert(out.end(), ac.begin(), ac.end());
    // Partial blocks count as whole ones: a width of 20 gives 27 / 8 = 3 blocks.
    const int blocks = ((width + 7) / 8) * ((height + 7) / 8);
    for (int scan = 0; scan < scans; ++scan) {
        // Every later scan takes the next single AC coefficient, 1 to 63,
        // and the last one all that are left, so every coefficient is sent.
        const auto band = static_cast<unsigned char>(scan == 0 ? 0 : (scan - 1) % 63 + 1);
        // With 3 scans the bands are 0, then 1, then 2 to 63. With more than 64 scans the band
        // starts again at 1.
        const auto end = static_cast<unsigned char>(scan == 0 ? 0 : scan == scans - 1 ? 63 : band);
        out.insert(out.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, band, end, 0});
        BitWriter bits{out};
        if (scan == 0) {
            for (int i = 0; i < blocks; ++i)
                bits.put(0, 1);
        } else {
            for (int left = blocks; left > 0;) {
                // One code covers at most 2^15 - 1 = 32767 blocks, so 40000 blocks take runs of
                // 32767 and 7233.
                const int run = std::min(left, 32767);
                int r = 0;
                // Finds r with 2^r <= run < 2^(r + 1). The code r is followed by r bits of run -
                // 2^r: a run of 10 is code 3, then 2 in three bits.
                while ((run >> (r + 1)) != 0)
                    ++r;
                bits.put(static_cast<uint32_t>(r), 4);
                bits.put(static_cast<uint32_t>(run - (1 << r)), r);
                left -= run;
            }
        }
        bits.flush();
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// Builds one 8 x 8 progressive block in up to four scans: DC, a first pass over coefficients 1 to
// bandEnd that sends one coefficient, a refinement pass that adds another after zerosSkipped
// zeros, and the remaining band left empty.
Bytes refinedJpeg(int bandEnd, int zerosSkipped, int firstZeros)
{
    Bytes out = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    out.insert(out.end(), 64, 50);
    out.insert(out.end(), {0xFF, 0xC2, 0, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0});
    // DC: one 1-bit code, for a difference of 0. AC: 5-bit codes, their
    // index the code: end of block, a run of 16 zeros, and runs r of zeros
    // before a coefficient of size 1, r = 0 to 15.
    const unsigned char dcCounts[16] = {1};
    const unsigned char acCounts[16] = {0, 0, 0, 0, 18};
    Bytes acSymbols = {0x00, 0xF0};
    for (unsigned char r = 0; r < 16; ++r)
        acSymbols.push_back(static_cast<unsigned char>(r << 4 | 1));
    const Bytes dc = huffmanSegment(0x00, dcCounts, {0});
    const Bytes ac = huffmanSegment(0x10, acCounts, acSymbols);
    out.insert(out.end(), dc.begin(), dc.end());
    out.insert(out.end(), ac.begin(), ac.end());
    auto scan = [&](int start, int end, int successive) {
        out.insert(out.end(),
                   {0xFF, 0xDA, 0, 8, 1, 1, 0x00, static_cast<unsigned char>(start),
                    static_cast<unsigned char>(end), static_cast<unsigned char>(successive)});
    };
    const uint32_t endOfBlock = 0, sixteenZeros = 1;
    // The first two codes are taken, so a run of r has code 2 + r.
    auto runThenOne = [](int r) { return static_cast<uint32_t>(2 + r); };
    {
        scan(0, 0, 0);
        BitWriter bits{out};
        bits.put(0, 1);
        bits.flush();
    }
    // Low bit 1: the coefficient is sent as 1, and stands for 2. Past 63 it
    // lands at 63.
    const int sent = std::min(1 + firstZeros, 63);
    {
        scan(1, bandEnd, 0x01);
        BitWriter bits{out};
        // One code holds up to 15 zeros before a coefficient, so longer runs are split: 20 zeros
        // are one run of 16, then a run of 4, and the coefficient lands at 21.
        for (int left = firstZeros; left >= 16; left -= 16)
            bits.put(sixteenZeros, 5);
        bits.put(runThenOne(firstZeros % 16), 5);
        bits.put(1, 1); // positive
        // A coefficient at the end of the band finishes it, and a decoder then reads no
        // end-of-block code.
        if (1 + firstZeros < bandEnd)
            bits.put(endOfBlock, 5);
        bits.flush();
    }
    {
        // Each code's run passes the sent coefficient with a correction bit
        // (no change) where it meets it, as a decoder reads them.
        scan(1, bandEnd, 0x10);
        // k follows the position a decoder would be at, which decides where correction bits belong
        // in the stream.
        BitWriter bits{out};
        int k = 1;
        // Moves k over the given number of zero coefficients and stops at the next zero one, or
        // past the band. With sent = 2 and 3 zeros from k = 1, it passes 1, 3 and 4, writes a bit
        // at 2 and stops at 5.
        auto passZeros = [&](int zeros) {
            for (; k <= bandEnd; ++k) {
                if (k == sent)
                    bits.put(0, 1);
                else if (zeros-- == 0)
                    break;
            }
        };
        for (int left = zerosSkipped; left >= 16; left -= 16) {
            bits.put(sixteenZeros, 5);
            // Fifteen zeros are passed here and the sixteenth by the ++k, since passZeros stops on
            // it.
            passZeros(15);
            ++k;
        }
        bits.put(runThenOne(zerosSkipped % 16), 5);
        // The sign comes directly after the code, ahead of the correction bits passZeros writes.
        bits.put(1, 1); // positive
        passZeros(zerosSkipped % 16);
        ++k;
        if (k <= bandEnd) {
            bits.put(endOfBlock, 5);
            // End of block ends only the new coefficients; one already sent further on still needs
            // its correction bit.
            if (sent >= k && sent <= bandEnd)
                bits.put(0, 1);
        }
        bits.flush();
    }
    // Covers the coefficients above the band; a band ending at 63 leaves none.
    if (bandEnd < 63) {
        scan(bandEnd + 1, 63, 0);
        BitWriter bits{out};
        bits.put(endOfBlock, 5);
        bits.flush();
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

namespace {

// Deflates count bytes of zeros onto zlib and ends the stream, whose input
// must all be zeros. A gigabyte takes milliseconds, not seconds: after a
// full flush deflate starts afresh, so every further megabyte of zeros
// compresses to the same bytes, made once and repeated. Deflate never saw
// the repeats, so the stream's Adler-32 is written here: a zero leaves the
// sum A at 1 and adds 1 to the sum B.
void deflateZeros(z_stream& stream, std::uint64_t count, Bytes& zlib)
{
    const Bytes zeros(1 << 20, 0);
    // take may not exceed the megabyte in zeros. A full output chunk can mean more is waiting, so
    // deflate is called until one is left partly empty.
    auto deflateSome = [&](std::uint64_t take, int flush, Bytes& to) {
        Bytes chunk(1 << 16);
        stream.next_in = const_cast<Bytef*>(zeros.data());
        stream.avail_in = static_cast<unsigned>(take);
        do {
            stream.next_out = chunk.data();
            stream.avail_out = static_cast<unsigned>(chunk.size());
            deflate(&stream, flush);
            to.insert(to.end(), chunk.data(), stream.next_out);
        } while (stream.avail_out == 0);
    };
    // Read before any deflating here, as total_in grows with each call. It includes input given
    // before this function, which the checksum must cover too.
    const std::uint64_t total = stream.total_in + count;
    std::uint64_t left = count;
    // The first megabyte may still refer back to earlier input.
    if (left > zeros.size()) {
        deflateSome(zeros.size(), Z_FULL_FLUSH, zlib);
        left -= zeros.size();
    }
    Bytes megabyte;
    if (left > zeros.size()) {
        deflateSome(zeros.size(), Z_FULL_FLUSH, megabyte);
        // With 3.5 megabytes, one is deflated directly, the repeated bytes are added twice, and
        // the last half is left for the finish. Stopping at one megabyte or less keeps the final
        // call within zeros.
        for (; left > zeros.size(); left -= zeros.size())
            zlib.insert(zlib.end(), megabyte.begin(), megabyte.end());
    }
    deflateSome(left, Z_FINISH, zlib);
    // Drops the checksum deflate wrote, which covers only the input it saw. For 70000 zeros, B is
    // 70000 % 65521 = 4479.
    zlib.resize(zlib.size() - 4);
    putBigEndian(zlib, static_cast<uint32_t>(total % 65521) << 16 | 1, 4);
}

Bytes rgbaPngHeader(int width, int height)
{
    Bytes header;
    putBigEndian(header, static_cast<uint32_t>(width), 4);
    putBigEndian(header, static_cast<uint32_t>(height), 4);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    pngChunk(out, "IHDR", header);
    return out;
}

} // namespace

// inflatedBytes is independent of the dimensions. Data that fits exactly would be height * (1 + 4
// * width) bytes, 18 for a 2 x 2 image.
Bytes pngInflatingTo(int width, int height, std::uint64_t inflatedBytes)
{
    Bytes zlib;
    z_stream stream{};
    deflateInit(&stream, 9);
    deflateZeros(stream, inflatedBytes, zlib);
    deflateEnd(&stream);
    Bytes out = rgbaPngHeader(width, height);
    pngChunk(out, "IDAT", zlib);
    pngChunk(out, "IEND", {});
    return out;
}

// Flips the last CRC byte of the first chunk of that four-letter type and leaves its data alone.
// If no such chunk is found, the file is returned unchanged.
Bytes withAWrongCrc(Bytes png, const char* chunkType)
{
    // Chunks follow the 8-byte signature: length (4), type (4), data, CRC (4).
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = static_cast<std::size_t>(png[at]) << 24 | png[at + 1] << 16 |
                                   png[at + 2] << 8 | png[at + 3];
        const std::size_t crc = at + 8 + length;
        if (std::memcmp(&png[at + 4], chunkType, 4) == 0 && crc + 4 <= png.size()) {
            png[crc + 3] ^= 0xFF;
            break;
        }
        at = crc + 4;
    }
    return png;
}

// Splits one zlib stream over three IDAT chunks: the single row, a piece that inflates to nothing,
// then extraBytes zeros beyond the row with the stream's end.
Bytes pngWithImageDataInALaterChunk(int width, std::uint64_t extraBytes)
{
    z_stream stream{};
    deflateInit(&stream, 9);
    // One filter byte and four bytes a pixel, all zero, as deflateZeros requires of everything the
    // stream has been given.
    Bytes row(1 + 4 * static_cast<size_t>(width), 0);
    // The 16 bytes on top of the bound leave room for the flush, so a single deflate call is
    // enough.
    Bytes zlib(deflateBound(&stream, static_cast<uLong>(row.size())) + 16);
    stream.next_in = row.data();
    stream.avail_in = static_cast<unsigned>(row.size());
    stream.next_out = zlib.data();
    stream.avail_out = static_cast<unsigned>(zlib.size());
    deflate(&stream, Z_SYNC_FLUSH);
    zlib.resize(zlib.size() - stream.avail_out);
    // The flush ends with an empty stored block's length and its
    // complement: alone in a chunk, it inflates to nothing.
    const Bytes emptyBlock(zlib.end() - 4, zlib.end());
    zlib.resize(zlib.size() - 4);
    Bytes rest;
    // Continues the same stream, so its checksum covers the row as well.
    deflateZeros(stream, extraBytes, rest);
    deflateEnd(&stream);
    Bytes out = rgbaPngHeader(width, 1);
    pngChunk(out, "IDAT", zlib);
    pngChunk(out, "IDAT", emptyBlock);
    pngChunk(out, "IDAT", rest);
    pngChunk(out, "IEND", {});
    return out;
}

// Writes no transparency, and a lastIndex of entries or more gives a file with one index its
// palette lacks.
Bytes palettePngOfEntries(int width, int height, int entries, int lastIndex, bool interlaced)
{
    std::vector<png_color> palette;
    for (int i = 0; i < entries; ++i)
        palette.push_back(paletteColour(i));
    return writtenPng(width, height, PNG_COLOR_TYPE_PALETTE, interlaced,
                      paletteIndices(width, height, entries, lastIndex), palette);
}

// Matches the file's colours as long as lastIndex is below entries, because the formula also
// yields colours the palette does not hold.
Bytes palettePngOfEntriesPixels(int width, int height, int entries, int lastIndex)
{
    Bytes pixels;
    for (unsigned char index : paletteIndices(width, height, entries, lastIndex)) {
        const png_color c = paletteColour(index);
        pixels.insert(pixels.end(), {c.red, c.green, c.blue, 255});
    }
    return pixels;
}

// Builds a baseline file 37 wide and 21 high whose three components have the given horizontal
// sampling factors and a vertical factor of 1. All coefficients are zero, so each component is
// flat.
Bytes flatJpegSampled(int luma, int blue, int red)
{
    const int factors[3] = {luma, blue, red};
    Bytes out = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    out.insert(out.end(), 64, 1);
    out.insert(out.end(), {0xFF, 0xC0, 0, 17, 8, 0, 21, 0, 37, 3});
    for (unsigned char i = 0; i < 3; ++i)
        out.insert(out.end(), {static_cast<unsigned char>(i + 1),
                               static_cast<unsigned char>(factors[i] << 4 | 1), 0});
    // Each table has one 1-bit code for symbol 0: a DC difference of 0, or end of block.
    for (unsigned char table : {0x00, 0x10}) {
        out.insert(out.end(), {0xFF, 0xC4, 0, 20, table, 1});
        out.insert(out.end(), 15, 0);
        out.push_back(0);
    }
    out.insert(out.end(), {0xFF, 0xDA, 0, 12, 3, 1, 0, 2, 0, 3, 0, 0, 63, 0});
    // An MCU is 8 * luma pixels wide, so luma must be the largest factor. Height 21 makes 3 rows.
    // Factors 2, 1, 1 give 3 * 3 = 9 MCUs.
    const int mcus = (37 + 8 * luma - 1) / (8 * luma) * 3;
    // Each block takes two zero bits, one DC and one AC code.
    const int bits = 2 * mcus * (luma + blue + red);
    out.insert(out.end(), static_cast<size_t>(bits / 8), 0);
    // Factors 1, 1, 1 need 90 bits: 11 zero bytes and a last byte of two zeros and six ones, 0x3F.
    // No byte can be 0xFF, so no stuffing is needed.
    if (bits % 8 != 0)
        out.push_back(static_cast<unsigned char>((1 << (8 - bits % 8)) - 1));
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}
