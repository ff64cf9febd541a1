/*
 * Implements a reference-counted string whose copies share one heap block: a StringData header
 * followed by the characters and a terminating zero. A null data pointer stands for the empty
 * string, and CStr() then returns a static empty text instead of null. Text enters through
 * create(), which allocates a new block; assignments from text build a temporary first and move it
 * in, so the old block lives until the copy is finished. The last owner to release a block frees
 * it.
 */
#include "Core/String/String.h"

#include <cstring>
#include <new>

#include "Core/Assertion.h"
#include "Core/Memory/Memory.h"
#include "Core/String/StringAtom.h"

namespace Oryol {

namespace {
const char kEmpty[1] = {0};
}  // namespace

String::String(const char* cstr) {
  if (cstr) create(cstr, static_cast<int32>(std::strlen(cstr)));
}

String::String(const char* ptr, int32 startIndex, int32 endIndex) { Assign(ptr, startIndex, endIndex); }

String::String(const String& rhs, int32 startIndex, int32 endIndex) {
  Assign(rhs, startIndex, endIndex);
}

String::String(const StringAtom& atom) {
  if (atom.IsValid()) create(atom.CStr(), atom.Length());
}

String::String(const String& rhs) : data(rhs.data), strPtr(rhs.strPtr) {
  if (data) addRef();
}

String::String(String&& rhs) noexcept : data(rhs.data), strPtr(rhs.strPtr) {
  rhs.data = nullptr;
  rhs.strPtr = nullptr;
}

String::~String() { release(); }

String& String::operator=(const String& rhs) {
  // Without this check, assigning a sole owner to itself would free the block it is about to
  // share.
  if (&rhs != this) {
    release();
    data = rhs.data;
    strPtr = rhs.strPtr;
    if (data) addRef();
  }
  return *this;
}

String& String::operator=(String&& rhs) noexcept {
  if (&rhs != this) {
    release();
    data = rhs.data;
    strPtr = rhs.strPtr;
    rhs.data = nullptr;
    rhs.strPtr = nullptr;
  }
  return *this;
}

String& String::operator=(const char* cstr) {
  // Keep the old block until the new text is copied (it may be our own).
  String tmp(cstr);
  *this = std::move(tmp);
  return *this;
}

String& String::operator=(const StringAtom& atom) {
  String tmp(atom);
  *this = std::move(tmp);
  return *this;
}

// The range excludes endIndex: ("hello", 1, 3) copies 2 characters, "el". An empty range fails the
// assert rather than giving an empty string.
void String::Assign(const char* ptr, int32 startIndex, int32 endIndex) {
  o_assert(nullptr != ptr);
  if (EndOfString == endIndex) endIndex = static_cast<int32>(std::strlen(ptr));
  o_assert(startIndex < endIndex);
  String tmp;
  tmp.create(ptr + startIndex, endIndex - startIndex);
  *this = std::move(tmp);
}

void String::Assign(const String& rhs, int32 startIndex, int32 endIndex) {
  const int32 rhsLen = rhs.Length();
  if (EndOfString == endIndex) endIndex = rhsLen;
  // Unlike the pointer version, this one can check the range against a known length. rhs may be
  // *this, since tmp holds its copy before the move releases the old block.
  o_assert((startIndex >= 0) && (startIndex < endIndex));
  o_assert(endIndex <= rhs.Length());
  String tmp;
  tmp.create(rhs.CStr() + startIndex, endIndex - startIndex);
  *this = std::move(tmp);
}

const char* String::CStr() const { return data ? strPtr : kEmpty; }

StringAtom String::AsStringAtom() const { return data ? StringAtom(strPtr) : StringAtom(); }

void String::create(const char* ptr, int32 len) {
  o_assert(0 != ptr);
  // Drops the old block before ptr is read, so ptr must not point into text that only this string
  // owns. The constructors and Assign run it on new or temporary strings, which hold no block yet.
  release();
  if (ptr[0] == 0 || len < 1) return;
  char* chars = alloc(len);
  EngineMemory::CopyBytes(ptr, chars, len);
  chars[len] = 0;
}

char* String::alloc(int32 len) {
  o_assert(len > 0);
  // The block has to hold sizeof(StringData), len characters and the zero that create() writes at
  // chars[len]; a change to StringData's size must be matched here.
  void* block = EngineMemory::Allocate(len + 9);
  data = new (block) StringData;
  data->refCount.store(1);
  data->length = len;
  char* chars = reinterpret_cast<char*>(data) + sizeof(StringData);
  strPtr = chars;
  return chars;
}

void String::addRef() {
  o_assert(nullptr != this->data);
  data->refCount.fetch_add(1);
}

void String::release() {
  if (data) {
    // fetch_sub returns the count before the decrement, so 1 means this was the last owner.
    if (data->refCount.fetch_sub(1) == 1) destroy();
  }
  data = nullptr;
  strPtr = nullptr;
}

void String::destroy() {
  o_assert(0 != this->data);
  o_assert(0 == this->data->refCount);
  // Built with placement new in a block from EngineMemory, so the destructor is called by hand and
  // the memory goes back the same way.
  data->~StringData();
  EngineMemory::Release(data);
  data = nullptr;
  strPtr = nullptr;
}

// Comparisons: unsigned byte order (the C library's strcmp order).
namespace {
// Copies share a block and therefore a pointer, which settles their comparison without reading the
// text.
inline int cmp(const char* a, const char* b) { return (a == b) ? 0 : std::strcmp(a, b); }
}  // namespace

// CHECKS runs before the comparison, because strcmp must not get a null pointer.
#define ORYOL_STRING_OPS(LT, RT, LEXPR, REXPR, CHECKS)            \
  bool operator==(LT s0, RT s1) {                                 \
    CHECKS;                                                       \
    return cmp(LEXPR, REXPR) == 0;                                \
  }                                                               \
  bool operator!=(LT s0, RT s1) {                                 \
    CHECKS;                                                       \
    return cmp(LEXPR, REXPR) != 0;                                \
  }                                                               \
  bool operator<(LT s0, RT s1) {                                  \
    CHECKS;                                                       \
    return cmp(LEXPR, REXPR) < 0;                                 \
  }                                                               \
  bool operator>(LT s0, RT s1) {                                  \
    CHECKS;                                                       \
    return cmp(LEXPR, REXPR) > 0;                                 \
  }                                                               \
  bool operator<=(LT s0, RT s1) {                                 \
    CHECKS;                                                       \
    return cmp(LEXPR, REXPR) <= 0;                                \
  }                                                               \
  bool operator>=(LT s0, RT s1) {                                 \
    CHECKS;                                                       \
    return cmp(LEXPR, REXPR) >= 0;                                \
  }

ORYOL_STRING_OPS(const String&, const String&, s0.CStr(), s1.CStr(), (void)0)
ORYOL_STRING_OPS(const String&, const char*, s0.CStr(), s1, o_assert(0 != s1))
ORYOL_STRING_OPS(const char*, const String&, s0, s1.CStr(), o_assert(0 != s0))
ORYOL_STRING_OPS(const String&, const StringAtom&, s0.CStr(), s1.CStr(), (void)0)
ORYOL_STRING_OPS(const StringAtom&, const String&, s0.CStr(), s1.CStr(), (void)0)
#undef ORYOL_STRING_OPS

}  // namespace Oryol
