// Graphics vocabulary, set-up records, ids, the registry and the pools:
// plain values, no GL context needed.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <unistd.h>

#include <cstring>

#include "Gfx/GfxSetup.h"
#include "Gfx/GfxTypes.h"
#include "Gfx/ResourceId.h"
#include "Gfx/Resource/ResourceRegistry.h"
#include "Gfx/private/gl/glEntryPoints.h"
#include "Gfx/private/gl/glResource.h"
#include "Gfx/private/gl/glTypes.h"
#include "Gfx/private/resourcePool.h"

using namespace Oryol;
using namespace Oryol::_priv;

// Engine reports go to standard output while no logger is installed.
#define EXPECT_ENGINE_DEATH(stmt, re) \
  EXPECT_DEATH(                       \
      {                               \
        dup2(2, 1);                   \
        stmt;                         \
      },                              \
      re)

// Row pitch covers one row of pixels, or of blocks in a block format. Even a 1x1 DXT1 image takes
// a whole 8-byte block.
TEST(PixelFormat, PitchesOfUncompressedAndBlockFormats) {
  struct Case {
    PixelFormat::Code fmt;
    int32 w, h, row, image;
  };
  // DXT3 at 9x9 rounds up to three 16-byte blocks across, 48 bytes, and three block rows, 144 in
  // all. RGBA8 at 4x0 still has an image of 16 bytes, so a height of zero counts as one row.
  const Case cases[] = {
      {PixelFormat::DXT1, 1, 1, 8, 8},          {PixelFormat::DXT5, 1, 1, 16, 16},
      {PixelFormat::PVRTC4_RGBA, 4, 4, 16, 16}, {PixelFormat::PVRTC2_RGB, 64, 4, 128, 128},
      {PixelFormat::DXT1, 8, 1, 16, 16},        {PixelFormat::DXT3, 9, 9, 48, 144},
      {PixelFormat::ETC2_RGB8, 16, 16, 32, 128}, {PixelFormat::RGBA8, 4, 0, 16, 16},
      {PixelFormat::RGB8, 5, 3, 15, 45},        {PixelFormat::RGBA32F, 2, 2, 32, 64},
      {PixelFormat::R5G6B5, 3, 2, 6, 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PixelFormat::RowPitch(c.fmt, c.w), c.row) << c.fmt << " " << c.w;
    EXPECT_EQ(PixelFormat::ImagePitch(c.fmt, c.w, c.h), c.image) << c.fmt << " " << c.w << "x" << c.h;
  }
}

TEST(PixelFormat, ChannelBitsAndByteSizes) {
  EXPECT_EQ(PixelFormat::NumBits(PixelFormat::R5G6B5, PixelChannel::Green), 6);
  EXPECT_EQ(PixelFormat::NumBits(PixelFormat::R10G10B10A2, PixelChannel::Alpha), 2);
  EXPECT_EQ(PixelFormat::NumBits(PixelFormat::D24S8, PixelChannel::Stencil), 8);
  EXPECT_EQ(PixelFormat::NumBits(PixelFormat::D24S8, PixelChannel::Depth), 24);
  EXPECT_EQ(PixelFormat::NumBits(PixelFormat::R32F, PixelChannel::Green), 0);
  EXPECT_EQ(PixelFormat::NumBits(PixelFormat::DXT1, PixelChannel::Red), 0);
  EXPECT_EQ(PixelFormat::NumBits(PixelFormat::InvalidPixelFormat, PixelChannel::Red), 0);
  EXPECT_EQ(PixelFormat::ByteSize(PixelFormat::RGBA16F), 8);
  EXPECT_EQ(PixelFormat::ByteSize(PixelFormat::R8), 1);
  EXPECT_EQ(PixelFormat::InvalidPixelFormat, 28);
}

