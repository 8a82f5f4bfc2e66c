/* A JPEG vetted by libjpeg-turbo: every warning counts as damage, a file
   may have at most maxScans scans, and a scan may only use Huffman tables
   that the file itself defines. Errors arrive by longjmp, as the library's
   documentation prescribes; this file is C so nothing with a destructor
   lives across one. */
#include "vetting/format_vetting.h"

#include <setjmp.h>
#include <stdio.h> /* jpeglib.h needs FILE and size_t declared first */
#include <string.h>

#include <jpeglib.h>

/* Real encoders write at most a few dozen scans (the progressive scripts
   of the usual encoders have 10 or fewer); every scan costs a pass over
   the whole frame, so thousands of empty ones stall any decoder. */
enum { maxScans = 32 };

struct Vetting {
    struct jpeg_error_mgr errors; /* first: cinfo->err points here */
    struct jpeg_progress_mgr progress;
    jmp_buf refused;
};

static void refuse(j_common_ptr cinfo)
{
    longjmp(((struct Vetting*)(void*)cinfo->err)->refused, 1);
}

/* Level -1 is a warning, and every warning of the library reports corrupt
   data (bytes between segments, data cut short, a bad code, a scan out of
   order); levels 0 and up are trace messages. Nothing is printed. */
static void onMessage(j_common_ptr cinfo, int level)
{
    if (level < 0)
        refuse(cinfo);
}

/* Called as the scans are read, at least once per row of blocks. */
static void countScans(j_common_ptr cinfo)
{
    if (((j_decompress_ptr)cinfo)->input_scan_number > maxScans)
        refuse(cinfo);
}

static void setUp(j_decompress_ptr cinfo, struct Vetting* vetting)
{
    cinfo->err = jpeg_std_error(&vetting->errors);
    vetting->errors.error_exit = refuse;
    vetting->errors.emit_message = onMessage;
}

/* A source over the bytes read so far, which suspends the decoder at their
   end instead of ending the file there. */
static void noSetUp(j_decompress_ptr cinfo)
{
    (void)cinfo;
}

static boolean suspend(j_decompress_ptr cinfo)
{
    (void)cinfo;
    return FALSE;
}

static void skipBytes(j_decompress_ptr cinfo, long count)
{
    struct jpeg_source_mgr* source = cinfo->src;
    const size_t skipped =
        count <= 0 ? 0 : (size_t)count < source->bytes_in_buffer ? (size_t)count
                                                                  : source->bytes_in_buffer;
    source->next_input_byte += skipped;
    source->bytes_in_buffer -= skipped;
}

enum DeclaredSize jpegDeclaredSize(const unsigned char* bytes, size_t size, int* width,
                                   int* height)
{
    struct jpeg_decompress_struct cinfo;
    struct Vetting vetting;
    struct jpeg_source_mgr source;
    int header;
    setUp(&cinfo, &vetting);
    if (setjmp(vetting.refused)) {
        jpeg_destroy_decompress(&cinfo);
        return sizeRefused;
    }
    jpeg_create_decompress(&cinfo);
    source.next_input_byte = bytes;
    source.bytes_in_buffer = size;
    source.init_source = noSetUp;
    source.fill_input_buffer = suspend;
    source.skip_input_data = skipBytes;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = noSetUp;
    cinfo.src = &source;
    header = jpeg_read_header(&cinfo, TRUE);
    *width = (int)cinfo.image_width;
    *height = (int)cinfo.image_height;
    jpeg_destroy_decompress(&cinfo);
    return header == JPEG_HEADER_OK ? sizeDeclared : sizeNeedsMoreBytes;
}

/* libjpeg-turbo decodes a scan that names a Huffman table no DHT segment
   defined with the standard tables (motion-JPEG frames carry none), while
   stb_image would decode it with a table it never filled. An empty table in
   every slot the file leaves undefined, put in before decoding starts,
   turns such a scan into a bad code; a later DHT segment overwrites it. */
static void fillUndefinedTables(j_decompress_ptr cinfo)
{
    int i;
    for (i = 0; i < NUM_HUFF_TBLS; ++i) {
        JHUFF_TBL** tables[2];
        int k;
        tables[0] = &cinfo->dc_huff_tbl_ptrs[i];
        tables[1] = &cinfo->ac_huff_tbl_ptrs[i];
        for (k = 0; k < 2; ++k) {
            if (*tables[k])
                continue;
            *tables[k] = jpeg_alloc_huff_table((j_common_ptr)cinfo);
            memset((*tables[k])->bits, 0, sizeof (*tables[k])->bits);
            memset((*tables[k])->huffval, 0, sizeof (*tables[k])->huffval);
        }
    }
}

int jpegVetted(const unsigned char* bytes, size_t size, int maxSize)
{
    struct jpeg_decompress_struct cinfo;
    struct Vetting vetting;
    JSAMPARRAY row;
    setUp(&cinfo, &vetting);
    if (setjmp(vetting.refused)) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    jpeg_create_decompress(&cinfo);
    vetting.progress.progress_monitor = countScans;
    cinfo.progress = &vetting.progress;
    jpeg_mem_src(&cinfo, bytes, (unsigned long)size);
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.image_width > (JDIMENSION)maxSize || cinfo.image_height > (JDIMENSION)maxSize)
        refuse((j_common_ptr)&cinfo);
    fillUndefinedTables(&cinfo);
    /* Every coefficient is still entropy-decoded; an eighth of the size
       only makes the inverse transform and the rows cheap. */
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    row = (*cinfo.mem->alloc_sarray)((j_common_ptr)&cinfo, JPOOL_IMAGE,
                                     cinfo.output_width * (JDIMENSION)cinfo.output_components, 1);
    while (cinfo.output_scanline < cinfo.output_height)
        jpeg_read_scanlines(&cinfo, row, 1);
    /* Reads on to the end of image marker. */
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 1;
}
