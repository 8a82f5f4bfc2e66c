// Temporary files and directories of tests and benchmarks: named
// vantorel-LABEL-XXXXXX in TMPDIR (else /tmp), removed when done and also
// when the process is interrupted (harness/interrupt_cleanup).
#pragma once

#include <string>

// A new directory, 0700; empty if it could not be made.
std::string makeTemporaryDirectory(const std::string& label);
// A new file, open for writing at fd; path empty and fd -1 if it could not
// be made.
struct TemporaryFile {
    std::string path;
    int fd = -1;
};
TemporaryFile makeTemporaryFile(const std::string& label);
// Removes a file or a directory made above, with everything in it.
void removeTemporary(const std::string& path);
