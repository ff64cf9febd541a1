#include "Util/MeshImporter.h"

#include <cstdio>
#include <cstring>

#include "llog/llog.h"

namespace orxrender {

namespace {

constexpr uint32_t kMaxFileBytes = 10485760;
constexpr int64_t kHeaderBytes = 64;

int32_t readInt32(const uint8_t* p) {
  int32_t v = 0;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

}  // namespace

std::unique_ptr<MeshImporter> MeshImporter::FromBinaryFile(const std::string& path) {
  auto importer = std::make_unique<MeshImporter>();
  importer->SetBinaryFile(path);
  return importer;
}

std::unique_ptr<MeshImporter> MeshImporter::FromBinaryBuffer(const knife::ReadOnlyBufferRef& buffer) {
  auto importer = std::make_unique<MeshImporter>();
  importer->SetBinaryBuffer(buffer);
  return importer;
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
  if (kind_ < BINARY_FILE) {
    LLOG(ERROR) << "mesh importer: OBJ meshes are not read by this build";
    return false;
  }
  knife::ReadOnlyBufferRef buffer = buffer_;
  if (kind_ == BINARY_FILE) {
    FILE* file = std::fopen(path_.c_str(), "rb");
    if (file == nullptr) return false;
    std::fseek(file, 0, SEEK_END);
    const long end = std::ftell(file);
    if (end < 0 || static_cast<uint32_t>(end) > kMaxFileBytes) {
      std::fclose(file);
      return false;
    }
    knife::WritableBufferRef bytes(static_cast<int32_t>(end));
    std::fseek(file, 0, SEEK_SET);
    const size_t read = end == 0 ? 0 : std::fread(bytes.MutableData(), 1, static_cast<size_t>(end), file);
    std::fclose(file);
    if (read != static_cast<size_t>(end)) return false;
    buffer = knife::ReadOnlyBufferRef(std::move(bytes));
  }
  if (buffer.Size() <= 0 || buffer.Data() == nullptr) return false;
  const int64_t size = buffer.Size();
  if (size < kHeaderBytes) return false;
  const uint8_t* data = buffer.Data();
  const int32_t v = readInt32(data), f = readInt32(data + 4);
  // The counts must fit the bytes there are.
  if (v < 0 || f < 0 || kHeaderBytes + 12 * int64_t(v) + 12 * int64_t(f) > size) {
    LLOG(ERROR) << "mesh importer: " << v << " vertices and " << f << " faces do not fit " << size << " bytes";
    return false;
  }
  vertices_.resize(static_cast<size_t>(v));
  faces_.resize(static_cast<size_t>(f));
  if (v > 0) std::memcpy(vertices_.data(), data + kHeaderBytes, 12 * size_t(v));
  if (f > 0) std::memcpy(faces_.data(), data + kHeaderBytes + 12 * size_t(v), 12 * size_t(f));
  return true;
}

}  // namespace orxrender
