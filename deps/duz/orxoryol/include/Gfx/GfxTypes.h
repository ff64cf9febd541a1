/*
 * Gives graphics settings fixed integer codes and packs them into small words that compare as
 * plain numbers. The codes are stored in narrow bit-fields of the state classes and index arrays
 * in the vertex layout, so their values and order matter as much as their names. A state class
 * overlays its fields with a Hash, so setting a field changes the word that the comparison
 * operators read. VertexLayout keeps offsets and an attribute lookup beside its components, and
 * PassAction keeps clear values beside the flags that select them. DisplayInfo describes a render
 * target and travels by value inside GfxEvent to the display-change handlers.
 */
#pragma once
// The vocabulary of the graphics module: pixel and vertex formats, vertex
// attributes, primitive and index types, usages, texture and sampler modes,
// the packed render-state words, the vertex layout, the primitive group, the
// pass action, the image-data layout and the display information record.
// All plain values: copy freely, build on any thread. Invalid enumeration
// codes handed to the operations below are programmer errors (error line,
// then the program stops).
#include <initializer_list>

#include "Core/String/String.h"
#include "Core/Types.h"
#include "Gfx/GfxConfig.h"

namespace Oryol {

// A declaration is enough here because GfxSetup appears only as a reference parameter of
// DisplayInfo::FromSetup.
class GfxSetup;
class TextureSetup;

struct PixelChannel {
  using Mask = int32;
  // The colour channels fill the low four bits, so RGBA is 15 and fits the 4-bit ColorWriteMask of
  // BlendState. Depth (16) and Stencil (32) lie outside that field and would be cut off there.
  enum Bits : int32 {
    None = 0,
    Alpha = 1 << 0,
    Blue = 1 << 1,
    Green = 1 << 2,
    Red = 1 << 3,
    Depth = 1 << 4,
    Stencil = 1 << 5,
    RGB = Red | Green | Blue,
    RGBA = Red | Green | Blue | Alpha,
    DepthStencil = Depth | Stencil,
  };
};

class PixelFormat {
 public:
  // BlendState stores these codes in 5-bit fields, so no code, the invalid one included, may
  // exceed 31. The packed default there also relies on RGBA8 being 0 and D24S8 being 20.
  enum Code : int32 {
    RGBA8 = 0,
    RGB8,
    RGBA16,
    RGB16,
    RGBA4,
    R5G6B5,
    R5G5B5A1,
    R10G10B10A2,
    RGBA32F,
    RGBA16F,
    R32F,
    R16F,
    RG8,
    RG16,
    R8,
    R16,
    DXT1,
    DXT3,
    DXT5,
    D16,
    D24S8,
    PVRTC2_RGB,
    PVRTC4_RGB,
    PVRTC2_RGBA,
    PVRTC4_RGBA,
    ETC2_RGB8,
    ETC2_SRGB8,

    // The count is written by hand and must be raised when a format is added, together with the
    // invalid code after it. IsValid rejects whatever is not below it, so both 27 and 28 are
    // refused, and so is a negative code.
    NumPixelFormats = 27,
    InvalidPixelFormat = 28,
    None = InvalidPixelFormat,
  };

  static bool IsValid(Code c) { return c >= 0 && c < NumPixelFormats; }
  static bool IsCompressedFormat(Code c);
  // D16 passes this test but not IsDepthStencilFormat, since it has no stencil bits; D24S8 passes
  // both.
  static bool IsDepthFormat(Code c) { return c == D16 || c == D24S8; }
  static bool IsDepthStencilFormat(Code c) { return c == D24S8; }
  // A range test: the four PVRTC codes must stay adjacent, with PVRTC2_RGB first and PVRTC4_RGBA
  // last. IsDXT depends on the order of its three codes in the same way.
  static bool IsPVRTC(Code c) { return c >= PVRTC2_RGB && c <= PVRTC4_RGBA; }
  static bool IsDXT(Code c) { return c >= DXT1 && c <= DXT5; }
  static bool IsETC2(Code c) { return c == ETC2_RGB8 || c == ETC2_SRGB8; }
  // Bytes per pixel; stops for compressed and two-channel formats.
  static int32 ByteSize(Code c);
  // Bits of one channel (PixelChannel::Bits); 0 when the format lacks it.
  static uint8 NumBits(Code c, PixelChannel::Bits channel);
  // Bytes of one row (of 4x4 blocks for block-compressed formats).
  static int32 RowPitch(Code c, int32 width);
  // Bytes of one whole image.
  static int32 ImagePitch(Code c, int32 width, int32 height);
};

class VertexFormat {
 public:
  enum Code : int32 {
    Float = 0,
    Float2,
    Float3,
    Float4,
    Byte4,
    Byte4N,
    UByte4,
    UByte4N,
    Short2,
    Short2N,
    Short4,
    Short4N,
    Int10_2N,

