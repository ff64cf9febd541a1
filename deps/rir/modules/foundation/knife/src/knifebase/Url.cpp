/*
 * Splits an http or https URL into its parts in one pass of the constructor. The scheme is checked
 * first, then the text is cut at the first "/" into authority and target, and the authority into
 * user info, host and port. A failed check clears valid and may return early, leaving later fields
 * unparsed, so callers must test valid before they use the rest.
 */
#include "knifebase/Url.h"

#include <cctype>
#include <cstdint>

#include "knifebase/StringUtil.h"

namespace knife {

namespace {

// Reads a port number the way strtol would (leading blanks and a sign,
// digits up to the first other character). False when the text does not
// begin with a number or the number is not a port (0 to 65535).
bool ParsePort(const std::string& text, uint16_t* port) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Testing after each digit also keeps value small enough that a digit string of any length
    // cannot overflow it.
    if (value > 65535) return false;  // never wrapped into another port
  }
  // "-0" passes as port 0, while "-80" is refused.
  if (negative && value != 0) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

Url::Url(const std::string& text) : url(text) {
  valid = true;
  const size_t colon = text.find(':');
  if (colon == std::string::npos) {
    valid = false;
    return;
  }
  scheme = text.substr(0, colon);
  if (text.compare(colon + 1, 2, "//") != 0) {
    valid = false;
    return;
  }
  // Only the comparison uses lower case; scheme keeps the spelling of the input, so "HTTP" is
  // accepted and stays "HTTP".
  const std::string lowerScheme = ToLower(scheme);
  if (lowerScheme != "http" && lowerScheme != "https") {
    valid = false;
    return;
  }
  const size_t authStart = colon + 3;
  const size_t p = text.find('/', authStart);
  std::string authority;
  if (p == std::string::npos) {
    authority = text.substr(authStart);
    path = "/";
    requestTarget = "/";
  } else {
    authority = text.substr(authStart, p - authStart);
    requestTarget = text.substr(p);
    // Whichever mark comes first decides: "/a?b#c" has query "b" and fragment "c", but in "/a#b?c"
    // the "?" belongs to the fragment "b?c".
    const size_t q = text.find_first_of("?#", p);
    if (q == std::string::npos) {
      path = text.substr(p);
    } else if (text[q] == '?') {
      path = text.substr(p, q - p);
      const size_t h = text.find('#', q + 1);
      if (h != std::string::npos) {
        query = text.substr(q + 1, h - q - 1);
        fragment = text.substr(h + 1);
      } else {
        query = text.substr(q + 1);
      }
    } else {
      path = text.substr(p, q - p);
      fragment = text.substr(q + 1);
    }
  }
  std::string hostPart = authority;
  // User info is cut off before the port is looked for, since it may hold a colon: "u:p@h:8080"
  // gives user info "u:p", host "h" and port 8080.
  const size_t at = authority.find('@');
  if (at != std::string::npos) {
    userInfo = authority.substr(0, at);
    hostPart = authority.substr(at + 1);
  }
  const size_t portColon = hostPart.find(':');
  std::string portText;
  bool hasPort = false;
  if (portColon != std::string::npos) {
    host = hostPart.substr(0, portColon);
    portText = hostPart.substr(portColon + 1);
    hasPort = true;
  } else {
    host = hostPart;
  }
  if (hasPort && !portText.empty()) {
    if (!ParsePort(portText, &port)) {
      valid = false;
      return;
    }
  } else {
    port = lowerScheme == "http" ? 80 : 443;
  }
  if (host.empty()) valid = false;
}

}  // namespace knife
