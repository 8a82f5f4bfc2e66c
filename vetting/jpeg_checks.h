/* The checks of jpeg_vetting.c that need no decoder of libjpeg-turbo's:
   what stb_image reads from the file's bytes, where refinement scans put
   their coefficients, and the range of a block's pixels. Plain C. */
#ifndef VANTOREL_JPEG_CHECKS_H
#define VANTOREL_JPEG_CHECKS_H

#include <stddef.h>

/* 0 if stb_image reads the file's colour space otherwise than libjpeg-turbo
   does (libjpegReadsRgb: its colour space for three components is RGB, not
   YCbCr), or its entropy-coded data holds fill bytes before a stuffed zero;
   1 otherwise. */
int jpegMarkersAgree(const unsigned char* bytes, size_t size, int components, int libjpegReadsRgb);

/* 1 if every AC refinement scan of a progressive file that libjpeg-turbo
   has read whole puts each new coefficient inside its band, 0 otherwise:
   past the band's end libjpeg-turbo puts it in the next position (or 63),
   stb_image drops it. */
int jpegRefinementsInBand(const unsigned char* bytes, size_t size);

/* The inverse transform's cosines, and the products of the largest values
   of its basis functions in 16.16 fixed point, filled once by
   jpegBlockCosines. */
struct BlockCosines {
    double scaled[8][8];
    long largestProducts[64];
};
void jpegBlockCosines(struct BlockCosines* cosines);
/* 1 if the block's pixels, dequantised and transformed back, stay within
   jpegBlockRange of mid-grey; both arrays in natural (row by row) order. */
int jpegBlockInRange(const struct BlockCosines* cosines, const short* coefficients,
                     const unsigned short* quantisers);
enum { jpegBlockRange = 500 };

#endif
