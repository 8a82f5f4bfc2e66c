// The rule every test applies to the program's first line, whatever the
// driver calls its version.
#pragma once

#include <string>

// The output starts with a whole line beginning "major.minor".
bool startsWithVersionLine(const std::string& out);
