// make_test_image NAME FILE: writes the test image of that name from the
// tests' catalogue (support/image_catalogue) to FILE, for tests in other
// languages; with no arguments, lists the names.
#include "support/image_catalogue.hpp"

#include <cstdio>
#include <fstream>
#include <stdexcept>

int main(int argc, char** argv)
{
    if (argc == 1) {
        for (const std::string& name : testImageNames())
            std::printf("%s\n", name.c_str());
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "Usage: make_test_image [NAME FILE]\n");
        return 2;
    }
    Bytes bytes;
    try {
        bytes = testImage(argv[1]);
    } catch (const std::out_of_range& error) {
        std::fprintf(stderr, "make_test_image: %s\n", error.what());
        return 2;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_test_image: could not write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
