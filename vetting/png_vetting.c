/* A PNG vetted by libpng: benign errors and bad CRCs are errors, every
   warning counts as damage, image data beyond what the header's size needs
   is refused, and so is a palette index past the palette. Only the chunks
   stb_image reads are looked at. Errors arrive by longjmp, as the library's
   documentation prescribes; this file is C so nothing with a destructor
   lives across one. */
#include "vetting/format_vetting.h"

#include <string.h>

#include <png.h>
#include <zlib.h>

struct Reader {
    const unsigned char* bytes;
    size_t size, read;
};

static void readBytes(png_structp png, png_bytep out, size_t count)
{
    struct Reader* reader = (struct Reader*)png_get_io_ptr(png);
    if (count > reader->size - reader->read)
        png_error(png, "file cut short");
    memcpy(out, reader->bytes + reader->read, count);
    reader->read += count;
}

static size_t packedBytes(size_t pixelBits, size_t width)
{
    return (pixelBits * width + 7) / 8;
}

/* What the rows need inflated: a filter byte and the packed pixels of
   every row of every pass (an Adam7 pass without columns has no rows). */
static size_t imageDataNeeded(png_structp png, png_infop info)
{
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const size_t pixelBits = (size_t)png_get_bit_depth(png, info) * png_get_channels(png, info);
    size_t needed = 0;
    int pass;
    if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE)
        return (size_t)height * (1 + packedBytes(pixelBits, (size_t)width));
    for (pass = 0; pass < 7; ++pass) {
        const size_t columns = PNG_PASS_COLS(width, pass);
        if (columns != 0)
            needed += (size_t)PNG_PASS_ROWS(height, pass) * (1 + packedBytes(pixelBits, columns));
    }
    return needed;
}

/* libpng inflates the image data after the last row to the end of its
   chunk before calling it too much, and takes a later IDAT as the end once
   a chunk inflates to nothing; stb_image inflates the data of all IDAT
   chunks to its last block. So the data of every IDAT chunk, in order, is
   inflated here first, never to more than one byte past what the rows
   need: a file that inflates to more is refused before either decoder
   inflates it, at a cost bounded by its declared size. Damage in the
   stream itself is left to libpng. */
static int imageDataWithin(const unsigned char* bytes, size_t size, size_t needed)
{
    unsigned char scratch[16384];
    z_stream stream;
    size_t at = 8, inflated = 0;
    int status = Z_OK;
    memset(&stream, 0, sizeof stream);
    if (inflateInit(&stream) != Z_OK)
        return 0;
    while (status == Z_OK && inflated <= needed && size - at >= 12) {
        const size_t length = png_get_uint_32(bytes + at);
        if (length > size - at - 12 || memcmp(bytes + at + 4, "IEND", 4) == 0)
            break;
        if (memcmp(bytes + at + 4, "IDAT", 4) == 0) {
            stream.next_in = (Bytef*)(bytes + at + 8);
            stream.avail_in = (uInt)length;
            while (status == Z_OK && stream.avail_in > 0 && inflated <= needed) {
                const size_t room = needed + 1 - inflated;
                stream.next_out = scratch;
                stream.avail_out = (uInt)(room < sizeof scratch ? room : sizeof scratch);
                status = inflate(&stream, Z_NO_FLUSH);
                inflated += (size_t)(stream.next_out - scratch);
            }
        }
        at += 12 + length;
    }
    inflateEnd(&stream);
    return status != Z_MEM_ERROR && inflated <= needed;
}

/* Every palette index must name an entry of PLTE: stb_image would read
   its palette past the entries the file gave (memory never written), and
   libpng checks indices only under some transforms, depending on its
   version. */
static int indicesWithinPalette(png_const_bytep row, png_uint_32 width, int bitDepth, int entries)
{
    png_uint_32 x;
    for (x = 0; x < width; ++x) {
        const size_t bit = (size_t)x * (size_t)bitDepth;
        const int shift = 8 - bitDepth - (int)(bit % 8);
        if (((row[bit / 8] >> shift) & ((1 << bitDepth) - 1)) >= entries)
            return 0;
    }
    return 1;
}

static void onError(png_structp png, png_const_charp message)
{
    (void)message;
    png_longjmp(png, 1);
}

static void onWarning(png_structp png, png_const_charp message)
{
    (void)message;
    png_longjmp(png, 1);
}

/* The known ancillary chunks stb_image ignores: skipped (their CRCs are
   still checked), so a flaw in metadata the program never uses, such as a
   known-incorrect ICC profile, refuses no image. tRNS stays: stb reads it. */
static const png_byte ignoredChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0"
                                        "pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";

enum DeclaredSize pngDeclaredSize(const unsigned char* bytes, size_t size, int* width, int* height)
{
    /* The signature, then IHDR first of all chunks: its length, its type,
       then width and height, each 4 bytes big-endian. */
    const unsigned char ihdr[] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    unsigned long w, h;
    if (size < 24)
        return sizeNeedsMoreBytes;
    if (memcmp(bytes + 8, ihdr, sizeof ihdr) != 0)
        return sizeRefused;
    w = png_get_uint_32(bytes + 16);
    h = png_get_uint_32(bytes + 20);
    if (w > 0x7FFFFFFFul || h > 0x7FFFFFFFul)
        return sizeRefused;
    *width = (int)w;
    *height = (int)h;
    return sizeDeclared;
}

int pngVetted(const unsigned char* bytes, size_t size, int maxSize)
{
    struct Reader reader;
    png_structp png;
    png_infop info;
    png_bytep volatile row = NULL;
    png_colorp palette;
    int passes, pass, entries = 0;
    png_uint_32 y, width, height;
    size_t rowBytes;
    reader.bytes = bytes;
    reader.size = size;
    reader.read = 0;
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, onError, onWarning);
    if (!png)
        return 0;
    info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, NULL, NULL);
        return 0;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_free(png, row);
        png_destroy_read_struct(&png, &info, NULL);
        return 0;
    }
    png_set_read_fn(png, &reader, readBytes);
    png_set_benign_errors(png, 0);
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_user_limits(png, (png_uint_32)maxSize, (png_uint_32)maxSize);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, NULL, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, ignoredChunks,
                                (int)(sizeof ignoredChunks / 5));
    png_read_info(png, info);
    if (!imageDataWithin(bytes, size, imageDataNeeded(png, info)))
        png_error(png, "too much image data");
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
        !png_get_PLTE(png, info, &palette, &entries))
        png_error(png, "no palette");
    passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    rowBytes = png_get_rowbytes(png, info);
    row = (png_bytep)png_malloc(png, rowBytes);
    for (pass = 0; pass < passes; ++pass)
        for (y = 0; y < height; ++y) {
            /* An interlaced pass writes only its own pixels into the row;
               the others stay index 0, which every palette has. */
            memset(row, 0, rowBytes);
            png_read_row(png, row, NULL);
            if (entries != 0 &&
                !indicesWithinPalette(row, width, png_get_bit_depth(png, info), entries))
                png_error(png, "palette index past the palette");
        }
    /* Reads on to IEND: a bad CRC or a chunk out of place there is damage. */
    png_read_end(png, NULL);
    png_free(png, row);
    png_destroy_read_struct(&png, &info, NULL);
    return 1;
}
