// picture_judge: the tests' one judgment of a picture (support/quad_picture)
// for tests in other languages. Reads the lower-right quarter of the
// program's 800 x 600 window or canvas, where the quad turns, as a binary
// PPM (P6, 400 x 300, 255 levels, top row first) on standard input and
// prints one line of JSON: the picture's class, whether the quad is drawn
// filled, and the shares the class comes from.
#include "support/quad_picture.hpp"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Larger than any canvas or window the tests read, small enough that a
// damaged header allocates nothing absurd.
const int largestSide = 8192;

bool readPpm(std::istream& in, Image& image)
{
    std::string magic;
    int levels = 0;
    in >> magic >> image.width >> image.height >> levels;
    if (!in || magic != "P6" || levels != 255 || image.width < 1 || image.height < 1 ||
        image.width > largestSide || image.height > largestSide)
        return false;
    in.get(); // the one whitespace byte before the pixels
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()),
            static_cast<std::streamsize>(image.rgb.size()));
    return in.gcount() == static_cast<std::streamsize>(image.rgb.size());
}

} // namespace

int main()
{
    Image image;
    if (!readPpm(std::cin, image)) {
        std::fprintf(stderr, "picture_judge: standard input is no binary PPM of 255 levels\n");
        return 2;
    }
    const QuadStats s = measureQuarter(image);
    std::ostringstream picture;
    picture << classify(s);
    std::printf("{\"picture\": \"%s\", \"filled\": %s, \"covered\": %d, \"white\": %.6f, "
                "\"dark\": %.6f, \"purple\": %.6f, \"mean\": [%.3f, %.3f, %.3f]}\n",
                picture.str().c_str(), filledQuad(s) ? "true" : "false", s.covered, s.white, s.dark,
                s.purple, s.mean[0], s.mean[1], s.mean[2]);
    return 0;
}