    NumVertexFormats = 13,
    InvalidVertexFormat = 14,
  };
  static int32 ByteSize(Code c);
  static const char* ToString(Code c);
};

class VertexAttr {
 public:
  enum Code : int32 {
    Position = 0,
    Normal,
    TexCoord0,
    TexCoord1,
    TexCoord2,
    TexCoord3,
    Tangent,
    Binormal,
    Weights,
    Indices,
    Color0,
    Color1,
    Instance0,
    Instance1,
    Instance2,
    Instance3,

    // Sizes the AttrComponentIndex table of VertexLayout, which is indexed directly by attribute
    // code. Real attributes must therefore stay dense from 0 to 15.
    NumVertexAttrs = 16,
    InvalidVertexAttr = 17,
  };
  static const char* ToString(Code c);
  // Exact text match; null or unknown text gives InvalidVertexAttr.
  static Code FromString(const char* str);
};

class VertexStepFunction {
 public:
  enum Code : int32 { PerVertex = 0, PerInstance = 1 };
};

class PrimitiveType {
 public:
  enum Code : int32 {
    Points = 0,
    Lines,
    LineStrip,
    Triangles,
    TriangleStrip,
    NumPrimitiveTypes,
    InvalidPrimitiveType,
  };
  static const char* ToString(Code c);
};

class IndexType {
 public:
  // The codes are not byte counts: Index16 is 1 and Index32 is 2. Sizes of index data have to come
  // from ByteSize.
  enum Code : int32 { None = 0, Index16 = 1, Index32 = 2, NumIndexTypes, InvalidIndexType };
  static int32 ByteSize(Code c);
};

class Usage {
 public:
  // The invalid code is negative here, while the other enumerations that have one place it above
  // their valid codes. A range check must therefore test the lower bound as well as NumUsages.
  enum Code : int32 { Static = 0, Dynamic = 1, Stream = 2, NumUsages, InvalidUsage = -1 };
};

class TextureType {
 public:
  enum Code : int32 {
    Texture2D = 0,
    TextureCube,
    Texture3D,
    TextureArray,
    TextureExternal,
    TextureRectangle,
    NumTextureTypes,
    InvalidTextureType,
  };
};

class TextureFilterMode {
 public:
  // Six codes, which fit the 3-bit filter fields of SamplerState. OpenGL accepts the four mipmap
  // modes for minification only; magnification takes Nearest or Linear.
  enum Code : int32 {
    Nearest = 0,
    Linear,
    NearestMipmapNearest,
    NearestMipmapLinear,
    LinearMipmapNearest,
    LinearMipmapLinear,
    NumTextureFilterModes,
  };
};

class TextureWrapMode {
 public:
  enum Code : int32 { ClampToEdge = 0, Repeat, MirroredRepeat, NumTextureWrapModes };
};

class CompareFunc {
 public:
  // Never is 0, so a zeroed state word would fail its comparison every time. That is why the
  // defaults of StencilState and DepthStencilState put Always (7) into their comparison fields.
  enum Code : int32 { Never = 0, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always, NumCompareFuncs };
};

class StencilOp {
 public:
  enum Code : int32 { Keep = 0, Zero, Replace, IncrClamp, DecrClamp, Invert, IncrWrap, DecrWrap, NumStencilOps };
};

class BlendFactor {
 public:
  enum Code : int32 {
    Zero = 0,
    One,
    SrcColor,
    OneMinusSrcColor,
    SrcAlpha,
    OneMinusSrcAlpha,
    DstColor,
    OneMinusDstColor,
    DstAlpha,
    OneMinusDstAlpha,
    SrcAlphaSaturated,
    BlendColor,
    OneMinusBlendColor,
    BlendAlpha,
    OneMinusBlendAlpha,
    NumBlendFactors,
  };
};

class BlendOperation {
 public:
  enum Code : int32 { Add = 0, Subtract, ReverseSubtract, NumBlendOperations };
};

class Face {
 public:
  enum Code : int32 { Front = 0, Back, Both, NumFaceCodes };
};

class ShaderStage {
 public:
  enum Code : int32 { VertexShader = 0, FragmentShader = 1, NumShaderStages = 2 };
};

class ShaderLang {
 public:
  // Slot 1 holds GLSL 3.30; the other slots are carried, not compiled.
  enum Code : int32 { Slot0 = 0, GLSL330 = 1, Slot2, Slot3, Slot4, NumShaderLangs };
};

class GfxFeature {
 public:
  enum Code : int32 {
    TextureCompressionDXT = 0,
    TextureCompressionPVRTC = 1,
    TextureCompressionATC = 2,
    TextureCompressionETC2 = 3,
    TextureFloat = 4,
    TextureHalfFloat = 5,
    Instancing = 6,
    OriginBottomLeft = 7,
    OriginTopLeft = 8,
    MSAARenderTargets = 9,
    PackedVertexFormat_10_2 = 10,
    MultipleRenderTargets = 11,
    Texture3D = 12,
    TextureArray = 13,
    NativeTexture = 14,
    NumFeatures = 15,
  };
};

class GfxResourceType {
 public:
  // Sixteen bits wide to match the Type part of a resource Id, whose InvalidType is the same
  // 0xFFFF.
  enum Code : uint16 {
    Texture = 0,
    Mesh = 1,
    Shader = 2,
    Pipeline = 3,
    RenderPass = 4,
    NumResourceTypes = 5,
    InvalidResourceType = 0xFFFF,
  };
};

// Blend state: one 64-bit word, least significant bit first.
class BlendState {
 public:
  union {
#pragma pack(push, 1)
    // The fields add up to exactly 64 bits. ColorFormat occupies bits 31 to 35, across the middle
    // of the word, so the fields need a 64-bit base type. Moving or resizing a field shifts those
    // after it and makes DefaultHash wrong.
    struct {
      uint64 BlendEnabled : 1;
      uint64 SrcFactorRGB : 5;
      uint64 DstFactorRGB : 5;
      uint64 OpRGB : 3;
      uint64 SrcFactorAlpha : 5;
      uint64 DstFactorAlpha : 5;
      uint64 OpAlpha : 3;
      uint64 ColorWriteMask : 4;
      uint64 ColorFormat : 5;
      uint64 DepthFormat : 5;
      uint64 MRTCount : 3;
      uint64 unused : 20;
    };
#pragma pack(pop)
    uint64 Hash;
  };
  // Decoded from the low end: both source factors are One (bits 1 and 14), the destination factors
  // are Zero, the operations are Add and blending is off. Bits 27 to 30 give write mask 15 (RGBA),
  // ColorFormat is 0 (RGBA8), DepthFormat is 20 (D24S8) and MRTCount is 1.
  static constexpr uint64 DefaultHash = 0x34078004002ULL;
  BlendState() : Hash(DefaultHash) {}
  // Compares the target formats and MRTCount along with the blend settings, so equal blending for
  // different targets counts as different. The unused bits take part too and must stay zero.
  bool operator==(const BlendState& rhs) const { return Hash == rhs.Hash; }
  bool operator!=(const BlendState& rhs) const { return Hash != rhs.Hash; }
};

// Stencil state of one face: one 16-bit word.
class StencilState {
 public:
  union {
#pragma pack(push, 1)
    struct {
      uint16 FailOp : 4;
      uint16 DepthFailOp : 4;
      uint16 PassOp : 4;
      uint16 CmpFunc : 4;
    };
#pragma pack(pop)
    uint16 Hash;
  };
  // Only the top four bits are set: CmpFunc is 7 (Always), and the three operations are 0 (Keep).
  static constexpr uint16 DefaultHash = 0x7000;
  StencilState() : Hash(DefaultHash) {}
  bool operator==(const StencilState& rhs) const { return Hash == rhs.Hash; }
  bool operator!=(const StencilState& rhs) const { return Hash != rhs.Hash; }
};

// Depth-stencil state: front and back stencil words, then one 32-bit word.
class DepthStencilState {
 public:
  StencilState StencilFront;
  StencilState StencilBack;
  union {
#pragma pack(push, 1)
    // Bit 15 is a gap between the read mask (bits 7 to 14) and the write mask (bits 16 to 23).
    // This Hash covers only this word; the stencil operations and comparisons live in StencilFront
    // and StencilBack.
    struct {
      uint32 DepthCmpFunc : 5;
      uint32 DepthWriteEnabled : 1;
      uint32 StencilEnabled : 1;
      uint32 StencilReadMask : 8;
      uint32 unused : 1;
      uint32 StencilWriteMask : 8;
      uint32 StencilRef : 8;
    };
#pragma pack(pop)
    uint32 Hash;
  };
  // Hash is zeroed first so that the gap bit and the fields not set below have a known value;
  // otherwise equal states could compare as different. The result is 0xFF7F87: 7 for Always,
  // 0x7F80 for the read mask and 0xFF0000 for the write mask. Depth writes and the stencil test
  // start disabled.
  DepthStencilState() : Hash(0) {
    DepthCmpFunc = CompareFunc::Always;
    StencilReadMask = 0xFF;
    StencilWriteMask = 0xFF;
  }
  bool operator==(const DepthStencilState& rhs) const {
    // All three words are needed, since states that differ only in one face's stencil operation
    // have the same Hash.
    return Hash == rhs.Hash && StencilFront == rhs.StencilFront && StencilBack == rhs.StencilBack;
  }
  bool operator!=(const DepthStencilState& rhs) const { return !operator==(rhs); }
};

// Rasterizer state: one 16-bit word.
class RasterizerState {
 public:
  union {
#pragma pack(push, 1)
    // SampleCount has four bits, so it holds at most 15; a larger value would lose its high bits.
    struct {
      uint16 CullFaceEnabled : 1;
      uint16 ScissorTestEnabled : 1;
      uint16 DitherEnabled : 1;
      uint16 unused0 : 1;
      uint16 CullFace : 3;
      uint16 SampleCount : 4;
      uint16 unused1 : 5;
    };
#pragma pack(pop)
    uint16 Hash;
  };
  // 148 is 4 + 16 + 128: dithering on (bit 2), CullFace 1 (Back, from bit 4) and SampleCount 1
  // (from bit 7). Culling itself is off, so Back takes effect only once CullFaceEnabled is set.
  static constexpr uint16 DefaultHash = 148;
  RasterizerState() : Hash(DefaultHash) {}
  bool operator==(const RasterizerState& rhs) const { return Hash == rhs.Hash; }
  bool operator!=(const RasterizerState& rhs) const { return Hash != rhs.Hash; }
};

// Sampler state: one 16-bit word.
class SamplerState {
 public:
  union {
#pragma pack(push, 1)
    struct {
      uint16 WrapU : 2;
      uint16 WrapV : 2;
      uint16 WrapW : 2;
      uint16 MagFilter : 3;
      uint16 MinFilter : 3;
      uint16 unused : 4;
    };
#pragma pack(pop)
    uint16 Hash;
  };
  // 21 is 1 + 4 + 16, which puts Repeat (1) in each of the three wrap fields. Both filters are 0,
  // Nearest.
  static constexpr uint16 DefaultHash = 21;
  SamplerState() : Hash(DefaultHash) {}
  bool operator==(const SamplerState& rhs) const { return Hash == rhs.Hash; }
  bool operator!=(const SamplerState& rhs) const { return Hash != rhs.Hash; }
};

// A colour of four 32-bit floats (r, g, b, a).
struct PassColor {
  float32 r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
  PassColor() = default;
  PassColor(float32 r_, float32 g_, float32 b_, float32 a_) : r(r_), g(g_), b(b_), a(a_) {}
  // Exposes the colour as an array of four floats, which works only while r, g, b and a stay
  // adjacent and in this order.
  float32* data() { return &r; }
  const float32* data() const { return &r; }
};

// What happens to a pass's attachments when the pass begins.
class PassAction {
 public:
  // Attachment n owns the bits ClearC0 << n and LoadC0 << n, so attachment 2 has bits 2 and 6. The
  // layout has room for four colour attachments; a fifth clear bit would collide with LoadC0.
  enum FlagBits : uint16 {
    ClearC0 = 1 << 0,
    ClearC1 = 1 << 1,
    ClearC2 = 1 << 2,
    ClearC3 = 1 << 3,
    LoadC0 = 1 << 4,
    LoadC1 = 1 << 5,
    LoadC2 = 1 << 6,
    LoadC3 = 1 << 7,
    ClearDS = 1 << 8,
    LoadDS = 1 << 9,
    ClearAll = ClearC0 | ClearC1 | ClearC2 | ClearC3 | ClearDS,
    LoadAll = LoadC0 | LoadC1 | LoadC2 | LoadC3 | LoadDS,
  };