// EXPECT_DEATH runs the statement in a child process and matches only what that writes to standard
// error. The macro therefore points standard output there first; without that the engine's message
// would never be matched.
TEST(PixelFormatDeathTest, ByteSizeOfCompressedFormatStops) {
  EXPECT_ENGINE_DEATH(PixelFormat::ByteSize(PixelFormat::DXT1), "cannot get byte size for compressed format");
  EXPECT_ENGINE_DEATH(PixelFormat::ByteSize(PixelFormat::RG8), "cannot get byte size for compressed format");
}

TEST(VertexFormat, TextsSizesAndAttributes) {
  EXPECT_STREQ(VertexFormat::ToString(VertexFormat::UByte4N), "Ubyte4N");
  EXPECT_EQ(VertexFormat::ByteSize(VertexFormat::Short4N), 8);
  EXPECT_EQ(VertexFormat::ByteSize(VertexFormat::Int10_2N), 4);
  EXPECT_EQ(VertexAttr::FromString("normal"), VertexAttr::Normal);
  EXPECT_EQ(VertexAttr::FromString("Normal"), VertexAttr::InvalidVertexAttr);
  // A null name gives the invalid attribute, as an unknown one does, instead of stopping.
  EXPECT_EQ(VertexAttr::FromString(nullptr), VertexAttr::InvalidVertexAttr);
  EXPECT_STREQ(VertexAttr::ToString(VertexAttr::Instance3), "instance3");
  EXPECT_STREQ(PrimitiveType::ToString(PrimitiveType::TriangleStrip), "TriangleStrip");
  EXPECT_EQ(IndexType::ByteSize(IndexType::Index32), 4);
  EXPECT_ENGINE_DEATH(VertexFormat::ByteSize(VertexFormat::InvalidVertexFormat), "called with invalid format");
}

TEST(RenderStates, DefaultWordsAndBitPositions) {
  // Read with the offsets used below, bit 0 is clear, so blending is off, bits 1 to 5 hold 1 for
  // the source factor, and bits 27 to 30 hold 0xF for the colour write mask.
  EXPECT_EQ(BlendState().Hash, 0x34078004002ULL);
  EXPECT_EQ(RasterizerState().Hash, 148);
  EXPECT_EQ(SamplerState().Hash, 21);
  EXPECT_EQ(StencilState().Hash, 0x7000);
  DepthStencilState dss;
  EXPECT_EQ(dss.DepthCmpFunc, uint32(CompareFunc::Always));
  EXPECT_EQ(dss.StencilReadMask, 255u);
  EXPECT_EQ(dss.StencilWriteMask, 255u);
  // The comparison 7 fills the low three bits, and the two masks of 255 start at bits 7 and 16.
  // That gives 0xFF7F87, with every other bit zero.
  EXPECT_EQ(dss.Hash, 7u | (255u << 7) | (255u << 16));

  BlendState bs;
  bs.BlendEnabled = 1;
  bs.SrcFactorRGB = BlendFactor::SrcAlpha;
  bs.ColorWriteMask = PixelChannel::Red;
  EXPECT_EQ(bs.Hash & 1, 1u);
  EXPECT_EQ((bs.Hash >> 1) & 0x1F, uint64(BlendFactor::SrcAlpha));
  EXPECT_EQ((bs.Hash >> 27) & 0xF, uint64(PixelChannel::Red));
  EXPECT_NE(bs, BlendState());

  SamplerState ss;
  ss.MinFilter = TextureFilterMode::LinearMipmapLinear;
  ss.WrapW = TextureWrapMode::MirroredRepeat;
  EXPECT_EQ((ss.Hash >> 9) & 7, 5);
  EXPECT_EQ((ss.Hash >> 4) & 3, 2);

  // Equality covers the word and both faces.
  DepthStencilState a, b;
  b.StencilBack.CmpFunc = CompareFunc::Less;
  EXPECT_NE(a, b);
  // The copy removes the back-face difference, so the next inequality can come only from
  // StencilRef.
  b = a;
  b.StencilRef = 3;
  EXPECT_NE(a, b);
  EXPECT_EQ(a, DepthStencilState());
}

