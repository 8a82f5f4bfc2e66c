/* The pixels of one 8 x 8 block, dequantised and transformed back, in
   exact arithmetic: a bound from the coefficients' sizes settles nearly
   every block, the transform itself the rest. */
#include "vetting/jpeg_checks.h"

#include <math.h>

/* The largest value each one-dimensional basis function of the inverse
   transform takes over the eight samples: its scale, C(u) / 2, times the
   largest |cos((2x + 1) u pi / 16)|. */
static const double largest[8] = {0.35355339, 0.49039264, 0.46193977, 0.49039264,
                                  0.35355339, 0.49039264, 0.46193977, 0.49039264};

void jpegBlockCosines(struct BlockCosines* cosines)
{
    const double pi = 3.14159265358979323846;
    int x, u;
    for (x = 0; x < 8; ++x)
        for (u = 0; u < 8; ++u) {
            cosines->scaled[x][u] = (u == 0 ? sqrt(0.125) : 0.5) * cos((2 * x + 1) * u * pi / 16);
            /* Rounded up, so the bound only ever grows. */
            cosines->largestProducts[x * 8 + u] = (long)ceil(largest[x] * largest[u] * 65536);
        }
}

int jpegBlockInRange(const struct BlockCosines* cosines, const short* coefficients,
                     const unsigned short* quantisers)
{
    double row[8][8];
    long long bound = 0;
    int x, y, u, v, k;
    /* Most coefficients are 0; in 16.16 fixed point, exact enough. */
    for (k = 0; k < 64; ++k)
        if (coefficients[k])
            bound += (long long)(coefficients[k] < 0 ? -coefficients[k] : coefficients[k]) *
                     quantisers[k] * cosines->largestProducts[k];
    if (bound <= (long long)jpegBlockRange << 16)
        return 1;
    for (v = 0; v < 8; ++v)
        for (x = 0; x < 8; ++x) {
            row[v][x] = 0;
            for (u = 0; u < 8; ++u)
                row[v][x] +=
                    cosines->scaled[x][u] * coefficients[v * 8 + u] * quantisers[v * 8 + u];
        }
    for (y = 0; y < 8; ++y)
        for (x = 0; x < 8; ++x) {
            double pixel = 0;
            for (v = 0; v < 8; ++v)
                pixel += cosines->scaled[y][v] * row[v][x];
            if (fabs(pixel) > jpegBlockRange)
                return 0;
        }
    return 1;
}
