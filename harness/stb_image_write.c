/* stb_image_write's implementation, compiled from Debian's header: only the
   tests and the benchmarks write images. */
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
