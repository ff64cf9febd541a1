/*
 * Callers fill these plain value records and pass them to Gfx, which takes them by const reference
 * in Setup, CreateResource and ApplyDrawState. A static factory usually starts a record, and its
 * public fields can then be adjusted before the call. The ids that Gfx returns link the records:
 * texture ids go into a PassSetup, a shader id into a PipelineSetup, and pipeline, mesh and
 * texture ids into a DrawState, so resources have to be created in that order. Lists are fixed
 * arrays sized by GfxConfig, some with a separate count of the entries in use.
 */
#pragma once
// Set-up records that describe graphics resources before creation (and stay
// with them): GfxSetup, TextureSetup, MeshSetup, ShaderSetup, PipelineSetup,
// PassSetup, and the per-draw DrawState.
#include <initializer_list>

#include "Core/Containers/Buffer.h"
#include "Core/String/String.h"
#include "Core/String/StringAtom.h"
#include "Gfx/GfxTypes.h"
#include "Gfx/ResourceId.h"

// Declared in the global namespace, where Qt has it; a forward declaration is enough because the
// set-up stores and passes just a pointer.
class QOpenGLContext;

namespace Oryol {

class GfxSetup {
 public:
  int32 Width = 640;
  int32 Height = 400;
  PixelFormat::Code ColorFormat = PixelFormat::RGBA8;
  PixelFormat::Code DepthFormat = PixelFormat::D24S8;
  // 1 means no multisampling.
  int32 SampleCount = 1;
  bool Windowed = true;
  // Own GL context on a pooled offscreen surface instead of the Qt bridge.
  bool Offscreen = false;
  int32 SwapInterval = 1;
  String Title = "Oryol";
  PassAction DefaultPassAction;
  // Indexed by resource type. The list gives five values, so a type added to GfxResourceType would
  // get a pool size of 0 until a sixth value is written here.
  int32 ResourcePoolSize[GfxResourceType::NumResourceTypes] = {128, 128, 128, 128, 128};
  int32 LabelStackCapacity = 256;
  int32 RegistryCapacity = 256;
  // Context whose objects the offscreen context shares (not owned).
  QOpenGLContext* SharedContext = nullptr;

  static GfxSetup WindowSetup(int32 width, int32 height, const String& title);
  static GfxSetup FullscreenSetup(int32 width, int32 height, const String& title);
  static GfxSetup WindowSetupMSAA(int32 width, int32 height, const String& title);
  static GfxSetup FullscreenSetupMSAA(int32 width, int32 height, const String& title);
  static GfxSetup OffscreenSetup(QOpenGLContext* sharedContext);
};

// A default-constructed record has IsRenderTarget and the four source flags false, so it names no
// origin for its contents. Start from one of the factories instead.
class TextureSetup {
 public:
  Usage::Code TextureUsage = Usage::Static;
  TextureType::Code Type = TextureType::Texture2D;
  bool IsRenderTarget = false;
  int32 Width = 1;
  int32 Height = 1;
  int32 Depth = 1;
  int32 NumMipMaps = 1;
  PixelFormat::Code ColorFormat = PixelFormat::RGBA8;
  // The invalid format stands for "no depth buffer", which is what HasDepth tests.
  PixelFormat::Code DepthFormat = PixelFormat::InvalidPixelFormat;
  // The render-target factories have no parameter for this, so it is set on the finished record.
  // RenderPassPool writes 4 when multisampling is asked for and MSAARenderTargets is available,
  // otherwise 1.
  int32 SampleCount = 1;
  SamplerState Sampler;
  // The member has the same name as its type and hides it inside the class. The keyword in "class
  // Locator" is what still reaches the type, here and in the factory parameters below.
  class Locator Locator = Locator::NonShared();
  Id Placeholder;
  int64 NativeHandle[2] = {0, 0};
  // Describes the pixel data without holding it. The bytes travel beside the record, as the data
  // and size arguments of Gfx::CreateResource or in SetupAndData::Data.
  ImageDataLayout ImageData;

