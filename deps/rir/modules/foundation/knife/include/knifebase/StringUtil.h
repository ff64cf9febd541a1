// Byte-string prefix/suffix tests and ASCII case copies.
#pragma once

#include <string>

namespace knife {

bool StartsWith(const std::string& text, const std::string& prefix);
bool StartsWithIgnoreCase(const std::string& text, const std::string& prefix);
bool EndsWith(const std::string& text, const std::string& suffix);
bool EndsWithIgnoreCase(const std::string& text, const std::string& suffix);
// The input is a const reference and the result a new string, so text keeps its case and a caller
// must use the returned value.
std::string ToLower(const std::string& text);
std::string ToUpper(const std::string& text);

}  // namespace knife