// Bits 0 to 3 of Flags clear colour attachments 0 to 3 and bits 4 to 7 load them; bit 8 clears
// depth and stencil and bit 9 loads them. With neither bit set the action is don't care, so that
// factory gives 0.
TEST(PassAction, FactoriesAndModifiers) {
  EXPECT_EQ(PassAction().Flags, 0x10F);
  EXPECT_EQ(PassAction::Load().Flags, 0x2F0);
  EXPECT_EQ(PassAction::DontCare().Flags, 0);
  PassAction a = PassAction::Load();
  // Clear and load exclude each other: attachment 2 gives up its load bit 0x40 and takes the clear
  // bit 0x04, so 0x2F0 becomes 0x2B4.
  a.SetColorClear(2, PassColor(1, 0, 0, 1));
  EXPECT_EQ(a.Flags, 0x2B4);
  a.SetDepthStencilClear(0.5f, 7);
  EXPECT_EQ(a.Flags & 0x300, 0x100);
  // Flags stand at 0x1B4 here. Dropping 0x04 and then 0x100 leaves 0xB0, the load bits of
  // attachments 0, 1 and 3.
  a.SetColorDontCare(2).SetDepthStencilDontCare();
  EXPECT_EQ(a.Flags, 0xB0);
  const PassAction c = PassAction::Clear({PassColor(1, 0, 0, 1), PassColor(0, 1, 0, 1)}, 0.25f, 3);
  EXPECT_EQ(c.Color[1].g, 1.0f);
  EXPECT_EQ(c.Color[2].a, 1.0f);
  EXPECT_EQ(c.Color[2].r, 0.0f);
  EXPECT_EQ(c.Depth, 0.25f);
  EXPECT_EQ(c.Stencil, 3);
}

TEST(VertexLayout, OffsetsSizesAndLookups) {
  VertexLayout l({{VertexAttr::Position, VertexFormat::Float3}, {VertexAttr::TexCoord0, VertexFormat::Float2}});
  EXPECT_EQ(l.GetByteSize(), 20);
  EXPECT_EQ(l.OffsetOf(0), 0);
  EXPECT_EQ(l.OffsetOf(1), 12);
  EXPECT_TRUE(l.Contains(VertexAttr::TexCoord0));
  EXPECT_FALSE(l.Contains(VertexAttr::Normal));
  EXPECT_EQ(l.IndexOf(VertexAttr::TexCoord0), 1);
  l.Add(VertexAttr::TexCoord0, VertexFormat::UByte4N);  // takes over the attribute
  EXPECT_EQ(l.IndexOf(VertexAttr::TexCoord0), 2);
  // The first TexCoord0 component stays in the layout although lookups now give the later one, so
  // its 8 bytes still count: 20 + 4 = 24.
  EXPECT_EQ(l.GetByteSize(), 24);
  l.EnableInstancing();
  EXPECT_EQ(l.StepFunction, VertexStepFunction::PerInstance);
  // Clear must also put back the step function and the attribute lookup; a layout reused after it
  // would otherwise still step per instance or report attributes it no longer has.
  l.Clear();
  EXPECT_EQ(l.GetNumComponents(), 0);
  EXPECT_EQ(l.GetByteSize(), 0);
  EXPECT_EQ(l.StepFunction, VertexStepFunction::PerVertex);
  EXPECT_FALSE(l.Contains(VertexAttr::Position));
  EXPECT_FALSE(VertexLayout::Component().IsValid());
}

