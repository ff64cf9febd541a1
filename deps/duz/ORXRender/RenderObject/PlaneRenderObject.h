// A media frame drawn unchanged on a flat quad from -1 to 1 (the flat plane
// model and the composite's planes). The frame's vertical flip and its
// rotation (about the texture's centre) apply to the texture coordinates; the
// image layout can pick one half of a side-by-side or over-under picture.
// Semi-transparent pixels blend over what the target holds.
#pragma once

#include <cstdint>
#include <string>

#include <glm/mat4x4.hpp>

#include "RenderModel/RenderModelType.h"
#include "RenderObject/TextureRenderObject.h"

namespace orxrender {

// "TexFormatParam", six vec4: colour matrix, chroma offset, reserved, box
// size, texture size, reserved.
struct TexFormatParams {
  glm::mat4 transform{1.0f};
  float chromaOffset = 0.0f;
  float reserved0 = 0.0f;
  float boxSize[2] = {0.0f, 0.0f};
  float textureSize[2] = {0.0f, 0.0f};
  float reserved1[2] = {0.0f, 0.0f};
};
static_assert(sizeof(TexFormatParams) == 96, "TexFormatParam is six vec4");

// The block of a media texture: its colour matrix and chroma offset, the box
// size and its size.
TexFormatParams MakeTexFormatParams(const MediaTexture& texture, const glm::vec2& boxSize);

class PlaneRenderObject : public TextureRenderObject {
 public:
  // "VSParam": model-view-projection and texture-coordinate matrices.
  struct VSParams {
    glm::mat4 mvp{1.0f};
    glm::mat4 texMatrix{1.0f};
  };
  static_assert(sizeof(VSParams) == 128, "VSParam is eight vec4");

  PlaneRenderObject(float width, float height, ImageLayout layout, const std::string& name);
  ~PlaneRenderObject() override;

  int32_t SetupResources() override;
  void PrepareRender(Oryol::Camera* camera, bool newFrame) override;
  ShaderSetupMap ShaderSetups() override;
  void ApplyTextureParams(const std::shared_ptr<MediaTexture>& texture) override;

  float GetPlaneWidth() const { return planeWidth; }
  float GetPlaneHeight() const { return planeHeight; }
  ImageLayout GetPlaneLayout() const { return planeLayout; }
  const VSParams& GetVSParams() const { return vsParams; }
  const TexFormatParams& GetTexFormatParams() const { return texFormatParams; }

 protected:
  TexFormatParams texFormatParams;
  VSParams vsParams;
  float planeWidth;
  float planeHeight;
  ImageLayout planeLayout;
};

// The texture-coordinate matrix of a frame: the vertical flip, then the turn
// by `rotationDegrees` about the texture's centre (about -z).
glm::mat4 FrameTextureMatrix(bool flip, float rotationDegrees);

}  // namespace orxrender
