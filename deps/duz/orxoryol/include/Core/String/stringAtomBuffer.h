#pragma once
// Packs interned texts into 16 KiB chunks that are never freed or moved.
#include "Core/Containers/Array.h"
#include "Core/Types.h"

namespace Oryol {
namespace _priv {

class stringAtomTable;

class stringAtomBuffer {
 public:
  struct Header {
    const stringAtomTable* table;
    uint32 hash;
    int32 length;
    const char* str;
  };
  static constexpr int32 chunkSize = 16384;

  stringAtomBuffer() = default;
  stringAtomBuffer(const stringAtomBuffer&) = delete;
  stringAtomBuffer& operator=(const stringAtomBuffer&) = delete;

  // Writes a new header and its text; returns the header.
  const Header* AddString(stringAtomTable* table, uint32 hash, const char* str);

 private:
  void allocChunk();

  Array<char*> chunks;
  char* curPointer = nullptr;
};

}  // namespace _priv
}  // namespace Oryol
