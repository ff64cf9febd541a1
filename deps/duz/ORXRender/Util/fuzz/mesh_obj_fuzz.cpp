// Mesh files are outside input: the OBJ reader on any bytes.
#include <cstddef>
#include <cstdint>

#include "Util/MeshImporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  auto importer = orxrender::MeshImporter::FromObjBuffer(knife::ReadOnlyBufferRef(data, int32_t(size)));
  if (importer->Parse()) {
    const size_t v = importer->GetVertices().size();
    for (const auto& f : importer->GetFaces()) {
      for (int32_t i : f) {
        if (i < 0 || size_t(i) >= v) __builtin_trap();
      }
    }
  }
  return 0;
}
