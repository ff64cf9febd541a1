#pragma once
// NV12 in rectangle textures (texel-addressed) to RGBA: "NV12RectToRGBProgram",
// clamped, alpha 1. The quad's texture coordinates are the input size in
// texels; they are rewritten only when the size changes.
#include "ColorConvert/ColorConverter.h"

namespace orxrender {

class OpenGLTextureRectNV12ToRgbConverter : public ColorConverter {
 public:
  OpenGLTextureRectNV12ToRgbConverter(const glm::mat4& matrix, float chromaOffset);
  ~OpenGLTextureRectNV12ToRgbConverter() override;

  void Init(Oryol::AppContext* appContext) override;
  // Two ids (Y, UV) and the Y plane's size in texels.
  void SetInputTextures(const std::vector<Oryol::Id>& textures, int32_t width, int32_t height) override;
  void Draw() override;

  // How often the quad's vertices were rewritten.
  int32_t GetVertexUpdateCount() const { return vertexUpdates_; }

 private:
  struct Blocks {
    float vs[16];
    float fs[16];
  };

  Oryol::DrawState drawState_;
  Oryol::ResourceLabel label_ = Oryol::ResourceLabels::Invalid;
  std::unique_ptr<Blocks> blocks_;
  int32_t width_ = 1;
  int32_t height_ = 1;
  int32_t vertexUpdates_ = 0;
};

class OpenGLTextureRectNV12ToRgbConverterFactory : public ColorConverterFactory {
 public:
  OpenGLTextureRectNV12ToRgbConverterFactory(const glm::mat4& matrix, float chromaOffset)
      : matrix_(matrix), chromaOffset_(chromaOffset) {}
  std::shared_ptr<ColorConverter> Create() override;

 private:
  glm::mat4 matrix_;
  float chromaOffset_;
};

}  // namespace orxrender
