// UTF-8 <-> UTF-16 is our own codec (malformed input becomes U+FFFD, one per
// maximal ill-formed subpart); the locale's multibyte encoding goes through
// mbstowcs/wcstombs with a UTF-32 wchar_t in between.
#include "knifebase/Encoding.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr size_t kCannotConvert = static_cast<size_t>(-1);

// Calls sink(code point) for every character of the UTF-8 bytes.
template <typename Sink>
void DecodeUtf8(const unsigned char* s, size_t n, Sink&& sink) {
  size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      sink(static_cast<char32_t>(b));
      ++i;
      continue;
    }
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      sink(kReplacement);
      ++i;
      continue;
    }
    size_t k = 1;
    bool ok = true;
    for (; k < len; ++k) {
      if (i + k >= n) {
        ok = false;
        break;
      }
      const unsigned char c = s[i + k];
      const unsigned char l = k == 1 ? lo : 0x80;
      const unsigned char h = k == 1 ? hi : 0xBF;
      if (c < l || c > h) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    sink(ok ? cp : kReplacement);
    i += k;
  }
}

// Calls sink(code point) for every character of the UTF-16 units; a lone
// surrogate is passed as itself when keepLone, else as U+FFFD.
template <typename Sink>
void DecodeUtf16(const char16_t* s, size_t n, bool keepLone, Sink&& sink) {
  for (size_t i = 0; i < n; ++i) {
    const char16_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      sink(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      sink(keepLone ? static_cast<char32_t>(u) : kReplacement);
    } else {
      sink(static_cast<char32_t>(u));
    }
  }
}

size_t Utf16Units(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

char16_t* PutUtf16(char16_t* out, char32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    *out++ = static_cast<char16_t>(cp);
  }
  return out;
}

size_t Utf8Bytes(char32_t cp) {
  if (cp < 0x80) return 1;
  if (cp < 0x800) return 2;
  if (cp < 0x10000) return 3;
  return 4;
}

