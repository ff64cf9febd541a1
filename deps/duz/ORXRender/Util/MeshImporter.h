// Triangle meshes (vertex positions and triangles) read from a packed
// binary mesh in a file or in a memory buffer:
//
//   offset 0: vertex count V (int32), 4: face count F (int32), 8..63 not
//   read, 64: V vertices (x, y, z float32), then F faces (three int32
//   vertex indices each); little-endian. A file may be at most 10 MiB.
//
// The OBJ source kinds are named here; their reader is not part of this
// build (Parse answers false for them).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "knifebase/BufferRef.h"

namespace orxrender {

enum MeshSourceKind : int32_t { OBJ_FILE = 0, OBJ_BUFFER = 1, BINARY_FILE = 2, BINARY_BUFFER = 3 };

class MeshImporter {
 public:
  using Vertex = std::array<float, 3>;
  using Face = std::array<int32_t, 3>;

  static std::unique_ptr<MeshImporter> FromBinaryFile(const std::string& path);
  // Shares the buffer's bytes.
  static std::unique_ptr<MeshImporter> FromBinaryBuffer(const knife::ReadOnlyBufferRef& buffer);
  void SetBinaryFile(const std::string& path);
  void SetBinaryBuffer(const knife::ReadOnlyBufferRef& buffer);

  // Fills the vertices and faces; false for a file that cannot be read or
  // is over 10 MiB, an empty buffer, counts below 0, a buffer shorter than
  // its counts say, or an OBJ kind.
  bool Parse();
  const std::vector<Vertex>& GetVertices() const { return vertices_; }
  const std::vector<Face>& GetFaces() const { return faces_; }
  MeshSourceKind GetKind() const { return kind_; }

 private:
  MeshSourceKind kind_ = OBJ_FILE;
  std::string path_;
  knife::ReadOnlyBufferRef buffer_;
  std::vector<Vertex> vertices_;
  std::vector<Face> faces_;
};

}  // namespace orxrender
