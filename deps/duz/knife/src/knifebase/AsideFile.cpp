/*
 * Builds and recognises the names of files written aside, and writes a whole file through such a
 * name. AsideName and IsAsideName both shorten the target name with NamePart, so the two agree on
 * long names too. WriteFileAside commits only once the write and the close have both succeeded.
 */
#include "knifebase/AsideFile.h"

#include <cstdint>
#include <cstdio>

#include "aside_file.h"
#include "system_random.h"

namespace knife {

namespace {

constexpr size_t kMaxFileName = 255;
constexpr size_t kTagLength = 12;
constexpr char kSuffix[] = ".writing";

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The name part of an aside name: `name`, cut (at a character boundary of
// UTF-8 text) so that it, the tag and the suffix make at most 255 bytes.
std::string NamePart(const std::string& name) {
  // sizeof(kSuffix) counts the terminating zero, hence the - 1: 255 - (1 + 12 + 8) leaves 234
  // bytes for the name.
  const size_t room = kMaxFileName - (1 + kTagLength + sizeof(kSuffix) - 1);
  if (name.size() <= room) return name;
  // name[cut] is the first byte dropped; while it is a UTF-8 continuation byte, the cut would
  // split a character and moves back.
  size_t cut = room;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

}  // namespace

namespace internal {

std::string NewAsideTag() {
  uint8_t bytes[kTagLength / 2];
  // An empty tag is the failure result; a good one has 12 lowercase digits, the only case
  // IsHexDigit accepts.
  if (!SystemRandomFill(bytes, sizeof(bytes))) return std::string();
  static const char kDigits[] = "0123456789abcdef";
  std::string tag;
  for (uint8_t b : bytes) {
    tag += kDigits[b >> 4];
    tag += kDigits[b & 15];
  }
  return tag;
}

bool IsAsideName(const std::string& entry, const std::string& name) {
  const std::string part = NamePart(name);
  const size_t suffix = sizeof(kSuffix) - 1;
  // Fixing the exact length first keeps the indexing below inside entry.
  if (entry.size() != part.size() + 1 + kTagLength + suffix) return false;
  if (entry.compare(0, part.size(), part) != 0 || entry[part.size()] != '.') return false;
  for (size_t i = 0; i < kTagLength; ++i)
    if (!IsHexDigit(entry[part.size() + 1 + i])) return false;
  return entry.compare(entry.size() - suffix, suffix, kSuffix) == 0;
}

}  // namespace internal

std::string AsideFile::AsideName(const std::string& name, const std::string& tag) {
  return NamePart(name) + "." + tag + kSuffix;
}

AsideFile::~AsideFile() { Discard(); }

bool WriteFileAside(const std::string& path, const void* data, size_t count) {
  AsideFile aside;
  if (!aside.Create(path)) return false;
  std::FILE* f = std::fopen(aside.path().c_str(), "wb");
  bool ok = f != nullptr;
  if (f) {
    ok = (count == 0 || std::fwrite(data, 1, count, f) == count);
    // fclose stands first so that it runs even after a short write; buffered bytes may fail only
    // here.
    ok = (std::fclose(f) == 0) && ok;
  }
  if (!ok) {
    aside.Discard();
    return false;
  }
  return aside.Commit();
}

}  // namespace knife
