/*
 * Decodes a JPEG held in memory through libjpeg into tightly packed rows, then compares another
 * decoder's samples with them one by one. referenceDecode also takes from the header whether
 * chroma is halved in width alone, and worstDifference uses that flag to allow more at the right
 * edge. Both count samples row by row without padding, so the other decode must have the same size
 * and channel count.
 */
#include "support/jpeg_reference.hpp"

#include <cstdio> // jpeglib.h needs FILE declared first
#include <cstdlib>
#include <jpeglib.h>

ReferenceJpeg referenceDecode(const Bytes& jpeg)
{
    ReferenceJpeg out;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    // libjpeg's standard handler prints a fatal error and exits the process, so no failure value
    // comes back from here.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    const jpeg_component_info* c = cinfo.comp_info;
    // With 4:2:2 the luma factors are 2 x 1 and the chroma's 1 x 1, so both tests hold; 4:2:0 has
    // luma 2 x 2 and fails the vertical one.
    out.halfWidthChroma = cinfo.num_components == 3 &&
                          c[0].h_samp_factor == 2 * c[1].h_samp_factor &&
                          c[0].v_samp_factor == c[1].v_samp_factor;
    jpeg_start_decompress(&cinfo);
    // The output size is settled only by jpeg_start_decompress.
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    out.channels = cinfo.output_components;
    const size_t rowBytes = static_cast<size_t>(out.width) * static_cast<size_t>(out.channels);
    out.pixels.resize(rowBytes * static_cast<size_t>(out.height));
    while (cinfo.output_scanline < cinfo.output_height) {
        // jpeg_read_scanlines advances output_scanline, which thus serves as loop counter and row
        // offset alike.
        JSAMPROW row = &out.pixels[cinfo.output_scanline * rowBytes];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// Within 5 per channel: over 2,122 real files and encoder outputs of every
// subsampling the largest difference was 4. In the last two columns of a
// 4:2:2 file, which stb_image fills from the last chroma sample alone,
// within 96 (83 measured there).
SampleDifference worstDifference(const ReferenceJpeg& reference, const unsigned char* decoded)
{
    SampleDifference worst;
    worst.limit = 5;
    const size_t channels = static_cast<size_t>(reference.channels);
    for (size_t i = 0; i < reference.pixels.size(); ++i) {
        // With 3 channels and width 10, sample 59 belongs to pixel 19: x 9, y 1, channel 2.
        const int x = static_cast<int>(i / channels % static_cast<size_t>(reference.width));
        const int limit = reference.halfWidthChroma && x >= reference.width - 2 ? 96 : 5;
        const int amount = std::abs(decoded[i] - reference.pixels[i]);
        // Compares margins, not amounts: 4 of 5 (-1) is worse than 83 of 96 (-13). The start, 0 of
        // 5, gives -5, and ties keep the earlier sample.
        if (amount - limit > worst.amount - worst.limit) {
            worst.amount = amount;
            worst.limit = limit;
            worst.x = x;
            worst.y = static_cast<int>(i / channels / static_cast<size_t>(reference.width));
            worst.channel = static_cast<int>(i % channels);
        }
    }
    return worst;
}
