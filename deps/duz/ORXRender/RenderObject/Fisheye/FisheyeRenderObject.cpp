/*
 * Turns a render model type into a concrete fisheye object and supplies the lens geometry these
 * objects share. CreateObject first gathers the settings with MakeParams, then walks a table of
 * rows and lets the first row whose type and condition both match build the object. Each object
 * keeps its own params_, while the fisheye model inside is held through a shared pointer. The lens
 * helpers work from that model: they give a lens's place in a merged picture, its polar range and
 * the angle its visible image covers.
 */
#include "RenderObject/Fisheye/FisheyeRenderObject.h"

#include <cmath>
#include <functional>
#include <vector>

#include "Base/MediaTexture.h"
#include "CameraModel/QuarticSolver.h"
#include "RenderObject/Fisheye/DynamicStitchDoubleFisheyeRenderObject.h"
#include "RenderObject/Fisheye/DynamicStitchDoubleFisheyeStitchObject.h"
#include "RenderObject/Fisheye/DynamicVertexDoubleFisheyeRenderObject.h"
#include "RenderObject/Fisheye/DynamicVertexDoubleFisheyeStitchObject.h"
#include "RenderObject/Fisheye/DynamicVertexSingleFisheyeRenderObject.h"
#include "RenderObject/Fisheye/DynamicVertexSingleFisheyeStitchObject.h"
#include "RenderObject/Fisheye/PovDynamicVertexSingleFisheyeRenderObject.h"
#include "Source/LensTables.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

constexpr double kPi = 3.14159265358979323846;

bool always(const RenderModelType&) { return true; }
bool pointOfView(const RenderModelType& t) { return static_cast<int32_t>(t.GetPovMode()) != 0; }
bool halfTurnOutput(const RenderModelType& t) { return t.GetOutputEquiType() == 1; }
bool dynamicStitch(const RenderModelType& t) { return t.GetDynamicStitchType() != 0; }

// Frustum culling is set here because it is not part of FisheyeObjectParams; the other makers have
// no such switch to pass on.
std::unique_ptr<FisheyeRenderObject> makeSphere(const FisheyeObjectParams& p, const RenderModelType& t,
                                                const char* name) {
  auto object = std::make_unique<DynamicVertexDoubleFisheyeRenderObject>(p, name);
  object->SetFrustumCullingEnabled(t.GetFrustomCullingEnable());
  return object;
}

std::unique_ptr<FisheyeRenderObject> makeStitch(const FisheyeObjectParams& p, const RenderModelType&,
                                                const char* name) {
  return std::make_unique<DynamicVertexDoubleFisheyeStitchObject>(p, name);
}

std::unique_ptr<FisheyeRenderObject> makeSingleSphere(const FisheyeObjectParams& p, const RenderModelType& t,
                                                      const char* name) {
  return std::make_unique<DynamicVertexSingleFisheyeRenderObject>(p, t.GetFisheyeIndex(), name);
}

// The row's name is ignored: the constructor takes none and passes a fixed name to its base class,
// so the name in the table serves only the table and its error message.
std::unique_ptr<FisheyeRenderObject> makePovSphere(const FisheyeObjectParams& p, const RenderModelType& t,
                                                   const char*) {
  return std::make_unique<PovDynamicVertexSingleFisheyeRenderObject>(p, t.GetFisheyeIndex());
}

std::unique_ptr<FisheyeRenderObject> makeHalfStitch(const FisheyeObjectParams& p, const RenderModelType& t,
                                                    const char* name) {
  return std::make_unique<DynamicVertexSingleFisheyeStitchObject>(p, float(kPi), uint32_t(t.GetFisheyeIndex()), name);
}

std::unique_ptr<FisheyeRenderObject> makeFullStitch(const FisheyeObjectParams& p, const RenderModelType& t,
                                                    const char* name) {
  return std::make_unique<DynamicVertexSingleFisheyeStitchObject>(p, float(2 * kPi), uint32_t(t.GetFisheyeIndex()),
                                                                  name);
}

