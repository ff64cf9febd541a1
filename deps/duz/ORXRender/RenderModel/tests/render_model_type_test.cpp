/*
 * Checks the description of a render model as a plain value, with no graphics fixture. A type
 * number decides which of the other fields count: whether an offset is needed, which category is
 * built and what a comparison looks at. The offset text is parsed into a shared fisheye model,
 * which copies of the type then hold in common and which is replaced, not rewritten, when the
 * offset changes. The remaining tests derive things from those fields: the info text, the texture
 * matrices for image layouts and lenses, and the rotation that turns a lens to the front. Several
 * tests capture the log, since a refused offset or an unsuitable type is reported there.
 */
#include "RenderModel/RenderModelType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "Source/FisheyeResolve.h"
#include "Source/tests/log_lines.h"
#include "Source/tests/offset_builder.h"

namespace {

using orxrender::ImageLayout;
using orxrender::RenderModelType;
using orxrender_test::DualOffset;
using orxrender_test::LogLines;
using orxrender_test::SingleOffset;

// A type made from its number alone has to be usable as it is, so the mesh and map sizes start at
// working values and not at 0. A changed default also shows up in the info text tested below.
TEST(RenderModelType, DefaultsOfATypeAlone) {
  const RenderModelType t(RenderModelType::SPHERE_STITCHING);
  EXPECT_EQ(t.GetType(), RenderModelType::SPHERE_STITCHING);
  EXPECT_EQ(t.GetSlice(), 100);
  EXPECT_EQ(t.GetStack(), 50);
  EXPECT_EQ(t.GetIcoSphereDivideLevel(), 1u);
  EXPECT_EQ(t.GetHwaccelFlags(), 15);
  // In radians; about 6 degrees, as the info text prints it.
  EXPECT_FLOAT_EQ(t.GetDynamicStitchBlendAngle(), 0.10472f);
  EXPECT_FLOAT_EQ(t.GetMaxVerticalAngle(), static_cast<float>(M_PI / 3.0));
  EXPECT_EQ(t.GetMapWidth(), 200);
  EXPECT_EQ(t.GetMapHeight(), 100);
  EXPECT_TRUE(t.GetFrustomCullingEnable());
  // Everything else 0, false or empty.
  EXPECT_EQ(t.GetImageLayout(), 0);
  EXPECT_EQ(t.GetContentModel(), 0);
  EXPECT_FALSE(t.GetFisheyeModel());
  EXPECT_EQ(t.GetFisheyeIndex(), 0);
  EXPECT_FALSE(t.GetDynamicVertex());
  EXPECT_EQ(t.GetDynamicStitchType(), 0);
  EXPECT_EQ(t.GetAccuracyLevel(), 0);
  EXPECT_FALSE(t.GetDroneFlag());
  EXPECT_FALSE(t.GetImageFusion());
  EXPECT_FALSE(t.GetColorAdjust());
  EXPECT_FALSE(t.GetSpecialBlendMode());
  EXPECT_FALSE(t.GetAsync());
  EXPECT_EQ(t.GetInterval(), 0);
  EXPECT_EQ(t.GetOutputEquiType(), 0);
  EXPECT_EQ(t.GetInputEquiType(), 0);
  EXPECT_FALSE(t.GetUseIcoSphere());
  EXPECT_EQ(t.GetPlaneRotationDegree(), 0);
  EXPECT_FALSE(t.GetDirectionalViewDisabled());
  EXPECT_EQ(t.GetFixedBoxFilteringSize(), 0.0f);
  EXPECT_EQ(t.GetPovMode(), orxrender::PovMode::NONE);
  // The string starts out non-empty so that the check below can tell a getter that clears it from
  // one that leaves it alone.
  std::string text = "x";
  EXPECT_EQ(t.GetStitchOptions(&text), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(t.GetOffset(), "");
}

TEST(RenderModelType, MakersStoreTheirArguments) {
  auto model = ZedeVazurozaRer::Func::ResolveFisheyeModel(DualOffset(41, 1000, 1));
  ASSERT_TRUE(model);
  // Nearly all the arguments differ from the defaults, so one that was dropped would be noticed.
  // The pointer comparison below shows that the maker keeps the model it was given and doesn't
  // copy it.
  const auto d = RenderModelType::MakePlaneFisheyeDewarp(model, 1, true, 1, ImageLayout::LEFT_HALF, 3);
  EXPECT_EQ(d.GetType(), RenderModelType::PLANE_FISHEYE_DEWARP);
  EXPECT_EQ(d.GetFisheyeModel(), model);
  EXPECT_EQ(d.GetFisheyeIndex(), 1);
  EXPECT_TRUE(d.GetDynamicVertex());
  EXPECT_EQ(d.GetOutputEquiType(), 1);
  EXPECT_EQ(d.GetImageLayout(), ImageLayout::LEFT_HALF);
  EXPECT_EQ(d.GetContentModel(), 3);
  const auto m = RenderModelType::MakePlaneMercator(0.5f, 1, ImageLayout::TOP_HALF, 2);
  EXPECT_EQ(m.GetType(), RenderModelType::PLANE_MERCATOR);
  EXPECT_EQ(m.GetMaxVerticalAngle(), 0.5f);
  EXPECT_EQ(m.GetInputEquiType(), 1);
  EXPECT_EQ(m.GetImageLayout(), 5);
  EXPECT_EQ(m.GetContentModel(), 2);
  EXPECT_EQ(RenderModelType::MakePlaneStitching(model, false, 0, 0).GetType(), RenderModelType::PLANE_STITCHING);
  EXPECT_EQ(RenderModelType::MakeSphereEquirectangular(1, 0, 0).GetType(), RenderModelType::SPHERE_EQUIRECTANGULAR);
  EXPECT_EQ(RenderModelType::MakePlaneEquirectangular(1, 0, 0).GetType(), RenderModelType::PLANE_EQUIRECTANGULAR);
  // Copies share the model and copy the text.
  RenderModelType a(RenderModelType::SPHERE_STITCHING);
  a.SetFisheyeModel(model);
  // The options are a number and a text stored together: the getter returns the number and writes
  // the text through its pointer.
  a.SetStitchOptions(12, "opt");
  const RenderModelType b = a;
  EXPECT_EQ(b.GetFisheyeModel(), model);
  std::string text;
  EXPECT_EQ(b.GetStitchOptions(&text), 12);
  EXPECT_EQ(text, "opt");
}

// Category 1 is a sphere, 2 a stitching plane and 3 the flat plane that serves as the fallback.
// The automatic and unknown numbers end up in 3 like PLANE itself; what sets them apart is the
// logged error. Number 14 has an enumerator but no name and no category, so it is treated like an
// unknown one.
TEST(RenderModelType, NamesAndCategories) {
  const struct {
    int type;
    const char* name;
    int category;
    bool needsOffset;
  } cases[] = {
      {0, "AUTO", 3, false}, {1, "SPHERE_AUTO", 3, false},
      {2, "SPHERE_STITCHING", 1, true}, {3, "SPHERE_EQUIRECTANGULAR", 1, false},
      {4, "SPHERE_FISHEYE_DEWARP", 1, true}, {10, "PLANE_AUTO", 3, false},
      {11, "PLANE_STITCHING", 2, true}, {12, "PLANE_EQUIRECTANGULAR", 2, false},
      {13, "PLANE_FISHEYE_DEWARP", 2, true}, {14, "Unknown: 14", 3, false},
      {15, "Unknown: 15", 3, false}, {20, "PLANE", 3, false},
      {-3, "Unknown: -3", 3, false}, {7, "Unknown: 7", 3, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RenderModelType::TypeToString(c.type), c.name);
    // The cast lets the table use numbers without an enumerator, such as 7 and -3, which the type
    // must hold and report without failing.
    const RenderModelType t(static_cast<RenderModelType::Type>(c.type));
    EXPECT_EQ(t.NeedsOffset(), c.needsOffset) << c.type;
    LogLines log;
    EXPECT_EQ(t.GetCategory(), c.category) << c.type;
    const auto lines = log.Take();
    // PLANE has category 3 by right and stays silent, while AUTO gets the same 3 together with an
    // error line. The returned category alone can't show that difference.
    const bool hasCategory = c.type == 20 || (c.type >= 2 && c.type <= 4) || (c.type >= 11 && c.type <= 13);
    if (hasCategory) {
      EXPECT_TRUE(lines.empty()) << c.type;
    } else {
      // A type without a category is logged and drawn as a flat picture.
      ASSERT_EQ(lines.size(), 1u) << c.type;
      // The message is compared letter for letter, its spelling and spacing included, so any
      // change to the log text has to be made here too.
      EXPECT_EQ(lines[0], std::string("E RenderModelType::GetCategory with an unsupport type orwith an auto type: ") +
                              t.Describe());
    }
  }
}

// The offset is part of the description for types that need one, with the word empty standing in
// when there is no model; PLANE prints just its name.
TEST(RenderModelType, Describe) {
  EXPECT_EQ(RenderModelType(RenderModelType::SPHERE_STITCHING).Describe(), "SPHERE_STITCHING(offset: empty )");
  EXPECT_EQ(RenderModelType(RenderModelType::PLANE).Describe(), "PLANE");
  RenderModelType t(RenderModelType::PLANE_FISHEYE_DEWARP);
  const std::string offset = SingleOffset(34, 3040, 3040);
  t.SetOffset(offset);
  ASSERT_TRUE(t.GetFisheyeModel());
  // The expected text uses GetOffset and not the string passed in, because the getter returns the
  // offset as the parsed model writes it.
  EXPECT_EQ(t.Describe(), "PLANE_FISHEYE_DEWARP(offset: " + t.GetOffset() + " )");
}

// Types that need no offset accept any text, even one that is not an offset. Stitching needs two
// lenses and refuses the single-lens offset, while a dewarp works with either. Number 14 follows
// the stitching rule here, although NeedsOffset is false for it. The automatic and unknown types
// refuse even a valid offset.
TEST(RenderModelType, OffsetCompatibility) {
  const std::string dual = DualOffset(41, 1000, 1);
  const std::string single = SingleOffset(34, 3040, 3040);
  const struct {
    int type;
    std::string offset;
    bool compatible;
  } cases[] = {
      {3, "", true}, {12, "garbage", true}, {20, "", true},
      {2, "", false}, {2, dual, true}, {2, single, false},
      {4, single, true}, {4, dual, true}, {4, "", false},
      {11, dual, true}, {11, single, false}, {13, single, true},
      {14, dual, true}, {14, single, false},
      {15, dual, false}, {0, dual, false}, {1, dual, false}, {10, dual, false}, {-3, dual, false},
  };
  for (const auto& c : cases) {
    LogLines log;
    EXPECT_EQ(RenderModelType::IsOffsetCompatible(c.type, c.offset), c.compatible) << c.type << " " << c.offset;
    // A refusal because of the type, the number of lenses or a missing offset is an ordinary
    // answer and leaves no log line. Text that can't be parsed does, as the check after the loop
    // shows.
    EXPECT_TRUE(log.Take().empty()) << c.type;
    // The member function has to agree with the static one for the same type number.
    EXPECT_EQ(RenderModelType(static_cast<RenderModelType::Type>(c.type)).IsOffsetCompatible(c.offset), c.compatible);
  }
  LogLines log;
  EXPECT_FALSE(RenderModelType::IsOffsetCompatible(2, "2_1"));
  const auto lines = log.Take();
  ASSERT_FALSE(lines.empty());
  // Just the last line is compared, so the parser may log lines of its own before it. The ASSERT
  // above protects back() from an empty list.
  EXPECT_EQ(lines.back(), "I offset invalid: 2_1");
}

std::shared_ptr<orxrender::FisheyeModel> Model() {
  return ZedeVazurozaRer::Func::ResolveFisheyeModel(DualOffset(41, 1000, 1));
}

// Each row changes one field of a copy and says whether the two still count as the same model.
// Fields such as the layout, the mesh sizes or the blend angle make a difference. Async, interval,
// culling, special blend and the stitch options do not. The fisheye index, the model and the
// dynamic vertex flag are ignored for types that need no offset.
TEST(RenderModelType, SameModel) {
  using Change = std::function<void(RenderModelType&)>;
  // Builds a change that shifts the second lens's pitch. The shifts of 5e-7 and 2e-6 lie on either
  // side of the tolerance with which offsets are compared.
  auto shifted = [](float delta) {
    return [delta](RenderModelType& t) {
      // The model is copied before it is changed, because both types under comparison hold the
      // same object. Writing to it in place would change both sides, and they would still look
      // equal.
      auto m = std::make_shared<orxrender::FisheyeModel>(*t.GetFisheyeModel());
      m->models[1].pitch += delta;
      t.SetFisheyeModel(m);
    };
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    RenderModelType::Type type;
    Change change;
    bool same;
  } cases[] = {
      {"nothing", RenderModelType::SPHERE_STITCHING, [](RenderModelType&) {}, true},
      {"offset 5e-7 apart", RenderModelType::SPHERE_STITCHING, shifted(5e-7f), true},
      {"offset 2e-6 apart", RenderModelType::SPHERE_STITCHING, shifted(2e-6f), false},
      {"offset NaN", RenderModelType::SPHERE_STITCHING,
       [](RenderModelType& t) {
         auto m = std::make_shared<orxrender::FisheyeModel>(*t.GetFisheyeModel());
         // NaN is not within any tolerance of a number, so the models must count as different. A
         // comparison that only asked whether the difference is too large would get this wrong,
         // since that test is false for NaN.
         m->models[0].radius = std::numeric_limits<float>::quiet_NaN();
         t.SetFisheyeModel(m);
       },
       false},
      {"model flag", RenderModelType::SPHERE_STITCHING,
       [](RenderModelType& t) {
         auto m = std::make_shared<orxrender::FisheyeModel>(*t.GetFisheyeModel());
         m->fisheyeFlag2 = !m->fisheyeFlag2;
         t.SetFisheyeModel(m);
       },
       false},
      {"lens polynomial", RenderModelType::SPHERE_STITCHING,
       [](RenderModelType& t) {
         auto m = std::make_shared<orxrender::FisheyeModel>(*t.GetFisheyeModel());
         // The lens polynomial and fovDegrees take no part in the comparison, so even a change of
         // 1 leaves the models the same.
         m->models[0].c1 += 1.0f;
         m->models[0].fovDegrees += 1.0f;
         t.SetFisheyeModel(m);
       },
       true},
      {"fisheye index", RenderModelType::SPHERE_STITCHING, [](RenderModelType& t) { t.SetFisheyeIndex(1); }, false},
      {"fisheye index, no offset", RenderModelType::SPHERE_EQUIRECTANGULAR,
       [](RenderModelType& t) { t.SetFisheyeIndex(1); }, true},
      {"model, no offset", RenderModelType::SPHERE_EQUIRECTANGULAR,
       [](RenderModelType& t) { t.SetFisheyeModel(nullptr); }, true},
      {"dynamic vertex, no offset", RenderModelType::PLANE, [](RenderModelType& t) { t.SetDynamicVertex(true); },
       true},
      {"async", RenderModelType::SPHERE_EQUIRECTANGULAR, [](RenderModelType& t) { t.SetAsync(true); }, true},
      {"interval", RenderModelType::SPHERE_EQUIRECTANGULAR, [](RenderModelType& t) { t.SetInterval(3); }, true},
      {"culling", RenderModelType::SPHERE_STITCHING, [](RenderModelType& t) { t.SetFrustomCullingEnable(false); },
       true},
      {"special blend", RenderModelType::SPHERE_STITCHING, [](RenderModelType& t) { t.SetSpecialBlendMode(true); },
       true},
      {"stitch options", RenderModelType::SPHERE_STITCHING,
       [](RenderModelType& t) { t.SetStitchOptions(11, "x"); }, true},
      {"layout", RenderModelType::SPHERE_STITCHING, [](RenderModelType& t) { t.SetImageLayout(2); }, false},
      {"content", RenderModelType::SPHERE_STITCHING, [](RenderModelType& t) { t.SetContentModel(1); }, false},
      {"type", RenderModelType::SPHERE_STITCHING, [](RenderModelType& t) { t.SetType(RenderModelType::PLANE_STITCHING); },
       false},
      {"blend angle", RenderModelType::SPHERE_STITCHING,
       [](RenderModelType& t) { t.SetDynamicStitchBlendAngle(0.2f); }, false},
      {"blend angle NaN", RenderModelType::SPHERE_STITCHING,
       [nan](RenderModelType& t) { t.SetDynamicStitchBlendAngle(nan); }, false},
      {"vertical angle NaN", RenderModelType::PLANE_MERCATOR,
       [nan](RenderModelType& t) { t.SetMaxVerticalAngle(nan); }, false},
      {"box size", RenderModelType::PLANE, [](RenderModelType& t) { t.SetFixedBoxFilteringSize(2.0f); }, false},
      {"pov", RenderModelType::SPHERE_FISHEYE_DEWARP,
       [](RenderModelType& t) { t.SetPovMode(orxrender::PovMode::ASPECT_4x3_TO_16x9); }, false},
      {"stack", RenderModelType::SPHERE_EQUIRECTANGULAR, [](RenderModelType& t) { t.SetStack(51); }, false},
      {"ico sphere", RenderModelType::SPHERE_EQUIRECTANGULAR, [](RenderModelType& t) { t.SetUseIcoSphere(true); },
       false},
      {"drone", RenderModelType::SPHERE_STITCHING, [](RenderModelType& t) { t.SetDroneFlag(true); }, false},
      {"accuracy", RenderModelType::SPHERE_STITCHING, [](RenderModelType& t) { t.SetAccuracyLevel(2); }, false},
      {"directional", RenderModelType::SPHERE_STITCHING,
       [](RenderModelType& t) { t.SetDirectionalViewDisabled(true); }, false},
      {"map", RenderModelType::SPHERE_STITCHING, [](RenderModelType& t) { t.SetMapHeight(99); }, false},
  };
  const auto model = Model();
  ASSERT_TRUE(model);
  for (const auto& c : cases) {
    RenderModelType a(c.type);
    a.SetFisheyeModel(model);
    // The copy shares the fisheye model with the original, so before the change the two are equal
    // in all fields.
    RenderModelType b = a;
    c.change(b);
    EXPECT_EQ(a.IsSameModel(b), c.same) << c.what;
    // The comparison has to give the same answer in both directions, also where one side holds a
    // NaN or has no model.
    EXPECT_EQ(b.IsSameModel(a), c.same) << c.what;
  }
  // An offset type without a model is never the same.
  RenderModelType a(RenderModelType::SPHERE_STITCHING);
  RenderModelType b(RenderModelType::SPHERE_STITCHING);
  b.SetFisheyeModel(model);
  LogLines log;
  // With one model missing there is nothing to compare for a type that needs an offset, so the
  // answer is false and an error is logged.
  EXPECT_FALSE(a.IsSameModel(b));
  EXPECT_EQ(log.Take(),
            std::vector<std::string>{"E RenderModelType need offset, but some fisheyeModel is empty."});
}

// Setting an offset on a type that already holds a model replaces the lenses but carries over the
// old model's parameter and two flags. The test makes those three values differ from what the text
// itself yields, so that a carried value can be told from a parsed one.
TEST(RenderModelType, SetOffsetKeepsTheOldParameterAndFlags) {
  const std::string offset = DualOffset(41, 1000, 1);
  RenderModelType t(RenderModelType::SPHERE_STITCHING);
  t.SetOffset(offset);
  const auto first = t.GetFisheyeModel();
  ASSERT_TRUE(first);
  const int ownParameter = first->fisheyeParameter;
  const bool ownFlag1 = first->fisheyeFlag1;
  const bool ownFlag2 = first->fisheyeFlag2;
  // The change is made on a copy, which leaves the first model as it was parsed and lets the type
  // hold a model that disagrees with its own text.
  auto changed = std::make_shared<orxrender::FisheyeModel>(*first);
  changed->fisheyeParameter = ownParameter + 7;
  changed->fisheyeFlag1 = !ownFlag1;
  changed->fisheyeFlag2 = !ownFlag2;
  t.SetFisheyeModel(changed);

  t.SetOffset(offset);
  const auto second = t.GetFisheyeModel();
  ASSERT_TRUE(second);
  // The update must produce a new object. Other copies of the type may still hold the old one, and
  // they would change with it if it were written in place.
  EXPECT_NE(second, changed);
  EXPECT_EQ(second->fisheyeParameter, ownParameter + 7);
  EXPECT_EQ(second->fisheyeFlag1, !ownFlag1);
  EXPECT_EQ(second->fisheyeFlag2, !ownFlag2);
  // The model held before was not written.
  EXPECT_EQ(changed->fisheyeParameter, ownParameter + 7);

  // The empty text releases the model; the next offset keeps its own values.
  t.SetOffset("");
  EXPECT_FALSE(t.GetFisheyeModel());
  EXPECT_EQ(t.GetOffset(), "");
  t.SetOffset(offset);
  ASSERT_TRUE(t.GetFisheyeModel());
  // Once the model has been released there is nothing left to carry over, so the parameter returns
  // to the parsed value and not to that value plus 7.
  EXPECT_EQ(t.GetFisheyeModel()->fisheyeParameter, ownParameter);
  EXPECT_EQ(t.GetFisheyeModel()->fisheyeFlag1, ownFlag1);
  EXPECT_EQ(t.GetOffset(), t.GetFisheyeModel()->ToOffsetString());

  LogLines log;
  t.SetOffset("2_1");
  const auto lines = log.Take();
  // A text that can't be parsed also drops the model held until then; the type does not fall back
  // to the previous offset.
  EXPECT_FALSE(t.GetFisheyeModel());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "E offset is invalid!");
}

TEST(RenderModelType, PrintInfo) {
  RenderModelType t(RenderModelType::SPHERE_EQUIRECTANGULAR);
  // The part of the text common to both expectations. It ends just before the stitch type's value,
  // so each expectation adds its own number and whatever follows.
  const std::string head =
      "\n type:3,\n imageLayout:0,\n fisheye index:0,\n dynamicVertex:0,\n outputEquiType:0,\n inputEquiType:0,"
      "\n content model: 0,\n planeRotationDegree:0,\n slice:100,\n stack:50,\n icoSphereDivideLevel:1,"
      "\n fixed box filtering size: 0,\n use Ico Sphere:0,\n maxVerticalAngle:1.0472,\n dynamicStitch Type:";
  // This type needs no offset, so the text ends after the culling flag; the lines on offset,
  // blending and map size belong to the stitching type below.
  EXPECT_EQ(t.InfoText(), head + "0,\n frustomCullingEnable_:1\n");

  t.SetType(RenderModelType::SPHERE_STITCHING);
  t.SetOffset(DualOffset(41, 1000, 1));
  t.SetDynamicStitchType(2);
  t.SetImageFusion(true);
  t.SetMapWidth(64);
  t.SetInterval(4);
  // The common text is reused by cutting off its type 3 line and putting type 2 in front. The
  // values set above then appear in the tail: stitch type 2, fusion ON, width 64 beside the
  // default height 100, and interval 4. The angle prints as 6.00001 because 0.10472 radians is not
  // exactly 6 degrees.
  const std::string expected = "\n type:2" + head.substr(std::string("\n type:3").size()) +
                               "2,\n frustomCullingEnable_:1\n offset: " + t.GetOffset() +
                               "\n dynamic stitch blend angle: 6.00001 degree\n image fusion: ON,\n color adjust: OFF,"
                               "\n accuracyLevel: 0,\n map size: 64x100,\n Drone flag:false, hwaccel flags: 15,"
                               "\n async: NO, interval: 4\n";
  EXPECT_EQ(t.InfoText(), expected);
  LogLines log;
  t.PrintInfo();
  const auto lines = log.Take();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "I ");  // the text starts on the next line
}

