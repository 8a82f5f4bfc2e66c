/*
 * Reduces repeated timings to a median with extremes, reads memory figures from the kernel's
 * status file and formats results as rows. Values usually go through summarize, then fixed and
 * range make the text that printRow takes. No state is kept between calls.
 */
#include "bench/measure.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

double nowSeconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Spread summarize(std::vector<double> values)
{
    Spread s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An even count averages the two middle values: 1, 2, 4, 9 gives 3.
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.min = values.front();
    s.max = values.back();
    return s;
}

long statusKb(const char* field)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    const size_t len = std::strlen(field);
    while (std::fgets(line, sizeof line, f)) {
        // The colon check demands the whole field name, so a prefix such as VmR does not match
        // VmRSS.
        if (std::strncmp(line, field, len) == 0 && line[len] == ':') {
            kb = std::strtol(line + len + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return kb;
}

double argValue(int argc, char** argv, const std::string& name, double fallback)
{
    // Stops one short of the end, since a name in last place has no value; the first match wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (name == argv[i])
            return std::atof(argv[i + 1]);
    return fallback;
}

std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string range(const Spread& s, int decimals)
{
    return fixed(s.min, decimals) + ".." + fixed(s.max, decimals);
}

void printRow(const std::string& figure, const std::string& ours, const std::string& baseline,
              const std::string& ratio, const std::string& spread)
{
    std::printf("ROW\t%s\t%s\t%s\t%s\t%s\n", figure.c_str(), ours.c_str(), baseline.c_str(),
                ratio.c_str(), spread.c_str());
    std::fflush(stdout);
}
