/* A JPEG vetted by libjpeg-turbo: every warning counts as damage, a file
   may have at most maxScans scans, a scan may only use Huffman tables that
   the file itself defines, every coefficient of every component must be
   delivered, and stb_image must read the file as the same picture. Errors
   arrive by longjmp, as the library's documentation prescribes; this file
   is C so nothing with a destructor lives across one. */
#include "vetting/format_vetting.h"
#include "vetting/jpeg_checks.h"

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
    int checkedScan;
    int scanned[MAX_COMPONENTS];
    struct BlockCosines cosines;
};

static struct Vetting* vettingOf(j_decompress_ptr cinfo)
{
    return (struct Vetting*)(void*)cinfo->err;
}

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

/* A table id from the scan header, which the library checks only later. */
static int hasCodes(JHUFF_TBL* const* tables, int id)
{
    int length, codes = 0;
    for (length = 1; id >= 0 && id < NUM_HUFF_TBLS && tables[id] && length <= 16; ++length)
        codes += tables[id]->bits[length];
    return codes > 0;
}

/* stb_image dequantises a progressive file's coefficients with the tables
   as they are at the end of the image, libjpeg-turbo with those of each
   component's first scan. */
static void checkQuantisers(j_decompress_ptr cinfo, const jpeg_component_info* component)
{
    /* Latched, so its table id was checked. */
    const JQUANT_TBL* latched = component->quant_table;
    const JQUANT_TBL* now = latched ? cinfo->quant_tbl_ptrs[component->quant_tbl_no] : NULL;
    if (latched && (!now || memcmp(latched->quantval, now->quantval, sizeof now->quantval)))
        refuse((j_common_ptr)cinfo);
}

/* A scan's header, before any of its data is decoded: the Huffman tables
   of the classes it decodes (a progressive scan decodes DC or AC, a DC
   refinement neither) must hold codes. An undefined slot holds an empty
   table (fillUndefinedTables); on libjpeg-turbo's fast path an undecodable
   code is taken as symbol 0 without a warning, so the decode itself would
   not tell. */
static void checkScan(j_decompress_ptr cinfo)
{
    struct Vetting* vetting = vettingOf(cinfo);
    const int dc = !cinfo->progressive_mode || (cinfo->Ss == 0 && cinfo->Ah == 0);
    const int ac = !cinfo->progressive_mode || cinfo->Ss > 0;
    int i;
    if (cinfo->input_scan_number == vetting->checkedScan)
        return;
    vetting->checkedScan = cinfo->input_scan_number;
    if (cinfo->input_scan_number > maxScans)
        refuse((j_common_ptr)cinfo);
    for (i = 0; i < cinfo->comps_in_scan; ++i) {
        const jpeg_component_info* component = cinfo->cur_comp_info[i];
        if ((dc && !hasCodes(cinfo->dc_huff_tbl_ptrs, component->dc_tbl_no)) ||
            (ac && !hasCodes(cinfo->ac_huff_tbl_ptrs, component->ac_tbl_no)))
            refuse((j_common_ptr)cinfo);
        checkQuantisers(cinfo, component);
        vetting->scanned[component->component_index] = 1;
    }
}

/* Called after each scan header, before the scan's data, and at least
   once per row of blocks. */
static void watchScans(j_common_ptr cinfo)
{
    checkScan((j_decompress_ptr)cinfo);
}

/* stb_image leaves what no scan delivers unwritten. A progressive
   component is complete when every coefficient's last scan brought its
   lowest bit (libjpeg-turbo checks that each scan continues where the
   last one stopped); a sequential one when some scan held it. */
static void checkDelivered(j_decompress_ptr cinfo)
{
    int i, k;
    for (i = 0; i < cinfo->num_components; ++i) {
        checkQuantisers(cinfo, &cinfo->comp_info[i]);
        if (!vettingOf(cinfo)->scanned[i])
            refuse((j_common_ptr)cinfo);
        for (k = 0; cinfo->progressive_mode && k < DCTSIZE2; ++k)
            if (cinfo->coef_bits[i][k] != 0)
                refuse((j_common_ptr)cinfo);
    }
}

