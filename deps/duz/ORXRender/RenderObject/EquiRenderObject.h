// Footage that already is an equirectangular panorama: drawn on a sphere
// that the view camera looks at from inside (EquiSphereRenderObject),
// redrawn flat as an equirectangular image after the content rotation and
// the stabilisation (EquiPlaneRenderObject), or flat in Mercator projection
// (MercatorPlaneRenderObject). The factory picks the object for a render
// model type.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "RenderModel/RenderModelType.h"
#include "RenderObject/PlaneRenderObject.h"
#include "RenderObject/SphericalRenderObject.h"

namespace orxrender {

struct EquiObjectParams {
  float radius = 1.0f;
  int32_t slice = 100;  // mesh columns
  uint8_t stack = 50;   // mesh rows
  uint8_t imageLayout = 0;
  int32_t inputEquiType = 0;     // 1: the input covers half a turn in azimuth
  float maxVerticalAngle = 0.0f;  // radians, the Mercator latitude limit
};

// The height of the Mercator map for latitudes up to `maxLatitude`
// (radians): 2 ln(1 / cos a + tan a).
float MercatorMapHeight(float maxLatitude);

class EquiRenderObject : public SphericalRenderObject {
 public:
  // Types 3 (sphere), 12 (plane) and 15 (Mercator plane); any other type is
  // a programming error (failed check). The fixed box size is the type's.
  static std::unique_ptr<EquiRenderObject> CreateObject(const RenderModelType& type);
  // The settings of the factory's objects, from the type.
  static EquiObjectParams MakeParams(const RenderModelType& type);

  EquiRenderObject(const EquiObjectParams& params, const std::string& name);
  ~EquiRenderObject() override;

  const EquiObjectParams& GetParams() const { return params_; }
  const TexFormatParams& GetTexFormatParams() const { return texFormatParams; }

 protected:
  // The pipeline of these objects: no blending, depth less-or-equal with
  // writes into a depth-only buffer, the given face culled.
  Oryol::PipelineSetup pipelineTemplate(const Oryol::VertexLayout& layout, Oryol::Face::Code culled);
  // The grid of the two plane objects, as mesh 0, and their pipelines.
  int32_t setupPlane();
  // "TexFormatParam" of the texture at the fragment slot (nothing without a
  // texture).
  void applyTexFormat(const std::shared_ptr<MediaTexture>& texture, int32_t slot);

  EquiObjectParams params_;
  TexFormatParams texFormatParams;
};

class EquiSphereRenderObject : public EquiRenderObject {
 public:
  EquiSphereRenderObject(const EquiObjectParams& params, const std::string& name);
  ~EquiSphereRenderObject() override;
  int32_t SetupResources() override;
  void PrepareRender(Oryol::Camera* camera, bool newFrame) override;
  ShaderSetupMap ShaderSetups() override;
  void ApplyTextureParams(const std::shared_ptr<MediaTexture>& texture) override;
};

class EquiPlaneRenderObject : public EquiRenderObject {
 public:
  EquiPlaneRenderObject(const EquiObjectParams& params, const std::string& name);
  ~EquiPlaneRenderObject() override;
  int32_t SetupResources() override;
  void PrepareRender(Oryol::Camera* camera, bool newFrame) override;
  ShaderSetupMap ShaderSetups() override;
  void ApplyTextureParams(const std::shared_ptr<MediaTexture>& texture) override;
};

class MercatorPlaneRenderObject : public EquiRenderObject {
 public:
  MercatorPlaneRenderObject(const EquiObjectParams& params, const std::string& name);
  ~MercatorPlaneRenderObject() override;
  int32_t SetupResources() override;
  void PrepareRender(Oryol::Camera* camera, bool newFrame) override;
  ShaderSetupMap ShaderSetups() override;
  void ApplyTextureParams(const std::shared_ptr<MediaTexture>& texture) override;
};

}  // namespace orxrender
