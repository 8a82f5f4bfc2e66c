/* For tests alone: the byte that fills every block of memory stb_image is
   handed (0 unless changed). Decoding a file twice with two fill bytes
   shows whether its picture depends on memory the decoder never wrote. */
#ifndef VANTOREL_STB_HEAP_FILL_H
#define VANTOREL_STB_HEAP_FILL_H

#ifdef __cplusplus
extern "C" {
#endif

void setStbHeapFill(unsigned char byte);

#ifdef __cplusplus
}
#endif

#endif
