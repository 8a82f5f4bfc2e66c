#include "support/jpeg_reference.hpp"

#include <cstdio> // jpeglib.h needs FILE declared first
#include <cstdlib>
#include <jpeglib.h>

namespace {

struct Decode {
    ReferenceJpeg picture;
    // Chroma sampled at half the width and the full height (4:2:2).
    bool halfWidthChroma = false;
    bool ycbcr = false;
};

// libjpeg-turbo's decode with its default settings, or with no colour
// conversion at all (the file's own components, upsampled).
Decode decode(const Bytes& jpeg, bool inTheFilesColourSpace)
{
    Decode d;
    ReferenceJpeg& out = d.picture;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    const jpeg_component_info* c = cinfo.comp_info;
    d.halfWidthChroma = cinfo.num_components == 3 && c[0].h_samp_factor == 2 * c[1].h_samp_factor &&
                        c[0].v_samp_factor == c[1].v_samp_factor;
    d.ycbcr = cinfo.jpeg_color_space == JCS_YCbCr;
    if (inTheFilesColourSpace)
        cinfo.out_color_space = cinfo.jpeg_color_space;
    jpeg_start_decompress(&cinfo);
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    out.channels = cinfo.output_components;
    const size_t rowBytes = static_cast<size_t>(out.width) * static_cast<size_t>(out.channels);
    out.pixels.resize(rowBytes * static_cast<size_t>(out.height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &out.pixels[cinfo.output_scanline * rowBytes];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return d;
}

unsigned char clamped(double v)
{
    return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5);
}

} // namespace

// Where a 4:2:2 row's last chroma sample gives two columns, stb_image
// weighs the first of them 3 to 1 towards the sample before (libjpeg-turbo
// 3 to 1 towards its own), which is exactly the chroma libjpeg-turbo gives
// the column before. So in that one column stb_image's pixel is
// libjpeg-turbo's luma with the chroma of the column before; two
// neighbouring chroma samples can differ by anything, and so can the
// pictures there otherwise.
ReferenceJpeg referenceDecode(const Bytes& jpeg)
{
    const Decode converted = decode(jpeg, false);
    ReferenceJpeg out = converted.picture;
    const int chromaWidth = (out.width + 1) / 2;
    if (!converted.halfWidthChroma || chromaWidth < 2)
        return out;
    const ReferenceJpeg own = decode(jpeg, true).picture;
    const size_t x = static_cast<size_t>(2 * (chromaWidth - 1));
    for (size_t y = 0; y < static_cast<size_t>(out.height); ++y) {
        const unsigned char* pixel = &own.pixels[(y * out.width + x) * 3];
        const int luma = pixel[0], blue = pixel[-2] - 128, red = pixel[-1] - 128;
        unsigned char* expected = &out.pixels[(y * out.width + x) * 3];
        if (!converted.ycbcr) {
            expected[1] = pixel[-2];
            expected[2] = pixel[-1];
            continue;
        }
        // The JFIF conversion, as both decoders make it.
        expected[0] = clamped(luma + 1.402 * red);
        expected[1] = clamped(luma - 0.344136 * blue - 0.714136 * red);
        expected[2] = clamped(luma + 1.772 * blue);
    }
    return out;
}

// Within 5 per channel: over 2,122 real files and encoder outputs of every
// subsampling the largest difference was 4.
SampleDifference worstDifference(const ReferenceJpeg& reference, const unsigned char* decoded)
{
    SampleDifference worst;
    worst.limit = 5;
    const size_t channels = static_cast<size_t>(reference.channels);
    for (size_t i = 0; i < reference.pixels.size(); ++i) {
        const int amount = std::abs(decoded[i] - reference.pixels[i]);
        if (amount > worst.amount) {
            worst.amount = amount;
            worst.x = static_cast<int>(i / channels % static_cast<size_t>(reference.width));
            worst.y = static_cast<int>(i / channels / static_cast<size_t>(reference.width));
            worst.channel = static_cast<int>(i % channels);
        }
    }
    return worst;
}
