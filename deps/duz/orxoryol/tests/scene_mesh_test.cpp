// Mesh builder block layout and the vertex writer's packed formats.
#include <gtest/gtest.h>

#include <cstring>

#include "Assets/Gfx/MeshBuilder.h"
#include "Assets/Gfx/VertexWriter.h"
#include "scene_log_capture.h"

using namespace Oryol;

namespace {

// Copies sizeof(out) bytes, with N deduced from the array, so p must have that many readable bytes
// even if the writer filled fewer. Elements past the written ones hold leftovers and are not
// checked. memcpy also avoids alignment trouble when reading from a byte buffer.
template <typename T, int N>
void readBack(const uint8* p, T (&out)[N]) {
  std::memcpy(out, p, sizeof(out));
}

// Short2N takes 4 bytes. ByteSize is overwritten with 6 to get a stride that is not a multiple of
// 4.
VertexLayout sixByteLayout() {
  VertexLayout l({{VertexAttr::Position, VertexFormat::Short2N}});
  l.ByteSize = 6;
  return l;
}

}  // namespace

TEST(MeshBuilder, OffsetsAndPadding) {
  struct Case {
    VertexLayout layout;
    int32 vertices;
    int32 indices;
    // Expected vertex block size after rounding up to a multiple of 4, which is also where the
    // index data must start.
    int32 vertexBytes;
  };
  const Case cases[] = {
      // 20 bytes x 3: already a multiple of 4.
      {VertexLayout({{VertexAttr::Position, VertexFormat::Float3}, {VertexAttr::TexCoord0, VertexFormat::Float2}}), 3, 6, 60},
      // 6 bytes x 2 = 12; 6 bytes x 3 = 18 -> 20 (a stride no format
      // combination gives, set by hand to see the padding).
      {sixByteLayout(), 2, 3, 12},
      {sixByteLayout(), 3, 3, 20},
      {VertexLayout({{VertexAttr::Position, VertexFormat::Short2N}, {VertexAttr::Color0, VertexFormat::UByte4N}}), 5, 4, 40},
  };
  for (const Case& c : cases) {
    MeshBuilder mb;
    mb.NumVertices = c.vertices;
    mb.NumIndices = c.indices;
    mb.Layout = c.layout;
    mb.PrimitiveGroups.Add(PrimitiveGroup(0, c.indices));
    mb.Begin();
    EXPECT_EQ(reinterpret_cast<uint8*>(mb.IndexPointer()) - mb.VertexPointer(), c.vertexBytes);
    // Indices take 2 bytes each and the end is not padded: the third case gives 20 + 2 * 3 = 26
    // bytes.
    EXPECT_EQ(mb.EndPointer() - mb.VertexPointer(), c.vertexBytes + 2 * c.indices);
    // The modulo keeps each index below the vertex count: 2 vertices and 3 indices give 0, 1, 0.
    for (int32 i = 0; i < c.indices; i++) mb.Index(i, static_cast<uint32>(i % c.vertices));
    const SetupAndData<MeshSetup> result = mb.Build();
    EXPECT_EQ(result.Data.Size(), c.vertexBytes + 2 * c.indices);
    EXPECT_EQ(result.Setup.VertexDataOffset, 0);
    EXPECT_EQ(result.Setup.IndexDataOffset, c.vertexBytes);
    EXPECT_EQ(result.Setup.NumVertices, c.vertices);
    EXPECT_EQ(result.Setup.NumIndices, c.indices);
    EXPECT_EQ(result.Setup.IndicesType, IndexType::Index16);
    EXPECT_EQ(result.Setup.NumPrimitiveGroups(), 1);
    EXPECT_EQ(result.Setup.PrimitiveGroup(0).NumElements, c.indices);
    EXPECT_TRUE(result.Setup.ShouldSetupFromData());
    uint16 idx[2];
    // The extra 2 bytes skip index 0, so this reads indices 1 and 2. Every case therefore needs at
    // least three indices.
    std::memcpy(idx, result.Data.Data() + c.vertexBytes + 2, sizeof(idx));
    EXPECT_EQ(idx[0], 1 % c.vertices);
  }
}