TEST(RenderModelType, TextureTransformsOnCorners) {
  // Three corners are enough to fix an affine transform. The inner point has unequal coordinates,
  // so a swap of u and v would show there as well.
  const glm::vec2 corners[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.25f, 0.75f}};
  using F = std::function<glm::vec2(glm::vec2)>;
  // The half layouts squeeze the whole range into their part of the image: BOTTOM_HALF sends v =
  // 0.75 to 0.5 * 0.75 + 0.5 = 0.875. Layouts that describe the full image, TOP_BOTTOM among them,
  // leave the coordinates alone.
  const struct {
    int layout;
    F closed;
  } layouts[] = {
      {ImageLayout::HORIZONTAL_MERGED, [](glm::vec2 p) { return p; }},
      {ImageLayout::LEFT_HALF, [](glm::vec2 p) { return glm::vec2(0.5f * p.x, p.y); }},
      {ImageLayout::RIGHT_HALF, [](glm::vec2 p) { return glm::vec2(0.5f * p.x + 0.5f, p.y); }},
      {ImageLayout::TOP_HALF, [](glm::vec2 p) { return glm::vec2(p.x, 0.5f * p.y); }},
      {ImageLayout::BOTTOM_HALF, [](glm::vec2 p) { return glm::vec2(p.x, 0.5f * p.y + 0.5f); }},
      {ImageLayout::TOP_BOTTOM, [](glm::vec2 p) { return p; }},
  };
  for (const auto& l : layouts) {
    const glm::mat3 m = orxrender::LayoutTextureTransform(l.layout);
    for (glm::vec2 p : corners) {
      const glm::vec3 q = m * glm::vec3(p, 1.0f);
      const glm::vec2 e = l.closed(p);
      EXPECT_FLOAT_EQ(q.x, e.x) << l.layout;
      EXPECT_FLOAT_EQ(q.y, e.y) << l.layout;
      // The third component stays 1, so the result can be used without a division.
      EXPECT_FLOAT_EQ(q.z, 1.0f);
    }
  }
  // In a merged image lens 0 has the left half and lens 1 the right. Mirroring keeps each within
  // its half: for lens 0, 0.5 - u swaps 0 and 0.5, and for lens 1, 1.5 - u swaps 0.5 and 1. With
  // two separate images the half is also stretched to a full one, so for lens 1 the 2u - 1 takes
  // 0.5 to 0 and 1 to 1.
  const struct {
    int layout;
    int lens;
    bool mirror;
    std::function<float(float)> u;
  } lenses[] = {
      {ImageLayout::HORIZONTAL_MERGED, 0, false, [](float u) { return u; }},
      {ImageLayout::HORIZONTAL_MERGED, 1, false, [](float u) { return u; }},
      {ImageLayout::RESPECTIVE_2_IMAGES, 0, false, [](float u) { return 2 * u; }},
      {ImageLayout::RESPECTIVE_2_IMAGES, 1, false, [](float u) { return 2 * u - 1; }},
      {ImageLayout::HORIZONTAL_MERGED, 0, true, [](float u) { return 0.5f - u; }},
      {ImageLayout::HORIZONTAL_MERGED, 1, true, [](float u) { return 1.5f - u; }},
      {ImageLayout::HORIZONTAL_MERGED, 2, true, [](float u) { return -u; }},
      {ImageLayout::RESPECTIVE_2_IMAGES, 0, true, [](float u) { return 1 - 2 * u; }},
      {ImageLayout::RESPECTIVE_2_IMAGES, 1, true, [](float u) { return 2 - 2 * u; }},
  };
  for (const auto& l : lenses) {
    const glm::mat3 m = orxrender::LensTextureTransform(l.layout, l.lens, l.mirror);
    for (glm::vec2 p : corners) {
      const glm::vec3 q = m * glm::vec3(p, 1.0f);
      EXPECT_FLOAT_EQ(q.x, l.u(p.x)) << l.layout << " " << l.lens << " " << l.mirror;
      // Neither the lens nor the mirroring touches v.
      EXPECT_FLOAT_EQ(q.y, p.y);
    }
  }
}