  static TextureSetup FromFile(const class Locator& loc, Id placeholder = Id::InvalidId());
  static TextureSetup FromFile(const class Locator& loc, const TextureSetup& blueprint,
                               Id placeholder = Id::InvalidId());
  static TextureSetup FromPixelData2D(int32 w, int32 h, int32 numMips, PixelFormat::Code fmt, const TextureSetup& blueprint);
  static TextureSetup FromPixelDataCube(int32 w, int32 h, int32 numMips, PixelFormat::Code fmt, const TextureSetup& blueprint);
  static TextureSetup FromPixelData3D(int32 w, int32 h, int32 d, int32 numMips, PixelFormat::Code fmt, const TextureSetup& blueprint);
  static TextureSetup FromPixelDataArray(int32 w, int32 h, int32 layers, int32 numMips, PixelFormat::Code fmt, const TextureSetup& blueprint);
  // Unlike the FromPixelData factories, the Empty ones make the caller state the usage, since no
  // pixels come with the set-up and later writes go through Gfx::UpdateTexture.
  static TextureSetup Empty2D(int32 w, int32 h, int32 numMips, PixelFormat::Code fmt, Usage::Code usage, const TextureSetup& blueprint);
  static TextureSetup EmptyCube(int32 w, int32 h, int32 numMips, PixelFormat::Code fmt, Usage::Code usage, const TextureSetup& blueprint);
  static TextureSetup Empty3D(int32 w, int32 h, int32 d, int32 numMips, PixelFormat::Code fmt, Usage::Code usage, const TextureSetup& blueprint);
  static TextureSetup EmptyArray(int32 w, int32 h, int32 layers, int32 numMips, PixelFormat::Code fmt,
                                 Usage::Code usage, const TextureSetup& blueprint);
  static TextureSetup FromPixelData2D(int32 w, int32 h, int32 numMips, PixelFormat::Code fmt);
  static TextureSetup FromPixelDataCube(int32 w, int32 h, int32 numMips, PixelFormat::Code fmt);
  static TextureSetup FromPixelData3D(int32 w, int32 h, int32 d, int32 numMips, PixelFormat::Code fmt);
  static TextureSetup FromPixelDataArray(int32 w, int32 h, int32 layers, int32 numMips, PixelFormat::Code fmt);
  static TextureSetup Empty2D(int32 w, int32 h, int32 numMips, PixelFormat::Code fmt, Usage::Code usage);
  static TextureSetup EmptyCube(int32 w, int32 h, int32 numMips, PixelFormat::Code fmt, Usage::Code usage);
  static TextureSetup Empty3D(int32 w, int32 h, int32 d, int32 numMips, PixelFormat::Code fmt, Usage::Code usage);
  static TextureSetup EmptyArray(int32 w, int32 h, int32 layers, int32 numMips, PixelFormat::Code fmt, Usage::Code usage);
  // One texture can carry both colour and depth. RenderPassPool passes D16 as depthFmt when depth
  // is wanted, then gives the same texture id to PassSetup::From as colour and as depth-stencil
  // texture.
  static TextureSetup RenderTarget2D(int32 w, int32 h, PixelFormat::Code colorFmt = PixelFormat::RGBA8,
                                     PixelFormat::Code depthFmt = PixelFormat::InvalidPixelFormat);
  static TextureSetup RenderTargetCube(int32 w, int32 h, PixelFormat::Code colorFmt = PixelFormat::RGBA8,
                                       PixelFormat::Code depthFmt = PixelFormat::InvalidPixelFormat);
  static TextureSetup RenderTarget3D(int32 w, int32 h, int32 d, PixelFormat::Code colorFmt = PixelFormat::RGBA8,
                                     PixelFormat::Code depthFmt = PixelFormat::InvalidPixelFormat);
  static TextureSetup RenderTargetArray(int32 w, int32 h, int32 layers,
                                        PixelFormat::Code colorFmt = PixelFormat::RGBA8,
                                        PixelFormat::Code depthFmt = PixelFormat::InvalidPixelFormat);
  static TextureSetup FromNativeTexture(int32 w, int32 h, int32 numMips, TextureType::Code type,
                                        PixelFormat::Code fmt, Usage::Code usage, int64 h0, int64 h1 = 0);

  bool HasDepth() const { return DepthFormat != PixelFormat::InvalidPixelFormat; }
  bool ShouldSetupFromFile() const { return setupFromFile; }
  bool ShouldSetupFromPixelData() const { return setupFromPixelData; }
  bool ShouldSetupFromNativeTexture() const { return setupFromNativeHandle; }
  bool ShouldSetupEmpty() const { return setupEmpty; }