// The dynamic-stitch settings of the type, in their order: stitch type,
// image fusion, colour adjustment, accuracy, drone flag, then the
// background mode and interval.
template <class T>
std::unique_ptr<FisheyeRenderObject> withStitchSettings(std::unique_ptr<T> object, const RenderModelType& t) {
  // T is still the concrete class here, so its own setters can be called; the pointer is converted
  // to the base type only on return.
  object->SetDynamicStitchType(t.GetDynamicStitchType());
  object->SetImageFusionEnable(t.GetImageFusion());
  object->SetColorAdjustEnable(t.GetColorAdjust());
  object->SetDynamicStitchAccuracyLevel(t.GetAccuracyLevel());
  object->SetDroneFlag(t.GetDroneFlag());
  object->SetAsyncStitch(t.GetAsync());
  object->SetStitchInterval(t.GetInterval());
  return object;
}

std::unique_ptr<FisheyeRenderObject> makeDynamicStitchSphere(const FisheyeObjectParams& p, const RenderModelType& t,
                                                             const char* name) {
  return withStitchSettings(std::make_unique<DynamicStatichDoubleFisheyeRenderObject>(p, name), t);
}

std::unique_ptr<FisheyeRenderObject> makeDynamicStitchPlane(const FisheyeObjectParams& p, const RenderModelType& t,
                                                            const char* name) {
  return withStitchSettings(std::make_unique<DynamicStitchDoubleFisheyeStitchObject>(p, name, false), t);
}

// Order matters, since CreateObject takes the first match. Within one type the conditional row has
// to stand before the row with always, which would otherwise hide it. For example,
// SPHERE_STITCHING with a dynamic stitch type of 0 fails dynamicStitch and falls through to
// makeSphere.
const std::vector<FisheyeObjectRow>& objectRows() {
  static const std::vector<FisheyeObjectRow> rows = {
      {RenderModelType::SPHERE_FISHEYE_DEWARP, pointOfView, "PovDynamicVertexSingleFisheyeRenderObject", makePovSphere},
      {RenderModelType::SPHERE_FISHEYE_DEWARP, always, "DynamicVertexSingleFisheyeRenderObject", makeSingleSphere},
      {RenderModelType::PLANE_FISHEYE_DEWARP, halfTurnOutput, "DynamicVertexSingleFisheyeStitchObject", makeHalfStitch},
      {RenderModelType::PLANE_FISHEYE_DEWARP, always, "DynamicVertexSingleFisheyeStitchObject", makeFullStitch},
      {RenderModelType::PLANE_STITCHING, dynamicStitch, "DynamicStitchDoubleFisheyeStitchObject", makeDynamicStitchPlane},
      {RenderModelType::PLANE_STITCHING, always, "DynamicVertexDoubleFisheyeStitchObject", makeStitch},
      {RenderModelType::SPHERE_STITCHING, dynamicStitch, "DynamicStatichDoubleFisheyeRenderObject", makeDynamicStitchSphere},
      {RenderModelType::SPHERE_STITCHING, always, "DynamicVertexDoubleFisheyeRenderObject", makeSphere},
  };
  return rows;
}

// A half turn about the vertical axis.
glm::mat4 halfTurnAboutY() {
  // The matrix is filled column by column and maps (x, y, z) to (-x, y, -z). The sine of the
  // rounded pi is about 1e-16 and not exactly 0, so compare the result with a tolerance.
  const float c = static_cast<float>(std::cos(kPi)), s = static_cast<float>(std::sin(kPi));
  return glm::mat4(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
}

}  // namespace

const std::vector<FisheyeObjectRow>& FisheyeRenderObject::EngineObjectRows() { return objectRows(); }

