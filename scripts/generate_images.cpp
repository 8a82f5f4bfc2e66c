// Draws the program's two images deterministically and writes them to the
// directory given as the only argument. Both pictures point up, so a texture
// uploaded the wrong way up shows at a glance.
//   image_icon1.jpg                 512 x 512 RGB: a teal sky over an orange
//                                   ground, a white arrow pointing up and a
//                                   white square in the top-left corner
//   image_icon2_w_transparency.png  512 x 512 RGBA: a purple chevron pointing
//                                   up on a fully transparent background
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const int size = 512;

// Rows are written top row first, as an image file holds them.
bool insideArrow(int x, int y)
{
    const int cx = size / 2;
    const int dx = std::abs(x - cx);
    const bool head = y >= 96 && y < 256 && dx <= (y - 96);
    const bool shaft = y >= 256 && y < 432 && dx <= 48;
    return head || shaft;
}

bool writeFirstImage(const std::string& directory)
{
    std::vector<unsigned char> rgb(size * size * 3);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            unsigned char* p = &rgb[(y * size + x) * 3];
            const bool sky = y < size / 2;
            p[0] = sky ? 30 : 230;
            p[1] = sky ? 140 : 120;
            p[2] = sky ? 150 : 30;
            const bool marker = x >= 24 && x < 88 && y >= 24 && y < 88;
            if (insideArrow(x, y) || marker)
                p[0] = p[1] = p[2] = 245;
        }
    }
    const std::string path = directory + "/image_icon1.jpg";
    if (stbi_write_jpg(path.c_str(), size, size, 3, rgb.data(), 92))
        return true;
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
}

// Coverage of a point by the chevron, 0 to 1, with a soft one-pixel edge so
// the alpha channel holds partial values too.
float chevronCoverage(float x, float y)
{
    const float cx = size / 2.0f;
    const float top = 120.0f;
    const float thickness = 70.0f;
    // Distance below the chevron's upper edge, along y.
    const float below = (y - top) - std::abs(x - cx);
    const float inside = std::min(below, thickness - below);
    const float withinWidth = 180.0f - std::abs(x - cx);
    return std::clamp(std::min(inside, withinWidth) + 0.5f, 0.0f, 1.0f);
}

bool writeSecondImage(const std::string& directory)
{
    std::vector<unsigned char> rgba(size * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            unsigned char* p = &rgba[(y * size + x) * 4];
            const float a = chevronCoverage(x + 0.5f, y + 0.5f);
            p[0] = a > 0.0f ? 150 : 0;
            p[1] = a > 0.0f ? 40 : 0;
            p[2] = a > 0.0f ? 200 : 0;
            p[3] = static_cast<unsigned char>(std::lround(a * 255.0f));
        }
    }
    const std::string path = directory + "/image_icon2_w_transparency.png";
    if (stbi_write_png(path.c_str(), size, size, 4, rgba.data(), size * 4))
        return true;
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
        return 2;
    }
    const bool first = writeFirstImage(argv[1]);
    const bool second = writeSecondImage(argv[1]);
    return first && second ? 0 : 1;
}