/* libjpeg-turbo's upsampling, like stb_image's resampling, works in whole
   factors only: it refuses a component whose sampling factors do not
   divide the largest ones. */
static void checkSampling(j_decompress_ptr cinfo)
{
    int i;
    for (i = 0; i < cinfo->num_components; ++i)
        if (cinfo->max_h_samp_factor % cinfo->comp_info[i].h_samp_factor ||
            cinfo->max_v_samp_factor % cinfo->comp_info[i].v_samp_factor)
            refuse((j_common_ptr)cinfo);
}

/* Every block the picture shows (each component's blocks, without the
   padding of its last MCUs): its pixels must stay within the range where
   libjpeg-turbo clamps them as stb_image does (past [-512, 511] around
   mid-grey its table wraps). */
static void checkBlocks(j_decompress_ptr cinfo, jvirt_barray_ptr* coefficients)
{
    struct Vetting* vetting = vettingOf(cinfo);
    int i;
    for (i = 0; i < cinfo->num_components; ++i) {
        const jpeg_component_info* component = &cinfo->comp_info[i];
        JDIMENSION row, column;
        for (row = 0; row < component->height_in_blocks; ++row) {
            JBLOCKROW blocks = (*cinfo->mem->access_virt_barray)((j_common_ptr)cinfo,
                                                                 coefficients[i], row, 1, FALSE)[0];
            for (column = 0; column < component->width_in_blocks; ++column)
                if (!jpegBlockInRange(&vetting->cosines, blocks[column],
                                      component->quant_table->quantval))
                    refuse((j_common_ptr)cinfo);
        }
    }
}

static void setUp(j_decompress_ptr cinfo, struct Vetting* vetting)
{
    memset(vetting, 0, sizeof *vetting);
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
    const size_t skipped = count <= 0                                ? 0
                           : (size_t)count < source->bytes_in_buffer ? (size_t)count
                                                                     : source->bytes_in_buffer;
    source->next_input_byte += skipped;
    source->bytes_in_buffer -= skipped;
}

enum DeclaredSize jpegDeclaredSize(const unsigned char* bytes, size_t size, int* width, int* height)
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
            memset((*tables[k])->bits, 0, sizeof(*tables[k])->bits);
            memset((*tables[k])->huffval, 0, sizeof(*tables[k])->huffval);
        }
    }
}

int jpegVetted(const unsigned char* bytes, size_t size, int maxSize)
{
    struct jpeg_decompress_struct cinfo;
    struct Vetting vetting;
    jvirt_barray_ptr* coefficients;
    setUp(&cinfo, &vetting);
    if (setjmp(vetting.refused)) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    jpeg_create_decompress(&cinfo);
    jpegBlockCosines(&vetting.cosines);
    vetting.progress.progress_monitor = watchScans;
    cinfo.progress = &vetting.progress;
    jpeg_mem_src(&cinfo, bytes, (unsigned long)size);
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.image_width > (JDIMENSION)maxSize || cinfo.image_height > (JDIMENSION)maxSize)
        refuse((j_common_ptr)&cinfo);
    /* stb_image decodes neither arithmetic coding nor components other than
       grey or three of colour as libjpeg-turbo does (four it converts as
       CMYK or YCCK by rules of its own). */
    if (cinfo.arith_code || (cinfo.num_components != 1 && cinfo.num_components != 3) ||
        !jpegMarkersAgree(bytes, size, cinfo.num_components, cinfo.jpeg_color_space == JCS_RGB))
        refuse((j_common_ptr)&cinfo);
    fillUndefinedTables(&cinfo);
    checkScan(&cinfo);
    checkSampling(&cinfo);
    /* Reads the whole file, to its end of image marker, into coefficients;
       nothing is transformed back to pixels. */
    coefficients = jpeg_read_coefficients(&cinfo);
    checkDelivered(&cinfo);
    checkBlocks(&cinfo, coefficients);
    if (cinfo.progressive_mode && !jpegRefinementsInBand(bytes, size))
        refuse((j_common_ptr)&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 1;
}
