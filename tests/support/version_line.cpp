/*
 * Looks for digit, dot, digit at the start and a newline anywhere: "4.6\n" passes, "10.1\n" does
 * not.
 */
#include "support/version_line.hpp"

#include <cctype>

bool startsWithVersionLine(const std::string& out)
{
    const auto digit = [&](std::size_t i) {
        return std::isdigit(static_cast<unsigned char>(out[i])) != 0;
    };
    // The size test comes first to keep the indexes in range.
    return out.size() > 3 && digit(0) && out[1] == '.' && digit(2) &&
           out.find('\n') != std::string::npos;
}
