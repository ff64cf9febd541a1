/*
 * Writes the vertices and indices of a mesh into one memory block and hands it out together with a
 * MeshSetup that describes it. Counts, layout, usages and primitive groups must be set before
 * Begin, which sizes the block from them. The Vertex, Index and Triangle calls then fill it in any
 * order, and Build ends the cycle. Vertices come first in the block and indices follow, both
 * reached through raw pointers that hold from Begin to Build.
 */
#include "Assets/Gfx/MeshBuilder.h"

#include <cstring>

namespace Oryol {

namespace {
int32 indexByteSize(Oryol::IndexType::Code type) {
  switch (type) {
    case Oryol::IndexType::Index16:
      return 2;
    case Oryol::IndexType::Index32:
      return 4;
    default:
      return 0;
  }
}
}  // namespace

MeshBuilder::MeshBuilder() : meshSetup(MeshSetup::FromData(Usage::Static, Usage::Static)) {}

MeshBuilder& MeshBuilder::Begin() {
  o_assert(!this->inBegin);
  o_assert(this->NumVertices > 0);
  o_assert(!this->Layout.Empty());
  // 16-bit indices cannot address more vertices than this; such a mesh
  // needs 32-bit indices rather than wrapped ones.
  o_assert_msg(this->NumIndices == 0 || this->IndexType != Oryol::IndexType::Index16 || this->NumVertices <= 65536,
               "mesh needs 32-bit indices");
  inBegin = true;

  meshSetup = MeshSetup::FromData(VertexUsage, IndexUsage);
  meshSetup.Layout = Layout;
  meshSetup.NumVertices = NumVertices;
  meshSetup.NumIndices = NumIndices;
  // A mesh without indices is drawn unindexed, whatever index type is set.
  meshSetup.IndicesType = NumIndices > 0 ? IndexType : Oryol::IndexType::None;
  for (const PrimitiveGroup& group : PrimitiveGroups) meshSetup.AddPrimitiveGroup(group);

  // Rounded up to a multiple of 4, so that the indices behind the vertices start at an offset that
  // also suits 32-bit indices: 3 vertices of 6 bytes take 18 bytes, and the index data starts at
  // 20.
  const int32 vertexBytes = (NumVertices * Layout.GetByteSize() + 3) & ~3;
  const int32 indexBytes = NumIndices * indexByteSize(IndexType);
  meshSetup.VertexDataOffset = 0;
  if (indexBytes > 0) meshSetup.IndexDataOffset = vertexBytes;

  // One Add covers both parts, because a second one could move the block and leave vertexPointer
  // dangling.
  vertexPointer = data.Add(vertexBytes + indexBytes);
  indexPointer = reinterpret_cast<uint16*>(vertexPointer + vertexBytes);
  endPointer = vertexPointer + vertexBytes + indexBytes;
  return *this;
}

// Moves the block into the result and resets pointers and set-up, so that Begin can be called
// again. Counts, layout and groups stay as they were set.
SetupAndData<MeshSetup> MeshBuilder::Build() {
  o_assert(this->inBegin);
  inBegin = false;
  SetupAndData<MeshSetup> result(meshSetup, std::move(data));
  vertexPointer = nullptr;
  indexPointer = nullptr;
  endPointer = nullptr;
  meshSetup = MeshSetup::FromData(Usage::Static, Usage::Static);
  data.Clear();
  return result;
}

// The attribute must be part of Layout. With a stride of 20 bytes and an attribute at offset 12,
// vertex 2 gives 2 * 20 + 12 = byte 52 of the block. The format goes back to the caller, as it
// decides how VertexWriter encodes the values.
uint8* MeshBuilder::vertexDest(int32 vertexIndex, VertexAttr::Code attr, VertexFormat::Code* format) const {
  o_assert(this->inBegin);
  o_assert((vertexIndex >= 0) && (vertexIndex < this->NumVertices));
  const int32 component = Layout.IndexOf(attr);
  o_assert(component >= 0);
  *format = Layout.ComponentAt(component).GetFormat();
  return vertexPointer + vertexIndex * Layout.GetByteSize() + Layout.OffsetOf(component);
}

MeshBuilder& MeshBuilder::Vertex(int32 vertexIndex, VertexAttr::Code attr, float32 x) {
  VertexFormat::Code format;
  uint8* dst = vertexDest(vertexIndex, attr, &format);
  VertexWriter::Write1(dst, format, x);
  return *this;
}

MeshBuilder& MeshBuilder::Vertex(int32 vertexIndex, VertexAttr::Code attr, float32 x, float32 y) {
  VertexFormat::Code format;
  uint8* dst = vertexDest(vertexIndex, attr, &format);
  o_assert_msg(VertexWriter::Write2(dst, format, x, y) != nullptr, "vertex format does not take 2 components");
  return *this;
}

MeshBuilder& MeshBuilder::Vertex(int32 vertexIndex, VertexAttr::Code attr, float32 x, float32 y, float32 z) {
  VertexFormat::Code format;
  uint8* dst = vertexDest(vertexIndex, attr, &format);
  o_assert_msg(VertexWriter::Write3(dst, format, x, y, z) != nullptr, "vertex format does not take 3 components");
  return *this;
}

MeshBuilder& MeshBuilder::Vertex(int32 vertexIndex, VertexAttr::Code attr, float32 x, float32 y, float32 z,
                                 float32 w) {
  VertexFormat::Code format;
  uint8* dst = vertexDest(vertexIndex, attr, &format);
  o_assert_msg(VertexWriter::Write4(dst, format, x, y, z, w) != nullptr, "vertex format does not take 4 components");
  return *this;
}

// The slot is checked against NumIndices, but vertexIndex is not compared with NumVertices;
// keeping it in range is up to the caller.
MeshBuilder& MeshBuilder::Index(int32 index, uint32 vertexIndex) {
  o_assert(this->inBegin);
  o_assert((index >= 0) && (index < this->NumIndices));
  if (IndexType == Oryol::IndexType::Index32) {
    Index32Pointer()[index] = vertexIndex;
  } else {
    o_assert_msg(vertexIndex <= 0xFFFF, "index does not fit a 16-bit index buffer");
    indexPointer[index] = static_cast<uint16>(vertexIndex);
  }
  return *this;
}

// Triangle 4 fills the index slots 12, 13 and 14, so NumIndices must be at least 15 for it.
MeshBuilder& MeshBuilder::Triangle(int32 triangleIndex, uint32 a, uint32 b, uint32 c) {
  Index(3 * triangleIndex, a);
  Index(3 * triangleIndex + 1, b);
  Index(3 * triangleIndex + 2, c);
  return *this;
}

}  // namespace Oryol
