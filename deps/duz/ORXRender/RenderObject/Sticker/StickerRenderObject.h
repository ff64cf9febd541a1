#pragma once
// A picture (a sticker or the logo) fixed to a direction of the 360-degree
// scene, sized by an angle and rolled about its own centre. The mesh kind
// decides how it is drawn: a curved patch of the view sphere drawn with the
// scene's camera, or a grid over a whole equirectangular target whose
// fragments decide whether they show the sticker (the sticker flattened into
// the panorama). All operations run on the render thread of the scene that
// holds the object.
#include <cstdint>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "Engine/Render/RenderObject.h"
#include "Gfx/GfxSetup.h"
#include "RenderObject/PlaneRenderObject.h"

namespace orxrender {

class Asset;

// One sticker.
struct StickerParam {
  float size = 0.0f;                       // angular width and height, radians
  glm::vec3 direction{0.0f, -1.0f, 0.0f};  // unit direction of its centre
  std::shared_ptr<Asset> image;            // the picture (an image asset)
  float angle = 0.0f;                      // roll about the direction, radians
  bool mirror = false;                     // mirrored horizontally
  bool rotateFromNadir = false;            // shortest arc from (0, -1, 0)
  int32_t id = 0;
};

// Position as three floats, TexCoord0 as two.
Oryol::VertexLayout StickerVertexLayout();

class StickerMesh {
 public:
  virtual ~StickerMesh();
  // Invalid id when the program cannot be made.
  virtual Oryol::Id CreateShader(Oryol::Gfx& gfx) = 0;
  virtual Oryol::Id CreateMesh(Oryol::Gfx& gfx, float radius, float width, float height) = 0;
  virtual void AdjustPipeline(Oryol::PipelineSetup& pipeline) = 0;
  // mvp: projection * view * model; rotation: turns -Y onto the sticker.
  virtual void ApplyUniforms(Oryol::Gfx& gfx, const glm::mat4& mvp, const glm::mat4& rotation) = 0;
  virtual void SetTransform(const glm::mat4&) {}
  virtual void SetMirror(bool on) = 0;
  // Called with the image texture's size once it is made.
  virtual void SetImageSize(int, int) {}
};

// A patch of the sphere facing -Y (20 x 20 cells), drawn with
// "NormalProgram"; the image is read plainly (identity colour matrix, no
// box filter).
class SphereStickerMesh : public StickerMesh {
 public:
  struct VSParams {
    glm::mat4 mvp{1.0f};
    glm::mat4 texMatrix{1.0f};
  };
  Oryol::Id CreateShader(Oryol::Gfx& gfx) override;
  Oryol::Id CreateMesh(Oryol::Gfx& gfx, float radius, float width, float height) override;
  void AdjustPipeline(Oryol::PipelineSetup& pipeline) override;
  void ApplyUniforms(Oryol::Gfx& gfx, const glm::mat4& mvp, const glm::mat4& rotation) override;
  void SetMirror(bool on) override;
  void SetImageSize(int width, int height) override;

  const VSParams& GetVSParams() const { return vsParams; }
  const TexFormatParams& GetTexFormatParams() const { return texFormatParams; }

 private:
  VSParams vsParams;
  TexFormatParams texFormatParams;
  Oryol::ShaderSetup shaderSetup;
};

// A 100 x 50 grid over the target, drawn with "StickerFlattenProgram": each
// fragment's panorama direction is turned into sticker space, and only those
// within half the size of the centre on both axes show the image.
class PlaneStickerMesh : public StickerMesh {
 public:
  struct VSParams {
    glm::mat4 mvp{1.0f};
    glm::mat4 directionMatrix{1.0f};
  };
  Oryol::Id CreateShader(Oryol::Gfx& gfx) override;
  Oryol::Id CreateMesh(Oryol::Gfx& gfx, float radius, float width, float height) override;
  void AdjustPipeline(Oryol::PipelineSetup& pipeline) override;
  void ApplyUniforms(Oryol::Gfx& gfx, const glm::mat4& mvp, const glm::mat4& rotation) override;
  void SetTransform(const glm::mat4& matrix) override { viewTransform = matrix; }
  void SetMirror(bool on) override { mirror = on; }

  const VSParams& GetVSParams() const { return vsParams; }
  const glm::vec4& GetFSParams() const { return fsParams; }

 private:
  VSParams vsParams;
  glm::vec4 fsParams{0.0f};
  glm::mat4 viewTransform{1.0f};
  bool mirror = false;
  Oryol::ShaderSetup shaderSetup;
};

class StickerRenderObject : public Oryol::RenderObject {
 public:
  static constexpr int32_t kSphereMesh = 1;

  // meshKind 1: the sphere patch; any other value: the flattened sticker.
  StickerRenderObject(float radius, const StickerParam& param, int32_t meshKind, const std::string& name);
  ~StickerRenderObject() override;

  // 0, or -1 when the program cannot be made (no pipeline then).
  int32_t SetupResources() override;
  // 0, or -1 when nothing was drawn (no image texture).
  int32_t Render(Oryol::Camera* camera) override;
  bool IsScene() override { return false; }

  // An empty image keeps the texture drawn so far.
  void SetImage(const std::shared_ptr<Asset>& image);
  void SetDirection(const glm::vec3& direction) { direction_ = direction; }
  void SetAngle(float angle) { angle_ = angle; }
  void SetMirror(bool on);
  // Sphere kind: the node's own transform; plane kind: the view transform of
  // the panorama's directions.
  void SetTransform(const glm::mat4& matrix);

  // The rotation that turns -Y onto the direction, with the roll.
  glm::mat4 StickerMatrix() const;
  int32_t GetMeshKind() const { return meshKind_; }
  float GetSize() const { return size_; }
  const glm::vec3& GetDirection() const { return direction_; }
  float GetAngle() const { return angle_; }
  bool GetMirror() const { return mirror_; }
  const std::shared_ptr<Asset>& GetImage() const { return image_; }
  const Oryol::DrawState& GetDrawState() const { return drawState; }
  StickerMesh* GetMesh() const { return mesh_.get(); }

 private:
  Oryol::DrawState drawState;
  float radius_;
  float size_;
  glm::vec3 direction_;
  std::shared_ptr<Asset> image_;
  float angle_;
  bool mirror_;
  bool rotateFromNadir_;
  int32_t id_;
  int32_t meshKind_;
  std::unique_ptr<StickerMesh> mesh_;
  Oryol::ResourceLabel imageTextureLabel = Oryol::ResourceLabels::Invalid;
};

}  // namespace orxrender
