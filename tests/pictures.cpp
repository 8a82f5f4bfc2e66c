// Makes the pictures in docs/ and the render test's reference frames in
// tests/reference/ from the real program on a private desktop, each at a
// clock held still, so an unchanged program on the same GL stack makes the
// same bytes again. scripts/pictures runs it with the repository's root.
#include "support/held_frame.hpp"

#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const double fullTurn = 6.283185307179586;

// Every second pixel of every second row, each the mean of its 2 x 2.
Image halved(const Image& image)
{
    Image half;
    half.width = image.width / 2;
    half.height = image.height / 2;
    for (int y = 0; y < half.height; ++y)
        for (int x = 0; x < half.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int sum = image.at(2 * x, 2 * y)[c] + image.at(2 * x + 1, 2 * y)[c] +
                                image.at(2 * x, 2 * y + 1)[c] + image.at(2 * x + 1, 2 * y + 1)[c];
                half.rgb.push_back(static_cast<unsigned char>((sum + 2) / 4));
            }
    return half;
}

// Side by side, each in a frame of `border` pixels of grey 0x33.
Image strip(const std::vector<Image>& images, int border)
{
    Image all;
    all.height = images.front().height + 2 * border;
    for (const Image& image : images)
        all.width += image.width + 2 * border;
    all.rgb.assign(static_cast<size_t>(all.width) * all.height * 3, 0x33);
    int left = 0;
    for (const Image& image : images) {
        for (int y = 0; y < image.height; ++y)
            std::copy(image.at(0, y), image.at(0, y) + image.width * 3,
                      &all.rgb[((y + border) * all.width + left + border) * 3]);
        left += image.width + 2 * border;
    }
    return all;
}

// Written beside its place and renamed into it: an interrupted run leaves
// each picture as it was or whole, never half written.
bool save(const Image& image, const std::string& path)
{
    const std::string partial = path + ".partial";
    const bool saved = stbi_write_png(partial.c_str(), image.width, image.height, 3,
                                      image.rgb.data(), image.width * 3) != 0 &&
                       std::rename(partial.c_str(), path.c_str()) == 0;
    if (!saved)
        std::fprintf(stderr, "could not write %s\n", path.c_str());
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pictures ROOT\n");
        return 2;
    }
    const std::string docs = std::string(argv[1]) + "/docs/";
    const std::string reference = std::string(argv[1]) + "/tests/reference/";
    const auto desktop = makeDesktop();
    if (!desktop->problem().empty()) {
        std::fprintf(stderr, "%s\n", desktop->problem().c_str());
        return 1;
    }
    bool done = true;
    auto shot = [&](const HeldFrame& frame) {
        std::string problem;
        const Image image = done ? captureHeldFrame(*desktop, frame, problem) : Image{};
        if (done && image.width == 0) {
            std::fprintf(stderr, "no picture of type %d at %g s: %s\n", frame.renderingType,
                         frame.clock, problem.c_str());
            done = false;
        }
        return image;
    };

    // The docs' pictures, turned a little so the quad's shape shows.
    const double shown = 0.4;
    const Image types[] = {shot({shown, 1, false}), shot({shown, 2, false}),
                           shot({shown, 3, false})};
    // The outlines in type 2, so the lines carry the vertex colours.
    const Image outlines = shot({shown, 2, true});
    std::vector<Image> turning;
    for (int k = 0; k < 8; ++k) {
        const Image window = shot({k * fullTurn / 8, 1, false});
        if (done)
            turning.push_back(halved(cropped(window, 452, 338, 296, 224)));
    }
    // The references: upright, and a radian on.
    const Image references[] = {shot({0, 1, false}), shot({0, 2, false}), shot({0, 3, false}),
                                shot({1, 1, false})};
    if (!done)
        return 1;

    done = save(halved(types[0]), docs + "window.png");
    for (int type = 1; type <= 3; ++type)
        done = save(lowerRightQuarter(types[type - 1]),
                    docs + "rendering-type-" + std::to_string(type) + ".png") &&
               done;
    done = save(lowerRightQuarter(outlines), docs + "wireframe.png") && done;
    done = save(strip(turning, 2), docs + "turning.png") && done;
    const char* const referenceNames[] = {"type-1-at-0s.png", "type-2-at-0s.png",
                                          "type-3-at-0s.png", "type-1-at-1s.png"};
    for (int i = 0; i < 4; ++i)
        done = save(lowerRightQuarter(references[i]), reference + referenceNames[i]) && done;
    return done ? 0 : 1;
}
