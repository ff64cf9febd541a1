// The fisheye object base and the factories without GL: the stabiliser
// polling sequence, the stabilisation matrix, the lens content angle against
// a bisection of the lens polynomial, per-lens image models and polar
// ranges, the settings each fisheye row takes from the type, the
// equirectangular factory, and the failed checks of programming errors.
#include "RenderObject/Fisheye/FisheyeRenderObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "Engine/Base/Camera.h"
#include "RenderObject/EquiRenderObject.h"
#include "RenderObject/Fisheye/DynamicStitchDoubleFisheyeRenderObject.h"
#include "RenderObject/Fisheye/DynamicStitchDoubleFisheyeStitchObject.h"
#include "RenderObject/Fisheye/DynamicVertexDoubleFisheyeRenderObject.h"
#include "RenderObject/Fisheye/DynamicVertexDoubleFisheyeStitchObject.h"
#include "Source/FisheyeResolve.h"
#include "Source/LensTables.h"
#include "Source/tests/log_lines.h"
#include "RenderObject/tests/test_stabilizer.h"

namespace {

using namespace orxrender;
using orxrender_test::TestStabilizer;

constexpr double kPi = 3.14159265358979323846;

// Two lenses of lens type `lensType` side by side in a 3840 x 1920 picture,
// circles of `radius` around (960, 960) and (2880, 960).
std::shared_ptr<FisheyeModel> twoLenses(int lensType, double radius = 960.0) {
  // std::to_string writes six decimals, so 960.0 goes in as "960.000000" beside fields with three.
  // The string holds the lens count, six values for each lens starting with radius and centre,
  // then the picture's width and height and the lens type.
  const std::string r = std::to_string(radius);
  return ZedeVazurozaRer::UtilResolveFisheyeModel("2_" + r + "_960.000_960.000_0.000_0.000_0.000_" + r +
                                                  "_2880.000_960.000_0.000_0.000_180.000_3840_1920_" +
                                                  std::to_string(lensType));
}

// The fisheye base with nothing to draw.
class ProbeFisheye : public FisheyeRenderObject {
 public:
  explicit ProbeFisheye(const FisheyeObjectParams& p) : FisheyeRenderObject(p, "probe") {}
  void PrepareRender(Oryol::Camera*, bool) override {}
  ShaderSetupMap ShaderSetups() override { return {}; }
  void ApplyTextureParams(const std::shared_ptr<MediaTexture>&) override {}
  // Writes the base's sampleTime directly, so a test can set the frame time without going through
  // a texture or a render pass.
  void SetSampleTime(double t) { sampleTime = t; }
};

// The model pointer is shared, not copied, so changing the model afterwards also changes what the
// parameters refer to.
FisheyeObjectParams paramsWith(const std::shared_ptr<FisheyeModel>& model, uint8_t layout = 0) {
  FisheyeObjectParams p;
  p.fisheyeModel = model;
  p.imageLayout = layout;
  return p;
}

// The polling sequence: the first call, no stabiliser, one attached, switched
// off and on, an unchanged and a changed counter, another stabiliser.
TEST(FisheyeObject, StabilizerUpdatesAreReportedOnce) {
  ProbeFisheye object(paramsWith(twoLenses(12)));
  auto first = std::make_shared<TestStabilizer>();
  auto second = std::make_shared<TestStabilizer>();
  // The first stabiliser's counter moves just by the two increments in the table, while this one
  // is set by hand. The later swap therefore brings in a new object together with its own count.
  second->counter = 7;
  // Each step builds on the state left by the ones before it, so rows can't be reordered or
  // dropped alone. Switching off counts as an update because the picture has to lose its
  // stabilisation. A counter that moves while stabilisation is off is not reported, and switching
  // on again reports once and absorbs that move, so the next poll is false.
  const struct {
    const char* what;
    std::function<void()> change;
    bool expected;
  } steps[] = {
      {"first call", [] {}, true},
      {"no stabiliser", [] {}, false},
      {"still none", [] {}, false},
      {"attached, stabilisation off", [&] { object.SetStabilizer(first); }, false},
      {"switched on", [&] { object.SetStabilizerEnabled(true); }, true},
      {"same counter", [] {}, false},
      {"same counter again", [] {}, false},
      {"the stabiliser changed", [&] { first->counter++; }, true},
      {"after the change", [] {}, false},
      {"switched off", [&] { object.SetStabilizerEnabled(false); }, true},
      {"off, counter changing", [&] { first->counter++; }, false},
      {"switched on again", [&] { object.SetStabilizerEnabled(true); }, true},
      {"unchanged after switching on", [] {}, false},
      {"another stabiliser", [&] { object.SetStabilizer(second); }, true},
      {"unchanged other stabiliser", [] {}, false},
      {"detached", [&] { object.SetStabilizer(nullptr); }, true},
      {"none again", [] {}, false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    // Polling consumes the pending change, so there must be exactly one call per step; a second
    // one here would return false and shift the later rows.
    EXPECT_EQ(object.CheckStabilizerUpdate(), s.expected);
  }
}

// The stabilising rotation alone with the alternate matrix, else with the
// viewing direction, both at the frame's gyro time; the identity when off or
// without a stabiliser.
TEST(FisheyeObject, StabilizationMatrixChoice) {
  ProbeFisheye object(paramsWith(twoLenses(12)));
  // The two rotations turn about different axes and so do not commute. A product taken in the
  // wrong order would differ from direction * stabilizing and fail.
  const glm::mat4 stabilizing = glm::rotate(glm::mat4(1.0f), 0.3f, glm::vec3(0, 1, 0));
  const glm::mat4 direction = glm::rotate(glm::mat4(1.0f), -0.2f, glm::vec3(1, 0, 0));
  auto stab = std::make_shared<TestStabilizer>(stabilizing, direction);
  // The stabiliser is expected to be asked for 1012.5, not 1000.0, so passing the sample time on
  // unshifted would fail.
  object.SetSampleTime(1000.0);
  const struct {
    bool attached, enabled, alternate;
    glm::mat4 expected;
  } cases[] = {
      {false, true, false, glm::mat4(1.0f)},          {true, false, false, glm::mat4(1.0f)},
      {true, true, false, direction * stabilizing},  {true, true, true, stabilizing},
  };
  // All three switches are set in each row, so no row depends on what the previous one left in the
  // object.
  for (const auto& c : cases) {
    object.SetStabilizer(c.attached ? stab : nullptr);
    object.SetStabilizerEnabled(c.enabled);
    object.SetUseAlternateStabilizerMatrix(c.alternate);
    // The same stabiliser serves all the rows. Clearing after the setters leaves just the times
    // asked for by GetStabilizationMatrix, and the one-element vector below demands a single
    // recorded request per call.
    stab->askedTimes.clear();
    EXPECT_EQ(object.GetStabilizationMatrix(), c.expected);
    if (c.attached && c.enabled) { EXPECT_EQ(stab->askedTimes, std::vector<double>{1012.5}); }
  }
}

// The root against a bisection of p(theta) R / P = v; the whole circle
// visible gives half the nominal field of view; two merged lenses double it.
TEST(FisheyeObject, LensContentAngle) {
  for (int lensType : {12, 19, 41}) {
    SCOPED_TRACE(lensType);
    std::vector<double> c;
    // Fills c with the coefficients, constant term first; the polynomial below reads five of them
    // and takes its angle in degrees.
    ResolveLensDistortionCoefficients(c, lensType);
    const double half = ResolveLensFovDegrees(lensType) / 2;
    auto p = [&](double t) { return c[0] + c[1] * t + c[2] * t * t + c[3] * t * t * t + c[4] * t * t * t * t; };
    // The value at the lens edge is rounded to float on purpose. That rounding can be about 6e-8
    // of the value, which on an angle near 100 degrees is some 6e-6, more than the 1e-6 tolerance
    // below, so a pure double here could fail the comparison.
    const double big = double(static_cast<float>(p(half)));
    // These values lie below the circle radius of 1000, so the root falls between 0 and the half
    // angle where the bisection can find it.
    for (const double v : {300.0, 700.0, 950.0}) {
      const double r = 1000.0;
      double lo = 0, hi = half;
      // The search relies on the polynomial growing with the angle: too small a value moves the
      // lower bound up, otherwise the upper bound comes down. 200 halvings are far more than a
      // double can resolve, so lo ends at the root to machine precision.
      for (int i = 0; i < 200; i++) {
        const double mid = (lo + hi) / 2;
        (p(mid) * r / big < v ? lo : hi) = mid;
      }
      EXPECT_NEAR(ResolveLensContentAngle(r, v, lensType), lo, 1e-6) << v;
    }
    // A visible length beyond the radius, and one exactly equal to it, must both return the half
    // angle itself, hence the exact comparison instead of a tolerance.
    EXPECT_EQ(ResolveLensContentAngle(900.0, 960.0, lensType), half);
    EXPECT_EQ(ResolveLensContentAngle(960.0, 960.0, lensType), half);
  }
  // A 200-degree lens whose circle lies inside the picture.
  ProbeFisheye merged(paramsWith(twoLenses(12, 900.0)));
  // The radius of 900 is below the 960 pixels from each centre to the edge of its half of the
  // picture, so each lens gives its full 100 degrees and the two together 200, in radians.
  EXPECT_NEAR(merged.GetContentMaxAngle(), 200.0 * kPi / 180.0, 1e-6);
  // A circle larger than the visible part: the angle at the picture's edge.
  ProbeFisheye cut(paramsWith(twoLenses(12, 1100.0)));
  // Here 1100 exceeds the 960 visible pixels, so the polynomial has to be solved, and the result
  // is doubled for the two lenses.
  EXPECT_NEAR(cut.GetContentMaxAngle(), 2 * ResolveLensContentAngle(1100.0, 960.0, 12) * kPi / 180.0, 1e-6);
  EXPECT_LT(cut.GetContentMaxAngle(), merged.GetContentMaxAngle());
}

// Layout 1 measures from the centre to the bottom edge; a centre at or below
// the height logs the E line and measures the centre's height instead.
TEST(FisheyeObject, BulletTimeLayoutContentAngle) {
  auto model = twoLenses(12, 1100.0);
  ProbeFisheye inside(paramsWith(model, 1));
  // With centre y 960 in a height of 1920 the visible length is 960. The angle is not doubled in
  // this layout, although the model has two lenses.
  EXPECT_NEAR(inside.GetContentMaxAngle(), ResolveLensContentAngle(1100.0, 1920.0 - 960.0, 12) * kPi / 180.0, 1e-6);
  // A separate model is changed, since `inside` still shares the first one.
  auto low = std::make_shared<FisheyeModel>(*model);
  // 1920 - 2000 is -80, which is no usable length, so this centre takes the logging branch.
  low->models[0].centerY = 2000.0f;
  ProbeFisheye below(paramsWith(low, 1));
  // Capturing starts after construction, so the lines taken below come from the angle query.
  orxrender_test::LogLines log;
  const float angle = below.GetContentMaxAngle();
  EXPECT_EQ(orxrender_test::Only(log.Take(), 'E'),
            std::vector<std::string>{"E Invalid height and radiius. height:1920 radius:2000"});
  // The length of 2000 is above the radius of 1100, so this comes out as the plain half angle of
  // 100 degrees.
  EXPECT_NEAR(angle, ResolveLensContentAngle(1100.0, 2000.0, 12) * kPi / 180.0, 1e-6);
}

// Per-lens coordinates in a merged picture, and the lenses' polar ranges.
TEST(FisheyeObject, LensImageModelsAndPolarRanges) {
  const FisheyeObjectParams merged = paramsWith(twoLenses(12));
  // The merged picture is split into halves of 1920 columns, and a lens centre is given relative
  // to its own half: 2880 - 1920 = 960 for lens 1.
  const FisheyeImageModel lens1 = merged.GetLensImageModel(1);
  EXPECT_EQ(lens1.width, 1920);
  EXPECT_FLOAT_EQ(lens1.centerX, 2880.0f - 1920.0f);
  EXPECT_EQ(merged.GetLensImageModel(0).width, 1920);
  EXPECT_FLOAT_EQ(merged.GetLensImageModel(0).centerX, 960.0f);
  // With separate images nothing is split, so lens 1 keeps the full width of 3840 and its centre
  // at 2880.
  const FisheyeObjectParams apart = paramsWith(twoLenses(12), ImageLayout::RESPECTIVE_2_IMAGES);
  EXPECT_EQ(apart.GetLensImageModel(1).width, 3840);
  EXPECT_FLOAT_EQ(apart.GetLensImageModel(1).centerX, 2880.0f);
  // Every lens is shown from its own front, along -z.
  const float x = float(100.0 * kPi / 180.0);
  // Polar angles run up to pi at the -z axis. A lens reaching 100 degrees from its axis therefore
  // covers 80 to 180 degrees, and the range is the same for both lenses.
  for (size_t lens : {0u, 1u}) {
    EXPECT_FLOAT_EQ(merged.GetLensPolarRange(lens).first, float(kPi) - x) << lens;
    EXPECT_FLOAT_EQ(merged.GetLensPolarRange(lens).second, float(kPi)) << lens;
  }
}

// The settings of every fisheye row from its type.
TEST(FisheyeObject, ParamsFromTheType) {
  auto model = ZedeVazurozaRer::Func::ResolveFisheyeModel(
      "2_960.000_960.000_960.000_0.000_0.000_0.000_960.000_2880.000_960.000_0.000_0.000_180.000_3840_1920_516");
  // Stops the test here, because the model is dereferenced for the copy below.
  ASSERT_TRUE(model);
  // Lens 1 of a one-lens type is turned, with a predefined row for the lens
  // type or without one.
  auto unknown = std::make_shared<FisheyeModel>(*model);
  for (auto& m : unknown->models) m.lensType = 99;
  const glm::mat4 halfTurn = glm::rotate(glm::mat4(1.0f), float(kPi), glm::vec3(0, 1, 0));
  // The slice column shows where the output type matters: plane dewarping with output type 1
  // halves the 120 slices to 60, while plane stitching with the same output type keeps 120. The
  // turn follows the fisheye index in the dewarping rows and stays off for stitching.
  const struct {
    const char* what;
    RenderModelType::Type type;
    std::shared_ptr<FisheyeModel> model;
    int fisheyeIndex;
    int outputEquiType;
    int32_t slice;
    bool turned;
  } cases[] = {
      {"sphere dewarp, index 0", RenderModelType::SPHERE_FISHEYE_DEWARP, model, 0, 0, 120, false},
      {"sphere dewarp, index 1", RenderModelType::SPHERE_FISHEYE_DEWARP, model, 1, 0, 120, true},
      {"sphere dewarp, index 1, no predefined row", RenderModelType::SPHERE_FISHEYE_DEWARP, unknown, 1, 0, 120, true},
      {"sphere dewarp, index 0, no predefined row", RenderModelType::SPHERE_FISHEYE_DEWARP, unknown, 0, 0, 120, false},
      {"plane dewarp, full turn", RenderModelType::PLANE_FISHEYE_DEWARP, model, 1, 0, 120, true},
      {"plane dewarp, half turn", RenderModelType::PLANE_FISHEYE_DEWARP, model, 0, 1, 60, false},
      {"plane stitching", RenderModelType::PLANE_STITCHING, model, 0, 1, 120, false},
      {"sphere stitching", RenderModelType::SPHERE_STITCHING, model, 0, 0, 120, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RenderModelType type(c.type);
    type.SetFisheyeModel(c.model);
    type.SetFisheyeIndex(c.fisheyeIndex);
    type.SetOutputEquiType(c.outputEquiType);
    type.SetSlice(120);
    type.SetStack(40);
    type.SetImageLayout(ImageLayout::RESPECTIVE_2_IMAGES);
    type.SetUseIcoSphere(true);
    type.SetIcoSphereDivideLevel(3);
    type.SetDynamicVertex(false);
    type.SetMapWidth(320);
    type.SetMapHeight(160);
    // Some settings change name on the way: this one is read back as dynamicStitchFlag, the
    // point-of-view mode as the number 1 in pointOfView, and the stitch options as
    // handleOptionCode and handleOptionText.
    type.SetSpecialBlendMode(true);
    type.SetDynamicStitchBlendAngle(0.2f);
    type.SetHwaccelFlags(3);
    type.SetPovMode(PovMode::ASPECT_4x3_TO_16x9);
    type.SetStitchOptions(12, "seam=fast");
    const FisheyeObjectParams p = FisheyeRenderObject::MakeParams(type, false);
    // The radius is not set on the type; MakeParams supplies the unit sphere.
    EXPECT_EQ(p.radius, 1.0f);
    EXPECT_EQ(p.slice, c.slice);
    EXPECT_EQ(p.stack, 40);
    EXPECT_EQ(p.imageLayout, ImageLayout::RESPECTIVE_2_IMAGES);
    EXPECT_TRUE(p.useIcoSphere);
    EXPECT_EQ(p.icoSphereDivideLevel, 3);
    // Compares pointers, so the parameters must hold the very model given to the type, not an
    // equal copy.
    EXPECT_EQ(p.fisheyeModel, c.model);
    EXPECT_FALSE(p.dynamicVertex);
    EXPECT_EQ(p.mapWidth, 320);
    EXPECT_EQ(p.mapHeight, 160);
    EXPECT_FALSE(p.stabilizationEnabled);
    EXPECT_TRUE(p.dynamicStitchFlag);
    EXPECT_EQ(p.blendAngle, 0.2f);
    EXPECT_EQ(p.hwaccelFlags, 3);
    EXPECT_EQ(p.pointOfView, 1);
    EXPECT_EQ(p.handleOptionCode, 12);
    EXPECT_EQ(p.handleOptionText, "seam=fast");
    const glm::mat4 expected = c.turned ? halfTurn : glm::mat4(1.0f);
    for (int col = 0; col < 4; col++) {
      // A tolerance is needed because float(kPi) is not exactly pi, so the sine of the half turn
      // is a tiny non-zero number.
      for (int row = 0; row < 4; row++) EXPECT_NEAR(p.modelRotation[col][row], expected[col][row], 1e-6f);
    }
  }
  // A type with nothing set but its model shows the default blend angle, and passing true shows
  // that the stabilisation flag comes from the argument.
  RenderModelType defaults(RenderModelType::SPHERE_STITCHING);
  defaults.SetFisheyeModel(model);
  EXPECT_TRUE(FisheyeRenderObject::MakeParams(defaults, true).stabilizationEnabled);
  EXPECT_EQ(FisheyeRenderObject::MakeParams(defaults, true).blendAngle, 0.10472f);
}

// Types 3, 12 and 15 give the named objects with the type's settings and
// fixed box size.
TEST(EquiObjectFactory, TypesGiveTheNamedObjects) {
  const struct {
    RenderModelType::Type type;
    const char* name;
  } cases[] = {{RenderModelType::SPHERE_EQUIRECTANGULAR, "EquiSphereRenderObject"},
               {RenderModelType::PLANE_EQUIRECTANGULAR, "EquiPlaneRenderObject"},
               {RenderModelType::PLANE_MERCATOR, "MercatorPlaneRenderObject"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RenderModelType type(c.type);
    type.SetSlice(64);
    type.SetStack(32);
    type.SetImageLayout(ImageLayout::TOP_HALF);
    type.SetInputEquiType(1);
    type.SetMaxVerticalAngle(1.2f);
    type.SetFixedBoxFilteringSize(2.5f);
    const std::unique_ptr<EquiRenderObject> object = EquiRenderObject::CreateObject(type);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->Name(), c.name);
    EXPECT_EQ(object->GetFixedFilteringBoxSize(), 2.5f);
    const EquiObjectParams& p = object->GetParams();
    EXPECT_EQ(p.radius, 1.0f);
    EXPECT_EQ(p.slice, 64);
    EXPECT_EQ(p.stack, 32);
    EXPECT_EQ(p.imageLayout, ImageLayout::TOP_HALF);
    EXPECT_EQ(p.inputEquiType, 1);
    EXPECT_EQ(p.maxVerticalAngle, 1.2f);
    EXPECT_EQ(object->GetContentMaxAngle(), float(kPi));
    // A fixed size is returned for both axes whatever the texture size, and without a render pass
    // having begun. The death test at the end covers the same call with no fixed size, where a
    // camera is required.
    EXPECT_EQ(object->GetFilteringBoxSize(100, 100), glm::vec2(2.5f));
  }
  // Without SetMaxVerticalAngle a Mercator plane gets 60 degrees. The temporary object lives until
  // the end of the full expression, so reading through the returned reference is valid here.
  EXPECT_FLOAT_EQ(EquiRenderObject::CreateObject(RenderModelType(RenderModelType::PLANE_MERCATOR))->GetParams().maxVerticalAngle,
                  float(kPi / 3));
}

// The perspective box size as closed forms: the view edge's angle on the
// unit sphere over the content's half angle (pi / 2 here), times the texture
// side, over the viewport height.
TEST(SphericalObject, PerspectiveBoxSize) {
  auto scene = std::make_shared<Oryol::Scene>("Scene", glm::vec3(0, 1, 0));
  auto sphere = std::make_shared<EquiSphereRenderObject>(EquiObjectParams(), "sphere");
  scene->AddChild(sphere);
  const float fov = float(kPi / 2), aspect = 16.0f / 9.0f, half = fov / 2, content = float(kPi);
  const int tw = 3840, th = 1920;
  const float H = 1080.0f;
  // Worked for the camera at the centre: an angle of pi / 4 over a half content of pi / 2 is one
  // half, times 1920 rows is 960 texels, over 1080 pixels gives about 0.889.
  auto closed = [&](float alpha, int dim, float height) { return alpha * float(dim) / (content / 2) / height; };
  // From distance 3 the view is bounded by the tangent to the unit sphere, which touches it at
  // acos(1 / 3) from the axis, about 1.231 radians.
  const float outside = std::acos(1.0f / 3.0f);
  // The horizontal half angle follows from the vertical one through the tangent, not by
  // multiplying the angle: atan(16 / 9) is about 1.058 radians, which gives a box of about 2.396
  // over the 3840 columns.
  const float horizontalHalf = std::atan(aspect * std::tan(half));
  // Inside the sphere the law of sines gives the edge angle as half + asin(distance * sin(half));
  // at 0.5 that is about 1.147 radians and a box of 1.298. The distance 0.005 is expected to count
  // as the centre, without that extra term. At distance 3 the edge ray misses the sphere, which
  // fills about 0.354 of the height, some 382 pixels, so the box grows to about 3.94. Rolls of 89
  // and 91 degrees switch to the texture's width, 80 does not.
  const struct {
    const char* what;
    float fixed;
    bool orthographic;
    float distance;
    float rollDegrees;
    int viewportHeight;
    float expected;
  } cases[] = {
      {"fixed size", 2.0f, false, 0.0f, 0.0f, 1080, 2.0f},
      {"orthographic fallback", 0.0f, true, 0.0f, 0.0f, 1080, 1.0f},
      {"at the centre", 0.0f, false, 0.005f, 0.0f, 1080, closed(half, th, H)},
      {"inside", 0.0f, false, 0.5f, 0.0f, 1080, closed(std::asin(std::sin(half) * 0.5f) + half, th, H)},
      {"outside the view-edge sphere", 0.0f, false, 3.0f, 0.0f, 1080,
       closed(outside, th, H * std::tan(float(kPi) / 2 - outside) / std::tan(half))},
      {"rolled 89", 0.0f, false, 0.0f, 89.0f, 1080, closed(horizontalHalf, tw, H)},
      {"rolled 91", 0.0f, false, 0.0f, 91.0f, 1080, closed(horizontalHalf, tw, H)},
      {"rolled 80", 0.0f, false, 0.0f, 80.0f, 1080, closed(half, th, H)},
      {"no viewport", 0.0f, false, 0.5f, 0.0f, 0, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Zero stands for no fixed size and lets the camera decide; the first row's 2.0 has to be
    // cleared this way because the sphere is shared by all the rows.
    sphere->SetFixedFilteringBoxSize(c.fixed);
    scene->SetViewport(0, 0, 1920, c.viewportHeight);
    std::shared_ptr<Oryol::Camera> camera;
    if (c.orthographic) {
      camera = std::make_shared<Oryol::OrthographicCamera>();
    } else {
      camera = std::make_shared<Oryol::PerspectiveCamera>(fov, aspect, "view", glm::vec3(0, 1, 0));
    }
    camera->SetPosition(glm::vec3(0.0f, 0.0f, c.distance));
    camera->SetQuaternion(glm::angleAxis(float(c.rollDegrees * kPi / 180), glm::vec3(0, 0, 1)));
    // The box size depends on the camera handed over here, so this call must come before
    // GetFilteringBoxSize.
    sphere->OnBeforeRenderPass(camera.get(), glm::vec4(0, 0, 1920, c.viewportHeight));
    const glm::vec2 box = sphere->GetFilteringBoxSize(tw, th);
    EXPECT_FLOAT_EQ(box.x, c.expected);
    EXPECT_FLOAT_EQ(box.y, c.expected);
    // Ends the pass while the camera still exists; it is destroyed at the end of this row.
    sphere->OnAfterRenderPass(camera.get());
  }
}

// Dynamic stitching (chosen by the footage's and the user's stitching
// settings) gives the dynamic-stitch sphere and panorama, with the type's
// stitching settings handed on in their order (the two switches logged).
TEST(FisheyeObjectFactory, DynamicStitchTypesGiveTheDynamicStitchObjects) {
  // Stitch type 3 appears with both model types, so the choice between sphere and panorama rests
  // on the model type, not on the stitch type.
  const struct {
    RenderModelType::Type type;
    int dynamicStitchType;
    bool sphere;
  } cases[] = {
      {RenderModelType::PLANE_STITCHING, 2, false},
      {RenderModelType::PLANE_STITCHING, 3, false},
      {RenderModelType::SPHERE_STITCHING, 1, true},
      {RenderModelType::SPHERE_STITCHING, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dynamicStitchType);
    RenderModelType type(c.type);
    type.SetFisheyeModel(twoLenses(12));
    // Dynamic vertices are switched on too, and the dynamic-stitch object is still expected, so
    // stitching takes precedence.
    type.SetDynamicVertex(true);
    type.SetDynamicStitchType(c.dynamicStitchType);
    // Fusion and colour adjustment get opposite values, and accuracy level and interval get
    // different numbers, so exchanging either pair on the way would show.
    type.SetImageFusion(true);
    type.SetColorAdjust(false);
    type.SetAccuracyLevel(1);
    type.SetDroneFlag(true);
    type.SetAsync(true);
    type.SetInterval(4);
    orxrender_test::LogLines log;
    const std::unique_ptr<FisheyeRenderObject> object = FisheyeRenderObject::CreateObject(type, false);
    const std::vector<std::string> lines = log.Take();
    ASSERT_NE(object, nullptr);
    // Points into the created object, which outlives it within the row; both classes expose the
    // same Settings type, so the checks below are shared.
    const DynamicStitchMaps::Settings* s = nullptr;
    if (c.sphere) {
      auto* sphere = dynamic_cast<DynamicStatichDoubleFisheyeRenderObject*>(object.get());
      ASSERT_NE(sphere, nullptr);
      EXPECT_EQ(sphere->Name(), "DynamicStatichDoubleFisheyeRenderObject");
      s = &sphere->GetSettings();
    } else {
      auto* plane = dynamic_cast<DynamicStitchDoubleFisheyeStitchObject*>(object.get());
      ASSERT_NE(plane, nullptr);
      EXPECT_EQ(plane->Name(), "DynamicStitchDoubleFisheyeStitchObject");
      EXPECT_FALSE(plane->IsExternal());
      s = &plane->GetSettings();
    }
    EXPECT_EQ(s->dynamicStitchType, c.dynamicStitchType);
    EXPECT_TRUE(s->imageFusionEnabled);
    EXPECT_FALSE(s->colorAdjustEnabled);
    EXPECT_EQ(s->accuracyLevel, 1);
    EXPECT_TRUE(s->droneFlag);
    EXPECT_TRUE(s->asyncStitch);
    EXPECT_EQ(s->stitchInterval, 4);
    const std::vector<std::string> expected = {"I enable image fusion ?  YES", "I enable color adjust ?  NO"};
    // The whole list is compared, so an extra line, a changed order or a different number of
    // spaces fails as well.
    EXPECT_EQ(lines, expected);
  }
}

TEST(SphereObjectDeathTest, ProgrammingErrorsAreFailedChecks) {
  // In this style the child process runs the test afresh from the start instead of continuing from
  // a bare fork, which matters when other threads may be running.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(EquiRenderObject::CreateObject(RenderModelType(RenderModelType::PLANE)),
               "RenderModelType is not EquiRenderObject");
  RenderModelType plane(RenderModelType::PLANE);
  // The model is set so that the type alone is wrong; the next check does the reverse, with a
  // valid type and no model.
  plane.SetFisheyeModel(twoLenses(12));
  EXPECT_DEATH(FisheyeRenderObject::CreateObject(plane, true), "RenderModelType is Not fisheye object !!!");
  EXPECT_DEATH(FisheyeRenderObject::CreateObject(RenderModelType(RenderModelType::SPHERE_STITCHING), true),
               "Check failed \\(type.GetFisheyeModel\\(\\) != nullptr\\).*Fisheye model not set!!!");
  // Default parameters carry no fixed size and no render pass has begun, so the size has to come
  // from a camera that is not there.
  EXPECT_DEATH(
      {
        EquiSphereRenderObject sphere(EquiObjectParams(), "sphere");
        sphere.GetFilteringBoxSize(100, 100);
      },
      "Check failed \\(camera != nullptr\\)");
}

}  // namespace