// Two limits apply, 255 bytes of stride and 16 components. An Add that breaks either one leaves
// the layout as it was, so count, size and lookup must be unchanged after a refusal.
TEST(VertexLayout, StrideBeyond255BytesAndSeventeenthComponentAreRefused) {
  VertexLayout l;
  for (int i = 0; i < 15; i++) l.Add(static_cast<VertexAttr::Code>(i), VertexFormat::Float4);
  EXPECT_EQ(l.GetByteSize(), 240);
  l.Add(VertexAttr::Instance3, VertexFormat::Float4);  // 256 bytes: refused
  EXPECT_EQ(l.GetNumComponents(), 15);
  EXPECT_EQ(l.GetByteSize(), 240);
  EXPECT_FALSE(l.Contains(VertexAttr::Instance3));
  l.Add(VertexAttr::Instance3, VertexFormat::Float2);  // 248 bytes: fits
  EXPECT_EQ(l.GetNumComponents(), 16);
  // Four more bytes would make 252, within the stride limit, so only the component count can
  // refuse this one.
  l.Add(VertexAttr::Instance3, VertexFormat::Float);  // a seventeenth: refused
  EXPECT_EQ(l.GetNumComponents(), 16);
  EXPECT_EQ(l.GetByteSize(), 248);
}

TEST(GfxSetupRecords, Defaults) {
  GfxSetup g;
  EXPECT_EQ(g.Width, 640);
  EXPECT_EQ(g.Height, 400);
  EXPECT_STREQ(g.Title.CStr(), "Oryol");
  EXPECT_EQ(g.SampleCount, 1);
  EXPECT_TRUE(g.Windowed);
  EXPECT_EQ(g.SwapInterval, 1);
  for (int32 s : g.ResourcePoolSize) EXPECT_EQ(s, 128);
  EXPECT_EQ(g.LabelStackCapacity, 256);
  EXPECT_EQ(g.RegistryCapacity, 256);
  const GfxSetup o = GfxSetup::OffscreenSetup(nullptr);
  EXPECT_TRUE(o.Offscreen);
  EXPECT_EQ(o.Width, 2);
  EXPECT_EQ(GfxSetup::WindowSetupMSAA(10, 10, "x").SampleCount, 4);
  EXPECT_FALSE(GfxSetup::FullscreenSetup(10, 10, "x").Windowed);

  const TextureSetup rt = TextureSetup::RenderTarget2D(256, 256, PixelFormat::RGBA8, PixelFormat::D24S8);
  EXPECT_TRUE(rt.HasDepth());
  EXPECT_EQ(rt.Sampler.WrapU, uint16(TextureWrapMode::ClampToEdge));
  EXPECT_EQ(rt.Sampler.WrapV, uint16(TextureWrapMode::ClampToEdge));
  EXPECT_EQ(rt.Sampler.WrapW, uint16(TextureWrapMode::Repeat));
  EXPECT_EQ(rt.Sampler.MinFilter, uint16(TextureFilterMode::Nearest));
  EXPECT_FALSE(TextureSetup().HasDepth());
  // A cube map has six faces. A volume or an array has one, and an array's layers are counted by
  // Depth.
  EXPECT_EQ(TextureSetup::FromPixelDataCube(4, 4, 1, PixelFormat::RGBA8).ImageData.NumFaces, 6);
  EXPECT_EQ(TextureSetup::FromPixelData2D(4, 4, 1, PixelFormat::RGBA8).ImageData.NumFaces, 1);
  EXPECT_EQ(TextureSetup::FromPixelData3D(4, 4, 4, 1, PixelFormat::RGBA8).ImageData.NumFaces, 1);
  EXPECT_EQ(TextureSetup::FromPixelDataArray(4, 4, 3, 1, PixelFormat::RGBA8).Depth, 3);
  TextureSetup blueprint;
  blueprint.Sampler.MagFilter = TextureFilterMode::Linear;
  EXPECT_EQ(TextureSetup::Empty2D(8, 8, 1, PixelFormat::R8, Usage::Stream, blueprint).Sampler.MagFilter,
            uint16(TextureFilterMode::Linear));

  // An offset of -1 means there is no data to take. Zero cannot serve for that, since it is a real
  // offset, the start of the data, as FromData shows.
  const MeshSetup e = MeshSetup::Empty(4, Usage::Stream);
  EXPECT_EQ(e.VertexDataOffset, -1);
  EXPECT_EQ(e.IndexDataOffset, -1);
  const MeshSetup d = MeshSetup::FromData();
  EXPECT_EQ(d.VertexDataOffset, 0);
  EXPECT_EQ(d.IndexDataOffset, 0);
  EXPECT_EQ(MeshSetup::FullScreenQuad(true).Layout.GetByteSize(), 20);
  EXPECT_EQ(MeshSetup().VertexUsage, Usage::InvalidUsage);
}

