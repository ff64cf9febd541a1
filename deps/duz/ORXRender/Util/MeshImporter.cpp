/*
 * Loads a triangle mesh from a recorded source, a path or a shared buffer, and keeps the result
 * for the getters. Factories and setters only note the source; Parse fetches the bytes and chooses
 * the parser by kind_. Both parsers build local arrays, check the face indices and move the arrays
 * into the members last, which is what keeps an earlier mesh intact on failure. Until Parse has
 * succeeded once, the getters give empty arrays.
 */
#include "Util/MeshImporter.h"

#include <cstdio>
#include <cstring>

#include <tiny_obj_loader.h>

#include "llog/llog.h"

namespace orxrender {

namespace {

constexpr uint32_t kMaxFileBytes = 10485760;
constexpr int64_t kHeaderBytes = 64;

// Copying avoids reading an int32 through a pointer that may not be aligned. The bytes are taken
// in the machine's own order, so the little-endian format needs a little-endian machine.
int32_t readInt32(const uint8_t* p) {
  int32_t v = 0;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

// The whole file, when it opens and holds at most 10 MiB.
bool readFile(const std::string& path, knife::ReadOnlyBufferRef& out) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::fseek(file, 0, SEEK_END);
  const long end = std::ftell(file);
  // ftell reports failure as -1, so the sign is tested before the cast to unsigned.
  if (end < 0 || static_cast<uint32_t>(end) > kMaxFileBytes) {
    std::fclose(file);
    return false;
  }
  knife::WritableBufferRef bytes(static_cast<int32_t>(end));
  std::fseek(file, 0, SEEK_SET);
  // An empty file skips the read and counts as read; Parse then refuses it for its size.
  const size_t read = end == 0 ? 0 : std::fread(bytes.MutableData(), 1, static_cast<size_t>(end), file);
  std::fclose(file);
  if (read != static_cast<size_t>(end)) return false;
  out = knife::ReadOnlyBufferRef(std::move(bytes));
  return true;
}

// Every index of every face names one of the vertices.
bool indicesInRange(const std::vector<MeshImporter::Face>& faces, size_t vertexCount) {
  // With 4 vertices the indices 0 to 3 pass and 4 fails. An empty face list passes.
  for (const MeshImporter::Face& f : faces) {
    for (int32_t i : f) {
      if (i < 0 || static_cast<size_t>(i) >= vertexCount) {
        LLOG(ERROR) << "mesh importer: face index " << i << " outside " << vertexCount << " vertices";
        return false;
      }
    }
  }
  return true;
}

}  // namespace

std::unique_ptr<MeshImporter> MeshImporter::FromObjFile(const std::string& path) {
  auto importer = std::make_unique<MeshImporter>();
  importer->SetObjFile(path);
  return importer;
}

std::unique_ptr<MeshImporter> MeshImporter::FromBinaryFile(const std::string& path) {
  auto importer = std::make_unique<MeshImporter>();
  importer->SetBinaryFile(path);
  return importer;
}

std::unique_ptr<MeshImporter> MeshImporter::FromObjBuffer(const knife::ReadOnlyBufferRef& buffer) {
  auto importer = std::make_unique<MeshImporter>();
  importer->SetObjBuffer(buffer);
  return importer;
}

std::unique_ptr<MeshImporter> MeshImporter::FromBinaryBuffer(const knife::ReadOnlyBufferRef& buffer) {
  auto importer = std::make_unique<MeshImporter>();
  importer->SetBinaryBuffer(buffer);
  return importer;
}

// Neither the buffer nor a mesh parsed earlier is cleared by a new source; kind_ alone decides
// whether Parse looks at path_ or buffer_.
void MeshImporter::SetObjFile(const std::string& path) {
  kind_ = OBJ_FILE;
  path_ = path;
}

void MeshImporter::SetObjBuffer(const knife::ReadOnlyBufferRef& buffer) {
  kind_ = OBJ_BUFFER;
  buffer_ = buffer;
}

void MeshImporter::SetBinaryFile(const std::string& path) {
  kind_ = BINARY_FILE;
  path_ = path;
}

void MeshImporter::SetBinaryBuffer(const knife::ReadOnlyBufferRef& buffer) {
  kind_ = BINARY_BUFFER;
  buffer_ = buffer;
}

bool MeshImporter::Parse() {
  // For the file kinds this local reference is replaced by the file's content, so buffer_ stays
  // untouched and every Parse reads the file afresh.
  knife::ReadOnlyBufferRef buffer = buffer_;
  if ((kind_ == OBJ_FILE || kind_ == BINARY_FILE) && !readFile(path_, buffer)) return false;
  if (buffer.Size() <= 0 || buffer.Data() == nullptr) return false;
  // Depends on the enum order: both OBJ kinds (0 and 1) lie below BINARY_FILE (2). A new kind has
  // to respect that split.
  return kind_ < BINARY_FILE ? parseObj(buffer) : parseBinary(buffer);
}

bool MeshImporter::parseBinary(const knife::ReadOnlyBufferRef& buffer) {
  const int64_t size = buffer.Size();
  if (size < kHeaderBytes) return false;
  const uint8_t* data = buffer.Data();
  // Three vertices and one face need 64 + 36 + 12 = 112 bytes. The sum below is taken in 64 bits
  // because 12 times a large int32 count would overflow; bytes after the last face are ignored.
  const int32_t v = readInt32(data), f = readInt32(data + 4);
  // The counts must fit the bytes there are.
  if (v < 0 || f < 0 || kHeaderBytes + 12 * int64_t(v) + 12 * int64_t(f) > size) {
    LLOG(ERROR) << "mesh importer: " << v << " vertices and " << f << " faces do not fit " << size << " bytes";
    return false;
  }
  std::vector<Vertex> vertices(static_cast<size_t>(v));
  std::vector<Face> faces(static_cast<size_t>(f));
  // Works as a block copy because a Vertex, like a Face, is three packed 4-byte values. A count of
  // 0 is skipped, since data() of an empty vector may be null.
  if (v > 0) std::memcpy(vertices.data(), data + kHeaderBytes, 12 * size_t(v));
  if (f > 0) std::memcpy(faces.data(), data + kHeaderBytes + 12 * size_t(v), 12 * size_t(f));
  if (!indicesInRange(faces, vertices.size())) return false;
  vertices_ = std::move(vertices);
  faces_ = std::move(faces);
  return true;
}

bool MeshImporter::parseObj(const knife::ReadOnlyBufferRef& buffer) {
  size_t length = static_cast<size_t>(buffer.Size());
  const char* text = reinterpret_cast<const char*>(buffer.Data());
  // Parse has already refused empty buffers, so there is a last byte to look at. Only one
  // terminator is dropped.
  if (text[length - 1] == '\0') length--;
  tinyobj::ObjReaderConfig config;
  // The grouping of indices by three further down relies on polygons being split into triangles.
  config.triangulate = true;
  config.vertex_color = true;
  config.mtl_search_path = "";
  tinyobj::ObjReader reader;
  if (!reader.ParseFromString(std::string(text, length), "", config)) return false;
  const std::vector<tinyobj::shape_t>& shapes = reader.GetShapes();
  if (shapes.size() != 1) return false;
  const tinyobj::mesh_t& mesh = shapes[0].mesh;
  if (mesh.num_face_vertices.empty() || mesh.num_face_vertices[0] != 3) return false;
  if (mesh.indices.size() % 3 != 0) return false;
  const std::vector<tinyobj::real_t>& positions = reader.GetAttrib().vertices;
  // Positions arrive as one flat x, y, z list, so 12 numbers make 4 vertices.
  std::vector<Vertex> vertices(positions.size() / 3);
  for (size_t i = 0; i < vertices.size(); i++) {
    vertices[i] = {float(positions[3 * i]), float(positions[3 * i + 1]), float(positions[3 * i + 2])};
  }
  std::vector<Face> faces(mesh.indices.size() / 3);
  for (size_t i = 0; i < faces.size(); i++) {
    // Only position indices are kept; texture and normal indices are dropped. The reader has
    // already made them zero-based, so the line "f 1 2 3" becomes {0, 1, 2}.
    faces[i] = {mesh.indices[3 * i].vertex_index, mesh.indices[3 * i + 1].vertex_index,
                mesh.indices[3 * i + 2].vertex_index};
  }
  if (!indicesInRange(faces, vertices.size())) return false;
  vertices_ = std::move(vertices);
  faces_ = std::move(faces);
  return true;
}

}  // namespace orxrender