  // Independent flags, not one enum value; code that writes them directly has to keep the
  // combination meaningful itself.
  bool setupFromFile = false;
  bool setupFromPixelData = false;
  bool setupFromNativeHandle = false;
  bool setupEmpty = false;
};

// The overloads without a blueprint pass a default-constructed one, so changing a member default
// in TextureSetup also changes what they hand over. They must stay inline: the header is included
// from several sources, and plain definitions would clash at link time.
inline TextureSetup TextureSetup::FromPixelData2D(int32 w, int32 h, int32 numMips, PixelFormat::Code fmt) {
  return FromPixelData2D(w, h, numMips, fmt, TextureSetup());
}

inline TextureSetup TextureSetup::FromPixelDataCube(int32 w, int32 h, int32 numMips, PixelFormat::Code fmt) {
  return FromPixelDataCube(w, h, numMips, fmt, TextureSetup());
}

inline TextureSetup TextureSetup::FromPixelData3D(int32 w, int32 h, int32 d, int32 numMips, PixelFormat::Code fmt) {
  return FromPixelData3D(w, h, d, numMips, fmt, TextureSetup());
}

inline TextureSetup TextureSetup::FromPixelDataArray(int32 w, int32 h, int32 layers, int32 numMips, PixelFormat::Code fmt) {
  return FromPixelDataArray(w, h, layers, numMips, fmt, TextureSetup());
}

inline TextureSetup TextureSetup::Empty2D(int32 w, int32 h, int32 numMips, PixelFormat::Code fmt, Usage::Code usage) {
  return Empty2D(w, h, numMips, fmt, usage, TextureSetup());
}

inline TextureSetup TextureSetup::EmptyCube(int32 w, int32 h, int32 numMips, PixelFormat::Code fmt, Usage::Code usage) {
  return EmptyCube(w, h, numMips, fmt, usage, TextureSetup());
}

inline TextureSetup TextureSetup::Empty3D(int32 w, int32 h, int32 d, int32 numMips, PixelFormat::Code fmt, Usage::Code usage) {
  return Empty3D(w, h, d, numMips, fmt, usage, TextureSetup());
}

inline TextureSetup TextureSetup::EmptyArray(int32 w, int32 h, int32 layers, int32 numMips, PixelFormat::Code fmt, Usage::Code usage) {
  return EmptyArray(w, h, layers, numMips, fmt, usage, TextureSetup());
}

class MeshSetup {
 public:
  // -1: not chosen.
  Usage::Code VertexUsage = Usage::InvalidUsage;
  // Stays unchosen for a mesh without indices; Empty defaults to the same value, together with
  // IndexType::None and 0 indices.
  Usage::Code IndexUsage = Usage::InvalidUsage;
  VertexLayout Layout;
  int32 NumVertices = 0;
  int32 NumIndices = 0;
  IndexType::Code IndicesType = IndexType::None;
  bool FlipV = false;
  class Locator Locator = Locator::NonShared();
  Id Placeholder;
  // Vertices and indices share the single data block given to CreateResource, and these offsets
  // locate each part. With 4 vertices of 20 bytes followed by the indices, the index offset is 80.
  int32 VertexDataOffset = 0;
  int32 IndexDataOffset = 0;

  static MeshSetup FromFile(const class Locator& loc, Id placeholder = Id::InvalidId());
  // Both usages default to Static here, whereas the fields of a bare MeshSetup start as
  // InvalidUsage.
  static MeshSetup FromData(Usage::Code vertexUsage = Usage::Static, Usage::Code indexUsage = Usage::Static);
  static MeshSetup FromData(const MeshSetup& blueprint);
  static MeshSetup Empty(int32 numVertices, Usage::Code vertexUsage, IndexType::Code indexType = IndexType::None,
                         int32 numIndices = 0, Usage::Code indexUsage = Usage::InvalidUsage);
  static MeshSetup FullScreenQuad(bool flipV = false);

  // PrimGroups has room for GfxConfig::MaxNumPrimGroups entries, 8, so a ninth group does not fit.
  // "class" is needed because the accessor PrimitiveGroup below hides the type name.
  void AddPrimitiveGroup(const class PrimitiveGroup& group);
  int32 NumPrimitiveGroups() const { return numPrimGroups; }
  const class PrimitiveGroup& PrimitiveGroup(int32 index) const;

