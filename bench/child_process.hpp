// Starts a command as a child with its standard output on a pipe (or
// discarded), and ends it. POSIX only.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct Child {
    pid_t pid = -1;
    int output = -1; // read end of the child's standard output, or -1
};

Child spawnChild(const std::vector<std::string>& argv, bool captureOutput);
// Everything the child writes until it closes its output, then its exit
// status (-1 if it did not exit normally).
int readToEnd(Child& child, std::string& text);
void killChild(Child& child);
