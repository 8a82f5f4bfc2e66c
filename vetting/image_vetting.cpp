// One pass over the file: its bytes are read in growing blocks, the format
// is settled by the first eight, the size the header declares sets how much
// more may follow, and the whole file, once read, goes to the vetting
// decoder of its format.
#include "vetting/image_vetting.hpp"

#include "vetting/format_vetting.h"
#include "vetting/image_file.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

using Bytes = std::vector<unsigned char>;

enum class Format { unknown, jpeg, png, other };

// Only JPEG and PNG reach a decoder. stb_image reads more formats, and one
// of them (Radiance HDR) loops forever on some files of a few hundred bytes.
Format formatOf(const Bytes& bytes)
{
    const unsigned char jpeg[] = {0xFF, 0xD8, 0xFF};
    const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < sizeof png)
        return Format::unknown;
    if (std::memcmp(bytes.data(), png, sizeof png) == 0)
        return Format::png;
    if (std::memcmp(bytes.data(), jpeg, sizeof jpeg) == 0)
        return Format::jpeg;
    return Format::other;
}

// Room for everything a file may hold besides its pixels: the segments a
// JPEG puts before its frame header (an ICC profile spreads over up to 255
// segments of 64 KiB) and a PNG's ancillary chunks. Until the header is
// read, the file may be no longer.
const std::uint64_t metadataRoom = 16u << 20;
// Nine bytes per declared pixel is more than any real file of that size
// holds: a PNG stored without compression at 16 bits of RGBA takes eight and
// a filter byte per row; JPEG encoders' output is far smaller. So a file of
// a gigabyte whose header declares a few pixels is refused after reading
// some megabytes.
std::uint64_t fileLimit(int width, int height)
{
    return metadataRoom +
           9 * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
}
// stb_image takes the length of its input as an int.
const std::uint64_t decoderLimit = INT_MAX;

DeclaredSize declaredSize(Format format, const Bytes& bytes, int* width, int* height)
{
    return format == Format::jpeg ? jpegDeclaredSize(bytes.data(), bytes.size(), width, height)
                                  : pngDeclaredSize(bytes.data(), bytes.size(), width, height);
}

bool vetted(Format format, const Bytes& bytes, int maxSize)
{
    return format == Format::jpeg ? jpegVetted(bytes.data(), bytes.size(), maxSize) != 0
                                  : pngVetted(bytes.data(), bytes.size(), maxSize) != 0;
}

// The file's bytes, or empty if it is not a JPEG or PNG, its header declares
// more than maxSize pixels either way, or it holds more than its declared
// size allows.
Bytes readBounded(int file, int maxSize, Format& format)
{
    Bytes bytes;
    std::uint64_t limit = std::min(metadataRoom, decoderLimit);
    bytes.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(imageFileSize(file), limit) + 1));
    bool sized = false;
    for (;;) {
        // Blocks double in size, so a large file takes few reads; one byte
        // past the limit is enough to know the file is too long. While the
        // room reserved for the file's own size lasts, a block stays within
        // it: growing the buffer past it would hold the file twice at once.
        std::uint64_t room = std::min<std::uint64_t>(std::max<std::size_t>(bytes.size(), 64 << 10),
                                                     limit + 1 - bytes.size());
        if (bytes.capacity() > bytes.size())
            room = std::min<std::uint64_t>(room, bytes.capacity() - bytes.size());
        const long count = readImageBytes(file, bytes, static_cast<std::size_t>(room));
        if (count < 0 || bytes.size() > limit)
            return {};
        if (format == Format::unknown)
            format = formatOf(bytes);
        if (format == Format::other || (count == 0 && format == Format::unknown))
            return {};
        if (!sized && format != Format::unknown) {
            int width = 0, height = 0;
            const DeclaredSize declared = declaredSize(format, bytes, &width, &height);
            if (declared == sizeRefused || (declared == sizeNeedsMoreBytes && count == 0))
                return {};
            if (declared == sizeDeclared) {
                // The header alone settles it: a few kilobytes that declare
                // 20000 x 20000 pixels would cost the decoder seconds and
                // gigabytes, only for GL to refuse the upload.
                if (width > maxSize || height > maxSize)
                    return {};
                limit = std::min(fileLimit(width, height), decoderLimit);
                bytes.reserve(static_cast<std::size_t>(
                    std::min<std::uint64_t>(imageFileSize(file), limit) + 1));
                sized = true;
            }
        }
        // Returned by name, the buffer is moved out, not copied: a copy
        // would hold a large file twice at the peak.
        if (count == 0 && !sized)
            return {};
        if (count == 0)
            return bytes;
    }
}

} // namespace

std::vector<unsigned char> readVettedImage(const char* path, int maxSize)
{
    const int file = openImageFile(path);
    if (file < 0)
        return {};
    Format format = Format::unknown;
    Bytes bytes;
    // A file's bytes may not fit in the memory left (the browser's above
    // all): that is the file's failure, not the program's end.
    try {
        bytes = readBounded(file, maxSize, format);
    } catch (const std::bad_alloc&) {
    }
    closeImageFile(file);
    if (bytes.empty() || !vetted(format, bytes, maxSize))
        return {};
    return bytes;
}