// Groups may be added only to a setup made by Empty or FromData, and at most eight of them. An
// index past the last group gives an empty one: with three groups, index 5 has 0 elements.
TEST(GfxSetupRecords, PrimitiveGroups) {
  MeshSetup m = MeshSetup::FromData();
  m.AddPrimitiveGroup(PrimitiveGroup(0, 3));
  m.AddPrimitiveGroup(PrimitiveGroup(3, 3));
  m.AddPrimitiveGroup(PrimitiveGroup(6, 9));
  EXPECT_EQ(m.NumPrimitiveGroups(), 3);
  EXPECT_EQ(m.PrimitiveGroup(2).BaseElement, 6);
  EXPECT_EQ(m.PrimitiveGroup(5).NumElements, 0);
  // Groups 3 to 7 bring the count to eight, so the next one hits the limit.
  for (int i = 3; i < 8; i++) m.AddPrimitiveGroup(PrimitiveGroup(i, 1));
  EXPECT_ENGINE_DEATH(m.AddPrimitiveGroup(PrimitiveGroup()), "this->numPrimGroups < GfxConfig::MaxNumPrimGroups");
  MeshSetup f = MeshSetup::FromFile("mesh.bin");
  EXPECT_ENGINE_DEATH(f.AddPrimitiveGroup(PrimitiveGroup()), "this->setupEmpty \\|\\| this->setupFromData");
  MeshSetup q = MeshSetup::FullScreenQuad();
  EXPECT_ENGINE_DEATH(q.AddPrimitiveGroup(PrimitiveGroup()), "this->setupEmpty \\|\\| this->setupFromData");
  EXPECT_ENGINE_DEATH(TextureSetup::FromNativeTexture(4, 4, 12, TextureType::Texture2D, PixelFormat::RGBA8,
                                               Usage::Dynamic, 1),
               "numMipMaps > 0");
}

// Uniform blocks and textures are kept in the order of adding. The lookups turn a stage with a
// bind slot, or a stage with a name, into a position in that order, or -1 if that stage has no
// match.
TEST(GfxSetupRecords, ShaderSetupEntries) {
  ShaderSetup s;
  s.SetProgramFromSources(1, "vs", "fs");
  EXPECT_STREQ(s.VertexShaderSource(1).CStr(), "vs");
  s.AddUniformBlock("FSParams", "_44", 0x1234, 608, ShaderStage::FragmentShader, 0);
  s.AddTexture("inputTexture", TextureType::Texture2D, ShaderStage::FragmentShader, 0);
  s.AddTexture("lut", TextureType::Texture3D, ShaderStage::VertexShader, 2);
  EXPECT_EQ(s.UniformBlockIndex(ShaderStage::FragmentShader, 0), 0);
  EXPECT_EQ(s.UniformBlockIndex(ShaderStage::VertexShader, 0), -1);
  EXPECT_EQ(s.UniformBlockByteSize(0), 608);
  EXPECT_EQ(s.TextureIndex(ShaderStage::VertexShader, 2), 1);
  EXPECT_EQ(s.TextureIndexByName(ShaderStage::FragmentShader, "inputTexture"), 0);
  EXPECT_EQ(s.TextureIndexByName(ShaderStage::VertexShader, "inputTexture"), -1);
  const uint8 bytes[4] = {1, 2, 3, 4};
  // The lengths 4 and 2 differ, so a mix-up of vertex and fragment code would show in n. Only one
  // function name is passed, so the fragment name stays invalid.
  s.SetProgramFromByteCode(2, bytes, 4, bytes, 2, "main");
  const void* p = nullptr;
  int32 n = 0;
  s.FragmentShaderByteCode(2, p, n);
  EXPECT_EQ(n, 2);
  EXPECT_STREQ(s.VertexShaderFunc(2).CStr(), "main");
  EXPECT_FALSE(s.FragmentShaderFunc(2).IsValid());
}