  bool ShouldSetupFromFile() const { return setupFromFile; }
  bool ShouldSetupFromData() const { return setupFromData; }
  bool ShouldSetupEmpty() const { return setupEmpty; }
  bool ShouldSetupFullScreenQuad() const { return setupFullScreenQuad; }

  int32 numPrimGroups = 0;
  class PrimitiveGroup PrimGroups[GfxConfig::MaxNumPrimGroups];
  bool setupFromFile = false;
  bool setupFromData = false;
  bool setupEmpty = false;
  bool setupFullScreenQuad = false;
};

// A set-up record with the bytes that go with it.
template <class SETUP>
class SetupAndData {
 public:
  SetupAndData() = default;
  // Copies the set-up but takes over the buffer, so the caller passes a temporary or std::move and
  // must not rely on the old contents. The inner std::move is needed because d, having a name, is
  // an lvalue.
  SetupAndData(const SETUP& s, Buffer&& d) : Setup(s), Data(std::move(d)) {}
  SETUP Setup;
  Buffer Data;
};

// Holds one program in up to five shader-language slots, plus the uniform blocks and textures that
// all those variants share.
class ShaderSetup {
 public:
  // A bare pointer that nothing here frees. Copies of the set-up point to the same bytes, which
  // therefore have to outlive each copy still in use.
  struct ByteCode {
    const void* Ptr = nullptr;
    int32 Size = 0;
  };
  // BindStage and BindSlot are the pair that Gfx::ApplyUniformBlock names when it supplies data,
  // along with a layout hash and a byte size. A slot of -1 means not bound yet.
  struct UniformBlockEntry {
    StringAtom TypeName;
    StringAtom Name;
    uint32 LayoutHash = 0;
    int32 ByteSize = 0;
    ShaderStage::Code BindStage = ShaderStage::VertexShader;
    int32 BindSlot = -1;
  };
  struct TextureEntry {
    StringAtom Name;
    TextureType::Code Type = TextureType::Texture2D;
    ShaderStage::Code BindStage = ShaderStage::FragmentShader;
    int32 BindSlot = -1;
  };

  ShaderSetup() = default;
  explicit ShaderSetup(const class Locator& loc) : Locator(loc) {}

  class Locator Locator = Locator::NonShared();

  // slot is a shader language, 0 to 4, not a binding. The OpenGL 3.3 back end compiles slot
  // GfxConfig::GLSL330, which is 1.
  void SetProgramFromSources(int32 slot, const String& vsSource, const String& fsSource);
  // Sizes are explicit because byte code may contain zero bytes and cannot be measured like a
  // string.
  void SetProgramFromByteCode(int32 slot, const uint8* vsByteCode, int32 vsSize, const uint8* fsByteCode,
                              int32 fsSize, const char* vsFunc = nullptr, const char* fsFunc = nullptr);
  void SetInputLayout(const VertexLayout& layout) { inputLayout = layout; }
  // There is room for 8 blocks: two stages with 4 slots each.
  void AddUniformBlock(const StringAtom& type, const StringAtom& name, uint32 layoutHash, int32 byteSize,
                       ShaderStage::Code bindStage, int32 bindSlot);
  // There is room for 24 textures, the sum of 8 vertex-stage and 16 fragment-stage slots.
  void AddTexture(const StringAtom& name, TextureType::Code type, ShaderStage::Code bindStage, int32 bindSlot);

  // The slot indexes the array directly and must be 0 to 4; one that was never set yields an empty
  // String. The reference is valid as long as this set-up lives.
  const String& VertexShaderSource(int32 slot) const { return vsSources[slot]; }
  const String& FragmentShaderSource(int32 slot) const { return fsSources[slot]; }
  const StringAtom& VertexShaderFunc(int32 slot) const { return vsFuncs[slot]; }
  const StringAtom& FragmentShaderFunc(int32 slot) const { return fsFuncs[slot]; }
  void VertexShaderByteCode(int32 slot, const void*& outPtr, int32& outSize) const;
  void FragmentShaderByteCode(int32 slot, const void*& outPtr, int32& outSize) const;
  const VertexLayout& InputLayout() const { return inputLayout; }

