/*
 * Declares a text handle made of two pointers: data, the counted block, and strPtr, the characters
 * that FirstChar and LastChar read. A String without a block has null data, and Length, FirstChar,
 * LastChar and UseCount then give 0. Comparisons are free functions that pair String with itself,
 * with C strings and with StringAtom.
 */
#pragma once
// Immutable, reference-counted 8-bit text; copies share one heap block.
#include <atomic>

#include "Core/Types.h"

namespace Oryol {

// A forward declaration is enough while StringAtom appears here just in references and as a return
// type; code calling AsStringAtom needs the full type.
class StringAtom;

class String {
 public:
  String() = default;
  String(const char* cstr);
  String(const char* ptr, int32 startIndex, int32 endIndex);
  String(const String& rhs, int32 startIndex, int32 endIndex);
  String(const StringAtom& atom);
  String(const String& rhs);
  String(String&& rhs) noexcept;
  ~String();

  String& operator=(const String& rhs);
  String& operator=(String&& rhs) noexcept;
  String& operator=(const char* cstr);
  String& operator=(const StringAtom& atom);

  // Substring assignment; the source may be this string itself.
  void Assign(const char* ptr, int32 startIndex, int32 endIndex);
  void Assign(const String& rhs, int32 startIndex, int32 endIndex);

  int32 Length() const { return data ? data->length : 0; }
  const char* CStr() const;
  // Judged by the first character, not by data, so CStr() has to return readable text even for a
  // String without a block.
  bool IsEmpty() const { return CStr()[0] == 0; }
  bool IsNotEmpty() const { return CStr()[0] != 0; }
  char FirstChar() const { return data ? strPtr[0] : 0; }
  // For "abc", length 3 reads index 2; the terminator is not counted in length.
  char LastChar() const { return data ? strPtr[data->length - 1] : 0; }
  // A snapshot: other threads may change the count right after the load.
  int32 UseCount() const { return data ? data->refCount.load() : 0; }
  StringAtom AsStringAtom() const;

 private:
  struct StringData {
    std::atomic<int32> refCount;
    int32 length;
    // length characters and a terminator follow
  };
  // Stops the build if a new field or padding changes the header size.
  static_assert(sizeof(StringData) == 8, "string block header is 8 bytes");

  void create(const char* ptr, int32 len);
  char* alloc(int32 len);
  void addRef();
  void release();
  void destroy();

  StringData* data = nullptr;
  const char* strPtr = nullptr;
};

// As a key in Map or a value in Set, String needs < and == to agree: the search uses < and the
// match test ==.
bool operator==(const String& s0, const String& s1);
bool operator!=(const String& s0, const String& s1);
bool operator<(const String& s0, const String& s1);
bool operator>(const String& s0, const String& s1);
bool operator<=(const String& s0, const String& s1);
bool operator>=(const String& s0, const String& s1);

bool operator==(const String& s0, const char* s1);
bool operator!=(const String& s0, const char* s1);
bool operator<(const String& s0, const char* s1);
bool operator>(const String& s0, const char* s1);
bool operator<=(const String& s0, const char* s1);
bool operator>=(const String& s0, const char* s1);

// Being free functions, these let the C string stand on the left.
bool operator==(const char* s0, const String& s1);
bool operator!=(const char* s0, const String& s1);
bool operator<(const char* s0, const String& s1);
bool operator>(const char* s0, const String& s1);
bool operator<=(const char* s0, const String& s1);
bool operator>=(const char* s0, const String& s1);

bool operator==(const String& s0, const StringAtom& s1);
bool operator!=(const String& s0, const StringAtom& s1);
bool operator<(const String& s0, const StringAtom& s1);
bool operator>(const String& s0, const StringAtom& s1);
bool operator<=(const String& s0, const StringAtom& s1);
bool operator>=(const String& s0, const StringAtom& s1);

bool operator==(const StringAtom& s0, const String& s1);
bool operator!=(const StringAtom& s0, const String& s1);
bool operator<(const StringAtom& s0, const String& s1);
bool operator>(const StringAtom& s0, const String& s1);
bool operator<=(const StringAtom& s0, const String& s1);
bool operator>=(const StringAtom& s0, const String& s1);

}  // namespace Oryol
