// The base of every render object that draws the frames of a media source.
// It keeps one program and one pipeline per texture format of the incoming
// frames ("RGB", "NV12", "YUV"; "OES" where a subclass offers one), binds a
// frame's media textures and their sub-planes to the slots of the program of
// the frame's format by texture name, runs the draw sequence of a pass
// (prepare, texture parameters, draw, then tell the textures they were
// consumed) and computes the filtering box size, the number of source texels
// one output pixel covers.
//
// Texture names: an image is "samplerImage" or "tex", a second image takes
// the suffix "Right", and sub-plane k of an image appends "_sub" and k.
//
// Subclasses supply the mesh, the uniform blocks and the programs through
// SetupResources (which calls SetupPipelineGroup), PrepareRender, ShaderSetups
// and ApplyTextureParams. Created anywhere; initialised, updated, drawn and
// destroyed on the render thread that owns the graphics context. Bound
// textures are held weakly: the frame source keeps the frame alive, and a
// texture that dies between update and draw suppresses the draw.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>

#include "Engine/Render/RenderObject.h"
#include "Gfx/GfxSetup.h"

namespace Oryol {
class Camera;
}

namespace orxrender {

class FrameTextureData;
class MediaTexture;

// The roll of a camera orientation in degrees, from its quaternion
// (x, y, z, w): t = xy + zw; 90 above t = 0.499, -90 below -0.499, else
// atan2(2t, 1 - 2(x^2 + z^2)).
float CameraRollDegrees(const glm::quat& q);

class TextureRenderObject : public Oryol::RenderObjectGroup {
 public:
  using ShaderSetupMap = std::map<std::string, Oryol::ShaderSetup>;

  explicit TextureRenderObject(const std::string& name);
  ~TextureRenderObject() override;

  // The group's forwarding, then the pass camera is recorded.
  void OnBeforeRenderPass(Oryol::Camera* camera, const glm::vec4& rect) override;
  // The pass camera is dropped, then the group's forwarding.
  void OnAfterRenderPass(Oryol::Camera* camera) override;
  // Draws the bound frame (when every bound texture is alive and their number
  // is TextureCount), signals the textures consumed, then renders the
  // children; returns the children's last non-zero result.
  int32_t Render(Oryol::Camera* camera) override;
  bool IsScene() override { return false; }

  // Media textures drawn per frame.
  virtual int32_t TextureCount() { return 1; }
  // The image texture names of the "RGB" program for TextureCount images.
  virtual std::vector<std::string> TextureNames();
  // Orthographic form: the pass camera's extent over the scene's viewport.
  virtual glm::vec2 GetFilteringBoxSize(int width, int height);
  // Applies the draw state and the per-draw uniform blocks.
  virtual void PrepareRender(Oryol::Camera* camera, bool newFrame) = 0;
  // Primitive group 0, one instance.
  virtual void Draw();
  // Binds the frame's textures for the next draws; false (with an error
  // line) for a frame of mixed formats, of a format without a pipeline or
  // with fewer textures than the program needs.
  virtual bool UpdateMediaTextures(const std::shared_ptr<FrameTextureData>& frame, double sampleTime);
  // Program per format name.
  virtual ShaderSetupMap ShaderSetups() = 0;
  // Uploads the texture-format block of the first bound texture.
  virtual void ApplyTextureParams(const std::shared_ptr<MediaTexture>& texture) = 0;

  // One pipeline per format from the template (its shader set per format);
  // a format whose shader or pipeline cannot be made is logged and left out.
  // Call once from SetupResources. Returns true.
  bool SetupPipelineGroup(const Oryol::PipelineSetup& pipelineTemplate);
  // Fragment bind slots of TextureNames in the format's program; empty when
  // a name is missing (or the format is unknown, with an error line).
  std::vector<int32_t> TextureIndices(const std::string& format);
  // The same for sub-plane k of each name.
  std::vector<int32_t> TextureIndicesSubPlane(const std::string& format, int subPlane);
  // Stage 0 vertex, 1 fragment: puts the texture into the slot of `name` in
  // the program of the current format.
  bool BindTexture(int stage, const std::string& name, Oryol::Id id);

  int32_t GetTextureWidth() const { return textureWidth; }
  int32_t GetTextureHeight() const { return textureHeight; }
  void SetRenderTargetSize(int32_t width, int32_t height) {
    renderTargetSize[0] = width;
    renderTargetSize[1] = height;
  }
  glm::ivec2 GetRenderTargetSize() const { return glm::ivec2(renderTargetSize[0], renderTargetSize[1]); }
  Oryol::Camera* GetCurrentCamera() const { return passCamera; }
  void SetFixedFilteringBoxSize(float size) { fixedFilteringBoxSize = size; }
  float GetFixedFilteringBoxSize() const { return fixedFilteringBoxSize; }
  const std::string& GetTextureFormat() const { return textureFormat; }
  const Oryol::DrawState& GetDrawState() const { return drawState; }
  bool HasPipeline(const std::string& format) const { return pipelineGroup_.count(format) != 0; }

 protected:
  // ShaderSetups, made once.
  const ShaderSetupMap& shaderSetupMap();
  // Uploads a uniform block of the current format's program with the layout
  // hash that program declares for the block at (stage, slot).
  void applyUniformBlock(Oryol::ShaderStage::Code stage, int32_t slot, const void* data, int32_t byteSize);

  bool newFrame = false;
  bool textureFlip = false;
  float textureRotation = 0.0f;
  double sampleTime = 0.0;
  std::string textureFormat;
  int32_t textureWidth = 0;
  int32_t textureHeight = 0;
  std::vector<std::weak_ptr<MediaTexture>> boundTextures;
  Oryol::DrawState drawState;
  std::map<std::string, Oryol::Id> pipelineGroup_;
  int32_t renderTargetSize[2] = {0, 0};
  Oryol::Camera* passCamera = nullptr;
  float fixedFilteringBoxSize = 0.0f;

 private:
  std::vector<int32_t> fragmentSlots(const std::string& format, const std::string& suffix);

  std::unique_ptr<ShaderSetupMap> shaderSetups_;
};

}  // namespace orxrender
