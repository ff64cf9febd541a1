/*
 * Implements interned strings: an atom is one pointer to a header in a per-thread atom table, or
 * null for the empty text. Setting an atom from text looks the text up in the calling thread's
 * table and adds it only when absent, so equal texts in one table share a header. Copying an atom
 * from another thread's table interns its text again in the current one.
 */
#include "Core/String/StringAtom.h"

#include <cstring>

#include "Core/String/String.h"
#include "Core/String/stringAtomTable.h"

namespace Oryol {

using _priv::stringAtomTable;

namespace {
const char kEmpty[1] = {0};
}  // namespace

StringAtom::StringAtom(const String& str) { setupFromCString(str.CStr()); }

StringAtom::StringAtom(StringAtom&& rhs) noexcept {
  // A move also has to intern the text again when rhs comes from another table.
  copy(rhs);
  rhs.data = nullptr;
}

StringAtom& StringAtom::operator=(const StringAtom& rhs) {
  if (&rhs != this) copy(rhs);
  return *this;
}

StringAtom& StringAtom::operator=(StringAtom&& rhs) noexcept {
  if (&rhs != this) {
    copy(rhs);
    rhs.data = nullptr;
  }
  return *this;
}

StringAtom& StringAtom::operator=(const char* str) {
  setupFromCString(str);
  return *this;
}

StringAtom& StringAtom::operator=(const String& str) {
  setupFromCString(str.CStr());
  return *this;
}

void StringAtom::setupFromCString(const char* str) {
  if (str == nullptr || str[0] == 0) {
    data = nullptr;
    return;
  }
  stringAtomTable* table = stringAtomTable::Instance();
  const uint32 hash = stringAtomTable::HashForString(str);
  const _priv::stringAtomBuffer::Header* header = table->Find(hash, str);
  if (header == nullptr) header = table->Add(hash, str);
  data = header;
}

void StringAtom::copy(const StringAtom& rhs) {
  if (rhs.data == nullptr) {
    data = nullptr;
  } else if (rhs.data->table == stringAtomTable::Instance()) {
    data = rhs.data;
  } else {
    setupFromCString(rhs.data->str);
  }
}

bool StringAtom::operator==(const StringAtom& rhs) const {
  if (data == rhs.data) return true;
  if (data == nullptr || rhs.data == nullptr) return false;
  // Each text is stored once per table, so two different headers of one table mean different
  // texts; only atoms of different tables need hash and text compared.
  if (data->table == rhs.data->table) return false;
  if (data->hash != rhs.data->hash) return false;
  return std::strcmp(data->str, rhs.data->str) == 0;
}

bool StringAtom::operator==(const char* rhs) const {
  // The empty atom equals both null and "".
  if (data == nullptr) return rhs == nullptr || rhs[0] == 0;
  if (rhs == nullptr) return false;
  return std::strcmp(data->str, rhs) == 0;
}

bool StringAtom::operator<(const StringAtom& rhs) const {
  // By text, so that one ordered container may hold atoms of several
  // threads' tables (a copy is re-interned in the copying thread's table).
  if (data == rhs.data) return false;
  // The empty atom sorts before all others; two empty ones were caught above.
  if (data == nullptr) return true;
  if (rhs.data == nullptr) return false;
  return std::strcmp(data->str, rhs.data->str) < 0;
}

const char* StringAtom::CStr() const { return data ? data->str : kEmpty; }

String StringAtom::AsString() const { return data ? String(data->str) : String(); }

}  // namespace Oryol
