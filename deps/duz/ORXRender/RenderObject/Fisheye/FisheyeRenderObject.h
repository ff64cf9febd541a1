// The spherical render object for raw fisheye footage: the lens description
// and the mesh and stitching options of the render model type, the content
// angle of the lens images, and the factory that picks the concrete fisheye
// object (single-lens dewarp, two-lens stitch, dynamic stitch, point of view)
// for a render model type.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>

#include "CameraModel/FisheyeImageModel.h"
#include "CameraModel/FisheyeModel.h"
#include "RenderModel/RenderModelType.h"
#include "RenderObject/PlaneRenderObject.h"
#include "RenderObject/SphericalRenderObject.h"

namespace orxrender {

// The settings of a fisheye object, copied into it.
struct FisheyeObjectParams {
  float radius = 1.0f;
  bool useIcoSphere = false;
  int32_t slice = 100;
  uint8_t stack = 50;
  int32_t icoSphereDivideLevel = 1;
  uint8_t imageLayout = 0;
  std::shared_ptr<FisheyeModel> fisheyeModel;
  bool dynamicVertex = true;
  glm::mat4 modelRotation{1.0f};
  int32_t mapWidth = 200;
  int32_t mapHeight = 100;
  bool stabilizationEnabled = true;
  bool dynamicStitchFlag = false;
  float blendAngle = 0.10472f;  // radians
  int32_t hwaccelFlags = 15;
  int32_t pointOfView = 0;
  int32_t handleOptionCode = 0;
  std::string handleOptionText;

  // Lens i's image model; in a merged picture of several lenses its width
  // and centre x are those within lens i's part of the picture.
  FisheyeImageModel GetLensImageModel(size_t lens) const;
  // The polar angles (radians, from +z) lens i covers as the one-lens objects
  // show it, from its own front along -z: pi less half its field of view to
  // pi, for every lens.
  std::pair<float, float> GetLensPolarRange(size_t lens) const;
};

// The angle (degrees) at which the lens type's polynomial reaches the
// visible radius v of a circle of radius R; half the nominal field of view
// when the whole circle is visible; -1 without a root in range.
double ResolveLensContentAngle(double circleRadius, double visibleRadius, int lensType);

class FisheyeRenderObject;

// One row of the fisheye object factory: the type and condition that select
// it, the object name and its maker (null while the object's class is not
// part of the build). A render-model type may carry a table of its own.
struct FisheyeObjectRow {
  RenderModelType::Type type;
  std::function<bool(const RenderModelType&)> condition;
  const char* name;
  std::function<std::unique_ptr<FisheyeRenderObject>(const FisheyeObjectParams&, const RenderModelType&,
                                                     const char* name)>
      make;
};

class FisheyeRenderObject : public SphericalRenderObject {
 public:
  // The fisheye object of the type (which must carry a fisheye model), from
  // the type's own object table when it carries one, else from the engine's
  // rows; there a type whose dynamic-stitch type is not 0 gives the
  // dynamic-stitch sphere (type 2) or panorama (type 11). A type that is no
  // fisheye type, or whose object is not part of this build, is a
  // programming error (failed check).
  static std::unique_ptr<FisheyeRenderObject> CreateObject(const RenderModelType& type, bool stabilizationEnabled);
  // The object's settings for the type: the type's fields, the caller's
  // stabilisation flag, the half turn of the dewarp types whose fisheye index
  // is not the lens type's own, and the halved slice of the half-turn plane.
  static FisheyeObjectParams MakeParams(const RenderModelType& type, bool stabilizationEnabled);
  // The engine's own rows (a type without a table of its own uses them).
  static const std::vector<FisheyeObjectRow>& EngineObjectRows();

  FisheyeRenderObject(const FisheyeObjectParams& params, const std::string& name);
  ~FisheyeRenderObject() override;

  // The angle the first lens image's height covers, radians.
  float GetContentMaxAngle() override;
  const FisheyeObjectParams& GetParams() const { return params_; }

 protected:
  // The media texture's "TexFormatParam" block (colour matrix, chroma
  // offset, this object's box size, texture size) into `block`, uploaded to
  // fragment slot 1; nothing without a texture.
  void applyTexFormatBlock(const std::shared_ptr<MediaTexture>& texture, TexFormatParams& block);

  FisheyeObjectParams params_;
};

}  // namespace orxrender
