// The catalogue of test images: every image file the tests, the benchmarks
// and the page tests use, each made in one place by one name, from the
// makers of support/image_files. tests/tools/make_test_image writes any
// of them for tests in other languages.
#pragma once

#include "support/image_files.hpp"

#include <string>
#include <vector>

// The file of that name; throws std::out_of_range for a name the catalogue
// does not hold, so a misspelt name fails its test rather than giving it an
// empty file to refuse.
Bytes testImage(const std::string& name);
std::vector<std::string> testImageNames();