// Works on a copy, so the shared model stays as it was. An index past the last lens throws from
// at().
FisheyeImageModel FisheyeObjectParams::GetLensImageModel(size_t lens) const {
  FisheyeImageModel m = fisheyeModel->models.at(lens);
  const size_t count = fisheyeModel->GetModelCount();
  if (count > 1 && imageLayout == ImageLayout::HORIZONTAL_MERGED) {
    // The width is divided first because the centre shift uses the width of one part. With two
    // lenses in a 3840 wide picture and lens 1 centred at x = 2880, the width becomes 1920 and the
    // centre 2880 - 1920 = 960. The height and centre y need no change, as the parts lie side by
    // side.
    m.width = m.width / static_cast<int32_t>(count);
    m.centerX = m.centerX - static_cast<float>(lens) * static_cast<float>(m.width);
  }
  return m;
}

std::pair<float, float> FisheyeObjectParams::GetLensPolarRange(size_t lens) const {
  // For a field of view of 200 degrees x is 1.745, which gives the range 1.396 to 3.142.
  const float x = static_cast<float>(fisheyeModel->models.at(lens).fovDegrees * 0.5 * kPi / 180.0);
  return {static_cast<float>(kPi) - x, static_cast<float>(kPi)};
}

double ResolveLensContentAngle(double circleRadius, double visibleRadius, int lensType) {
  const double half = ResolveLensFovDegrees(lensType) * 0.5;
  // Past this return circleRadius is larger than visibleRadius, so with a visible radius of 0 or
  // more the division below never has a zero divisor.
  if (circleRadius <= visibleRadius) return half;
  std::vector<double> c;
  ResolveLensDistortionCoefficients(c, lensType);
  const double atHalf = c[0] + c[1] * half + c[2] * half * half + c[3] * half * half * half +
                        c[4] * half * half * half * half;
  // The polynomial's value at the half angle stands for the full circle radius, so p /
  // circleRadius converts pixels into the polynomial's own units. The root sought is the angle
  // where the polynomial equals visibleRadius * p / circleRadius. If the polynomial were just the
  // angle, with half = 100, a circle of 1000 and 900 visible, the target would be 90 and the
  // result 90 degrees.
  const float p = static_cast<float>(atHalf);
  return SolveQuarticEquation(c[0] - visibleRadius * (p / circleRadius), c[1], c[2], c[3], c[4], 0.0, half);
}

FisheyeObjectParams FisheyeRenderObject::MakeParams(const RenderModelType& type, bool stabilizationEnabled) {
  // CreateObject calls this before it looks at any row, so a type without a model fails here
  // whatever its kind.
  CHECK(type.GetFisheyeModel() != nullptr) << "Fisheye model not set!!!";
  FisheyeObjectParams p;
  p.radius = 1.0f;
  p.useIcoSphere = type.GetUseIcoSphere();
  p.slice = type.GetSlice();
  p.stack = type.GetStack();
  p.icoSphereDivideLevel = static_cast<int32_t>(type.GetIcoSphereDivideLevel());
  p.imageLayout = type.GetImageLayout().Value();
  p.fisheyeModel = type.GetFisheyeModel();
  p.dynamicVertex = type.GetDynamicVertex();
  p.mapWidth = type.GetMapWidth();
  p.mapHeight = type.GetMapHeight();
  p.stabilizationEnabled = stabilizationEnabled;
  p.dynamicStitchFlag = type.GetSpecialBlendMode();
  p.blendAngle = type.GetDynamicStitchBlendAngle();
  p.hwaccelFlags = type.GetHwaccelFlags();
  p.pointOfView = static_cast<int32_t>(type.GetPovMode());
  // One call fills both fields: the code is returned and the text is written through the pointer.
  p.handleOptionCode = type.GetStitchOptions(&p.handleOptionText);
  const int t = static_cast<int>(type.GetType());
  if ((t == RenderModelType::SPHERE_FISHEYE_DEWARP || t == RenderModelType::PLANE_FISHEYE_DEWARP) &&
      type.GetFisheyeIndex() == 1) {
    // The one-lens objects show every lens from its own front (lens rotation
    // RotateMatrix x P, without the two-lens objects' half turn about the
    // lens axis), so lens 1 is seen in the stabiliser's (the two-lens) frame
    // turned half a turn about the vertical; its stabilising rotations are
    // turned the same way. Lens 0 is seen in that frame as it is.
    p.modelRotation = halfTurnAboutY();
  }
  // Half the columns over half the longitude keep the column width: 100 slices over 360 degrees
  // and 50 over 180 are both 3.6 degrees wide. An odd count is rounded down.
  if (t == RenderModelType::PLANE_FISHEYE_DEWARP && type.GetOutputEquiType() == 1) p.slice = p.slice / 2;
  return p;
}

