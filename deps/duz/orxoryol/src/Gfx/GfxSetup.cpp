/*
 * Builds the plain setup records that Gfx::Setup() and Gfx::CreateResource() take; no GL call is
 * made here. Factory functions fill a fresh record or copy a blueprint, and those for textures and
 * meshes also set a field such as setupFromFile or setupEmpty that tells how the resource is to be
 * made. The caller may still change fields, add primitive groups or shader bindings, and then
 * hands the record over. Shader setups can also be searched by stage and slot to turn a binding
 * into an index.
 */
#include "Gfx/GfxSetup.h"

#include "Core/Assertion.h"

namespace Oryol {

// GfxSetup

GfxSetup GfxSetup::WindowSetup(int32 width, int32 height, const String& title) {
  GfxSetup s;
  s.Width = width;
  s.Height = height;
  s.Windowed = true;
  s.Title = title;
  return s;
}

GfxSetup GfxSetup::FullscreenSetup(int32 width, int32 height, const String& title) {
  // Starts from the windowed setup and flips Windowed, so the two stay alike in every other field.
  GfxSetup s = WindowSetup(width, height, title);
  s.Windowed = false;
  return s;
}

GfxSetup GfxSetup::WindowSetupMSAA(int32 width, int32 height, const String& title) {
  GfxSetup s = WindowSetup(width, height, title);
  s.SampleCount = 4;
  return s;
}

GfxSetup GfxSetup::FullscreenSetupMSAA(int32 width, int32 height, const String& title) {
  GfxSetup s = FullscreenSetup(width, height, title);
  s.SampleCount = 4;
  return s;
}

GfxSetup GfxSetup::OffscreenSetup(QOpenGLContext* sharedContext) {
  GfxSetup s;
  // SampleCount stays at its default here; OffscreenEnv::SetupGfx() overwrites it after the call.
  s.Width = 2;
  s.Height = 2;
  s.Windowed = true;
  s.Offscreen = true;
  s.Title = "";
  s.SharedContext = sharedContext;
  return s;
}

// TextureSetup

namespace {

// The blueprint with the image's type, size, mip count and format.
TextureSetup sized(TextureType::Code type, int32 w, int32 h, int32 d, int32 numMips, PixelFormat::Code fmt,
                   const TextureSetup& blueprint) {
  // Fields not set below, such as the sampler, come from the blueprint, and so do setup flags
  // already set in it.
  TextureSetup s(blueprint);
  s.Type = type;
  s.Width = w;
  s.Height = h;
  s.Depth = d;
  s.NumMipMaps = numMips;
  s.ColorFormat = fmt;
  return s;
}

// NumFaces is 6 for a cube and 1 for everything else: an array of 8 layers has Depth 8 and
// NumFaces 1, since its layers count as depth.
TextureSetup pixelData(TextureType::Code type, int32 w, int32 h, int32 d, int32 numMips, PixelFormat::Code fmt,
                       int32 numFaces, const TextureSetup& blueprint) {
  TextureSetup s = sized(type, w, h, d, numMips, fmt, blueprint);
  s.setupFromPixelData = true;
  s.ImageData.NumFaces = numFaces;
  s.ImageData.NumMipMaps = numMips;
  return s;
}

// Differs from pixelData() in leaving ImageData as the blueprint has it and in taking the usage
// from the caller, since an empty texture gets its content later.
TextureSetup empty(TextureType::Code type, int32 w, int32 h, int32 d, int32 numMips, PixelFormat::Code fmt,
                   Usage::Code usage, const TextureSetup& blueprint) {
  TextureSetup s = sized(type, w, h, d, numMips, fmt, blueprint);
  s.setupEmpty = true;
  s.TextureUsage = usage;
  return s;
}

// Takes no blueprint, so fields not set here, such as the mip count, keep their defaults unless
// the caller changes the result.
TextureSetup renderTarget(TextureType::Code type, int32 w, int32 h, int32 d, PixelFormat::Code colorFmt,
                          PixelFormat::Code depthFmt) {
  TextureSetup s;
  s.IsRenderTarget = true;
  s.Type = type;
  s.Width = w;
  s.Height = h;
  s.Depth = d;
  s.ColorFormat = colorFmt;
  s.DepthFormat = depthFmt;
  // Clamping keeps samples near the border from blending in texels of the opposite edge, which a
  // repeating wrap mode would do.
  s.Sampler.WrapU = TextureWrapMode::ClampToEdge;
  s.Sampler.WrapV = TextureWrapMode::ClampToEdge;
  return s;
}

}  // namespace

TextureSetup TextureSetup::FromFile(const class Locator& loc, Id placeholder) {
  return FromFile(loc, TextureSetup(), placeholder);
}

// Size and format stay as in the blueprint; only the locator, placeholder and flag change.
TextureSetup TextureSetup::FromFile(const class Locator& loc, const TextureSetup& blueprint, Id placeholder) {
  TextureSetup s(blueprint);
  s.setupFromFile = true;
  s.Locator = loc;
  s.Placeholder = placeholder;
  return s;
}

TextureSetup TextureSetup::FromPixelData2D(int32 w, int32 h, int32 numMips, PixelFormat::Code fmt,
                                           const TextureSetup& blueprint) {
  // A 2D texture has no depth of its own, so the blueprint's value passes through, unlike
  // RenderTarget2D(), which sets 1.
  return pixelData(TextureType::Texture2D, w, h, blueprint.Depth, numMips, fmt, 1, blueprint);
}

TextureSetup TextureSetup::FromPixelDataCube(int32 w, int32 h, int32 numMips, PixelFormat::Code fmt,
                                             const TextureSetup& blueprint) {
  return pixelData(TextureType::TextureCube, w, h, blueprint.Depth, numMips, fmt, 6, blueprint);
}

TextureSetup TextureSetup::FromPixelData3D(int32 w, int32 h, int32 d, int32 numMips, PixelFormat::Code fmt,
                                           const TextureSetup& blueprint) {
  return pixelData(TextureType::Texture3D, w, h, d, numMips, fmt, 1, blueprint);
}

TextureSetup TextureSetup::FromPixelDataArray(int32 w, int32 h, int32 layers, int32 numMips, PixelFormat::Code fmt,
                                              const TextureSetup& blueprint) {
  return pixelData(TextureType::TextureArray, w, h, layers, numMips, fmt, 1, blueprint);
}

TextureSetup TextureSetup::Empty2D(int32 w, int32 h, int32 numMips, PixelFormat::Code fmt, Usage::Code usage,
                                   const TextureSetup& blueprint) {
  return empty(TextureType::Texture2D, w, h, blueprint.Depth, numMips, fmt, usage, blueprint);
}

TextureSetup TextureSetup::EmptyCube(int32 w, int32 h, int32 numMips, PixelFormat::Code fmt, Usage::Code usage,
                                     const TextureSetup& blueprint) {
  return empty(TextureType::TextureCube, w, h, blueprint.Depth, numMips, fmt, usage, blueprint);
}

TextureSetup TextureSetup::Empty3D(int32 w, int32 h, int32 d, int32 numMips, PixelFormat::Code fmt,
                                   Usage::Code usage, const TextureSetup& blueprint) {
  return empty(TextureType::Texture3D, w, h, d, numMips, fmt, usage, blueprint);
}

TextureSetup TextureSetup::EmptyArray(int32 w, int32 h, int32 layers, int32 numMips, PixelFormat::Code fmt,
                                      Usage::Code usage, const TextureSetup& blueprint) {
  return empty(TextureType::TextureArray, w, h, layers, numMips, fmt, usage, blueprint);
}

TextureSetup TextureSetup::RenderTarget2D(int32 w, int32 h, PixelFormat::Code colorFmt, PixelFormat::Code depthFmt) {
  return renderTarget(TextureType::Texture2D, w, h, 1, colorFmt, depthFmt);
}

TextureSetup TextureSetup::RenderTargetCube(int32 w, int32 h, PixelFormat::Code colorFmt,
                                            PixelFormat::Code depthFmt) {
  return renderTarget(TextureType::TextureCube, w, h, 1, colorFmt, depthFmt);
}

TextureSetup TextureSetup::RenderTarget3D(int32 w, int32 h, int32 d, PixelFormat::Code colorFmt,
                                          PixelFormat::Code depthFmt) {
  return renderTarget(TextureType::Texture3D, w, h, d, colorFmt, depthFmt);
}

TextureSetup TextureSetup::RenderTargetArray(int32 w, int32 h, int32 layers, PixelFormat::Code colorFmt,
                                             PixelFormat::Code depthFmt) {
  return renderTarget(TextureType::TextureArray, w, h, layers, colorFmt, depthFmt);
}

TextureSetup TextureSetup::FromNativeTexture(int32 w, int32 h, int32 numMipMaps, TextureType::Code type,
                                             PixelFormat::Code fmt, Usage::Code usage, int64 h0, int64 h1) {
  o_assert((numMipMaps > 0) && (numMipMaps < GfxConfig::MaxNumTextureMipMaps));
  TextureSetup s;
  // Nothing is read back from the handles here, so size, mip count, type and format have to match
  // the existing texture.
  s.setupFromNativeHandle = true;
  s.Width = w;
  s.Height = h;
  s.NumMipMaps = numMipMaps;
  s.Type = type;
  s.ColorFormat = fmt;
  s.TextureUsage = usage;
  s.NativeHandle[0] = h0;
  s.NativeHandle[1] = h1;
  return s;
}

// MeshSetup

MeshSetup MeshSetup::FromFile(const class Locator& loc, Id placeholder) {
  MeshSetup s;
  s.VertexUsage = Usage::Static;
  s.IndexUsage = Usage::Static;
  s.Locator = loc;
  s.Placeholder = placeholder;
  s.setupFromFile = true;
  return s;
}

MeshSetup MeshSetup::FromData(Usage::Code vertexUsage, Usage::Code indexUsage) {
  MeshSetup s;
  s.VertexUsage = vertexUsage;
  s.IndexUsage = indexUsage;
  s.setupFromData = true;
  return s;
}

// The blueprint brings layout, counts and usage; only the flag is new, so no further arguments are
// needed.
MeshSetup MeshSetup::FromData(const MeshSetup& blueprint) {
  MeshSetup s(blueprint);
  s.setupFromData = true;
  return s;
}

MeshSetup MeshSetup::Empty(int32 numVertices, Usage::Code vertexUsage, IndexType::Code indexType,
                           int32 numIndices, Usage::Code indexUsage) {
  MeshSetup s;
  s.NumVertices = numVertices;
  s.VertexUsage = vertexUsage;
  s.IndicesType = indexType;
  s.NumIndices = numIndices;
  s.IndexUsage = indexUsage;
  // 0 would mean data at the very start of a block, so -1 marks that there is none.
  s.VertexDataOffset = -1;
  s.IndexDataOffset = -1;
  s.setupEmpty = true;
  return s;
}

MeshSetup MeshSetup::FullScreenQuad(bool flipV) {
  MeshSetup s;
  // The order of the Add() calls is the order in the vertex: three floats of position, then two of
  // texture coordinates, 20 bytes in total.
  s.Layout.Add(VertexAttr::Position, VertexFormat::Float3).Add(VertexAttr::TexCoord0, VertexFormat::Float2);
  s.FlipV = flipV;
  s.setupFullScreenQuad = true;
  return s;
}

// Only for setups marked as empty or as made from data, as Empty() and FromData() do. The first
// group lands at index 0, the second at 1, and PrimitiveGroup() reads them back by that index.
void MeshSetup::AddPrimitiveGroup(const class PrimitiveGroup& group) {
  o_assert(this->setupEmpty || this->setupFromData);
  o_assert(this->numPrimGroups < GfxConfig::MaxNumPrimGroups);
  PrimGroups[numPrimGroups++] = group;
}

const class PrimitiveGroup& MeshSetup::PrimitiveGroup(int32 index) const {
  o_assert((index >= 0) && (index < GfxConfig::MaxNumPrimGroups));
  return PrimGroups[index];
}

// ShaderSetup

void ShaderSetup::SetProgramFromSources(int32 slot, const String& vsSource, const String& fsSource) {
  // Each slot holds one vertex and one fragment source; a second call for the same slot replaces
  // both.
  o_assert((slot >= 0) && (slot < GfxConfig::MaxNumShaderLangSlots));
  vsSources[slot] = vsSource;
  fsSources[slot] = fsSource;
}

// Stores the pointers, not the bytes, so the byte code has to stay alive until the setup has been
// used. A null function name keeps the name already in the slot.
void ShaderSetup::SetProgramFromByteCode(int32 slot, const uint8* vsByteCodePtr, int32 vsSize,
                                         const uint8* fsByteCodePtr, int32 fsSize, const char* vsFunc,
                                         const char* fsFunc) {
  o_assert((slot >= 0) && (slot < GfxConfig::MaxNumShaderLangSlots));
  vsByteCode[slot].Ptr = vsByteCodePtr;
  vsByteCode[slot].Size = vsSize;
  fsByteCode[slot].Ptr = fsByteCodePtr;
  fsByteCode[slot].Size = fsSize;
  if (vsFunc) vsFuncs[slot] = vsFunc;
  if (fsFunc) fsFuncs[slot] = fsFunc;
}

void ShaderSetup::VertexShaderByteCode(int32 slot, const void*& outPtr, int32& outSize) const {
  outPtr = vsByteCode[slot].Ptr;
  outSize = vsByteCode[slot].Size;
}

void ShaderSetup::FragmentShaderByteCode(int32 slot, const void*& outPtr, int32& outSize) const {
  outPtr = fsByteCode[slot].Ptr;
  outSize = fsByteCode[slot].Size;
}

void ShaderSetup::AddUniformBlock(const StringAtom& type, const StringAtom& name, uint32 layoutHash,
                                  int32 byteSize, ShaderStage::Code bindStage, int32 bindSlot) {
  // Callers stay within the limit; a further block is dropped.
  if (numUniformBlocks >= GfxConfig::MaxNumUniformBlocks) return;
  // Entries are appended, so the position in this array is the index UniformBlockIndex() returns;
  // adding blocks in another order changes these indices.
  UniformBlockEntry& e = uniformBlocks[numUniformBlocks++];
  e.TypeName = type.CStr();  // re-interned in this thread's table
  e.Name = name.CStr();
  e.LayoutHash = layoutHash;
  e.ByteSize = byteSize;
  e.BindStage = bindStage;
  e.BindSlot = bindSlot;
}

void ShaderSetup::AddTexture(const StringAtom& name, TextureType::Code type, ShaderStage::Code bindStage,
                             int32 bindSlot) {
  // A texture beyond the limit is dropped without a message, and the index lookups do not find it.
  if (numTextures >= GfxConfig::MaxNumShaderTextures) return;
  TextureEntry& e = textures[numTextures++];
  e.Name = name.CStr();
  e.Type = type;
  e.BindStage = bindStage;
  e.BindSlot = bindSlot;
}

// Slots are counted per stage, so both have to match: with vertex slot 0, fragment slot 0 and
// fragment slot 1 added in that order, fragment slot 1 gives index 2. For duplicates the first
// entry wins, and an unknown pair gives InvalidIndex.
int32 ShaderSetup::UniformBlockIndex(ShaderStage::Code stage, int32 slot) const {
  for (int32 i = 0; i < numUniformBlocks; i++) {
    if (uniformBlocks[i].BindStage == stage && uniformBlocks[i].BindSlot == slot) return i;
  }
  return InvalidIndex;
}

int32 ShaderSetup::TextureIndex(ShaderStage::Code stage, int32 slot) const {
  for (int32 i = 0; i < numTextures; i++) {
    if (textures[i].BindStage == stage && textures[i].BindSlot == slot) return i;
  }
  return InvalidIndex;
}

// The stage is compared too, because both stages may use the same texture name.
int32 ShaderSetup::TextureIndexByName(ShaderStage::Code stage, const StringAtom& name) const {
  for (int32 i = 0; i < numTextures; i++) {
    if (textures[i].BindStage == stage && textures[i].Name == name) return i;
  }
  return InvalidIndex;
}

// PipelineSetup

PipelineSetup PipelineSetup::FromShader(const Id& shader) {
  // Layouts stays at its default; FromLayoutAndShader() fills slot 0, and further layouts are up
  // to the caller.
  PipelineSetup s;
  s.Shader = shader;
  return s;
}

PipelineSetup PipelineSetup::FromLayoutAndShader(const VertexLayout& layout, const Id& shader) {
  PipelineSetup s;
  s.Layouts[0] = layout;
  s.Shader = shader;
  return s;
}

// PassSetup

PassSetup PassSetup::From(const Id& colorTexture, const Id& depthStencilTexture) {
  PassSetup s;
  s.ColorAttachments[0].Texture = colorTexture;
  s.DepthStencilTexture = depthStencilTexture;
  return s;
}

PassSetup PassSetup::From(std::initializer_list<Id> colorTextures, const Id& depthStencilTexture) {
  PassSetup s;
  int32 i = 0;
  for (const Id& t : colorTextures) {
    // Surplus ids are dropped without an error. An invalid id is stored like a valid one and keeps
    // its position.
    if (i >= GfxConfig::MaxNumPassAttachments) break;
    s.ColorAttachments[i++].Texture = t;
  }
  s.DepthStencilTexture = depthStencilTexture;
  return s;
}

const char* ResourceState::ToString(Code c) {
  // Returns string literals, which nobody has to free; a value outside the list gives InvalidState
  // and not null.
  switch (c) {
    case Initial: return "Initial";
    case Setup: return "Setup";
    case Pending: return "Pending";
    case Valid: return "Valid";
    case Failed: return "Failed";
    default: return "InvalidState";
  }
}

}  // namespace Oryol
