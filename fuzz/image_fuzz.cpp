// libFuzzer target: the input bytes become the file behind each texture's
// path, are read, vetted and decoded as the loader does it, and the rows GL's
// unpack would read for that upload are checked against the decoded buffer;
// a file the vetting accepts must decode to the same pixels again with
// stb_image's memory filled with 0xFF instead of 0x00, and an accepted JPEG
// to the pixels libjpeg-turbo decodes within the tests' tolerance. No GL
// context.
//
// stb_image is compiled from its header into this program (gpu/stb_image.c,
// as the program has it) with the fuzzer's coverage and sanitizers; the vetting decoders,
// libjpeg-turbo and libpng, are Debian's prebuilt libraries.
#include "gpu/quad_textures.hpp"
#include "gpu/stb_heap_fill.h"
#include "gpu/texture_decoding.hpp"
#include "support/jpeg_reference.hpp"
#include "vetting/format_vetting.h"
#include "vetting/image_vetting.hpp"

#include <stb_image.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string inputPath;

// Declared sizes above this are skipped: the decoder takes them at their word
// (a 1.3 KB progressive JPEG declaring 16000 x 16000 pixels costs it 800 MB
// and seconds), while the upload decision turns on the width, which reaches
// the texture size limit in a one-row image.
const long long maxPixels = 1LL << 24;
// GL_MAX_TEXTURE_SIZE as llvmpipe and most GPUs give it; the loader refuses
// anything wider or taller before decoding.
const int maxTextureSize = 16384;

void removeInput()
{
    unlink(inputPath.c_str());
}

void fail(const char* what, const TextureSource& source, int width, int height, GLint alignment)
{
    std::fprintf(stderr, "%s: %s, %d x %d, %d channels, unpack alignment %d\n", what, source.path,
                 width, height, source.channels, alignment);
    std::abort();
}

// One past the last byte glTexImage2D reads: height rows of width x channels
// bytes, each row starting at a multiple of the unpack alignment.
std::size_t unpackEnd(std::size_t width, std::size_t height, std::size_t channels,
                      std::size_t alignment)
{
    const std::size_t row = width * channels;
    const std::size_t stride = (row + alignment - 1) / alignment * alignment;
    return (height - 1) * stride + row;
}

// From the header, read by the vetting decoders: stb_image must not see
// bytes the vetting has not passed.
bool declaredTooLarge(const std::uint8_t* data, std::size_t size)
{
    int width = 0, height = 0;
    const bool png = size >= 8 && data[0] == 0x89;
    const DeclaredSize declared = png ? pngDeclaredSize(data, size, &width, &height)
                                      : jpegDeclaredSize(data, size, &width, &height);
    return declared == sizeDeclared && static_cast<long long>(width) * height > maxPixels;
}

void checkUpload(const TextureSource& slot)
{
    const TextureSource source = {inputPath.c_str(), slot.format, slot.channels, slot.failureLine};
    int width, height;
    unsigned char* pixels = decodeTextureImage(source, maxTextureSize, &width, &height);
    if (!pixels)
        return;
    if (width < 0 || height < 0 || width > maxTextureSize || height > maxTextureSize)
        fail("size outside the texture limit", source, width, height, 0);
    const GLint alignment = unpackAlignmentFor(width, source.channels);
    // GL rejects any other value and keeps its default of 4.
    if (alignment != 1 && alignment != 2 && alignment != 4 && alignment != 8)
        fail("alignment GL refuses", source, width, height, alignment);
    // An empty image is no read at all.
    if (width == 0 || height == 0) {
        stbi_image_free(pixels);
        return;
    }
    const std::size_t size = static_cast<std::size_t>(width) * height * source.channels;
    const std::size_t end = unpackEnd(width, height, source.channels, alignment);
    if (end > size)
        fail("upload reads past the decoded buffer", source, width, height, alignment);
    // Reading the last byte the upload reads lets ASan catch a buffer shorter
    // than the decoder promised.
    const volatile unsigned char last = pixels[end - 1];
    static_cast<void>(last);
    setStbHeapFill(0xFF);
    int againWidth, againHeight;
    unsigned char* again = decodeTextureImage(source, maxTextureSize, &againWidth, &againHeight);
    setStbHeapFill(0);
    const bool same = again && againWidth == width && againHeight == height &&
                      std::memcmp(again, pixels, size) == 0;
    stbi_image_free(again);
    if (!same)
        fail("pixels depend on memory the decoder never wrote", source, width, height, alignment);
    stbi_image_free(pixels);
}

// The vetted bytes, as the loader hands them on, decoded by stb_image with
// the rows top row first as the reference has them. A file stb_image
// refuses is no disagreement: the loader prints its failure line for it.
void checkAgreement()
{
    const Bytes jpeg = readVettedImage(inputPath.c_str(), maxTextureSize);
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return;
    const ReferenceJpeg reference = referenceDecode(jpeg);
    stbi_set_flip_vertically_on_load(0);
    int width, height, channels;
    unsigned char* decoded = stbi_load_from_memory(jpeg.data(), static_cast<int>(jpeg.size()),
                                                   &width, &height, &channels, reference.channels);
    stbi_set_flip_vertically_on_load(1);
    if (!decoded)
        return;
    if (width != reference.width || height != reference.height) {
        std::fprintf(stderr,
                     "stb_image decodes an accepted JPEG to %d x %d, libjpeg-turbo to %d x %d\n",
                     width, height, reference.width, reference.height);
        std::abort();
    }
    const SampleDifference worst = worstDifference(reference, decoded);
    stbi_image_free(decoded);
    if (worst.amount > worst.limit) {
        std::fprintf(stderr,
                     "stb_image and libjpeg-turbo differ by %d (at most %d allowed) at x %d, y %d, "
                     "channel %d of %d in a %d x %d JPEG\n",
                     worst.amount, worst.limit, worst.x, worst.y, worst.channel, reference.channels,
                     width, height);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // One file per process, so parallel fuzzing jobs do not share an input.
    const char* directory = std::getenv("TMPDIR");
    std::string path = std::string(directory ? directory : "/tmp") + "/vantorel-image-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        std::perror(path.c_str());
        std::abort();
    }
    close(fd);
    inputPath = path;
    std::atexit(removeInput);
    stbi_set_flip_vertically_on_load(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(inputPath.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::perror(inputPath.c_str());
        std::abort();
    }
    // -1 keeps the input out of the corpus.
    if (declaredTooLarge(data, size))
        return -1;
    checkUpload(texture1Source);
    checkUpload(texture2Source);
    checkAgreement();
    return 0;
}