  PassColor Color[GfxConfig::MaxNumPassAttachments];
  float32 Depth = 1.0f;
  uint8 Stencil = 0;
  // A default action clears everything, to the opaque black, depth 1 and stencil 0 set by the
  // member defaults above.
  uint16 Flags = ClearAll;

  // A call without arguments resolves to this overload, because the list version has no default
  // for its colours.
  static PassAction Clear(const PassColor& color = PassColor(), float32 depth = 1.0f, uint8 stencil = 0);
  static PassAction Clear(std::initializer_list<PassColor> colors, float32 depth = 1.0f, uint8 stencil = 0);
  static PassAction Load();
  static PassAction DontCare();

  PassAction& SetColorClear(int32 index, const PassColor& color);
  PassAction& SetDepthStencilClear(float32 depth = 1.0f, uint8 stencil = 0);
  PassAction& SetColorLoad(int32 index);
  PassAction& SetDepthStencilLoad();
  PassAction& SetColorDontCare(int32 index);
  PassAction& SetDepthStencilDontCare();
};

// The vertex format of one vertex buffer.
class VertexLayout {
 public:
  class Component {
   public:
    Component() = default;
    Component(VertexAttr::Code attr, VertexFormat::Code fmt)
        : Attr(static_cast<uint8>(attr)), Format(static_cast<uint8>(fmt)) {}
    // Looks at the attribute alone; the format is not examined.
    bool IsValid() const { return Attr != VertexAttr::InvalidVertexAttr; }
    int32 ByteSize() const { return VertexFormat::ByteSize(static_cast<VertexFormat::Code>(Format)); }
    VertexAttr::Code GetAttr() const { return static_cast<VertexAttr::Code>(Attr); }
    VertexFormat::Code GetFormat() const { return static_cast<VertexFormat::Code>(Format); }
    // Attribute and format are held in one byte each, so codes must stay below 256. The invalid
    // defaults make an unset component fail IsValid.
    uint8 Attr = VertexAttr::InvalidVertexAttr;
    uint8 Format = VertexFormat::InvalidVertexFormat;
  };

