/*
 * Builds and edits text in one growing heap buffer, then hands it out as a String or as tokens.
 * Appending calls ensureRoom() before writing, which may move the buffer, so pointers into it may
 * not survive an append; size excludes the terminating zero kept at buffer[size]. Substitutions
 * share one routine that shifts the tail and copies the new text in. The static searches work on a
 * given C string, and most member searches pass the builder's buffer to them. Ranges exclude
 * endIndex, and EndOfString serves both as "to the end" and as "not found".
 */
#include "Core/String/StringBuilder.h"

#include <cstdio>
#include <cstring>

#include "Core/Assertion.h"
#include "Core/Memory/Memory.h"

namespace Oryol {

namespace {
const char kEmpty[1] = {0};

// strchr also finds the terminating zero of delims, so c == 0 is ruled out first.
inline bool isDelim(const char* delims, char c) { return c != 0 && std::strchr(delims, c) != nullptr; }
}  // namespace

StringBuilder::StringBuilder(const char* cstr) { Append(cstr); }

StringBuilder::StringBuilder(const char* ptr, int32 startIndex, int32 endIndex) {
  Append(ptr, startIndex, endIndex);
}

StringBuilder::StringBuilder(const String& str) { Append(str); }

StringBuilder::StringBuilder(const String& str, int32 startIndex, int32 endIndex) {
  Append(str, startIndex, endIndex);
}

StringBuilder::StringBuilder(std::initializer_list<String> list) { Append(list); }

StringBuilder::StringBuilder(char sep, std::initializer_list<String> list) { Append(sep, list); }

StringBuilder::~StringBuilder() {
  if (buffer) EngineMemory::Release(buffer);
}

void StringBuilder::Assign(const char* cstr) {
  Clear();
  Append(cstr);
}
void StringBuilder::Assign(const char* ptr, int32 startIndex, int32 endIndex) {
  Clear();
  Append(ptr, startIndex, endIndex);
}
void StringBuilder::Assign(const String& str) {
  Clear();
  Append(str);
}
void StringBuilder::Assign(const String& str, int32 startIndex, int32 endIndex) {
  Clear();
  Append(str, startIndex, endIndex);
}
void StringBuilder::Assign(std::initializer_list<String> list) {
  Clear();
  Append(list);
}
void StringBuilder::Assign(char sep, std::initializer_list<String> list) {
  Clear();
  Append(sep, list);
}

void StringBuilder::ensureRoom(int32 numChars) {
  // The extra one is for the terminating zero. Growth is by at least 128 bytes: with capacity 128
  // and size 120, adding 10 characters needs 11, 131 does not fit, and the new capacity is 256.
  const int32 needed = numChars + 1;
  if (size + needed < capacity) return;
  const int32 newCapacity = capacity + (needed > 128 ? needed : 128);
  char* newBuffer = static_cast<char*>(EngineMemory::Allocate(newCapacity));
  if (buffer) {
    const int res = (size + 1 <= newCapacity) ? 0 : 1;
    o_assert(0 == res);
    EngineMemory::CopyBytes(buffer, newBuffer, size + 1);
    EngineMemory::Release(buffer);
  } else {
    // Makes a new buffer a valid empty text even if nothing is appended afterwards.
    newBuffer[0] = 0;
  }
  buffer = newBuffer;
  capacity = newCapacity;
}

void StringBuilder::Append(char c) {
  ensureRoom(1);
  buffer[size++] = c;
  buffer[size] = 0;
}

void StringBuilder::Append(const char* cstr) {
  if (!cstr) return;
  Append(cstr, 0, EndOfString);
}

void StringBuilder::Append(const char* ptr, int32 startIndex, int32 endIndex) {
  // ptr must not point into the current text, because ensureRoom may free that buffer before the
  // copy.
  o_assert(ptr && ((ptr < this->buffer) || (ptr >= (this->buffer+this->size))));
  if (EndOfString == endIndex) endIndex = static_cast<int32>(std::strlen(ptr));
  o_assert(endIndex >= startIndex);
  // The range must end at or before the terminating zero: for "abc" an endIndex of 5 fails, since
  // strnlen returns 3.
  o_assert(static_cast<int32>(strnlen(ptr, static_cast<size_t>(endIndex))) == endIndex);
  const int32 n = endIndex - startIndex;
  if (n <= 0) return;
  ensureRoom(n);
  EngineMemory::CopyBytes(ptr + startIndex, buffer + size, n);
  size += n;
  buffer[size] = 0;
}

void StringBuilder::Append(const String& str) {
  if (str.IsEmpty()) return;
  Append(str.CStr(), 0, str.Length());
}

void StringBuilder::Append(const String& str, int32 startIndex, int32 endIndex) {
  const int32 strLen = str.Length();
  if (EndOfString == endIndex) endIndex = strLen;
  // An empty range fails here, whereas the pointer version accepts it and appends nothing.
  o_assert((startIndex >= 0) && (startIndex < endIndex));
  o_assert(endIndex <= strLen);
  Append(str.CStr(), startIndex, endIndex);
}

void StringBuilder::Append(std::initializer_list<String> list) {
  for (const String& s : list) Append(s);
}

void StringBuilder::Append(char sep, std::initializer_list<String> list) {
  for (const String& s : list) {
    // Each entry gets a separator and the last one is popped after the loop: ',' with "a", "", "b"
    // builds "a,,b," and ends as "a,,b". The list needs at least one entry for that.
    Append(s);
    Append(sep);
  }
  o_assert(this->size > 0);
  PopBack();
}

bool StringBuilder::Format(int32 maxLen, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const bool res = FormatVA(maxLen, fmt, args);
  va_end(args);
  return res;
}

bool StringBuilder::FormatVA(int32 maxLen, const char* fmt, va_list args) {
  Clear();
  return AppendFormatVA(maxLen, fmt, args);
}

bool StringBuilder::AppendFormat(int32 maxLen, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const bool res = AppendFormatVA(maxLen, fmt, args);
  va_end(args);
  return res;
}

bool StringBuilder::AppendFormatVA(int32 maxLen, const char* fmt, va_list args) {
  ensureRoom(maxLen);
  const int n = std::vsnprintf(buffer + size, static_cast<size_t>(maxLen), fmt, args);
  // vsnprintf returns the length the full text would have, so a large n means it was cut. The
  // limit leaves one byte spare: with maxLen 8, 6 characters pass and 7 are refused.
  if ((n >= 0) && (n < maxLen - 1)) {
    size += n;
    return true;
  }
  // Cuts off the partial output, so a failed call leaves the earlier text as it was.
  buffer[size] = 0;
  return false;
}

const char* StringBuilder::CStr() const { return buffer ? buffer : kEmpty; }

char StringBuilder::At(int32 index) const {
  o_assert((index >= 0) && (index < this->size));
  return buffer[index];
}

char StringBuilder::Back() const {
  o_assert(this->size > 0);
  return buffer[size - 1];
}

char StringBuilder::PopBack() {
  o_assert(this->size > 0);
  const char c = buffer[--size];
  buffer[size] = 0;
  return c;
}

void StringBuilder::Truncate(int32 index) {
  o_assert((index >= 0) && (index < this->size));
  size = index;
  buffer[size] = 0;
}

void StringBuilder::Clear() {
  size = 0;
  if (buffer) buffer[0] = 0;
}

String StringBuilder::GetString() const {
  // The range constructor of String asserts on an empty range, so size 0 is handled here.
  if (!buffer || size == 0) return String();
  return String(buffer, 0, size);
}

String StringBuilder::GetSubString(int32 startIndex, int32 endIndex) const {
  if (!buffer) return String();
  if (EndOfString == endIndex) endIndex = size;
  o_assert((startIndex >= 0) && (startIndex < endIndex));
  o_assert(endIndex <= this->size);
  return String(buffer, startIndex, endIndex);
}

void StringBuilder::substituteCommon(char* occur, int32 matchLen, const char* subst, int32 substLen,
                                     char** afterSubst) {
  // Replaces matchLen characters at occur. With "one cat!", "cat" and "mouse": offset is 4, the
  // tail is 1 long, the "!" moves 2 places on and size goes from 8 to 10.
  o_assert((occur >= this->buffer) && (occur < (this->buffer+this->size)));
  int32 offset = static_cast<int32>(occur - buffer);
  if (substLen > matchLen) {
    ensureRoom(substLen - matchLen);
    // ensureRoom may have moved the buffer, so the pointer is rebuilt from the offset.
    occur = buffer + offset;
  }
  const int32 tailLen = size - (offset + matchLen);
  // Source and target can overlap, hence MoveBytes. The tail must move before the copy below, or a
  // longer subst would overwrite it.
  EngineMemory::MoveBytes(occur + matchLen, occur + substLen, tailLen);
  size += substLen - matchLen;
  buffer[size] = 0;
  if (substLen > 0) EngineMemory::CopyBytes(subst, occur, substLen);
  if (afterSubst) *afterSubst = occur + substLen;
}

bool StringBuilder::SubstituteFirst(const char* match, const char* subst) {
  o_assert(match && subst);
  o_assert(match[0] != 0);
  if (!buffer) return false;
  char* occur = std::strstr(buffer, match);
  if (!occur) return false;
  substituteCommon(occur, static_cast<int32>(std::strlen(match)), subst,
                   static_cast<int32>(std::strlen(subst)), nullptr);
  return true;
}

int32 StringBuilder::SubstituteAll(const char* match, const char* subst) {
  o_assert(match && subst);
  // strstr finds an empty match at every position, so the loop below would never end.
  o_assert(match[0] != 0);
  if (!buffer) return 0;
  const int32 matchLen = static_cast<int32>(std::strlen(match));
  const int32 substLen = static_cast<int32>(std::strlen(subst));
  int32 count = 0;
  char* pos = buffer;
  char* occur;
  while ((occur = std::strstr(pos, match)) != nullptr) {
    // pos lands behind the inserted text, which is not searched again: replacing "a" with "aa" in
    // "aba" gives "aabaa" and a count of 2. It also points into the new buffer if the old one was
    // replaced.
    substituteCommon(occur, matchLen, subst, substLen, &pos);
    count++;
  }
  return count;
}

bool StringBuilder::SubstituteFirst(const String& match, const String& subst) {
  return SubstituteFirst(match.CStr(), subst.CStr());
}

int32 StringBuilder::SubstituteAll(const String& match, const String& subst) {
  return SubstituteAll(match.CStr(), subst.CStr());
}

void StringBuilder::SubstituteRange(int32 startIndex, int32 endIndex, const char* subst) {
  o_assert(this->buffer);
  o_assert(subst);
  o_assert(startIndex < this->size);
  if (EndOfString == endIndex) {
    endIndex = size;
  } else {
    o_assert(endIndex <= this->size);
  }
  // Characters from startIndex up to but not including endIndex are replaced: "hello" with 1, 3
  // and "X" becomes "hXlo".
  substituteCommon(buffer + startIndex, endIndex - startIndex, subst,
                   static_cast<int32>(std::strlen(subst)), nullptr);
}

// ---- searches on a C string ----

int32 StringBuilder::FindFirstOf(const char* str, int32 startIndex, int32 endIndex,
                                 const char* delims) {
  o_assert(0 != delims);
  o_assert((EndOfString == endIndex) || (endIndex >= startIndex));
  const char* p = str + startIndex;
  // Searches up to the terminating zero and applies endIndex afterwards. In "a,b;c" with ",;" from
  // 2 the result is 3, counted from str; with endIndex 3 it is EndOfString.
  p += std::strcspn(p, delims);
  if (*p == 0) return EndOfString;
  const int32 index = static_cast<int32>(p - str);
  if ((EndOfString != endIndex) && (index >= endIndex)) return EndOfString;
  return index;
}

int32 StringBuilder::FindFirstNotOf(const char* str, int32 startIndex, int32 endIndex,
                                    const char* delims) {
  o_assert(0 != delims);
  o_assert((EndOfString == endIndex) || (endIndex >= startIndex));
  const char* p = str + startIndex;
  p += std::strspn(p, delims);
  if (*p == 0) return EndOfString;
  const int32 index = static_cast<int32>(p - str);
  if ((EndOfString != endIndex) && (index >= endIndex)) return EndOfString;
  return index;
}

int32 StringBuilder::FindLastOf(const char* str, int32 startIndex, int32 endIndex,
                                const char* delims) {
  o_assert(0 != delims);
  o_assert((EndOfString == endIndex) || (endIndex >= startIndex));
  // endIndex is exclusive, so the backward scan begins one before it.
  const int32 last = (EndOfString == endIndex) ? static_cast<int32>(std::strlen(str)) : endIndex;
  for (int32 i = last - 1; i >= startIndex; i--) {
    if (isDelim(delims, str[i])) return i - startIndex;
  }
  return EndOfString;
}

int32 StringBuilder::FindLastNotOf(const char* str, int32 startIndex, int32 endIndex,
                                   const char* delims) {
  o_assert(0 != delims);
  o_assert((EndOfString == endIndex) || (endIndex >= startIndex));
  const int32 last = (EndOfString == endIndex) ? static_cast<int32>(std::strlen(str)) : endIndex;
  for (int32 i = last - 1; i >= startIndex; i--) {
    if (!isDelim(delims, str[i])) return i - startIndex;
  }
  return EndOfString;
}

int32 StringBuilder::FindSubString(const char* str, int32 startIndex, int32 endIndex,
                                   const char* subStr) {
  o_assert(0 != subStr);
  o_assert((EndOfString == endIndex) || (endIndex >= startIndex));
  const char* occur = std::strstr(str + startIndex, subStr);
  if (!occur) return EndOfString;
  // Only the start of the match has to lie before endIndex: "cd" in "abcdef" with endIndex 3 is
  // found at 2.
  const int32 index = static_cast<int32>(occur - str);
  if ((EndOfString == endIndex) || (index < endIndex)) return index;
  return EndOfString;
}

bool StringBuilder::Contains(const char* str, const char* subStr) {
  o_assert(str && subStr);
  return std::strstr(str, subStr) != nullptr;
}

// ---- member searches ----

int32 StringBuilder::FindFirstOf(int32 startIndex, int32 endIndex, const char* delims) const {
  o_assert(startIndex < this->size);
  return FindFirstOf(buffer, startIndex, endIndex, delims);
}

int32 StringBuilder::FindFirstNotOf(int32 startIndex, int32 endIndex, const char* delims) const {
  o_assert(startIndex < this->size);
  return FindFirstNotOf(buffer, startIndex, endIndex, delims);
}

int32 StringBuilder::FindLastOf(int32 startIndex, int32 endIndex, const char* delims) const {
  o_assert(startIndex < this->size);
  return FindLastOf(buffer, startIndex, endIndex, delims);
}

int32 StringBuilder::FindLastNotOf(int32 startIndex, int32 endIndex, const char* delims) const {
  o_assert(startIndex < this->size);
  return FindLastNotOf(buffer, startIndex, endIndex, delims);
}

int32 StringBuilder::FindSubString(int32 startIndex, int32 endIndex, const char* subStr) const {
  if (!buffer) return EndOfString;
  o_assert(0 != subStr);
  o_assert(startIndex < this->size);
  return FindSubString(buffer, startIndex, endIndex, subStr);
}

bool StringBuilder::Contains(const char* subStr) const {
  const char* str = subStr;
  o_assert(str);
  // An empty builder contains nothing, not even an empty subStr.
  if (!buffer || size == 0) return false;
  return std::strstr(buffer, subStr) != nullptr;
}

// ---- tokenizing ----

int32 StringBuilder::Tokenize(const char* delims, Array<String>& outTokens) {
  o_assert(nullptr != delims);
  outTokens.Clear();
  if (buffer) {
    char* save = nullptr;
    // strtok_r writes zeros into the buffer, so each token is copied to a String and the builder
    // is cleared afterwards. Runs of delimiters give no empty tokens: "a,,b" gives "a" and "b".
    for (char* tok = strtok_r(buffer, delims, &save); tok; tok = strtok_r(nullptr, delims, &save)) {
      outTokens.Add(String(tok));
    }
  }
  Clear();
  return outTokens.Size();
}

int32 StringBuilder::Tokenize(const char* delims, char quote, Array<String>& outTokens) {
  o_assert(nullptr != delims);
  outTokens.Clear();
  auto addToken = [&](int32 from, int32 to) {
    // An empty quoted token becomes an empty String, because the range constructor would assert.
    outTokens.Add(from < to ? String(buffer, from, to) : String());
  };
  int32 i = 0;
  while (i < size) {
    while (i < size && isDelim(delims, buffer[i])) i++;
    if (i >= size) break;
    // A quote counts only at the start of a token. With a space as delimiter and the double quote
    // as quote, x "a b" "" gives x, a b and an empty token, while ab"c d" splits into ab"c and d".
    if (buffer[i] == quote) {
      const char* close = std::strchr(buffer + i + 1, quote);
      if (close) {
        const int32 j = static_cast<int32>(close - buffer);
        addToken(i + 1, j);
        i = j + 1;
        continue;
      }
      i++;  // no closing quote: the opening one is dropped
    }
    int32 j = i;
    while (j < size && !isDelim(delims, buffer[j])) j++;
    addToken(i, j);
    i = j + 1;
  }
  Clear();
  return outTokens.Size();
}

}  // namespace Oryol
