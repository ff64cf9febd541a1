#pragma once
// Interned string: one pointer to a header in the creating thread's table.
// Equality and order work across tables (the order is the texts' byte order).
#include "Core/String/stringAtomBuffer.h"
#include "Core/Types.h"

namespace Oryol {

class String;

class StringAtom {
 public:
  StringAtom() = default;
  StringAtom(const char* str) { setupFromCString(str); }
  StringAtom(const String& str);
  StringAtom(const StringAtom& rhs) { copy(rhs); }
  StringAtom(StringAtom&& rhs) noexcept;
  StringAtom& operator=(const StringAtom& rhs);
  StringAtom& operator=(StringAtom&& rhs) noexcept;
  StringAtom& operator=(const char* str);
  StringAtom& operator=(const String& str);

  bool operator==(const StringAtom& rhs) const;
  bool operator!=(const StringAtom& rhs) const { return !operator==(rhs); }
  bool operator==(const char* rhs) const;
  bool operator!=(const char* rhs) const { return !operator==(rhs); }
  // Orders by text (byte order), the empty atom first; atoms of different
  // threads' tables compare alike.
  bool operator<(const StringAtom& rhs) const;

  bool IsValid() const { return data != nullptr; }
  void Clear() { data = nullptr; }
  int32 Length() const { return data ? data->length : 0; }
  uint32 Hash() const { return data ? data->hash : 0; }
  const char* CStr() const;
  String AsString() const;
  // The header (exposed for tests of the interning).
  const _priv::stringAtomBuffer::Header* Header() const { return data; }

 private:
  void setupFromCString(const char* str);
  void copy(const StringAtom& rhs);

  const _priv::stringAtomBuffer::Header* data = nullptr;
};

}  // namespace Oryol
