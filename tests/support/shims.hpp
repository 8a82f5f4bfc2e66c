// Preloading the test shims (tests/shims/) into a child: by file name, with
// their folder on the library path, since the loader splits LD_PRELOAD at
// spaces and colons and a path with a space could not be preloaded.
#pragma once

#include "harness/child_process.hpp" // EnvChanges

#include <string>
#include <vector>

// Adds the shims, given by file name (VANTOREL_*_SHIM), to env: ahead of
// whatever this process preloads already (the sanitizer run's shim).
void preloadShims(EnvChanges& env, const std::vector<std::string>& shims);
