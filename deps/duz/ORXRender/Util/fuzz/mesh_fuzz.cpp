// Mesh files are outside input: one of the importer's readers on any bytes
// (the packed binary one with MESH_FUZZ_BINARY, else the OBJ one). A mesh
// that parses names only vertices it has.
#include <cstddef>
#include <cstdint>

#include "Util/MeshImporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const knife::ReadOnlyBufferRef bytes(data, int32_t(size));
#ifdef MESH_FUZZ_BINARY
  auto importer = orxrender::MeshImporter::FromBinaryBuffer(bytes);
#else
  auto importer = orxrender::MeshImporter::FromObjBuffer(bytes);
#endif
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