TEST(MeshBuilder, VerticesAtTheirOffsetsAndReuse) {
  MeshBuilder mb;
  mb.NumVertices = 2;
  mb.Layout = VertexLayout({{VertexAttr::Position, VertexFormat::Float3}, {VertexAttr::TexCoord0, VertexFormat::Short2N}});
  mb.Begin();
  EXPECT_EQ(reinterpret_cast<uint8*>(mb.IndexPointer()), mb.EndPointer());  // no indices
  // Only vertex 1 is written, so a wrong stride or attribute offset would show. Position takes 12
  // bytes and the packed texture coordinate 4, a stride of 16: vertex 1 starts at byte 16 and its
  // coordinate at 28.
  mb.Vertex(1, VertexAttr::Position, 1, 2, 3).Vertex(1, VertexAttr::TexCoord0, 0.5f, -1.0f);
  SetupAndData<MeshSetup> r = mb.Build();
  // Without indices the offset keeps the value a fresh FromData setup has, rather than pointing at
  // the end of the vertices.
  EXPECT_EQ(r.Setup.IndexDataOffset, MeshSetup::FromData().IndexDataOffset);
  EXPECT_EQ(r.Setup.IndicesType, IndexType::None);  // drawn unindexed
  float pos[3];
  readBack(r.Data.Data() + 16, pos);
  EXPECT_EQ(pos[0], 1.0f);
  EXPECT_EQ(pos[2], 3.0f);
  int16 uv[2];
  readBack(r.Data.Data() + 16 + 12, uv);
  // 0.5 * 32767 = 16383.5, which rounds to 16384.
  EXPECT_EQ(uv[0], 16384);
  EXPECT_EQ(uv[1], -32767);
  // Build ends the builder's access to the block, so pointers taken between Begin and Build must
  // not be used afterwards.
  EXPECT_EQ(mb.VertexPointer(), nullptr);
  // The same fields again build the same layout into a fresh block.
  mb.Begin();
  SetupAndData<MeshSetup> again = mb.Build();
  EXPECT_EQ(again.Data.Size(), r.Data.Size());
  // Still 16 and not 32: a second Begin does not add to the layout left by the first.
  EXPECT_EQ(again.Setup.Layout.GetByteSize(), 16);
}

TEST(MeshBuilder, ThirtyTwoBitIndicesAreNotWrapped) {
  MeshBuilder mb;
  mb.NumVertices = 70000;
  mb.NumIndices = 3;
  // The index width has to be chosen before Begin, which lays out the block: 70000 * 8 vertex
  // bytes, then 3 * 4 index bytes.
  mb.IndexType = IndexType::Index32;
  mb.Layout = VertexLayout({{VertexAttr::Position, VertexFormat::Float2}});
  mb.Begin();
  // Cut to 16 bits, 65536 would become 0 and 69999 would become 4463, so both values reveal a
  // wrap.
  mb.Triangle(0, 0, 65536, 69999);
  const SetupAndData<MeshSetup> r = mb.Build();
  EXPECT_EQ(r.Data.Size(), 70000 * 8 + 3 * 4);
  uint32 idx[3];
  std::memcpy(idx, r.Data.Data() + 70000 * 8, sizeof(idx));
  EXPECT_EQ(idx[1], 65536u);
  EXPECT_EQ(idx[2], 69999u);
  EXPECT_EQ(r.Setup.IndicesType, IndexType::Index32);
}

TEST(MeshBuilderDeathTest, Preconditions) {
  MeshBuilder mb;
  mb.Layout = VertexLayout({{VertexAttr::Position, VertexFormat::Float2}});
  // Each death statement runs in a child process, so mb stays untouched here and can still be
  // filled in and begun further down. The pattern is matched against the text of the failed
  // condition.
  EXPECT_ENGINE_DEATH(mb.Begin(), "this->NumVertices > 0");
  EXPECT_ENGINE_DEATH(mb.Build(), "this->inBegin");
  MeshBuilder empty;
  empty.NumVertices = 1;
  EXPECT_ENGINE_DEATH(empty.Begin(), "!this->Layout.Empty\\(\\)");
  mb.NumVertices = 3;
  mb.NumIndices = 3;
  mb.Begin();
  EXPECT_ENGINE_DEATH(mb.Begin(), "!this->inBegin");
  // A 16-bit index that would wrap stops instead.
  EXPECT_ENGINE_DEATH(mb.Index(0, 65536), "index does not fit a 16-bit index buffer");
  MeshBuilder big;
  // 65537 vertices would need index 65536, one more than 16 bits can hold, so Begin already stops
  // before any index is written.
  big.NumVertices = 65537;
  big.NumIndices = 3;
  big.Layout = mb.Layout;
  EXPECT_ENGINE_DEATH(big.Begin(), "mesh needs 32-bit indices");
}

