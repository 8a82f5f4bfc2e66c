/* The two decoders that vet a file's bytes before stb_image decodes them:
   libjpeg-turbo for JPEG, libpng for PNG. Plain C, callable from C++. */
#ifndef VANTOREL_FORMAT_VETTING_H
#define VANTOREL_FORMAT_VETTING_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What a file's first bytes say about its size: known (width and height
   written), more bytes needed, or a header the decoder refuses. */
enum DeclaredSize { sizeDeclared, sizeNeedsMoreBytes, sizeRefused };

enum DeclaredSize jpegDeclaredSize(const unsigned char* bytes, size_t size, int* width,
                                   int* height);
enum DeclaredSize pngDeclaredSize(const unsigned char* bytes, size_t size, int* width, int* height);

/* 1 if the decoder reads the whole image with no error and no sign of
   damage, within maxSize pixels each way; 0 otherwise. A JPEG is decoded
   to its coefficients, a PNG one row at a time into a scratch row, and
   both are thrown away. */
int jpegVetted(const unsigned char* bytes, size_t size, int maxSize);
int pngVetted(const unsigned char* bytes, size_t size, int maxSize);

#ifdef __cplusplus
}
#endif

#endif
