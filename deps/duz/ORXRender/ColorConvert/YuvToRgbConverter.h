#pragma once
// YUV planes in 2-D textures to RGBA: one Y plane and an interleaved UV plane
// ("NV12ToRGBProgram", not clamped) or separate Y, U and V planes
// ("YUV420PToRGBProgram", clamped, alpha 1).
#include "ColorConvert/ColorConverter.h"

namespace orxrender {

class YuvToRgbConverter : public ColorConverter {
 public:
  YuvToRgbConverter(int32_t outputFormat, int32_t inputTextureType, bool twoPlane, const glm::mat4& matrix,
                    float chromaOffset);
  ~YuvToRgbConverter() override;

  void Init(Oryol::AppContext* appContext) override;
  // Two ids (Y, UV) or three (Y, U, V); width and height are not used.
  void SetInputTextures(const std::vector<Oryol::Id>& textures, int32_t width, int32_t height) override;
  void Draw() override;

 private:
  struct VSBlock {
    float transform[16];
  };
  struct FSBlock {
    float matrix[16];
    float chromaOffset[4];
  };
  // Per layout: two-plane pair, then three-plane pair (288 bytes).
  struct Blocks {
    VSBlock twoVs;
    FSBlock twoFs;
    VSBlock threeVs;
    FSBlock threeFs;
  };
  static_assert(sizeof(Blocks) == 288, "uniform storage");

  Oryol::DrawState drawState_;
  Oryol::ResourceLabel label_ = Oryol::ResourceLabels::Invalid;
  std::unique_ptr<Blocks> blocks_;
};

class YuvToRgbConverterFactory : public ColorConverterFactory {
 public:
  YuvToRgbConverterFactory(int32_t inputTextureType, bool twoPlane, const glm::mat4& matrix, float chromaOffset)
      : inputTextureType_(inputTextureType), twoPlane_(twoPlane), matrix_(matrix), chromaOffset_(chromaOffset) {}
  std::shared_ptr<ColorConverter> Create() override;

 private:
  int32_t inputTextureType_;
  bool twoPlane_;
  glm::mat4 matrix_;
  float chromaOffset_;
};

}  // namespace orxrender
