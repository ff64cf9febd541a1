/*
 * Compares prefixes and suffixes and changes letter case byte by byte. Only the ASCII letters are
 * folded, whatever the locale, so other bytes, such as those of UTF-8 text, must match exactly. An
 * empty prefix or suffix matches any text.
 */
#include "knifebase/StringUtil.h"

namespace knife {

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool StartsWithIgnoreCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  return StartsWith(ToLower(text), ToLower(prefix));
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  // The size test must come first: with a longer suffix the subtraction would wrap round and
  // compare() would throw.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool EndsWithIgnoreCase(const std::string& text, const std::string& suffix) {
  return EndsWith(ToLower(text), ToLower(suffix));
}

std::string ToLower(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ToUpper(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace knife
