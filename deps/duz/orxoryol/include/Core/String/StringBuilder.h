/*
 * Assembles text in one growable buffer that the builder holds by raw pointer. Constructors and
 * Assign set the text, the Append family extends it, and searches and substitutions work on it
 * until GetString or Tokenize hands it out as String objects. Ranges are given as a start and an
 * end index, and EndOfString (-1) as the end means up to the end of the text. The static searches
 * take a plain character pointer and need no builder.
 */
#pragma once
// Growable, mutable 8-bit character buffer to assemble, search, substitute
// and split text.
#include <cstdarg>
#include <initializer_list>

#include "Core/Containers/Array.h"
#include "Core/String/String.h"
#include "Core/Types.h"

namespace Oryol {

class StringBuilder {
 public:
  StringBuilder() = default;
  StringBuilder(const char* cstr);
  StringBuilder(const char* ptr, int32 startIndex, int32 endIndex);
  StringBuilder(const String& str);
  StringBuilder(const String& str, int32 startIndex, int32 endIndex);
  StringBuilder(std::initializer_list<String> list);
  StringBuilder(char sep, std::initializer_list<String> list);
  // A member-wise copy would leave two builders holding the same buffer pointer. Declaring these
  // also suppresses the implicit moves, so pass a builder by reference.
  StringBuilder(const StringBuilder&) = delete;
  StringBuilder& operator=(const StringBuilder&) = delete;
  ~StringBuilder();

  void Assign(const char* cstr);
  void Assign(const char* ptr, int32 startIndex, int32 endIndex);
  void Assign(const String& str);
  void Assign(const String& str, int32 startIndex, int32 endIndex);
  void Assign(std::initializer_list<String> list);
  void Assign(char sep, std::initializer_list<String> list);

  void Append(char c);
  void Append(const char* cstr);
  void Append(const char* ptr, int32 startIndex, int32 endIndex);
  void Append(const String& str);
  void Append(const String& str, int32 startIndex, int32 endIndex);
  void Append(std::initializer_list<String> list);
  void Append(char sep, std::initializer_list<String> list);

  // Formatted text of at most maxLen - 2 characters; false (and nothing
  // kept) when the formatted text does not fit.
  bool Format(int32 maxLen, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  // The caller owns args and pairs va_start with va_end; after the call its value must not be read
  // again, so a second pass needs a va_copy made beforehand.
  bool FormatVA(int32 maxLen, const char* fmt, va_list args);
  // The attribute counts the hidden this as argument 1, which makes fmt number 3 and its values
  // start at 4; adding a parameter before fmt shifts both numbers.
  bool AppendFormat(int32 maxLen, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  bool AppendFormatVA(int32 maxLen, const char* fmt, va_list args);

  int32 Length() const { return size; }
  int32 Capacity() const { return capacity; }
  const char* CStr() const;
  char At(int32 index) const;
  char Back() const;
  char PopBack();
  void Truncate(int32 index);
  void Clear();
  void Reserve(int32 numChars) { ensureRoom(numChars); }

  String GetString() const;
  String GetSubString(int32 startIndex, int32 endIndex) const;

  bool SubstituteFirst(const char* match, const char* subst);
  int32 SubstituteAll(const char* match, const char* subst);
  bool SubstituteFirst(const String& match, const String& subst);
  int32 SubstituteAll(const String& match, const String& subst);
  void SubstituteRange(int32 startIndex, int32 endIndex, const char* subst);

  // A hit is an index from 0 up and a miss is EndOfString (-1), so compare with that constant.
  // Check before reusing a result as an endIndex, where -1 selects the whole rest of the text.
  int32 FindFirstOf(int32 startIndex, int32 endIndex, const char* delims) const;
  int32 FindFirstNotOf(int32 startIndex, int32 endIndex, const char* delims) const;
  int32 FindLastOf(int32 startIndex, int32 endIndex, const char* delims) const;
  int32 FindLastNotOf(int32 startIndex, int32 endIndex, const char* delims) const;
  int32 FindSubString(int32 startIndex, int32 endIndex, const char* subStr) const;
  bool Contains(const char* subStr) const;

  static int32 FindFirstOf(const char* str, int32 startIndex, int32 endIndex, const char* delims);
  static int32 FindFirstNotOf(const char* str, int32 startIndex, int32 endIndex, const char* delims);
  static int32 FindLastOf(const char* str, int32 startIndex, int32 endIndex, const char* delims);
  static int32 FindLastNotOf(const char* str, int32 startIndex, int32 endIndex, const char* delims);
  static int32 FindSubString(const char* str, int32 startIndex, int32 endIndex, const char* subStr);
  static bool Contains(const char* str, const char* subStr);

  // Splits the text at runs of delimiters (the builder is consumed).
  int32 Tokenize(const char* delims, Array<String>& outTokens);
  // As above; text between two quote characters is one token.
  int32 Tokenize(const char* delims, char quote, Array<String>& outTokens);

 private:
  void ensureRoom(int32 numChars);
  void substituteCommon(char* occur, int32 matchLen, const char* subst, int32 substLen,
                        char** afterSubst);

  // Null with capacity and size 0 in a default-constructed builder, so code that reads through it
  // must allow for having no buffer yet.
  char* buffer = nullptr;
  int32 capacity = 0;
  int32 size = 0;
};

}  // namespace Oryol
