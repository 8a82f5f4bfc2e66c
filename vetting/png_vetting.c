/* A PNG vetted by libpng: benign errors and bad CRCs are errors, every
   warning counts as damage, and image data beyond what the header's size
   needs is refused. Only the chunks stb_image reads are looked at. Errors
   arrive by longjmp, as the library's documentation prescribes; this file
   is C so nothing with a destructor lives across one. */
#include "vetting/format_vetting.h"

#include <string.h>

#include <png.h>

/* Once the last row is decoded, libpng inflates whatever is left of the
   image data to its end before it calls that "too much image data": a few
   bytes in a real file, a gigabyte of zeros in a small hostile one. So from
   the last row's read on, the reader hands out no more image data than
   that row can take compressed (twice its length, plus libpng's read-ahead
   of 8 KiB and a margin). */
static size_t lastRowBudget(size_t rowBytes)
{
    return 2 * rowBytes + 16384;
}

struct Reader {
    const unsigned char* bytes;
    size_t size, read;
    size_t imageDataEnd; /* just past the last of the IDAT chunks */
    size_t budget;       /* image data the reader may still hand out, once set */
    int lastRow;
};

static void readBytes(png_structp png, png_bytep out, size_t count)
{
    struct Reader* reader = (struct Reader*)png_get_io_ptr(png);
    if (count > reader->size - reader->read)
        png_error(png, "file cut short");
    if (reader->lastRow && reader->read < reader->imageDataEnd) {
        if (count > reader->budget)
            png_error(png, "too much image data");
        reader->budget -= count;
    }
    memcpy(out, reader->bytes + reader->read, count);
    reader->read += count;
}

/* The end of the run of IDAT chunks, found from the chunks' lengths. */
static size_t imageDataEnd(const unsigned char* bytes, size_t size)
{
    size_t at = 8, end = 0;
    while (size - at >= 12) {
        const size_t length = png_get_uint_32(bytes + at);
        const int idat = memcmp(bytes + at + 4, "IDAT", 4) == 0;
        if (length > size - at - 12)
            return idat ? size : end;
        if (idat)
            end = at + 12 + length;
        else if (end != 0)
            break;
        at += 12 + length;
    }
    return end;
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

enum DeclaredSize pngDeclaredSize(const unsigned char* bytes, size_t size, int* width,
                                  int* height)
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
    int passes, pass;
    png_uint_32 y;
    reader.bytes = bytes;
    reader.size = size;
    reader.read = 0;
    reader.imageDataEnd = imageDataEnd(bytes, size);
    reader.budget = 0;
    reader.lastRow = 0;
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
    passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    row = (png_bytep)png_malloc(png, png_get_rowbytes(png, info));
    for (pass = 0; pass < passes; ++pass)
        for (y = 0; y < png_get_image_height(png, info); ++y) {
            if (pass == passes - 1 && y == png_get_image_height(png, info) - 1) {
                reader.lastRow = 1;
                reader.budget = lastRowBudget(png_get_rowbytes(png, info));
            }
            png_read_row(png, row, NULL);
        }
    /* Reads on to IEND: image data left that inflates to more than the
       rows needed is "too much image data", an error here. */
    png_read_end(png, NULL);
    png_free(png, row);
    png_destroy_read_struct(&png, &info, NULL);
    return 1;
}