TEST(VertexWriter, PackedFormats) {
  // 16 bytes hold the largest format written here, Float4. Each write starts at the front again,
  // and the returned pointer is the position just past the written data.
  uint8 buf[16];
  int16 s[4];
  ASSERT_EQ(VertexWriter::Write2(buf, VertexFormat::Short2N, 1.0f, -1.0f), buf + 4);
  readBack(buf, s);
  EXPECT_EQ(s[0], 32767);
  EXPECT_EQ(s[1], -32767);
  // Normalised values are clamped to -1..1 first, so -2 gives -32767 and never -32768.
  VertexWriter::Write2(buf, VertexFormat::Short2N, -2.0f, 0.5f);
  readBack(buf, s);
  EXPECT_EQ(s[0], -32767);
  EXPECT_EQ(s[1], 16384);
  // Formats that are not normalised drop the fraction toward zero instead of rounding, and clamp
  // to the full integer range, -32768 included.
  VertexWriter::Write2(buf, VertexFormat::Short2, 3.9f, -3.9f);
  readBack(buf, s);
  EXPECT_EQ(s[0], 3);
  EXPECT_EQ(s[1], -3);
  VertexWriter::Write2(buf, VertexFormat::Short2, 1e6f, -1e6f);
  readBack(buf, s);
  EXPECT_EQ(s[0], 32767);
  EXPECT_EQ(s[1], -32768);

  uint8 u[4];
  ASSERT_EQ(VertexWriter::Write4(buf, VertexFormat::UByte4N, 0.5f, -0.2f, 1.0f, 2.0f), buf + 4);
  readBack(buf, u);
  // 0.5 * 255 = 127.5, rounded up to 128. Negative input clamps to 0 and anything above 1 to 255.
  EXPECT_EQ(u[0], 128);
  EXPECT_EQ(u[1], 0);
  EXPECT_EQ(u[2], 255);
  EXPECT_EQ(u[3], 255);
  VertexWriter::Write4(buf, VertexFormat::UByte4, 300.7f, -5.0f, 12.9f, 0.0f);
  readBack(buf, u);
  EXPECT_EQ(u[0], 255);
  EXPECT_EQ(u[1], 0);
  EXPECT_EQ(u[2], 12);

  int8 b[4];
  VertexWriter::Write4(buf, VertexFormat::Byte4, -200.0f, 127.9f, -1.5f, 5.0f);
  readBack(buf, b);
  EXPECT_EQ(b[0], -128);
  EXPECT_EQ(b[1], 127);
  EXPECT_EQ(b[2], -1);
  // Three values into a four-component format: the writer still advances 4 bytes and fills the
  // last component with 0. The third value is 0.1 * 127 = 12.7, rounded to 13.
  ASSERT_EQ(VertexWriter::Write3(buf, VertexFormat::Byte4N, 1.0f, -0.5f, 0.1f), buf + 4);
  readBack(buf, b);
  EXPECT_EQ(b[0], 127);
  EXPECT_EQ(b[1], -64);  // -63.5 rounded away from zero
  EXPECT_EQ(b[2], 13);
  EXPECT_EQ(b[3], 0);  // w = 0

  ASSERT_EQ(VertexWriter::Write4(buf, VertexFormat::Short4N, 0.25f, -0.25f, 2.0f, -2.0f), buf + 8);
  readBack(buf, s);
  EXPECT_EQ(s[0], 8192);   // 8191.75
  EXPECT_EQ(s[1], -8192);
  EXPECT_EQ(s[2], 32767);
  EXPECT_EQ(s[3], -32767);
  ASSERT_EQ(VertexWriter::Write4(buf, VertexFormat::Short4, 1.5f, -40000.0f, 7.0f, 0.0f), buf + 8);
  readBack(buf, s);
  EXPECT_EQ(s[0], 1);
  EXPECT_EQ(s[1], -32768);

  uint32 word;
  VertexWriter::Write4(buf, VertexFormat::Int10_2N, 1, 0, 1, 1);
  std::memcpy(&word, buf, 4);
  // x takes the lowest 10 bits, then y, then z, with w in the top 2. With only y at 0, every bit
  // is set except bits 10 to 19.
  EXPECT_EQ(word, 0xFFFFFFFFu & ~(0x3FFu << 10));
  VertexWriter::Write4(buf, VertexFormat::Int10_2N, 0.5f, 2.0f, -1.0f, 0.5f);
  std::memcpy(&word, buf, 4);
  EXPECT_EQ(word & 0x3FF, 512u);          // 511.5 rounded up
  EXPECT_EQ((word >> 10) & 0x3FF, 1023u);  // clamped
  // The fields are unsigned, so -1 clamps to 0.
  EXPECT_EQ((word >> 20) & 0x3FF, 0u);
  EXPECT_EQ(word >> 30, 2u);  // 1.5 rounded up

  float f[4];
  // Write1 stores a plain 4-byte float even when given UByte4N, so 7.25 comes back unchanged
  // rather than packed.
  ASSERT_EQ(VertexWriter::Write1(buf, VertexFormat::UByte4N, 7.25f), buf + 4);
  readBack(buf, f);
  EXPECT_EQ(f[0], 7.25f);
  ASSERT_EQ(VertexWriter::Write3(buf, VertexFormat::Float3, 1, 2, 3), buf + 12);
  ASSERT_EQ(VertexWriter::Write4(buf, VertexFormat::Float4, 1, 2, 3, 4), buf + 16);
  ASSERT_EQ(VertexWriter::Write2(buf, VertexFormat::Float2, 1, 2), buf + 8);
  // Formats a writer does not take.
  EXPECT_EQ(VertexWriter::Write2(buf, VertexFormat::Float3, 1, 2), nullptr);
  // A mismatch between value count and format returns null instead of an advanced pointer, so a
  // caller chaining writes has to check the result before using it as the next destination.
  EXPECT_EQ(VertexWriter::Write4(buf, VertexFormat::Float2, 1, 2, 3, 4), nullptr);
  EXPECT_EQ(VertexWriter::Write3(buf, VertexFormat::Short2, 1, 2, 3), nullptr);
}
