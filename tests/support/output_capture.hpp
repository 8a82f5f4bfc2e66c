// Captures everything the process writes to standard output (file
// descriptor 1) between construction and finish(), byte for byte.
#pragma once

#include <string>

class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    std::string finish();

private:
    int savedFd = -1;
    int captureFd = -1;
};