  VertexLayout();
  VertexLayout(std::initializer_list<Component> list);

  VertexLayout& Clear();
  bool Empty() const { return NumComponents == 0; }
  VertexLayout& Add(const Component& comp);
  VertexLayout& Add(VertexAttr::Code attr, VertexFormat::Code format) { return Add(Component(attr, format)); }
  VertexLayout& Add(std::initializer_list<Component> list);
  VertexLayout& EnableInstancing();

  int32 GetNumComponents() const { return NumComponents; }
  // The index is used as it comes, here and in OffsetOf, so callers keep it between 0 and
  // GetNumComponents() - 1.
  const Component& ComponentAt(int32 index) const { return Components[index]; }
  int32 OffsetOf(int32 index) const { return ByteOffsets[index]; }
  int32 GetByteSize() const { return ByteSize; }
  // The attribute must be below NumVertexAttrs, because it indexes the table directly;
  // InvalidVertexAttr (17) lies past its end. For an absent attribute IndexOf returns -1, so test
  // that before passing the result to ComponentAt.
  bool Contains(VertexAttr::Code attr) const { return AttrComponentIndex[attr] != -1; }
  int32 IndexOf(VertexAttr::Code attr) const { return AttrComponentIndex[attr]; }

  uint8 StepFunction = VertexStepFunction::PerVertex;
  uint8 StepRate = 1;
  Component Components[GfxConfig::MaxNumLayoutComponents];
  // Offsets, like ByteSize below, are single bytes, so a whole vertex can take at most 255 bytes.
  uint8 ByteOffsets[GfxConfig::MaxNumLayoutComponents] = {};
  // Maps an attribute code to its component's position, with -1 for absent. Unlike its neighbours
  // it has no initializer here, so a constructor must fill it; a zero would read as "found at
  // component 0".
  int8 AttrComponentIndex[VertexAttr::NumVertexAttrs];
  uint8 NumComponents = 0;
  uint8 ByteSize = 0;
};

class PrimitiveGroup {
 public:
  PrimitiveGroup() = default;
  PrimitiveGroup(int32 baseElement, int32 numElements) : BaseElement(baseElement), NumElements(numElements) {}
  int32 BaseElement = 0;
  int32 NumElements = 0;
};

// Where the pixel data of each face and mip level lies in a blob.
class ImageDataLayout {
 public:
  int32 NumFaces = 0;
  int32 NumMipMaps = 0;
  // Indexed by face first, then mip level. In a tightly packed RGBA8 blob with one 4x4 face,
  // Sizes[0][0] is 64, so level 1 starts at Offsets[0][1] = 64 and takes 16 bytes.
  int32 Offsets[GfxConfig::MaxNumTextureFaces][GfxConfig::MaxNumTextureMipMaps] = {};
  int32 Sizes[GfxConfig::MaxNumTextureFaces][GfxConfig::MaxNumTextureMipMaps] = {};
};

// The display (or render target) a pass renders into.
class DisplayInfo {
 public:
  DisplayInfo() = default;
  // From a graphics set-up: window and framebuffer size from it, ratio 1.
  static DisplayInfo FromSetup(const GfxSetup& setup);
  // From a render-target texture: its size, formats and sample count.
  static DisplayInfo FromTextureAttrs(int32 width, int32 height, PixelFormat::Code color,
                                      PixelFormat::Code depth, int32 sampleCount);

