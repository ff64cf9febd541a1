#pragma once
// The colour converters' base: YUV planes in textures to RGBA, drawn with the
// engine's graphics into the current render pass. Created from the factory a
// texture frame hands out (so the frame's matrix and chroma offset travel
// with it), then Init on the thread whose GL context is current, then any
// number of SetInputTextures and Draw, destroyed on the same thread.
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "Core/AppContext.h"
#include "Gfx/Gfx.h"

namespace orxrender {

class ColorConverter {
 public:
  // matrix: applied to (y, u - c, v - c, 1), column-major; c the chroma
  // offset. inputTextureType: Oryol::TextureType of the planes (0 or 5).
  ColorConverter(int32_t outputFormat, int32_t inputTextureType, bool twoPlane, const glm::mat4& matrix,
                 float chromaOffset);
  virtual ~ColorConverter();
  ColorConverter(const ColorConverter&) = delete;
  ColorConverter& operator=(const ColorConverter&) = delete;

  virtual void Init(Oryol::AppContext* appContext);
  // Engine texture ids in plane order (Y, UV or Y, U, V).
  virtual void SetInputTextures(const std::vector<Oryol::Id>& textures, int32_t width, int32_t height) = 0;
  virtual void Draw() = 0;

  int32_t GetOutputFormat() const { return outputFormat_; }
  int32_t GetInputTextureType() const { return inputTextureType_; }
  bool IsTwoPlane() const { return twoPlane_; }
  const glm::mat4& GetColorMatrix() const { return matrix_; }
  float GetChromaOffset() const { return chromaOffset_; }

 protected:
  // The graphics of the Init context; an engine assertion before Init.
  Oryol::Gfx* gfx() const;

  Oryol::AppContext* appContext_ = nullptr;
  int32_t outputFormat_;
  int32_t inputTextureType_;
  bool twoPlane_;
  glm::mat4 matrix_;
  float chromaOffset_;
};

class ColorConverterFactory {
 public:
  virtual std::shared_ptr<ColorConverter> Create() = 0;
  virtual ~ColorConverterFactory() = default;
};

namespace convert_detail {

// The converters' quad: four vertices of position (2 floats, "position") and
// texture coordinate (2 floats, "texcoord0"), one triangle-strip group.
constexpr int kQuadFloats = 16;
void QuadVertices(float width, float height, float out[kQuadFloats]);
// dynamic: the vertices can be replaced with Gfx::UpdateVertices.
Oryol::Id CreateQuadMesh(Oryol::Gfx* gfx, bool dynamic);
// A triangle-strip pipeline of the quad's layout and the program.
Oryol::Id CreateQuadPipeline(Oryol::Gfx* gfx, const Oryol::Id& shader);
// The layout hash of a block of vec4Count vec4 values named name.
uint32_t BlockHash(const char* name, int vec4Count);

}  // namespace convert_detail

}  // namespace orxrender