// The stamp takes the top 32 bits of the value, the slot the next 16 and the type the lowest 16,
// so ids sort by stamp first. A stamp of 0xFFFFFFFF alone makes an id invalid, whatever its slot
// and type.
TEST(ResourceId, ValidityAndOrder) {
  const Id invalid;
  EXPECT_FALSE(invalid.IsValid());
  EXPECT_FALSE(Id(0xFFFFFFFF, 3, GfxResourceType::Mesh).IsValid());
  EXPECT_NE(Id(0, 0, GfxResourceType::Texture), invalid);
  EXPECT_LT(Id(5, 1, GfxResourceType::Mesh), Id(5, 2, GfxResourceType::Mesh));
  EXPECT_LT(Id(5, 900, GfxResourceType::RenderPass), Id(6, 0, GfxResourceType::Texture));
  EXPECT_EQ(sizeof(Id), 8u);
  EXPECT_EQ(Id(0x01020304, 0x0506, 0x0708).Value, 0x0102030407080506ULL);

  EXPECT_FALSE(Locator::NonShared().IsShared());
  EXPECT_TRUE(Locator("tex").IsShared());
  EXPECT_EQ(Locator("tex").Signature(), Locator::DefaultSignature);
  EXPECT_NE(Locator("tex", 1), Locator("tex", 2));
  EXPECT_EQ(Locator("tex"), Locator(StringAtom("tex")));
}

// Removal by label moves entries to close the gaps, so the index by id and the one by locator must
// both follow. The lookups after it check exactly that.
TEST(ResourceRegistry, LabelsSharedShadersAndIndices) {
  ResourceRegistry reg;
  reg.Setup(4);
  const Id tex(0, 0, GfxResourceType::Texture);
  const Id shd(1, 0, GfxResourceType::Shader);
  const Id msh(2, 0, GfxResourceType::Mesh);
  const Id anon(3, 1, GfxResourceType::Mesh);
  reg.Add(Locator("tex"), tex, 1);
  reg.Add(Locator("shd"), shd, 1);
  reg.Add(Locator("msh"), msh, 2);
  reg.Add(Locator::NonShared(), anon, 1);
  EXPECT_EQ(reg.Lookup(Locator("msh")), msh);
  // A non-shared locator cannot be looked up and is left out of the locator index: four resources,
  // three names.
  EXPECT_FALSE(reg.Lookup(Locator::NonShared()).IsValid());
  EXPECT_EQ(reg.NumLocatorIndexEntries(), 3);

  // Label 1 covers tex, shd and anon, but only two ids come back, in the reverse of the order they
  // were added.
  Array<Id> removed = reg.Remove(1);  // the shared shader survives
  ASSERT_EQ(removed.Size(), 2);
  EXPECT_EQ(removed[0], anon);
  EXPECT_EQ(removed[1], tex);
  EXPECT_EQ(reg.GetNumResources(), 2);
  EXPECT_EQ(reg.Lookup(Locator("shd")), shd);
  EXPECT_EQ(reg.Lookup(Locator("msh")), msh);  // moved entry still found
  EXPECT_EQ(reg.GetLabel(msh), 2u);
  EXPECT_FALSE(reg.Lookup(Locator("tex")).IsValid());

  // All takes the shader too, and both indices must end up empty as well.
  removed = reg.Remove(ResourceLabels::All);
  EXPECT_EQ(removed.Size(), 2);
  EXPECT_EQ(reg.GetNumResources(), 0);
  EXPECT_EQ(reg.NumIdIndexEntries(), 0);
  EXPECT_EQ(reg.NumLocatorIndexEntries(), 0);
  reg.Discard();
}

