// Triangle meshes (vertex positions and triangles) read from a Wavefront
// OBJ text or a packed binary mesh, each in a file or in a memory buffer.
//
// Packed binary mesh: offset 0: vertex count V (int32), 4: face count F
// (int32), 8..63 not read, 64: V vertices (x, y, z float32), then F faces
// (three int32 vertex indices each); little-endian.
//
// OBJ text (tinyobjloader: polygons triangulated, vertex colours read and
// dropped, no material file read): exactly one shape whose first face is a
// triangle; vertices in file order, faces by their position indices.
//
// Files of either kind may be at most 10 MiB. Mesh files are outside input:
// a face index outside 0..V-1 is refused like any other malformed mesh.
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

  static std::unique_ptr<MeshImporter> FromObjFile(const std::string& path);
  static std::unique_ptr<MeshImporter> FromBinaryFile(const std::string& path);
  // Share the buffer's bytes. An OBJ buffer may end with one 0 byte.
  static std::unique_ptr<MeshImporter> FromObjBuffer(const knife::ReadOnlyBufferRef& buffer);
  static std::unique_ptr<MeshImporter> FromBinaryBuffer(const knife::ReadOnlyBufferRef& buffer);
  void SetObjFile(const std::string& path);
  void SetObjBuffer(const knife::ReadOnlyBufferRef& buffer);
  void SetBinaryFile(const std::string& path);
  void SetBinaryBuffer(const knife::ReadOnlyBufferRef& buffer);

  // Fills the vertices and faces; false for a file that cannot be read or
  // is over 10 MiB, an empty buffer, a face index outside the vertices;
  // binary: counts below 0 or a buffer shorter than its counts say; OBJ: a
  // parse error, not exactly one shape, a first face that is not a
  // triangle. On false the arrays keep what they held.
  bool Parse();
  const std::vector<Vertex>& GetVertices() const { return vertices_; }
  const std::vector<Face>& GetFaces() const { return faces_; }
  MeshSourceKind GetKind() const { return kind_; }

 private:
  bool parseBinary(const knife::ReadOnlyBufferRef& buffer);
  bool parseObj(const knife::ReadOnlyBufferRef& buffer);

  MeshSourceKind kind_ = OBJ_FILE;
  std::string path_;
  knife::ReadOnlyBufferRef buffer_;
  std::vector<Vertex> vertices_;
  std::vector<Face> faces_;
};

}  // namespace orxrender