  int32 WindowWidth = 0;
  int32 WindowHeight = 0;
  int32 WindowPosX = 0;
  int32 WindowPosY = 0;
  // Kept apart from the window size because the two can differ; the display manager's size check
  // follows the framebuffer.
  int32 FramebufferWidth = 0;
  int32 FramebufferHeight = 0;
  float64 DevicePixelRatio = 1.0;
  PixelFormat::Code ColorPixelFormat = PixelFormat::RGBA8;
  PixelFormat::Code DepthPixelFormat = PixelFormat::D24S8;
  int32 SampleCount = 1;
  bool Windowed = true;
  int32 SwapInterval = 1;
  String WindowTitle;
};

// What a display-change handler receives.
class GfxEvent {
 public:
  enum Code : int32 { DisplayModified = 0, NumTypes, InvalidType };
  GfxEvent() = default;
  GfxEvent(Code t, const class DisplayInfo& attrs) : Type(t), DisplayAttrs(attrs) {}
  int32 Type = InvalidType;
  // Held by value, so the event does not depend on the lifetime of the record it was built from.
  class DisplayInfo DisplayAttrs;
};

// Per-frame call counters of the facade, zeroed by CommitFrame.
class GfxFrameStats {
 public:
  int32 NumPasses = 0;
  int32 NumApplyViewPort = 0;
  int32 NumApplyScissorRect = 0;
  int32 NumApplyDrawState = 0;
  int32 NumApplyUniformBlock = 0;
  int32 NumUpdateVertices = 0;
  int32 NumUpdateIndices = 0;
  int32 NumUpdateTextures = 0;
  int32 NumDraw = 0;
};

// GL names behind a texture or render pass.
class ResourceNativeInfo {
 public:
  struct Attachment {
    uint32 Texture = 0;
    uint32 ResolveFramebuffer = 0;
  };
  // The same value as GfxResourceType::InvalidResourceType, so a default record names no resource.
  // The GL names start at 0, which OpenGL never hands out for a generated object.
  uint16 Type = 0xFFFF;
  Attachment Attachments[GfxConfig::MaxNumPassAttachments];
  uint32 Framebuffer = 0;
  int32 NumAttachments = 0;
  bool IsMSAA = false;
  uint32 Texture = 0;
};

}  // namespace Oryol
