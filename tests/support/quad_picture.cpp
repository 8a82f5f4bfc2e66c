#include "support/quad_picture.hpp"

#include "harness/clear_colour.hpp"

#include <algorithm>

namespace {

// The 400 x 300 pixels from (left, top).
QuadStats measureQuarterAt(const Image& image, int left, int top)
{
    QuadStats s;
    int white = 0, dark = 0, purple = 0;
    double sum[3] = {0, 0, 0};
    for (int y = top; y < top + 300; ++y)
        for (int x = left; x < left + 400; ++x) {
            const unsigned char* p = image.at(x, y);
            if (isClearColour(p[0], p[1], p[2]))
                continue;
            ++s.covered;
            const int low = std::min({p[0], p[1], p[2]});
            const int high = std::max({p[0], p[1], p[2]});
            white += low >= 200;
            dark += high < 100;
            purple += p[0] > 100 && p[2] > 150 && p[1] < 100;
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
        }
    if (s.covered > 0) {
        s.white = static_cast<double>(white) / s.covered;
        s.dark = static_cast<double>(dark) / s.covered;
        s.purple = static_cast<double>(purple) / s.covered;
        for (int c = 0; c < 3; ++c)
            s.mean[c] = sum[c] / s.covered;
    }
    return s;
}

} // namespace

QuadStats measureQuad(const Image& window)
{
    if (window.width < 800 || window.height < 600)
        return {};
    return measureQuarterAt(window, 400, 300);
}

QuadStats measureQuarter(const Image& quarter)
{
    if (quarter.width != 400 || quarter.height != 300)
        return {};
    return measureQuarterAt(quarter, 0, 0);
}

std::ostream& operator<<(std::ostream& out, const QuadStats& s)
{
    return out << s.covered << " covered pixels, white " << s.white << ", dark " << s.dark
               << ", purple " << s.purple << ", mean (" << s.mean[0] << ", " << s.mean[1] << ", "
               << s.mean[2] << ")";
}

// The filled quad covers 30,000 pixels (200 x 150 worth), give or take its
// edges. More is a window without a frame yet, whatever it holds.
bool filledQuad(const QuadStats& s)
{
    return s.covered >= 25000 && s.covered <= 35000;
}

// The outlines cover about 850 pixels. Rendering type 1 has the first
// image's white arrow and the second image's purple mark; the vertex
// colours alone are never white and never dark (the brightest channel of a
// blend of red, green, blue and yellow stays above half); the tinted image
// is dark where its colours miss the vertex colour; a failed first image
// samples as black, so the second then lies over a mostly dark quad.
Picture classify(const QuadStats& s)
{
    if (s.covered > 50 && s.covered < 4000)
        return Picture::outlines;
    if (!filledQuad(s))
        return Picture::unclear;
    if (s.white > 0.05 && s.purple > 0.02 && s.dark < 0.01)
        return Picture::bothImages;
    if (s.white < 0.002 && s.purple < 0.002 && s.dark < 0.002)
        return Picture::vertexColours;
    if (s.white < 0.002 && s.purple < 0.002 && s.dark > 0.1)
        return Picture::tintedImage;
    if (s.purple > 0.02 && s.dark > 0.3)
        return Picture::overlayAlone;
    return Picture::unclear;
}

std::ostream& operator<<(std::ostream& out, Picture p)
{
    const char* names[] = {"unclear",        "outlines",     "both images",
                           "vertex colours", "tinted image", "the second image alone"};
    return out << names[static_cast<int>(p)];
}
