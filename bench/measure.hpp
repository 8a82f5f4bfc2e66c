// Clock, summaries of repeated runs, /proc memory figures and the result
// rows every benchmark prints. No GL; usable in any process.
#pragma once

#include <string>
#include <vector>

// CLOCK_MONOTONIC, which every process on the machine shares, so a parent
// and its child can compare timestamps.
double nowSeconds();

struct Spread {
    double median = 0, min = 0, max = 0;
};
Spread summarize(std::vector<double> values);

// A field of /proc/self/status in kB (VmRSS, VmHWM), or -1.
long statusKb(const char* field);

// "--name value" from the command line, or the fallback.
double argValue(int argc, char** argv, const std::string& name, double fallback);

std::string fixed(double value, int decimals);
std::string range(const Spread& s, int decimals);

// One result line, "ROW" and five tab-separated columns; scripts/bench
// turns these into the table. Everything else a benchmark prints is detail.
void printRow(const std::string& figure, const std::string& ours, const std::string& baseline,
              const std::string& ratio, const std::string& spread);
