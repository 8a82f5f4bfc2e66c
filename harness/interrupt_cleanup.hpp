// What an interrupted test or benchmark leaves behind, undone: once a child
// or a temporary path is tracked, SIGINT, SIGTERM or SIGHUP stops every
// tracked child and removes every tracked path before the process ends.
// Children and paths are made on the main thread, where the clean-up runs.
#pragma once

#include <string>

// A child process in a process group of its own (Ctrl-C never reaches it),
// to stop with SIGTERM, then SIGKILL if it has not ended after a moment.
void trackChild(int pid);
// Once it has ended and before it is reaped, so its id is never reused.
void untrackChild(int pid);

// A temporary file or directory, removed with everything in it.
void trackTemporaryPath(const std::string& path);
void untrackTemporaryPath(const std::string& path);
