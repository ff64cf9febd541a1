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

constexpr size_t kMaxExtension = 17;  // the dot and 16 letters or digits

// An extension an aside name may end in: a dot, then 1 to 16 letters or
// digits.
bool IsExtension(const std::string& text) {
  if (text.size() < 2 || text.size() > kMaxExtension || text[0] != '.') return false;
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

// The name part of an aside name: `name`, cut (at a character boundary of
// UTF-8 text) so that it, the tag, the suffix and `extension` bytes of an
// extension make at most 255 bytes.
std::string NamePart(const std::string& name, size_t extension = 0) {
  const size_t room = kMaxFileName - (1 + kTagLength + sizeof(kSuffix) - 1) - extension;
  if (name.size() <= room) return name;
  size_t cut = room;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

}  // namespace

namespace internal {

std::string NewAsideTag() {
  uint8_t bytes[kTagLength / 2];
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
  const size_t suffix = sizeof(kSuffix) - 1;
  // Where the suffix ends: the entry's end, or an extension after it.
  const size_t at = entry.rfind(kSuffix);
  if (at == std::string::npos) return false;
  const std::string extension = entry.substr(at + suffix);
  if (!extension.empty() && !IsExtension(extension)) return false;
  const std::string part = NamePart(name, extension.size());
  if (entry.size() != part.size() + 1 + kTagLength + suffix + extension.size()) return false;
  if (entry.compare(0, part.size(), part) != 0 || entry[part.size()] != '.') return false;
  for (size_t i = 0; i < kTagLength; ++i)
    if (!IsHexDigit(entry[part.size() + 1 + i])) return false;
  return at == part.size() + 1 + kTagLength;
}

bool IsAsideExtension(const std::string& extension) { return extension.empty() || IsExtension(extension); }

}  // namespace internal

std::string AsideFile::AsideName(const std::string& name, const std::string& tag, const std::string& extension) {
  return NamePart(name, extension.size()) + "." + tag + kSuffix + extension;
}

bool AsideFile::Create(const std::string& destination) { return Create(destination, std::string()); }

AsideFile::~AsideFile() { Discard(); }

bool WriteFileAside(const std::string& path, const void* data, size_t count) {
  AsideFile aside;
  if (!aside.Create(path)) return false;
  std::FILE* f = std::fopen(aside.path().c_str(), "wb");
  bool ok = f != nullptr;
  if (f) {
    ok = (count == 0 || std::fwrite(data, 1, count, f) == count);
    ok = (std::fclose(f) == 0) && ok;
  }
  if (!ok) {
    aside.Discard();
    return false;
  }
  return aside.Commit();
}

}  // namespace knife
