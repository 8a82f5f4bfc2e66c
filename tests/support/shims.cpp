#include "support/shims.hpp"

#include <cstdlib>

namespace {

// The list in the variable, with the items put ahead of it.
std::string prepended(const std::vector<std::string>& items, const char* variable)
{
    std::string list;
    for (const auto& item : items)
        list += (list.empty() ? "" : ":") + item;
    if (const char* current = std::getenv(variable); current && *current)
        list += (list.empty() ? "" : ":") + std::string(current);
    return list;
}

} // namespace

void preloadShims(EnvChanges& env, const std::vector<std::string>& shims)
{
    env["LD_PRELOAD"] = prepended(shims, "LD_PRELOAD");
    env["LD_LIBRARY_PATH"] = prepended({VANTOREL_SHIM_DIR}, "LD_LIBRARY_PATH");
}
