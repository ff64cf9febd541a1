// What a render model draws and how: the model type, the layout of the lens
// images in the frame textures, the lens model resolved from the camera
// offset, mesh density, view limits, the content fitting rule and the
// dynamic-stitching options. A plain value, copied by value; copies share the
// fisheye model.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>

#include "CameraModel/FisheyeModel.h"

namespace orxrender {

// How lens images are arranged in a frame texture; one byte.
class ImageLayout {
 public:
  enum Value : uint8_t {
    HORIZONTAL_MERGED = 0,  // both lens images side by side (lens 0 left)
    BULLET_TIME = 1,
    RESPECTIVE_2_IMAGES = 2,  // each lens image in a texture of its own
    LEFT_HALF = 3,
    RIGHT_HALF = 4,
    TOP_HALF = 5,
    BOTTOM_HALF = 6,
    LEFT_RIGHT = 7,  // stereo pair side by side
    TOP_BOTTOM = 8,  // stereo pair stacked
  };

  constexpr ImageLayout(int value = HORIZONTAL_MERGED) : value_(static_cast<uint8_t>(value)) {}
  constexpr uint8_t Value() const { return value_; }
  constexpr bool operator==(ImageLayout other) const { return value_ == other.value_; }
  constexpr bool operator!=(ImageLayout other) const { return value_ != other.value_; }
  constexpr bool operator==(int other) const { return value_ == other; }
  constexpr bool operator!=(int other) const { return value_ != other; }

 private:
  uint8_t value_;
};
static_assert(sizeof(ImageLayout) == 1, "ImageLayout is one byte");

enum class PovMode : int32_t {
  NONE = 0,
  ASPECT_4x3_TO_16x9 = 1,  // a 4:3 single-lens view shown as 16:9
};

// The fields of a RenderModelType in declaration order: type, name, accessor
// suffix, default. The constructor, the copy and the accessors are made from
// this list.
#define ORXRENDER_RENDER_MODEL_FIELDS(X)                                        \
  X(ImageLayout, imageLayout, ImageLayout, ImageLayout())                       \
  X(int32_t, contentModel, ContentModel, 0)                                     \
  X(std::shared_ptr<FisheyeModel>, fisheyeModel, FisheyeModel, nullptr)         \
  X(int32_t, fisheyeIndex, FisheyeIndex, 0)                                     \
  X(bool, dynamicVertex, DynamicVertex, false)                                  \
  X(bool, frustomCullingEnable, FrustomCullingEnable, true)                     \
  X(int32_t, dynamicStitchType, DynamicStitchType, 0)                           \
  X(int32_t, accuracyLevel, AccuracyLevel, 0)                                   \
  X(bool, droneFlag, DroneFlag, false)                                          \
  X(bool, imageFusion, ImageFusion, false)                                      \
  X(bool, colorAdjust, ColorAdjust, false)                                      \
  X(bool, specialBlendMode, SpecialBlendMode, false)                            \
  X(float, dynamicStitchBlendAngle, DynamicStitchBlendAngle, 0.10472f)          \
  X(int32_t, hwaccelFlags, HwaccelFlags, 15)                                    \
  X(bool, async, Async, false)                                                  \
  X(int32_t, interval, Interval, 0)                                             \
  X(int32_t, outputEquiType, OutputEquiType, 0)                                 \
  X(int32_t, inputEquiType, InputEquiType, 0)                                   \
  X(bool, useIcoSphere, UseIcoSphere, false)                                    \
  X(int32_t, slice, Slice, 100)                                                 \
  X(uint8_t, stack, Stack, 50)                                                  \
  X(uint32_t, icoSphereDivideLevel, IcoSphereDivideLevel, 1u)                   \
  X(int32_t, planeRotationDegree, PlaneRotationDegree, 0)                       \
  X(float, maxVerticalAngle, MaxVerticalAngle, static_cast<float>(3.14159265358979323846 / 3.0)) \
  X(int32_t, mapWidth, MapWidth, 200)                                           \
  X(int32_t, mapHeight, MapHeight, 100)                                         \
  X(bool, directionalViewDisabled, DirectionalViewDisabled, false)              \
  X(float, fixedBoxFilteringSize, FixedBoxFilteringSize, 0.0f)                  \
  X(PovMode, povMode, PovMode, PovMode::NONE)

struct FisheyeObjectRow;
// The rows from which the fisheye object factory builds the objects of a
// type (see FisheyeRenderObject.h); shared, never changed once made.
using FisheyeObjectTable = std::shared_ptr<const std::vector<FisheyeObjectRow>>;

class RenderModelType {
 public:
  enum Type : int32_t {
    AUTO = 0,
    SPHERE_AUTO = 1,
    SPHERE_STITCHING = 2,
    SPHERE_EQUIRECTANGULAR = 3,
    SPHERE_FISHEYE_DEWARP = 4,
    PLANE_AUTO = 10,
    PLANE_STITCHING = 11,
    PLANE_EQUIRECTANGULAR = 12,
    PLANE_FISHEYE_DEWARP = 13,
    PLANE_14 = 14,
    PLANE_MERCATOR = 15,
    PLANE = 20,
  };