std::unique_ptr<FisheyeRenderObject> FisheyeRenderObject::CreateObject(const RenderModelType& type,
                                                                       bool stabilizationEnabled) {
  const FisheyeObjectParams params = MakeParams(type, stabilizationEnabled);
  // A table carried by the type replaces the engine's rows completely; if none of its rows match,
  // the engine's rows are not tried.
  const std::vector<FisheyeObjectRow>& rows = type.GetObjectTable() ? *type.GetObjectTable() : objectRows();
  for (const FisheyeObjectRow& row : rows) {
    if (row.type != type.GetType() || !row.condition(type)) continue;
    // Checked only after the row has matched, so a row without a maker stops here and does not
    // fall through to a more general row of the same type.
    CHECK(row.make != nullptr) << row.name << " is not part of this build";
    std::unique_ptr<FisheyeRenderObject> object = row.make(params, type, row.name);
    // Set here for whichever object was made, so the makers need not handle it.
    object->SetFixedFilteringBoxSize(type.GetFixedBoxFilteringSize());
    return object;
  }
  CHECK(false) << "RenderModelType is Not fisheye object !!!";
  return nullptr;
}

FisheyeRenderObject::FisheyeRenderObject(const FisheyeObjectParams& params, const std::string& name)
    : SphericalRenderObject(name), params_(params) {}

FisheyeRenderObject::~FisheyeRenderObject() = default;

void FisheyeRenderObject::applyTexFormatBlock(const std::shared_ptr<MediaTexture>& texture, TexFormatParams& block) {
  // Without a texture the caller's block keeps its earlier values and nothing is uploaded.
  if (!texture) return;
  block = MakeTexFormatParams(*texture, GetFilteringBoxSize(texture->GetWidth(), texture->GetHeight()));
  applyUniformBlock(Oryol::ShaderStage::FragmentShader, 1, &block, int32_t(sizeof(TexFormatParams)));
}

float FisheyeRenderObject::GetContentMaxAngle() {
  // The model is read directly and not through GetLensImageModel: only radius, centre y, height
  // and lens type are used, and a merged layout changes none of them.
  const FisheyeImageModel& lens = params_.fisheyeModel->GetModel(0);
  const double r = lens.radius, cy = lens.centerY;
  const int height = lens.height;
  double theta;
  if (params_.imageLayout == ImageLayout::BULLET_TIME) {
    // In this layout the visible part is measured from the centre down to the bottom edge and
    // counted once, not doubled. With height 1000 and centre y 400 the visible radius is 600. A
    // centre at or below the bottom edge leaves nothing to measure, so the error is logged and
    // centre y is used.
    if (height > cy) {
      theta = ResolveLensContentAngle(r, height - cy, lens.lensType);
    } else {
      LLOG(ERROR) << "Invalid height and radiius. height:" << height << " radius:" << cy;
      theta = ResolveLensContentAngle(r, cy, lens.lensType);
    }
  } else {
    // Centre y is the distance from the top edge to the centre, and doubling takes the lower half
    // to be alike. When the circle's radius does not exceed it, the result is the full nominal
    // field of view: 200 degrees gives 3.49 radians.
    theta = 2.0 * ResolveLensContentAngle(r, cy, lens.lensType);
  }
  return static_cast<float>(theta * kPi / 180.0);
}

}  // namespace orxrender