  int32 NumUniformBlocks() const { return numUniformBlocks; }
  // Translates a binding into the index that the getters below expect. The two differ: a fragment
  // block at slot 0 can sit at index 1 behind a vertex block.
  int32 UniformBlockIndex(ShaderStage::Code stage, int32 slot) const;
  // Valid indices run from 0 to NumUniformBlocks() - 1; entries beyond that still hold their
  // defaults, with bind slot -1.
  const StringAtom& UniformBlockType(int32 index) const { return uniformBlocks[index].TypeName; }
  const StringAtom& UniformBlockName(int32 index) const { return uniformBlocks[index].Name; }
  uint32 UniformBlockLayoutHash(int32 index) const { return uniformBlocks[index].LayoutHash; }
  int32 UniformBlockByteSize(int32 index) const { return uniformBlocks[index].ByteSize; }
  ShaderStage::Code UniformBlockBindStage(int32 index) const { return uniformBlocks[index].BindStage; }
  int32 UniformBlockBindSlot(int32 index) const { return uniformBlocks[index].BindSlot; }

  int32 NumTextures() const { return numTextures; }
  int32 TextureIndex(ShaderStage::Code stage, int32 slot) const;
  int32 TextureIndexByName(ShaderStage::Code stage, const StringAtom& name) const;
  const StringAtom& TexName(int32 index) const { return textures[index].Name; }
  TextureType::Code TexType(int32 index) const { return textures[index].Type; }
  ShaderStage::Code TexBindStage(int32 index) const { return textures[index].BindStage; }
  int32 TexBindSlot(int32 index) const { return textures[index].BindSlot; }

 private:
  String vsSources[GfxConfig::MaxNumShaderLangSlots];
  String fsSources[GfxConfig::MaxNumShaderLangSlots];
  StringAtom vsFuncs[GfxConfig::MaxNumShaderLangSlots];
  StringAtom fsFuncs[GfxConfig::MaxNumShaderLangSlots];
  ByteCode vsByteCode[GfxConfig::MaxNumShaderLangSlots];
  ByteCode fsByteCode[GfxConfig::MaxNumShaderLangSlots];
  VertexLayout inputLayout;
  int32 numUniformBlocks = 0;
  UniformBlockEntry uniformBlocks[GfxConfig::MaxNumUniformBlocks];
  int32 numTextures = 0;
  TextureEntry textures[GfxConfig::MaxNumShaderTextures];
};

class PipelineSetup {
 public:
  class Locator Locator = Locator::NonShared();
  class BlendState BlendState;
  // Matters just for blend factors that refer to the constant colour.
  PassColor BlendColor{1.0f, 1.0f, 1.0f, 1.0f};
  class DepthStencilState DepthStencilState;
  class RasterizerState RasterizerState;
  // One layout per mesh slot, parallel to DrawState::Mesh. FromLayoutAndShader takes a single
  // layout, so a pipeline fed by several meshes needs the others written here.
  VertexLayout Layouts[GfxConfig::MaxNumMeshSlots];
  PrimitiveType::Code PrimType = PrimitiveType::Triangles;
  // Must name a shader created before this pipeline.
  Id Shader;

  static PipelineSetup FromShader(const Id& shader);
  static PipelineSetup FromLayoutAndShader(const VertexLayout& layout, const Id& shader);
};

class PassSetup {
 public:
  // Selects one image of a texture. To draw into the third mip level, set MipLevel to 2, as levels
  // count from 0.
  struct Attachment {
    Id Texture;
    uint16 MipLevel = 0;
    uint16 Slice = 0;
  };
  class Locator Locator = Locator::NonShared();
  Attachment ColorAttachments[GfxConfig::MaxNumPassAttachments];
  Id DepthStencilTexture;
  PassAction DefaultAction;

  static PassSetup From(const Id& colorTexture, const Id& depthStencilTexture = Id::InvalidId());
  // For several colour targets in one pass; ColorAttachments holds at most 4.
  static PassSetup From(std::initializer_list<Id> colorTextures, const Id& depthStencilTexture = Id::InvalidId());
};

// Names everything bound for a draw; Gfx::ApplyDrawState takes it before Gfx::Draw.
class DrawState {
 public:
  Id Pipeline;
  Id Mesh[GfxConfig::MaxNumMeshSlots];
  // Vertex and fragment textures are numbered separately, so slot 0 exists in both arrays; the
  // index corresponds to the BindSlot of the shader's texture entry for that stage.
  Id VSTexture[GfxConfig::MaxNumVSTextureSlots];
  Id FSTexture[GfxConfig::MaxNumFSTextureSlots];
};

}  // namespace Oryol
