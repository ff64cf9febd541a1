/*
 * Answers size, pitch and name questions about pixel, vertex, index and primitive formats, and
 * builds the small value types that describe passes, vertex layouts and displays. The format
 * functions read constant tables indexed directly by enum code, so tables and enums have to change
 * together. PassAction setters and VertexLayout calls edit the object in place and return it for
 * chaining. ImagePitch builds on RowPitch, which falls back to ByteSize for uncompressed formats,
 * and VertexLayout::Add takes each component's size from the vertex table.
 */
#include "Gfx/GfxTypes.h"

#include <cstring>

#include "Core/Assertion.h"
#include "Gfx/GfxSetup.h"

namespace Oryol {

// These sizes are checked at compile time, so a new bit field that pushes a state struct past its
// word stops the build here.
static_assert(sizeof(BlendState) == 8, "blend state is one 64-bit word");
static_assert(sizeof(StencilState) == 2, "stencil state is one 16-bit word");
static_assert(sizeof(DepthStencilState) == 8, "depth-stencil state is 8 bytes");
static_assert(sizeof(RasterizerState) == 2, "rasterizer state is one 16-bit word");
static_assert(sizeof(SamplerState) == 2, "sampler state is one 16-bit word");

namespace {

// Channel bits per format: red, green, blue, alpha, depth, stencil; bytes.
struct pixelFormatInfo {
  uint8 r, g, b, a, d, s;
  int8 bytes;  // -1: no byte size (compressed, two-channel)
};

// Rows are picked by PixelFormat::Code alone, so their order has to follow the enum. A row missing
// at the end would be zero-filled: its bytes would read 0 instead of -1, and ByteSize would return
// 0 without raising an error.
constexpr pixelFormatInfo kPixelFormats[PixelFormat::NumPixelFormats] = {
    {8, 8, 8, 8, 0, 0, 4},          // RGBA8
    {8, 8, 8, 0, 0, 0, 3},          // RGB8
    {16, 16, 16, 16, 0, 0, 8},      // RGBA16
    {16, 16, 16, 0, 0, 0, 6},       // RGB16
    {4, 4, 4, 4, 0, 0, 2},          // RGBA4
    {5, 6, 5, 0, 0, 0, 2},          // R5G6B5
    {5, 5, 5, 1, 0, 0, 2},          // R5G5B5A1
    {10, 10, 10, 2, 0, 0, 4},       // R10G10B10A2
    {32, 32, 32, 32, 0, 0, 16},     // RGBA32F
    {16, 16, 16, 16, 0, 0, 8},      // RGBA16F
    {32, 0, 0, 0, 0, 0, 4},         // R32F
    {16, 0, 0, 0, 0, 0, 2},         // R16F
    {0, 0, 0, 0, 0, 0, -1},         // RG8
    {0, 0, 0, 0, 0, 0, -1},         // RG16
    {8, 0, 0, 0, 0, 0, 1},          // R8
    {16, 0, 0, 0, 0, 0, 2},         // R16
    {0, 0, 0, 0, 0, 0, -1},         // DXT1
    {0, 0, 0, 0, 0, 0, -1},         // DXT3
    {0, 0, 0, 0, 0, 0, -1},         // DXT5
    {0, 0, 0, 0, 16, 0, 2},         // D16
    {0, 0, 0, 0, 24, 8, 4},         // D24S8
    {0, 0, 0, 0, 0, 0, -1},         // PVRTC2_RGB
    {0, 0, 0, 0, 0, 0, -1},         // PVRTC4_RGB
    {0, 0, 0, 0, 0, 0, -1},         // PVRTC2_RGBA
    {0, 0, 0, 0, 0, 0, -1},         // PVRTC4_RGBA
    {0, 0, 0, 0, 0, 0, -1},         // ETC2_RGB8
    {0, 0, 0, 0, 0, 0, -1},         // ETC2_SRGB8
};

struct vertexFormatInfo {
  const char* text;
  int32 bytes;
};

// Same rule as the pixel table: row order is enum order. A missing last row would yield a null
// name and a size of 0.
constexpr vertexFormatInfo kVertexFormats[VertexFormat::NumVertexFormats] = {
    {"Float", 4},   {"Float2", 8},   {"Float3", 12},  {"Float4", 16}, {"Byte4", 4},
    {"Byte4N", 4},  {"UByte4", 4},   {"Ubyte4N", 4},  {"Short2", 4},  {"Short2N", 4},
    {"Short4", 8},  {"Short4N", 8},  {"Int10_2N", 4},
};

// These strings serve both directions, as ToString output and as the spellings FromString accepts,
// so changing one also changes which input is recognised.
constexpr const char* kVertexAttrNames[VertexAttr::NumVertexAttrs] = {
    "position", "normal",  "texcoord0", "texcoord1", "texcoord2", "texcoord3", "tangent",   "binormal",
    "weights",  "indices", "color0",    "color1",    "instance0", "instance1", "instance2", "instance3",
};

constexpr const char* kPrimitiveTypeNames[PrimitiveType::NumPrimitiveTypes] = {
    "Points", "Lines", "LineStrip", "Triangles", "TriangleStrip",
};

}  // namespace

// Relies on enum order: DXT1 to DXT5 and PVRTC2_RGB to ETC2_SRGB8 must each stay contiguous. The
// depth formats D16 and D24S8 lie between the two ranges, which is why one range would not do.
bool PixelFormat::IsCompressedFormat(Code c) {
  return (c >= DXT1 && c <= DXT5) || (c >= PVRTC2_RGB && c <= ETC2_SRGB8);
}

int32 PixelFormat::ByteSize(Code c) {
  // The range tests come first so that the table is not read with a bad index. The -1 test catches
  // RG8 and RG16 as well as the compressed formats. The return below counts on o_error not coming
  // back.
  if (c < 0 || c >= NumPixelFormats || kPixelFormats[c].bytes < 0) {
    o_error("PixelFormat::ByteSize(): cannot get byte size for compressed format!\n");
  }
  return kPixelFormats[c].bytes;
}

uint8 PixelFormat::NumBits(Code c, PixelChannel::Bits channel) {
  // Unlike ByteSize, this is a harmless query for every code: out-of-range values give 0, and so
  // do formats whose row holds no channel bits. For D24S8, Depth gives 24, Stencil 8 and Red 0.
  if (c < 0 || c >= NumPixelFormats) return 0;
  const pixelFormatInfo& i = kPixelFormats[c];
  switch (channel) {
    case PixelChannel::Red: return i.r;
    case PixelChannel::Green: return i.g;
    case PixelChannel::Blue: return i.b;
    case PixelChannel::Alpha: return i.a;
    case PixelChannel::Depth: return i.d;
    case PixelChannel::Stencil: return i.s;
    default: return 0;
  }
}

// For block-compressed formats the result is the bytes of one row of blocks, not of one row of
// pixels; ImagePitch counts its rows to match.
int32 PixelFormat::RowPitch(Code c, int32 width) {
  switch (c) {
    case DXT1:
    case ETC2_RGB8:
    case ETC2_SRGB8: {
      // Width is rounded up to whole 4-pixel blocks of 8 bytes: width 10 gives (10 + 3) / 4 = 3
      // blocks, or 24 bytes. The minimum of one block matters for width 0, where the division
      // gives 0.
      const int32 p = ((width + 3) / 4) * 8;
      return p < 8 ? 8 : p;
    }
    case DXT3:
    case DXT5: {
      // Same rounding with 16-byte blocks, so width 10 gives 48 bytes.
      const int32 p = ((width + 3) / 4) * 16;
      return p < 16 ? 16 : p;
    }
    case PVRTC2_RGB:
    case PVRTC4_RGB:
    case PVRTC2_RGBA:
    case PVRTC4_RGBA: {
      const int32 blocks = width / 4;
      return (blocks < 2 ? 2 : blocks) * 8;
    }
    default:
      // Rows are tightly packed with no alignment padding: RGB8 at width 5 gives 15 bytes. A
      // format without a byte size, such as RG8, ends in ByteSize's o_error.
      return width * ByteSize(c);
  }
}

int32 PixelFormat::ImagePitch(Code c, int32 width, int32 height) {
  // Compressed heights are counted in rows of 4-pixel blocks, rounded up. DXT1 at 10 x 6 has (6 +
  // 3) / 4 = 2 rows of 24 bytes, 48 in total. A height of 0 is still charged one row.
  int32 rows = IsCompressedFormat(c) ? (height + 3) / 4 : height;
  if (rows < 1) rows = 1;
  return RowPitch(c, width) * rows;
}

int32 VertexFormat::ByteSize(Code c) {
  if (c < 0 || c >= NumVertexFormats) o_error("VertexFormat::ByteSize() called with invalid format!\n");
  return kVertexFormats[c].bytes;
}

const char* VertexFormat::ToString(Code c) {
  if (c < 0 || c >= NumVertexFormats) o_error("VertexFormat::ToString(): invalid value!\n");
  return kVertexFormats[c].text;
}

const char* VertexAttr::ToString(Code c) {
  if (c < 0 || c >= NumVertexAttrs) o_error("VertexAttr::ToString(): invalid value!\n");
  return kVertexAttrNames[c];
}

// Exact, case-sensitive search through the name table. Null and unknown names are ordinary input
// here and give InvalidVertexAttr, whereas ToString treats a bad code as an error.
VertexAttr::Code VertexAttr::FromString(const char* str) {
  if (str) {
    for (int32 i = 0; i < NumVertexAttrs; i++) {
      if (std::strcmp(str, kVertexAttrNames[i]) == 0) return static_cast<Code>(i);
    }
  }
  return InvalidVertexAttr;
}

const char* PrimitiveType::ToString(Code c) {
  if (c < 0 || c >= NumPrimitiveTypes) o_error("PrimitiveType::ToString(): invalid value!\n");
  return kPrimitiveTypeNames[c];
}

int32 IndexType::ByteSize(Code c) {
  switch (c) {
    case None: return 0;
    case Index16: return 2;
    case Index32: return 4;
    default: o_error("IndexType::ByteSize() called with invalid type!\n");
  }
}

// PassAction

PassAction PassAction::Clear(const PassColor& color, float32 depth, uint8 stencil) {
  PassAction a;
  // One colour goes to every attachment slot. Flags keeps the value a default-constructed
  // PassAction has.
  for (auto& c : a.Color) c = color;
  a.Depth = depth;
  a.Stencil = stencil;
  return a;
}

PassAction PassAction::Clear(std::initializer_list<PassColor> colors, float32 depth, uint8 stencil) {
  PassAction a;
  int32 i = 0;
  for (const auto& c : colors) {
    // Colours beyond the attachment limit are ignored without a message; slots the list does not
    // reach keep their default colour.
    if (i >= GfxConfig::MaxNumPassAttachments) break;
    a.Color[i++] = c;
  }
  a.Depth = depth;
  a.Stencil = stencil;
  return a;
}

PassAction PassAction::Load() {
  PassAction a;
  a.Flags = LoadAll;
  return a;
}

PassAction PassAction::DontCare() {
  PassAction a;
  // With neither a clear nor a load bit set, the earlier contents of the attachments do not
  // matter.
  a.Flags = 0;
  return a;
}

PassAction& PassAction::SetColorClear(int32 index, const PassColor& color) {
  o_assert((index >= 0) && (index < GfxConfig::MaxNumPassAttachments));
  Color[index] = color;
  // Setting the clear bit also drops the load bit, so the two setters leave an attachment with one
  // of them at most. For index 2 this sets ClearC0 << 2 and removes LoadC0 << 2, which requires
  // the per-attachment bits to be consecutive in the enum.
  Flags = static_cast<uint16>((Flags | (ClearC0 << index)) & ~(LoadC0 << index));
  return *this;
}

PassAction& PassAction::SetDepthStencilClear(float32 depth, uint8 stencil) {
  Depth = depth;
  Stencil = stencil;
  Flags = static_cast<uint16>((Flags | ClearDS) & ~LoadDS);
  return *this;
}

PassAction& PassAction::SetColorLoad(int32 index) {
  o_assert((index >= 0) && (index < GfxConfig::MaxNumPassAttachments));
  // The mirror image of SetColorClear; the stored clear colour stays but its clear bit is gone.
  Flags = static_cast<uint16>((Flags | (LoadC0 << index)) & ~(ClearC0 << index));
  return *this;
}

PassAction& PassAction::SetDepthStencilLoad() {
  Flags = static_cast<uint16>((Flags | LoadDS) & ~ClearDS);
  return *this;
}

PassAction& PassAction::SetColorDontCare(int32 index) {
  o_assert((index >= 0) && (index < GfxConfig::MaxNumPassAttachments));
  // Both bits are shifted and removed together, leaving the other attachments and depth-stencil as
  // they were.
  Flags = static_cast<uint16>(Flags & ~((ClearC0 | LoadC0) << index));
  return *this;
}

PassAction& PassAction::SetDepthStencilDontCare() {
  Flags = static_cast<uint16>(Flags & ~(ClearDS | LoadDS));
  return *this;
}

// VertexLayout

VertexLayout::VertexLayout() {
  // -1 marks an attribute the layout does not have; 0 cannot, because it is the index of the first
  // component.
  for (auto& i : AttrComponentIndex) i = -1;
}

VertexLayout::VertexLayout(std::initializer_list<Component> list) : VertexLayout() { Add(list); }

// Also undoes EnableInstancing. Old entries remain in Components, but NumComponents is 0, so they
// no longer count and later Add calls overwrite them.
VertexLayout& VertexLayout::Clear() {
  StepFunction = VertexStepFunction::PerVertex;
  StepRate = 1;
  for (auto& i : AttrComponentIndex) i = -1;
  for (auto& o : ByteOffsets) o = 0;
  NumComponents = 0;
  ByteSize = 0;
  return *this;
}

VertexLayout& VertexLayout::Add(const Component& comp) {
  // A vertex holds at most 16 components and 255 bytes (the stride is 8-bit):
  // a component beyond either limit is refused and the layout stays as it was.
  if (NumComponents >= GfxConfig::MaxNumLayoutComponents) {
    Log::Error("VertexLayout::Add(): more than %d components, component refused!\n",
               GfxConfig::MaxNumLayoutComponents);
    return *this;
  }
  const int32 compSize = VertexFormat::ByteSize(comp.GetFormat());
  // The sum is tested before it is narrowed to 8 bits. After fifteen Float4 components the stride
  // is 240; a sixteenth would make 256, which stored in 8 bits would become 0.
  if (ByteSize + compSize > 255) {
    Log::Error("VertexLayout::Add(): vertex stride of %d bytes does not fit 255 bytes, component refused!\n",
               ByteSize + compSize);
    return *this;
  }
  const int32 index = NumComponents;
  Components[index] = comp;
  // If an attribute is added twice, both components stay and take up bytes, but the index points
  // to the later one.
  if (comp.Attr < VertexAttr::NumVertexAttrs) AttrComponentIndex[comp.Attr] = static_cast<int8>(index);
  // The stride so far is the new component's offset, so this must run before ByteSize grows.
  // Float3 followed by Float2 gives offsets 0 and 12 and a stride of 20.
  ByteOffsets[index] = ByteSize;
  ByteSize = static_cast<uint8>(ByteSize + compSize);
  NumComponents++;
  return *this;
}

VertexLayout& VertexLayout::Add(std::initializer_list<Component> list) {
  // A refused component does not end the loop: at 240 bytes a Float4 is refused, yet a Float3
  // after it still fits at 252.
  for (const auto& c : list) Add(c);
  return *this;
}

VertexLayout& VertexLayout::EnableInstancing() {
  // Stepping belongs to the layout as a whole, so all its components advance once per instance.
  StepFunction = VertexStepFunction::PerInstance;
  StepRate = 1;
  return *this;
}

// DisplayInfo

DisplayInfo DisplayInfo::FromSetup(const GfxSetup& setup) {
  // Starts from the offscreen defaults and then overwrites the window fields, so the order
  // matters: FromTextureAttrs sets Windowed and SwapInterval too. DevicePixelRatio stays at 1.0.
  DisplayInfo d =
      FromTextureAttrs(setup.Width, setup.Height, setup.ColorFormat, setup.DepthFormat, setup.SampleCount);
  d.Windowed = setup.Windowed;
  d.SwapInterval = setup.SwapInterval;
  d.WindowTitle = setup.Title;
  return d;
}

DisplayInfo DisplayInfo::FromTextureAttrs(int32 width, int32 height, PixelFormat::Code color,
                                          PixelFormat::Code depth, int32 sampleCount) {
  DisplayInfo d;
  // Window and framebuffer start out the same size.
  d.WindowWidth = d.FramebufferWidth = width;
  d.WindowHeight = d.FramebufferHeight = height;
  d.ColorPixelFormat = color;
  d.DepthPixelFormat = depth;
  d.SampleCount = sampleCount;
  d.Windowed = false;
  d.SwapInterval = 1;
  d.DevicePixelRatio = 1.0;
  return d;
}

}  // namespace Oryol
