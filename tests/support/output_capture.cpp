/*
 * Points descriptor 1 at an unlinked temporary file, then puts the original back and reads the
 * file from its start. The destructor calls finish() too, so a scope left early still restores
 * standard output; a second call returns an empty string.
 */
#include "support/output_capture.hpp"

#include "harness/temporary_files.hpp"

#include <cstdio>
#include <iostream>
#include <unistd.h>

StdoutCapture::StdoutCapture()
{
    // Text buffered before the capture would otherwise be flushed into it.
    std::cout.flush();
    std::fflush(stdout);
    // Removed at once: the open descriptor is all it needs.
    const TemporaryFile file = makeTemporaryFile("stdout");
    captureFd = file.fd;
    removeTemporary(file.path);
    savedFd = dup(1);
    dup2(captureFd, 1);
}

StdoutCapture::~StdoutCapture()
{
    finish();
}

std::string StdoutCapture::finish()
{
    if (savedFd < 0)
        return {};
    // Buffered text must reach the file before descriptor 1 is switched back.
    std::cout.flush();
    std::fflush(stdout);
    dup2(savedFd, 1);
    close(savedFd);
    savedFd = -1;

    std::string text;
    lseek(captureFd, 0, SEEK_SET);
    char buffer[4096];
    ssize_t n;
    while ((n = read(captureFd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(captureFd);
    captureFd = -1;
    return text;
}
