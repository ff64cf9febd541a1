#pragma once
// One thread's table of interned texts: 1024 buckets sorted by text.
#include "Core/Containers/Array.h"
#include "Core/String/stringAtomBuffer.h"

namespace Oryol {
namespace _priv {

class stringAtomTable {
 public:
  struct Entry {
    const stringAtomBuffer::Header* header = nullptr;
  };
  static constexpr int32 NumBuckets = 1024;

  // The calling thread's table, created on first use and never destroyed.
  static stringAtomTable* Instance();

  static uint32 HashForString(const char* str);

  const stringAtomBuffer::Header* Find(uint32 hash, const char* str) const;
  const stringAtomBuffer::Header* Add(uint32 hash, const char* str);

  int32 NumAtoms() const { return numAtoms; }
  const Array<Entry>& Bucket(int32 index) const { return buckets[index]; }

 private:
  stringAtomTable() = default;
  int32 lowerBound(const Array<Entry>& bucket, const char* str) const;

  stringAtomBuffer buffer;
  int32 numAtoms = 0;
  Array<Entry> buckets[NumBuckets];
};

}  // namespace _priv
}  // namespace Oryol