  // Content fitting rules (the field is a plain int32).
  enum ContentModel : int32_t {
    DEFAULT = 0,
    FIT = 1,
    STRETCH = 2,
    FILL = 3,
    SPHERE_STRETCH = 10,
    SPHERE_FIT = 11,
  };

  // The type; every other field at its default.
  explicit RenderModelType(Type type = AUTO);

  static RenderModelType MakeSphereStitching(const std::shared_ptr<FisheyeModel>& model,
                                             bool dynamicVertex, ImageLayout layout,
                                             int32_t contentModel);
  static RenderModelType MakeSphereFisheyeDewarp(const std::shared_ptr<FisheyeModel>& model,
                                                 int32_t fisheyeIndex, bool dynamicVertex,
                                                 ImageLayout layout, int32_t contentModel);
  static RenderModelType MakePlaneStitching(const std::shared_ptr<FisheyeModel>& model,
                                            bool dynamicVertex, ImageLayout layout,
                                            int32_t contentModel);
  static RenderModelType MakePlaneFisheyeDewarp(const std::shared_ptr<FisheyeModel>& model,
                                                int32_t fisheyeIndex, bool dynamicVertex,
                                                int32_t outputEquiType, ImageLayout layout,
                                                int32_t contentModel);
  static RenderModelType MakeSphereEquirectangular(int32_t inputEquiType, ImageLayout layout,
                                                   int32_t contentModel);
  static RenderModelType MakePlaneEquirectangular(int32_t inputEquiType, ImageLayout layout,
                                                  int32_t contentModel);
  static RenderModelType MakePlaneMercator(float maxVerticalAngle, int32_t inputEquiType,
                                           ImageLayout layout, int32_t contentModel);

  Type GetType() const { return type; }
  void SetType(Type value) { type = value; }
#define ORXRENDER_FIELD_ACCESSORS(T, name, Name, def) \
  T Get##Name() const { return name; }                \
  void Set##Name(const T& value) { name = value; }
  ORXRENDER_RENDER_MODEL_FIELDS(ORXRENDER_FIELD_ACCESSORS)
#undef ORXRENDER_FIELD_ACCESSORS

  // The fisheye object rows of this type; null: the engine's own rows.
  // Copied with the type.
  void SetObjectTable(const FisheyeObjectTable& table) { objectTable = table; }
  const FisheyeObjectTable& GetObjectTable() const { return objectTable; }

  void SetStitchOptions(int32_t code, const std::string& text);
  // The code; the text is copied into `text` when it is given.
  int32_t GetStitchOptions(std::string* text = nullptr) const;

  // 1 sphere, 2 plane of 360-degree content, 3 flat picture. A type without a
  // category (the AUTO values, 14, 15, unknown values) logs an error and
  // answers 3, so that a model of it is drawn as a flat picture.
  int GetCategory() const;
  bool NeedsOffset() const;
  static bool IsOffsetCompatible(int type, const std::string& offset);
  bool IsOffsetCompatible(const std::string& offset) const;
  bool IsSameModel(const RenderModelType& other) const;

  // Replaces the fisheye model by the one resolved from `offset` (empty:
  // none); the old model's integer parameter and flags carry over.
  void SetOffset(const std::string& offset);
  std::string GetOffset() const;

  void PrintInfo() const;
  std::string Describe() const;
  // The full description that PrintInfo logs.
  std::string InfoText() const;
  static std::string TypeToString(int type);

  int GetDefaultFacing() const;
  glm::quat GetFacingRotation(int facing) const;
  glm::mat4 GetFacingRotationMatrix(int facing) const;
  glm::mat4 GetDefaultFacingRotationMatrix() const;
  bool UseDirectionalView() const;

 private:
  Type type;
#define ORXRENDER_FIELD_MEMBER(T, name, Name, def) T name = def;
  ORXRENDER_RENDER_MODEL_FIELDS(ORXRENDER_FIELD_MEMBER)
#undef ORXRENDER_FIELD_MEMBER
  int32_t stitchOptionCode = 0;
  std::string stitchOptionText;
  FisheyeObjectTable objectTable;
};

// Equality of two fisheye models as render models compare them: lens code,
// parameter and flags, and per lens the lens type, the six calibration
// values of the offset text and the image size within 1e-6 (NaN unequal).
bool IsSameFisheyeModel(const FisheyeModel& a, const FisheyeModel& b);

// Texture-coordinate transforms on (u, v, 1).
glm::mat3 LayoutTextureTransform(ImageLayout layout);
glm::mat3 LensTextureTransform(ImageLayout layout, int lensIndex, bool mirror);

}  // namespace orxrender
