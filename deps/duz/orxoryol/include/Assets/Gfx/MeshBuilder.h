#pragma once
// Builds one mesh in memory: set the public fields, Begin, write vertices
// and indices, Build. The block holds the vertices (padded to a multiple of
// 4 bytes) followed by the indices; Build hands it over with the set-up.
#include "Assets/Gfx/VertexWriter.h"
#include "Core/Assertion.h"
#include "Core/Containers/Array.h"
#include "Core/Containers/Buffer.h"
#include "Gfx/GfxSetup.h"
#include "Gfx/GfxTypes.h"

namespace Oryol {

class MeshBuilder {
 public:
  int32 NumVertices = 0;
  int32 NumIndices = 0;
  Oryol::IndexType::Code IndexType = Oryol::IndexType::Index16;
  VertexLayout Layout;
  Usage::Code VertexUsage = Usage::Static;
  Usage::Code IndexUsage = Usage::Static;
  Array<PrimitiveGroup> PrimitiveGroups;

  MeshBuilder();

  MeshBuilder& Begin();
  SetupAndData<MeshSetup> Build();

  // Attribute attr of vertex i, in the layout's format for it.
  MeshBuilder& Vertex(int32 vertexIndex, VertexAttr::Code attr, float32 x);
  MeshBuilder& Vertex(int32 vertexIndex, VertexAttr::Code attr, float32 x, float32 y);
  MeshBuilder& Vertex(int32 vertexIndex, VertexAttr::Code attr, float32 x, float32 y, float32 z);
  MeshBuilder& Vertex(int32 vertexIndex, VertexAttr::Code attr, float32 x, float32 y, float32 z, float32 w);
  // Index i in the mesh's index type; a value that the type cannot hold is
  // a programming error (asserted, never truncated).
  MeshBuilder& Index(int32 index, uint32 vertexIndex);
  MeshBuilder& Triangle(int32 triangleIndex, uint32 a, uint32 b, uint32 c);

  uint8* VertexPointer() const { return vertexPointer; }
  uint16* IndexPointer() const { return indexPointer; }
  uint32* Index32Pointer() const { return reinterpret_cast<uint32*>(indexPointer); }
  uint8* EndPointer() const { return endPointer; }

 private:
  uint8* vertexDest(int32 vertexIndex, VertexAttr::Code attr, VertexFormat::Code* format) const;

  MeshSetup meshSetup;
  Buffer data;
  bool inBegin = false;
  uint8* vertexPointer = nullptr;
  uint16* indexPointer = nullptr;
  uint8* endPointer = nullptr;
};

}  // namespace Oryol
