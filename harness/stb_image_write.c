/* stb_image_write's implementation, for builds that find its header but no
   prebuilt library: only the tests and the benchmarks write images. */
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