char* PutUtf8(char* out, char32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

size_t WideLength(const char16_t* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// The UTF-8 bytes to convert: the whole text for length 0, without a BOM.
void Utf8Span(const char*& source, size_t& length) {
  if (length == 0) length = std::strlen(source);
  if (length >= 3 && static_cast<unsigned char>(source[0]) == 0xEF &&
      static_cast<unsigned char>(source[1]) == 0xBB &&
      static_cast<unsigned char>(source[2]) == 0xBF) {
    source += 3;
    length -= 3;
  }
}

// UTF-8 to UTF-16 in the manner of the system conversion call: capacity 0
// gives the units needed, otherwise the units written or 0 when they do not
// fit. An empty source fails (0).
size_t ConvertUtf8ToUtf16(const char* source, size_t length, char16_t* out, size_t capacity) {
  Utf8Span(source, length);
  if (length == 0) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(source);
  size_t need = 0;
  DecodeUtf8(bytes, length, [&](char32_t cp) { need += Utf16Units(cp); });
  if (capacity == 0 || out == nullptr) return need;
  if (need > capacity) return 0;
  char16_t* p = out;
  DecodeUtf8(bytes, length, [&](char32_t cp) { p = PutUtf16(p, cp); });
  return need;
}

size_t ConvertUtf16ToUtf8(const char16_t* source, size_t length, char* out, size_t capacity) {
  if (length == 0) length = WideLength(source);
  if (length == 0) return 0;
  size_t need = 0;
  DecodeUtf16(source, length, false, [&](char32_t cp) { need += Utf8Bytes(cp); });
  if (capacity == 0 || out == nullptr) return need;
  if (need > capacity) return 0;
  char* p = out;
  DecodeUtf16(source, length, false, [&](char32_t cp) { p = PutUtf8(p, cp); });
  return need;
}

// The locale's multibyte text as wide characters; false when it does not
// convert.
bool AnsiToWchar(const char* source, std::vector<wchar_t>* wide) {
  const size_t n = std::mbstowcs(nullptr, source, 0);
  if (n == kCannotConvert) return false;
  wide->assign(n + 1, 0);
  return std::mbstowcs(wide->data(), source, n + 1) != kCannotConvert;
}

std::vector<wchar_t> Utf16ToWchar(const char16_t* source) {
  std::vector<wchar_t> wide;
  DecodeUtf16(source, WideLength(source), true,
              [&](char32_t cp) { wide.push_back(static_cast<wchar_t>(cp)); });
  wide.push_back(0);
  return wide;
}

}  // namespace

size_t Utf8ToWideRaw(const char* source, size_t length, char16_t* out, size_t capacity) {
  if (source == nullptr) return 0;
  return ConvertUtf8ToUtf16(source, length, out, capacity);
}

size_t WideToUtf8Raw(const char16_t* source, size_t length, char* out, size_t capacity) {
  if (source == nullptr) return 0;
  return ConvertUtf16ToUtf8(source, length, out, capacity);
}

size_t Utf8ToWideBuf(const char* source, size_t length, char16_t* out, size_t capacity) {
  if (source == nullptr) return 0;
  if (out == nullptr) return ConvertUtf8ToUtf16(source, length, nullptr, 0);
  if (capacity == 0) return 0;
  const size_t n = capacity > 1 ? ConvertUtf8ToUtf16(source, length, out, capacity - 1) : 0;
  out[n] = 0;
  return n;
}

size_t WideToUtf8Buf(const char16_t* source, size_t length, char* out, size_t capacity) {
  if (source == nullptr) return 0;
  if (out == nullptr) return ConvertUtf16ToUtf8(source, length, nullptr, 0);
  if (capacity == 0) return 0;
  const size_t n = capacity > 1 ? ConvertUtf16ToUtf8(source, length, out, capacity - 1) : 0;
  out[n] = 0;
  return n;
}

size_t AnsiToWideBuf(const char* source, size_t /*length*/, char16_t* out, size_t capacity) {
  if (source == nullptr) return 0;
  std::vector<wchar_t> wide;
  const bool ok = AnsiToWchar(source, &wide);
  if (out == nullptr) {
    if (!ok) return kCannotConvert;
    size_t need = 0;
    for (size_t i = 0; wide[i] != 0; ++i) need += Utf16Units(static_cast<char32_t>(wide[i]));
    return need;
  }
  if (capacity == 0) return 0;
  size_t written = 0;
  if (ok) {
    for (size_t i = 0; wide[i] != 0; ++i) {
      const char32_t cp = static_cast<char32_t>(wide[i]);
      if (written + Utf16Units(cp) > capacity - 1) break;  // whole characters only
      PutUtf16(out + written, cp);
      written += Utf16Units(cp);
    }
  }
  out[written] = 0;
  return written;
}

size_t WideToAnsiBuf(const char16_t* source, size_t /*length*/, char* out, size_t capacity) {
  if (source == nullptr) return 0;
  const std::vector<wchar_t> wide = Utf16ToWchar(source);
  if (out == nullptr) return std::wcstombs(nullptr, wide.data(), 0);
  if (capacity == 0) return 0;
  size_t n = capacity > 1 ? std::wcstombs(out, wide.data(), capacity - 1) : 0;
  if (n == kCannotConvert) n = 0;
  out[n] = 0;
  return n;
}

namespace {

// The allocating form over a buffer form: count, allocate, convert.
template <typename Src, typename Dst, typename Need, typename Buf>
size_t AllocConvert(const Src* source, size_t length, Dst** out, Need need, Buf buf) {
  *out = nullptr;
  if (source == nullptr) return 0;
  size_t n = need(source, length, nullptr, 0);
  if (n == kCannotConvert) n = 0;
  auto* block = static_cast<Dst*>(std::malloc((n + 1) * sizeof(Dst)));
  *out = block;
  if (block == nullptr) return n;
  if (n == 0) {
    block[0] = 0;
    return 0;
  }
  return buf(source, length, block, n + 1);
}

// The two-step members: through a temporary wide text.
template <typename First, typename Second>
size_t ThroughWide(const char* source, size_t length, char** out, First first, Second second) {
  *out = nullptr;
  if (source == nullptr) return 0;
  char16_t* wide = nullptr;
  first(source, length, &wide);
  if (wide == nullptr) return 0;
  const size_t n = second(wide, 0, out);
  std::free(wide);
  return n;
}

}  // namespace

size_t AnsiToWideAlloc(const char* source, size_t length, char16_t** out) {
  return AllocConvert(source, length, out, AnsiToWideBuf, AnsiToWideBuf);
}

size_t Utf8ToWideAlloc(const char* source, size_t length, char16_t** out) {
  return AllocConvert(source, length, out, Utf8ToWideRaw, Utf8ToWideBuf);
}

size_t WideToAnsiAlloc(const char16_t* source, size_t length, char** out) {
  return AllocConvert(source, length, out, WideToAnsiBuf, WideToAnsiBuf);
}

size_t WideToUtf8Alloc(const char16_t* source, size_t length, char** out) {
  return AllocConvert(source, length, out, WideToUtf8Raw, WideToUtf8Buf);
}

size_t Utf8ToAnsiAlloc(const char* source, size_t length, char** out) {
  return ThroughWide(source, length, out, Utf8ToWideAlloc, WideToAnsiAlloc);
}

size_t AnsiToUtf8Alloc(const char* source, size_t length, char** out) {
  return ThroughWide(source, length, out, AnsiToWideAlloc, WideToUtf8Alloc);
}