// AllocId takes a slot from a queue and stamps it, Assign sets its state, and Unassign puts it at
// the back of the queue. Lookup answers only when the stamp matches and the state is Valid.
TEST(ResourcePool, FifoReuseStampsAndFullPool) {
  ResourcePool<texture, TextureSetup> pool;
  pool.Setup(GfxResourceType::Texture, 3);
  const Id a = pool.AllocId();
  const Id b = pool.AllocId();
  EXPECT_EQ(a.SlotIndex, 0);
  EXPECT_EQ(b.SlotIndex, 1);
  pool.Assign(a, TextureSetup(), ResourceState::Valid);
  pool.Assign(b, TextureSetup(), ResourceState::Failed);
  EXPECT_NE(pool.Lookup(a), nullptr);
  EXPECT_EQ(pool.Lookup(b), nullptr);  // not Valid
  pool.Unassign(a);
  EXPECT_EQ(pool.Lookup(a), nullptr);
  const Id c = pool.AllocId();  // never-used slot 2 first, then the freed 0
  EXPECT_EQ(c.SlotIndex, 2);
  const Id d = pool.AllocId();
  EXPECT_EQ(d.SlotIndex, 0);
  EXPECT_NE(d.UniqueStamp, a.UniqueStamp);
  pool.Assign(d, TextureSetup(), ResourceState::Valid);
  EXPECT_EQ(pool.Lookup(a), nullptr);  // stale id never matches the reused slot
  EXPECT_EQ(pool.QueryState(a).State, ResourceState::InvalidState);
  // Slots 1, 2 and 0 are handed out now. Slot 2 counts as taken though nothing has been assigned
  // to it yet.
  EXPECT_EQ(pool.QueryFreeSlots(), 0);
  // A full pool refuses the next id.
  const Id e = pool.AllocId();
  EXPECT_FALSE(e.IsValid());
  EXPECT_EQ(pool.QueryFreeSlots(), 0);
  // Double unassign only warns.
  pool.Assign(c, TextureSetup(), ResourceState::Valid);
  pool.Unassign(c);
  pool.Unassign(c);
  // Queueing slot 2 twice would give 2 here and later hand the same slot to two ids.
  EXPECT_EQ(pool.QueryFreeSlots(), 1);
  // Slot 0 is Valid through d, slot 1 still Failed from b, and slot 2 back to Initial. A failed
  // slot counts as used until its id is unassigned.
  const ResourcePoolInfo info = pool.QueryPoolInfo();
  EXPECT_EQ(info.NumSlots, 3);
  EXPECT_EQ(info.NumFreeSlots, 1);
  EXPECT_EQ(info.NumUsedSlots, 2);
  EXPECT_EQ(info.NumSlotsByState[ResourceState::Valid], 1);
  EXPECT_EQ(info.NumSlotsByState[ResourceState::Failed], 1);
  EXPECT_EQ(info.NumSlotsByState[ResourceState::Initial], 1);
  pool.Discard();
}

