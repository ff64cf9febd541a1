/*
 * Owns the file objects behind the host's integer references and converts text for fixed-size
 * fields and paths. New objects join one process-wide list, which keeps their addresses stable as
 * it grows. Turning a value back into a pointer does not consult that list, so no reference may be
 * used after FreeClipFileRefs.
 */
#include "clip_records.h"

#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>

#include "knifebase/Encoding.h"
#include "selectors.h"

namespace corimport {
namespace {

std::list<std::unique_ptr<ClipFileRef>>& FileRefs() {
  static std::list<std::unique_ptr<ClipFileRef>> refs;
  return refs;
}

}  // namespace

ClipFileRef* NewClipFileRef() {
  FileRefs().push_back(std::make_unique<ClipFileRef>());
  return FileRefs().back().get();
}

void FreeClipFileRefs() { FileRefs().clear(); }

ClipFileRef* FileRefFromValue(uint64_t value) {
  if (value == 0 || value == importer_api::kNoFileRef) return nullptr;
  return reinterpret_cast<ClipFileRef*>(static_cast<uintptr_t>(value));
}

void BoundedCopy(char* dest, std::size_t destSize, const char* source, std::size_t sourceSize) {
  if (!dest || destSize == 0) return;
  std::size_t n = 0;
  if (source) {
    // Leaves room for the terminator: an 18-byte field takes at most 17 bytes of text.
    const std::size_t limit = sourceSize < destSize - 1 ? sourceSize : destSize - 1;
    while (n < limit && source[n] != '\0') ++n;
    std::memcpy(dest, source, n);
  }
  dest[n] = '\0';
}

std::string Utf8Path(const char16_t* path) {
  if (!path || *path == u'\0') return {};
  char* text = nullptr;
  const std::size_t length = WideToUtf8Alloc(path, 0, &text);
  std::string result = text ? std::string(text, length) : std::string();
  std::free(text);
  return result;
}

}  // namespace corimport
