/*
 * printf-style formatting into std::string. The variadic forms only open and close their argument
 * list around StringAppendV, which formats on the stack first and goes to the heap when the text
 * is too long.
 */
#include "llog/string_printf.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

void StringAppendV(std::string* dst, const char* format, va_list ap) {
  char space[1024];
  va_list copy;
  // vsnprintf uses up the list it is given, so each pass needs its own copy of ap.
  va_copy(copy, ap);
  int result = std::vsnprintf(space, sizeof(space), format, copy);
  va_end(copy);
  // The result leaves out the terminator: 1023 characters fit, 1024 go on to a heap buffer of
  // 1025.
  if (result >= 0 && result < static_cast<int>(sizeof(space))) {
    dst->append(space, static_cast<size_t>(result));
    return;
  }
  int needed = result;
  // An error gets a second try that only measures; if that fails too, dst stays unchanged.
  if (needed < 0) {
    va_copy(copy, ap);
    needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed < 0) return;
  }
  const size_t length = static_cast<size_t>(needed) + 1;
  std::unique_ptr<char[]> buf(new char[length]);
  va_copy(copy, ap);
  result = std::vsnprintf(buf.get(), length, format, copy);
  va_end(copy);
  if (result >= 0 && static_cast<size_t>(result) < length) dst->append(buf.get(), result);
}

std::string StringPrintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string result;
  StringAppendV(&result, format, ap);
  va_end(ap);
  return result;
}

const std::string& StringPrintfInto(std::string* dst, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  // Cleared before formatting, so no argument may point into *dst.
  dst->clear();
  StringAppendV(dst, format, ap);
  va_end(ap);
  return *dst;
}

void StringAppendPrintf(std::string* dst, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  StringAppendV(dst, format, ap);
  va_end(ap);
}

std::string StringPrintfVector(const char* format, const std::vector<std::string>& v) {
  constexpr size_t kMaxArgs = 32;
  if (v.size() > kMaxArgs) {
    std::fprintf(stderr,
                 "StringPrintfVector currently only supports up to %d arguments. Feel free to add "
                 "support for more if you need it.\n",
                 static_cast<int>(kMaxArgs));
    std::abort();
  }
  const char* a[kMaxArgs];
  // Unused slots hold "", so a surplus %s prints nothing. All arguments are C strings, so the
  // format may use no other conversion than %s.
  for (size_t i = 0; i < kMaxArgs; ++i) a[i] = i < v.size() ? v[i].c_str() : "";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  return StringPrintf(format, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10],
                      a[11], a[12], a[13], a[14], a[15], a[16], a[17], a[18], a[19], a[20], a[21],
                      a[22], a[23], a[24], a[25], a[26], a[27], a[28], a[29], a[30], a[31]);
#pragma GCC diagnostic pop
}
