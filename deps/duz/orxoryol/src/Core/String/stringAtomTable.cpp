/*
 * Keeps one table of interned strings per thread, so lookups and insertions through Instance()
 * need no lock. A hash picks a bucket, whose entries are sorted by text and found by binary
 * search; the texts themselves live in the table's buffer. Add() expects that Find() has just
 * failed for the same hash and text.
 */
#include "Core/String/stringAtomTable.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "Core/Assertion.h"
#include "Core/Memory/Memory.h"

namespace Oryol {
namespace _priv {

stringAtomTable* stringAtomTable::Instance() {
  // Tables are never released: atoms of a finished thread may still be
  // read by others. Every table stays listed in one process-wide list, so
  // that it remains reachable after its thread has ended.
  thread_local stringAtomTable* table = nullptr;
  if (table == nullptr) {
    table = new stringAtomTable();
    static std::mutex listMutex;
    static std::vector<stringAtomTable*>* all = new std::vector<stringAtomTable*>();
    std::lock_guard<std::mutex> lock(listMutex);
    all->push_back(table);
  }
  return table;
}

// Depends on the text alone, so atoms of different tables can be compared by hash.
uint32 stringAtomTable::HashForString(const char* str) {
  uint32 h = 0;
  for (const char* p = str; *p; ++p) {
    // Bytes count as signed values.
    h += static_cast<uint32>(static_cast<int32>(static_cast<int8>(*p)));
    h *= 1025u;
    h ^= (h >> 6);
  }
  h *= 9u;
  h ^= (h >> 11);
  h *= 32769u;
  return h;
}

// Returns the first index whose text is not less than str, or the size if there is none: "bee" in
// {"ant", "cat"} gives 1, where it would be inserted.
int32 stringAtomTable::lowerBound(const Array<Entry>& bucket, const char* str) const {
  int32 lo = 0;
  int32 hi = bucket.Size();
  while (lo < hi) {
    const int32 mid = (lo + hi) / 2;
    if (std::strcmp(bucket[mid].header->str, str) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

const stringAtomBuffer::Header* stringAtomTable::Find(uint32 hash, const char* str) const {
  // The mask reaches all buckets only if NumBuckets is a power of two.
  const Array<Entry>& bucket = buckets[hash & (NumBuckets - 1)];
  const int32 index = lowerBound(bucket, str);
  if (index < bucket.Size()) {
    const Entry* ptr = &bucket[index];
    o_assert(nullptr != ptr->header);
    if ((ptr->header->hash == hash) && (std::strcmp(ptr->header->str, str) == 0)) {
      return ptr->header;
    }
  }
  return nullptr;
}

const stringAtomBuffer::Header* stringAtomTable::Add(uint32 hash, const char* str) {
  const stringAtomBuffer::Header* newHeader = buffer.AddString(this, hash, str);
  o_assert(nullptr != newHeader);
  numAtoms++;
  Array<Entry>& bucket = buckets[hash & (NumBuckets - 1)];
  const int32 index = lowerBound(bucket, str);
  if (index < bucket.Size()) {
    const stringAtomBuffer::Header* h = bucket[index].header;
    if ((h->hash == hash) && (std::strcmp(h->str, str) == 0)) {
      o_error("Trying to insert duplicate element!\n");
    }
  }
  Entry entry;
  entry.header = newHeader;
  // Inserting at the lower bound keeps the bucket sorted, which the binary search relies on.
  bucket.Insert(index, entry);
  return newHeader;
}

}  // namespace _priv
}  // namespace Oryol