// A cube face past the last one falls to negative Z, while an index type or format with no
// matching GL value stops the process.
TEST(GLTypes, ConversionTables) {
  EXPECT_EQ(glTypes::asGLCubeFaceTarget(7), uint32(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z));
  EXPECT_EQ(glTypes::asGLCubeFaceTarget(1), uint32(GL_TEXTURE_CUBE_MAP_NEGATIVE_X));
  EXPECT_EQ(glTypes::asGLTexImageTransferFormat(PixelFormat::R32F), uint32(GL_RED));
  EXPECT_EQ(glTypes::asGLTexImageFormat(PixelFormat::R5G6B5), uint32(GL_RGB5));
  EXPECT_EQ(glTypes::asGLTexImageType(PixelFormat::D24S8), uint32(GL_UNSIGNED_INT_24_8));
  EXPECT_EQ(glTypes::asGLPrimitiveMode(PrimitiveType::LineStrip), uint32(GL_LINES));
  EXPECT_EQ(glTypes::asGLTextureTarget(TextureType::TextureArray), uint32(GL_TEXTURE_2D_ARRAY));
  // These tables are indexed by the enumerator itself, so their entries must stay in the order of
  // the enum.
  EXPECT_EQ(glTypes::BlendFactors[BlendFactor::OneMinusBlendAlpha], uint32(GL_ONE_MINUS_CONSTANT_ALPHA));
  // GL_INCR stops at the largest stencil value; wrapping has its own GL constant.
  EXPECT_EQ(glTypes::StencilOps[StencilOp::IncrClamp], uint32(GL_INCR));
  const glTypes::vertexAttr va = glTypes::asGLVertexAttr(VertexFormat::Int10_2N);
  EXPECT_EQ(va.type, uint32(GL_UNSIGNED_INT_2_10_10_10_REV));
  EXPECT_TRUE(va.normalized);
  EXPECT_ENGINE_DEATH(glTypes::asGLIndexType(IndexType::None), "glTypes::asGLIndexType\\(\\): invalid param!");
  EXPECT_ENGINE_DEATH(glTypes::asGLTexImageType(PixelFormat::DXT1), "glTypes::asGLTexImageType\\(\\): invalid param!");
  EXPECT_ENGINE_DEATH(glTypes::asGLRenderbufferFormat(PixelFormat::RGBA8), "asGLRenderbufferFormat");
}

TEST(GLEntryPoints, TableIsTheListInOrder) {
  ASSERT_EQ(glNumEntryPoints(), 287);
  EXPECT_STREQ(glEntryPointName(0), "glDebugMessageCallbackARB");
  EXPECT_STREQ(glEntryPointName(4), "glCopyTexSubImage3D");
  EXPECT_STREQ(glEntryPointName(286), "glVertexAttribP4uiv");
  // Valid indices run from 0 to 286, so this is one past the end, and it gives null.
  EXPECT_EQ(glEntryPointName(287), nullptr);
}

// The check passes from 3.3 upwards; 3.2 fails on the minor number alone.
TEST(GLEntryPoints, VersionCheckLines) {
  EXPECT_EQ(checkGLVersion(4, 6), 1);
  EXPECT_EQ(checkGLVersion(3, 3), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(checkGLVersion(3, 2), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "Error: OpenGL version 3.3 not supported.\n"
            "       Your version is 3.2.\n"
            "       Try updating your graphics driver.\n");
}

namespace {
glProc neverKnown(const char*) { return nullptr; }
void fakeFunction() {}
glProc onlyTheLibrary(const char* name) {
  return std::strcmp(name, "glTexImage3D") == 0 ? &fakeFunction : nullptr;
}
}  // namespace

// The first lookup never finds anything, so an address in the table can only come from the second,
// which is the fallback.
TEST(GLEntryPoints, FallbackFindsWhatTheContextLookupDoesNot) {
  resolveGLFunctions(&neverKnown, &onlyTheLibrary);
  int found = 0;
  for (int i = 0; i < glNumEntryPoints(); i++) {
    if (glEntryPointAddress(i)) {
      found++;
      EXPECT_STREQ(glEntryPointName(i), "glTexImage3D");
      EXPECT_EQ(glEntryPointAddress(i), reinterpret_cast<void*>(&fakeFunction));
    }
  }
  EXPECT_EQ(found, 1);
  // Resolving again replaces earlier results, even with null. It also takes the fake address out
  // of the table, which would otherwise outlast this test.
  resolveGLFunctions(&neverKnown, &neverKnown);
  for (int i = 0; i < glNumEntryPoints(); i++) EXPECT_EQ(glEntryPointAddress(i), nullptr);
}
