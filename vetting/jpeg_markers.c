/* A walk over a JPEG's marker segments and entropy-coded data, reading what
   stb_image reads there in its own way: the colour space it decodes three
   components in, and fill bytes before a stuffed zero. */
#include "vetting/jpeg_checks.h"

#include <string.h>

/* stb_image takes the first frame header's component ids, any APP0 that
   starts "JFIF\0" and the last APP14 that starts "Adobe\0", wherever they
   are before the end of the image; libjpeg-turbo only what comes before
   the first scan, with other tests of its own. */
struct Markers {
    int sawFrame;
    /* Three components with ids 'R', 'G', 'B'. */
    int idsAreRgb;
    int jfif;
    int adobeTransform; /* -1: no Adobe segment */
};

static void readSegment(struct Markers* markers, unsigned char code, const unsigned char* data,
                        size_t length)
{
    static const unsigned char jfif[5] = {'J', 'F', 'I', 'F', 0};
    static const unsigned char adobe[6] = {'A', 'd', 'o', 'b', 'e', 0};
    if (code == 0xE0 && length >= sizeof jfif && memcmp(data, jfif, sizeof jfif) == 0)
        markers->jfif = 1;
    if (code == 0xEE && length >= 12 && memcmp(data, adobe, sizeof adobe) == 0)
        markers->adobeTransform = data[11];
    if ((code == 0xC0 || code == 0xC1 || code == 0xC2) && !markers->sawFrame && length >= 15) {
        markers->sawFrame = 1;
        markers->idsAreRgb = data[5] == 3 && data[6] == 'R' && data[9] == 'G' && data[12] == 'B';
    }
}

/* In entropy-coded data 0xFF is followed by a stuffed zero (a data byte
   0xFF) or starts a marker, which may come after fill bytes 0xFF. Fill
   bytes before a stuffed zero are read as one data byte by stb_image and
   by libjpeg-turbo's careful path, and as a marker by its fast path.
   Returns the offset of the marker that ends the data, or size. */
static size_t skipScanData(const unsigned char* bytes, size_t size, size_t at, int* fillBeforeZero)
{
    while (at < size) {
        size_t run = 0;
        if (bytes[at] != 0xFF) {
            ++at;
            continue;
        }
        while (at + run < size && bytes[at + run] == 0xFF)
            ++run;
        if (at + run == size)
            return size;
        if (bytes[at + run] == 0 && run > 1)
            *fillBeforeZero = 1;
        if (bytes[at + run] != 0 && (bytes[at + run] < 0xD0 || bytes[at + run] > 0xD7))
            return at + run - 1;
        at += run + 1;
    }
    return size;
}

int jpegMarkersAgree(const unsigned char* bytes, size_t size, int components, int libjpegReadsRgb)
{
    struct Markers markers = {0, 0, 0, -1};
    int fillBeforeZero = 0;
    size_t at = 2;
    /* Stops where the file ends or stops making sense; libjpeg-turbo, which
       decodes it too, judges that. */
    while (at < size && bytes[at] == 0xFF && !fillBeforeZero) {
        unsigned char code;
        size_t length;
        while (at < size && bytes[at] == 0xFF)
            ++at;
        if (at + 2 >= size)
            break;
        code = bytes[at++];
        if (code == 0xD9)
            break;
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD8))
            continue;
        length = (size_t)bytes[at] << 8 | bytes[at + 1];
        if (length < 2 || length > size - at)
            break;
        readSegment(&markers, code, bytes + at + 2, length - 2);
        at += length;
        if (code == 0xDA)
            at = skipScanData(bytes, size, at, &fillBeforeZero);
    }
    if (fillBeforeZero)
        return 0;
    /* What stb_image 2.27 tests before converting three components. */
    return components != 3 || (markers.idsAreRgb || (markers.adobeTransform == 0 &&
                                                     !markers.jfif)) == (libjpegReadsRgb != 0);
}