TEST(RenderModelType, Facing) {
  // glm's constructor takes w first, so this is a half turn about y. It is computed in float on
  // purpose: the comparisons below are exact, and the float cosine of pi / 2 is a tiny number and
  // not 0.
  const glm::quat half(std::cos(static_cast<float>(M_PI) / 2.0f), 0.0f, std::sin(static_cast<float>(M_PI) / 2.0f),
                       0.0f);
  const glm::quat identity(1, 0, 0, 0);
  // For the dewarp types the fisheye index alone decides: index 1 gives the half turn and index 0
  // none, whichever facing is asked for.
  for (auto type : {RenderModelType::SPHERE_FISHEYE_DEWARP, RenderModelType::PLANE_FISHEYE_DEWARP}) {
    RenderModelType t(type);
    for (int facing : {0, 1}) {
      t.SetFisheyeIndex(1);
      EXPECT_EQ(t.GetFacingRotation(facing), half) << type << facing;
      t.SetFisheyeIndex(0);
      EXPECT_EQ(t.GetFacingRotation(facing), identity) << type << facing;
    }
  }
  RenderModelType s(RenderModelType::SPHERE_STITCHING);
  s.SetFisheyeIndex(1);
  // Stitching works the other way round: the index is still 1 here, but the facing passed in
  // decides.
  EXPECT_EQ(s.GetFacingRotation(0), identity);
  EXPECT_EQ(s.GetFacingRotation(1), half);
  // The half turn about y maps forward (−z) to +z.
  const glm::vec4 v = s.GetFacingRotationMatrix(1) * glm::vec4(0, 0, -1, 0);
  EXPECT_NEAR(v.z, 1.0f, 1e-6);
  EXPECT_NEAR(v.x, 0.0f, 1e-6);
  // The last column is that of a pure rotation, without any translation.
  EXPECT_EQ(s.GetFacingRotationMatrix(1)[3], glm::vec4(0, 0, 0, 1));

  // Without a fisheye model the default is facing 0 and the identity. Setting this two-lens offset
  // changes it to 1, so the default has to be read again after the offset has changed.
  EXPECT_EQ(s.GetDefaultFacing(), 0);
  EXPECT_EQ(s.GetDefaultFacingRotationMatrix(), glm::mat4(1.0f));
  s.SetOffset(DualOffset(41, 1000, 1));
  EXPECT_EQ(s.GetDefaultFacing(), 1);
  EXPECT_EQ(s.GetDefaultFacingRotationMatrix(), s.GetFacingRotationMatrix(1));

  // The stitching sphere uses the directional view unless it has been disabled, while the
  // stitching plane doesn't use it even with the flag left at its default.
  EXPECT_TRUE(s.UseDirectionalView());
  s.SetDirectionalViewDisabled(true);
  EXPECT_FALSE(s.UseDirectionalView());
  EXPECT_FALSE(RenderModelType(RenderModelType::PLANE_STITCHING).UseDirectionalView());
}

}  // namespace
