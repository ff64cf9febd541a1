/*
 * Implements the render model type: its construction, comparison, offset handling, log text,
 * facing rotations and texture transforms. What depends on the kind of model, such as category,
 * name and offset rules, comes from one table that is searched by type value. An offset text is
 * resolved into a fisheye model, and the text is produced again from that model when asked for.
 * Copies of a type share the fisheye model by pointer, so a new offset replaces the pointer.
 */
#include "RenderModel/RenderModelType.h"

#include <cmath>
#include <sstream>

#include "Source/FisheyeResolve.h"
#include "Source/LensPredefine.h"
#include "Source/OffsetText.h"
#include "Source/RenderOffset.h"
#include "llog/llog.h"

namespace orxrender {
namespace {

// When an offset suits a type.
enum class OffsetRule { kNever, kAlways, kTwoLenses, kOneLens };

struct TypeInfo {
  int value;
  const char* name;  // null: the type has no entry in the name table
  int category;      // 0: none
  bool needsOffset;
  OffsetRule rule;
};

// A new enumerator needs a row here. Without one it gets category 3 with an error log, needs no
// offset, suits no offset and is named "Unknown: " plus its number. A row with a null name, such
// as PLANE_14, is also printed as "Unknown: 14".
constexpr TypeInfo kTypes[] = {
    {RenderModelType::AUTO, "AUTO", 0, false, OffsetRule::kNever},
    {RenderModelType::SPHERE_AUTO, "SPHERE_AUTO", 0, false, OffsetRule::kNever},
    {RenderModelType::SPHERE_STITCHING, "SPHERE_STITCHING", 1, true, OffsetRule::kTwoLenses},
    {RenderModelType::SPHERE_EQUIRECTANGULAR, "SPHERE_EQUIRECTANGULAR", 1, false, OffsetRule::kAlways},
    {RenderModelType::SPHERE_FISHEYE_DEWARP, "SPHERE_FISHEYE_DEWARP", 1, true, OffsetRule::kOneLens},
    {RenderModelType::PLANE_AUTO, "PLANE_AUTO", 0, false, OffsetRule::kNever},
    {RenderModelType::PLANE_STITCHING, "PLANE_STITCHING", 2, true, OffsetRule::kTwoLenses},
    {RenderModelType::PLANE_EQUIRECTANGULAR, "PLANE_EQUIRECTANGULAR", 2, false, OffsetRule::kAlways},
    {RenderModelType::PLANE_FISHEYE_DEWARP, "PLANE_FISHEYE_DEWARP", 2, true, OffsetRule::kOneLens},
    {RenderModelType::PLANE_14, nullptr, 0, false, OffsetRule::kTwoLenses},
    {RenderModelType::PLANE_MERCATOR, nullptr, 0, false, OffsetRule::kNever},
    {RenderModelType::PLANE, "PLANE", 3, false, OffsetRule::kAlways},
};

const TypeInfo* FindType(int value) {
  for (const TypeInfo& t : kTypes) {
    if (t.value == value) return &t;
  }
  return nullptr;
}

// |a - b| <= 1e-6; false for NaN.
bool Near(float a, float b) { return std::fabs(a - b) <= 1e-6f; }

}  // namespace

RenderModelType::RenderModelType(Type t) : type(t) {}

// Base of the other fisheye makers: each calls this one, directly or through
// MakeSphereFisheyeDewarp, then overwrites the type and adds its own fields. A field set here
// therefore reaches all four. The model is shared, not cloned.
RenderModelType RenderModelType::MakeSphereStitching(const std::shared_ptr<FisheyeModel>& model,
                                                     bool dynamicVertex, ImageLayout layout,
                                                     int32_t contentModel) {
  RenderModelType t(SPHERE_STITCHING);
  t.fisheyeModel = model;
  t.dynamicVertex = dynamicVertex;
  t.imageLayout = layout;
  t.contentModel = contentModel;
  return t;
}

RenderModelType RenderModelType::MakeSphereFisheyeDewarp(const std::shared_ptr<FisheyeModel>& model,
                                                         int32_t fisheyeIndex, bool dynamicVertex,
                                                         ImageLayout layout, int32_t contentModel) {
  RenderModelType t = MakeSphereStitching(model, dynamicVertex, layout, contentModel);
  t.type = SPHERE_FISHEYE_DEWARP;
  t.fisheyeIndex = fisheyeIndex;
  return t;
}

RenderModelType RenderModelType::MakePlaneStitching(const std::shared_ptr<FisheyeModel>& model,
                                                    bool dynamicVertex, ImageLayout layout,
                                                    int32_t contentModel) {
  RenderModelType t = MakeSphereStitching(model, dynamicVertex, layout, contentModel);
  t.type = PLANE_STITCHING;
  return t;
}

RenderModelType RenderModelType::MakePlaneFisheyeDewarp(const std::shared_ptr<FisheyeModel>& model,
                                                        int32_t fisheyeIndex, bool dynamicVertex,
                                                        int32_t outputEquiType, ImageLayout layout,
                                                        int32_t contentModel) {
  RenderModelType t = MakeSphereFisheyeDewarp(model, fisheyeIndex, dynamicVertex, layout, contentModel);
  t.type = PLANE_FISHEYE_DEWARP;
  t.outputEquiType = outputEquiType;
  return t;
}

// Base of the plane and Mercator makers, which change the type afterwards. The fisheye model stays
// null, as these types need no offset.
RenderModelType RenderModelType::MakeSphereEquirectangular(int32_t inputEquiType, ImageLayout layout,
                                                           int32_t contentModel) {
  RenderModelType t(SPHERE_EQUIRECTANGULAR);
  t.inputEquiType = inputEquiType;
  t.imageLayout = layout;
  t.contentModel = contentModel;
  return t;
}

RenderModelType RenderModelType::MakePlaneEquirectangular(int32_t inputEquiType, ImageLayout layout,
                                                          int32_t contentModel) {
  RenderModelType t = MakeSphereEquirectangular(inputEquiType, layout, contentModel);
  t.type = PLANE_EQUIRECTANGULAR;
  return t;
}

RenderModelType RenderModelType::MakePlaneMercator(float maxVerticalAngle, int32_t inputEquiType,
                                                   ImageLayout layout, int32_t contentModel) {
  RenderModelType t = MakeSphereEquirectangular(inputEquiType, layout, contentModel);
  t.type = PLANE_MERCATOR;
  t.maxVerticalAngle = maxVerticalAngle;
  return t;
}

void RenderModelType::SetStitchOptions(int32_t code, const std::string& text) {
  stitchOptionCode = code;
  stitchOptionText = text;
}

int32_t RenderModelType::GetStitchOptions(std::string* text) const {
  if (text) *text = stitchOptionText;
  return stitchOptionCode;
}

int RenderModelType::GetCategory() const {
  const TypeInfo* info = FindType(type);
  if (info && info->category != 0) return info->category;
  LLOG(ERROR) << "RenderModelType::GetCategory with an unsupport type orwith an auto type: "
              << Describe();
  return 3;
}

bool RenderModelType::NeedsOffset() const {
  const TypeInfo* info = FindType(type);
  return info && info->needsOffset;
}

bool RenderModelType::IsOffsetCompatible(int t, const std::string& offset) {
  const TypeInfo* info = FindType(t);
  const OffsetRule rule = info ? info->rule : OffsetRule::kNever;
  // Decided before the text is looked at, so an equirectangular or PLANE type accepts even an
  // empty or malformed offset.
  if (rule == OffsetRule::kAlways) return true;
  if (offset.empty()) return false;
  if (!ZedeVazurozaRer::Func::OffsetIsValid(offset)) {
    LLOG(INFO) << "offset invalid: " << offset;
    return false;
  }
  const int lenses = ZedeVazurozaRer::Func::ResolveLensCountFromOffset(offset);
  // An offset with one lens suits only the dewarp types, while one with two lenses suits both the
  // stitching and the dewarp types. Only kNever reaches the default, since kAlways has already
  // returned.
  switch (rule) {
    case OffsetRule::kTwoLenses:
      return lenses > 1;
    case OffsetRule::kOneLens:
      return lenses > 0;
    default:
      return false;
  }
}

bool RenderModelType::IsOffsetCompatible(const std::string& offset) const {
  return IsOffsetCompatible(type, offset);
}

bool IsSameFisheyeModel(const FisheyeModel& a, const FisheyeModel& b) {
  // Comparing the lens counts first also keeps the index of the loop below valid for both models.
  if (a.lensType != b.lensType || a.variant != b.variant || a.fisheyeParameter != b.fisheyeParameter ||
      a.fisheyeFlag1 != b.fisheyeFlag1 || a.fisheyeFlag2 != b.fisheyeFlag2 ||
      a.models.size() != b.models.size()) {
    return false;
  }
  for (size_t i = 0; i < a.models.size(); ++i) {
    const FisheyeImageModel& x = a.models[i];
    const FisheyeImageModel& y = b.models[i];
    if (x.lensType != y.lensType) return false;
    // The tolerance is absolute. Neighbouring floats from 16 upwards lie more than 1e-6 apart, so
    // larger radii, centres or sizes have to be exactly equal, and only small values get any
    // slack.
    if (!Near(x.radius, y.radius) || !Near(x.centerX, y.centerX) || !Near(x.centerY, y.centerY) ||
        !Near(x.yaw, y.yaw) || !Near(x.pitch, y.pitch) || !Near(x.roll, y.roll) ||
        !Near(static_cast<float>(x.width), static_cast<float>(y.width)) ||
        !Near(static_cast<float>(x.height), static_cast<float>(y.height))) {
      return false;
    }
  }
  return true;
}

// Fields are compared by hand, so one added to the field list is ignored until it is added here.
// Culling, the special blend mode, async, interval, the stitch options and the object table do not
// take part.
bool RenderModelType::IsSameModel(const RenderModelType& o) const {
  if (type != o.type || imageLayout != o.imageLayout || contentModel != o.contentModel) return false;
  const bool needs = NeedsOffset();
  if (needs != o.NeedsOffset()) return false;
  if (needs) {
    // Two missing models do not count as equal: a type that needs an offset but has no model
    // differs even from itself.
    if (!fisheyeModel || !o.fisheyeModel) {
      LLOG(ERROR) << "RenderModelType need offset, but some fisheyeModel is empty.";
      return false;
    }
    if (!IsSameFisheyeModel(*fisheyeModel, *o.fisheyeModel)) return false;
    // The lens index and dynamic vertex flag count only for types that need an offset; two
    // equirectangular types that differ in them can still be the same.
    if (dynamicVertex != o.dynamicVertex || fisheyeIndex != o.fisheyeIndex) return false;
  }
  if (outputEquiType != o.outputEquiType || inputEquiType != o.inputEquiType ||
      dynamicStitchType != o.dynamicStitchType || imageFusion != o.imageFusion ||
      colorAdjust != o.colorAdjust || droneFlag != o.droneFlag || accuracyLevel != o.accuracyLevel) {
    return false;
  }
  // Angles are compared exactly, without the tolerance used for lens values, and a NaN angle makes
  // the types differ.
  if (!(dynamicStitchBlendAngle == o.dynamicStitchBlendAngle) || hwaccelFlags != o.hwaccelFlags ||
      mapWidth != o.mapWidth || mapHeight != o.mapHeight || useIcoSphere != o.useIcoSphere ||
      icoSphereDivideLevel != o.icoSphereDivideLevel || slice != o.slice || stack != o.stack ||
      planeRotationDegree != o.planeRotationDegree) {
    return false;
  }
  if (!(maxVerticalAngle == o.maxVerticalAngle) || directionalViewDisabled != o.directionalViewDisabled) {
    return false;
  }
  return fixedBoxFilteringSize == o.fixedBoxFilteringSize && povMode == o.povMode;
}

void RenderModelType::SetOffset(const std::string& offset) {
  if (offset.empty()) {
    fisheyeModel.reset();
    return;
  }
  std::shared_ptr<FisheyeModel> fresh = ZedeVazurozaRer::Func::ResolveFisheyeModel(offset);
  // The carry-over needs an old model. After an empty offset has cleared it, the next offset
  // starts with the parameter and flags that the resolver gives.
  if (fisheyeModel && fresh) {
    fresh->fisheyeParameter = fisheyeModel->fisheyeParameter;
    fresh->fisheyeFlag1 = fisheyeModel->fisheyeFlag1;
    fresh->fisheyeFlag2 = fisheyeModel->fisheyeFlag2;
  }
  // Assigned even when resolving failed, so a bad offset drops the old model and GetOffset then
  // returns an empty string. Copies of this type keep the old model.
  fisheyeModel = fresh;
  if (!fisheyeModel) LLOG(ERROR) << "offset is invalid!";
}

std::string RenderModelType::GetOffset() const {
  return fisheyeModel ? fisheyeModel->ToOffsetString() : std::string();
}

std::string RenderModelType::TypeToString(int t) {
  const TypeInfo* info = FindType(t);
  if (info && info->name) return info->name;
  return "Unknown: " + std::to_string(t);
}

// Gives "SPHERE_STITCHING(offset: empty )" for a stitching sphere without a model, and just
// "PLANE" for a flat picture. GetCategory logs this text, so calling GetCategory from here would
// recurse without end for a type that has no category.
std::string RenderModelType::Describe() const {
  std::string text = TypeToString(type);
  if (NeedsOffset()) {
    text += "(offset: ";
    text += fisheyeModel ? GetOffset() : std::string("empty");
    text += " )";
  }
  return text;
}

std::string RenderModelType::InfoText() const {
  std::ostringstream s;
  // Keeps a point as the decimal separator and no digit grouping, whatever the global locale is.
  s.imbue(std::locale::classic());
  // The casts make one-byte values print as numbers; without one, a stack of 50 would appear as
  // the character 2.
  s << "\n type:" << static_cast<int>(type) << ",\n imageLayout:" << static_cast<int>(imageLayout.Value())
    << ",\n fisheye index:" << fisheyeIndex << ",\n dynamicVertex:" << dynamicVertex
    << ",\n outputEquiType:" << outputEquiType << ",\n inputEquiType:" << inputEquiType
    << ",\n content model: " << contentModel << ",\n planeRotationDegree:" << planeRotationDegree
    << ",\n slice:" << slice << ",\n stack:" << static_cast<int>(stack)
    << ",\n icoSphereDivideLevel:" << icoSphereDivideLevel
    << ",\n fixed box filtering size: " << fixedBoxFilteringSize << ",\n use Ico Sphere:" << useIcoSphere
    << ",\n maxVerticalAngle:" << maxVerticalAngle << ",\n dynamicStitch Type:" << dynamicStitchType
    << ",\n frustomCullingEnable_:" << frustomCullingEnable;
  const std::string offset = GetOffset();
  if (!offset.empty()) s << "\n offset: " << offset;
  if (dynamicStitchType != 0) {
    // Radians to degrees: the default 0.10472 prints as about 6.
    const float degrees = dynamicStitchBlendAngle * 57.29578f;
    s << "\n dynamic stitch blend angle: " << degrees << " degree"
      << "\n image fusion: " << (imageFusion ? "ON" : "OFF") << ",\n color adjust: " << (colorAdjust ? "ON" : "OFF")
      << ",\n accuracyLevel: " << accuracyLevel << ",\n map size: " << mapWidth << "x" << mapHeight
      << ",\n Drone flag:" << (droneFlag ? "true" : "false") << ", hwaccel flags: " << hwaccelFlags
      << ",\n async: " << (async ? "YES" : "NO") << ", interval: " << interval;
  }
  s << "\n";
  return s.str();
}

void RenderModelType::PrintInfo() const { LLOG(INFO) << InfoText(); }

// The facing comes from the variant and the lens type of the first lens; without a model it is 0,
// which means no turn in GetFacingRotation.
int RenderModelType::GetDefaultFacing() const {
  if (!fisheyeModel) return 0;
  return ZedeVazurozaRer::ResolveFisheyeIndexByLensType(fisheyeModel->variant,
                                                        fisheyeModel->GetModel(0).lensType);
}

glm::quat RenderModelType::GetFacingRotation(int facing) const {
  const bool dewarp = type == SPHERE_FISHEYE_DEWARP || type == PLANE_FISHEYE_DEWARP;
  // A dewarp type shows one lens, so its own lens index decides and the argument is ignored. For
  // the other types facing 1 asks for the turn, and any other value gives the identity.
  const bool turn = dewarp ? fisheyeIndex == 1 : facing == 1;
  if (!turn) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  // A quaternion holds half the angle, so pi / 2 stands for a turn of 180 degrees about the y
  // axis. The result is about (w 0, y 1), which sends the direction (0, 0, -1) to (0, 0, 1).
  const float half = 3.14159265358979323846f / 2.0f;
  return glm::quat(std::cos(half), 0.0f, std::sin(half), 0.0f);
}

glm::mat4 RenderModelType::GetFacingRotationMatrix(int facing) const {
  return glm::mat4_cast(GetFacingRotation(facing));
}

glm::mat4 RenderModelType::GetDefaultFacingRotationMatrix() const {
  return GetFacingRotationMatrix(GetDefaultFacing());
}

bool RenderModelType::UseDirectionalView() const {
  return type == SPHERE_STITCHING && !directionalViewDisabled;
}

namespace {

glm::mat3 Translate(float x, float y) {
  glm::mat3 m(1.0f);
  // GLM indexes the column first, so this is the third column, which is multiplied by the 1 in (u,
  // v, 1).
  m[2][0] = x;
  m[2][1] = y;
  return m;
}

glm::mat3 Scale(float x, float y) {
  glm::mat3 m(1.0f);
  m[0][0] = x;
  m[1][1] = y;
  return m;
}

}  // namespace

glm::mat3 LayoutTextureTransform(ImageLayout layout) {
  switch (layout.Value()) {
    case ImageLayout::LEFT_HALF:
      return Scale(0.5f, 1.0f);
    case ImageLayout::RIGHT_HALF:
      // The right factor acts first: u = 0.4 is scaled to 0.2, then shifted to 0.7. In the reverse
      // order the shift would be halved too, giving 0.45, outside the right half.
      return Translate(0.5f, 0.0f) * Scale(0.5f, 1.0f);
    case ImageLayout::TOP_HALF:
      return Scale(1.0f, 0.5f);
    case ImageLayout::BOTTOM_HALF:
      return Translate(0.0f, 0.5f) * Scale(1.0f, 0.5f);
    default:
      return glm::mat3(1.0f);
  }
}

glm::mat3 LensTextureTransform(ImageLayout layout, int lensIndex, bool mirror) {
  glm::mat3 m(1.0f);
  if (layout == ImageLayout::RESPECTIVE_2_IMAGES) {
    if (lensIndex == 1) m = m * Translate(-1.0f, 0.0f);
    m = m * Scale(2.0f, 1.0f);
  }
  // Multiplied in last, so the mirror acts first, while u still refers to the merged picture. It
  // flips within the lens's own half: lens 0 gets 0.5 - u and lens 1 gets 1.5 - u. For lens 1, u =
  // 0.6 becomes 0.9, and with separate images then 0.8.
  if (mirror) {
    if (lensIndex == 0) m = m * Translate(0.5f, 0.0f);
    if (lensIndex == 1) m = m * Translate(1.5f, 0.0f);
    m = m * Scale(-1.0f, 1.0f);
  }
  return m;
}

}  // namespace orxrender
