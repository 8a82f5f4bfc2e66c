/* stb_image's implementation, for builds that find its header but no
   prebuilt library (Windows): compiled once, here, as the library would be. */
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
