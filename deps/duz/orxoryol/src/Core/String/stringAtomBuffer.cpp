/*
 * Stores atom texts in chunks of a fixed size, each text right behind its header. Entries are not
 * moved once written, so header pointers survive later additions; a new chunk is taken when the
 * rest of the current one is too small.
 */
#include "Core/String/stringAtomBuffer.h"

#include <cstring>

#include "Core/Assertion.h"
#include "Core/Memory/Memory.h"

namespace Oryol {
namespace _priv {

void stringAtomBuffer::allocChunk() {
  char* chunk = static_cast<char*>(EngineMemory::Allocate(chunkSize));
  chunks.Add(chunk);
  curPointer = chunk;
}

const stringAtomBuffer::Header* stringAtomBuffer::AddString(stringAtomTable* table, uint32 hash,
                                                            const char* str) {
  o_assert(nullptr != table);
  o_assert(nullptr != str);
  if (nullptr == curPointer) allocChunk();
  const int32 len = static_cast<int32>(std::strlen(str));
  const int32 requiredSize = static_cast<int32>(sizeof(Header)) + len + 1;
  // Header and text must fit in one chunk, since an entry is not split.
  o_assert(requiredSize < this->chunkSize);
  if ((curPointer + requiredSize) >= (chunks.Back() + chunkSize)) allocChunk();

  auto* head = reinterpret_cast<Header*>(curPointer);
  char* text = curPointer + sizeof(Header);
  head->table = table;
  head->hash = hash;
  head->length = len;
  head->str = text;
  const int res = (len + 1 <= chunkSize - static_cast<int32>(sizeof(Header))) ? 0 : 1;
  o_assert(0 == res);
  EngineMemory::CopyBytes(str, text, len + 1);

  // Advance and round up to 16 bytes.
  uintptr_t next = reinterpret_cast<uintptr_t>(curPointer) + static_cast<uintptr_t>(requiredSize);
  // An end address of 33 becomes (33 + 15) & ~15 = 48, so the next header starts aligned.
  next = (next + 15) & ~static_cast<uintptr_t>(15);
  curPointer = reinterpret_cast<char*>(next);
  return head;
}

}  // namespace _priv
}  // namespace Oryol
