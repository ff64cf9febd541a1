// The render model type of an asset's facts: the first-match rows of the
// automatic choice for sphere and plane requests, the lens model from the
// render offset, the downgrades with their log lines and the camera rules.
#include <gtest/gtest.h>

#include "Source/FisheyeResolve.h"
#include "Source/Source.h"
#include "Source/tests/log_lines.h"
#include "Source/tests/model_type_lines.h"
#include "Source/tests/offset_builder.h"

namespace orxrender_test {
namespace {

using orxrender::AssetInfo;
using orxrender::RenderModelType;
using orxrender::Source;

// A Heron2 offset, whose render offset is the offset itself.
const std::string& dualOffset() {
  static const std::string offset = DualOffset(19, 3040);
  return offset;
}

// The asset counts as a video from the start, so a photo case has to clear isVideo itself. Lens
// count and offset are set independently, which lets a case pair three lenses with a two-lens
// text.
AssetInfo Native(int lensCount, const std::string& offset, const std::string& camera = "Corvana Heron2") {
  AssetInfo info;
  info.isCameraNativeFile = true;
  info.isVideo = true;
  info.lensCount = lensCount;
  info.offset = offset;
  info.cameraName = camera;
  return info;
}

// One row of the table. hasModel is checked apart from the type, because a PLANE result still
// carries a fisheye model when the asset's offset could be resolved. The entries of lines are
// beginnings of log lines; an empty list demands that no model type line is logged.
struct Case {
  const char* name;
  AssetInfo info;
  RenderModelType::Type requested;
  RenderModelType::Type expected;
  bool hasModel;
  std::vector<std::string> lines;  // W and E lines, in order
};

// An automatic request lets the asset's facts decide, so the result can be flat even when a sphere
// was asked for: lens 34 as a photo with SPHERE_AUTO gives PLANE, the same lens as a video gives
// SPHERE_FISHEYE_DEWARP.
TEST(ResolveRenderModelType, RowsAndDowngrades) {
  const std::string single = SingleOffset(34, 2880, 2880);
  AssetInfo plane1 = Native(1, single);
  plane1.isPlaneContent = true;
  // photo34, video34 and steadix34 are copied one from the next, each changing one fact, so the
  // order of these lines matters: a field set on photo34 after the copy would not reach the other
  // two.
  AssetInfo photo34 = Native(1, single);
  photo34.isVideo = false;
  photo34.lensType = 34;
  AssetInfo video34 = photo34;
  video34.isVideo = true;
  AssetInfo steadix34 = video34;
  steadix34.isSteadixOnline = true;
  AssetInfo zephyr = Native(2, dualOffset());
  zephyr.isZephyr180Mode = true;
  AssetInfo equi;
  equi.isEquirectangular = true;
  // No lenses but a usable offset: the row ends at the equirectangular type like equi, yet it has
  // a fisheye model, while equi has no offset and gets none.
  AssetInfo nativeNoLens = Native(0, dualOffset());
  nativeNoLens.isEquirectangular = true;
  // Two lenses select stitching first and the empty offset then forces PLANE, so the row expects
  // two lines in that order: the empty render offset, then the downgrade.
  AssetInfo noOffset = Native(2, "");
  const std::string downgrade = "E asset does not contain an valid offset, down-grade to PLANE from";
  const std::string emptyOffset = "E After ResolveRenderOffset, offset is empty, origin offset: ";
  const Case cases[] = {
      {"two lenses, auto", Native(2, dualOffset()), RenderModelType::AUTO, RenderModelType::SPHERE_STITCHING, true, {}},
      {"two lenses, plane auto", Native(2, dualOffset()), RenderModelType::PLANE_AUTO, RenderModelType::PLANE_STITCHING,
       true, {}},
      {"one lens, plane content", plane1, RenderModelType::SPHERE_AUTO, RenderModelType::PLANE, true, {}},
      {"one lens, plane content, plane auto", plane1, RenderModelType::PLANE_AUTO, RenderModelType::PLANE, true, {}},
      {"lens 34 photo", photo34, RenderModelType::SPHERE_AUTO, RenderModelType::PLANE, true, {}},
      {"lens 34 video", video34, RenderModelType::SPHERE_AUTO, RenderModelType::SPHERE_FISHEYE_DEWARP, true, {}},
      {"lens 34 video, plane auto", video34, RenderModelType::PLANE_AUTO, RenderModelType::PLANE_FISHEYE_DEWARP, true,
       {}},
      {"lens 34 video, steadix online", steadix34, RenderModelType::SPHERE_AUTO, RenderModelType::PLANE, true, {}},
      {"180-degree mode", zephyr, RenderModelType::SPHERE_AUTO, RenderModelType::SPHERE_FISHEYE_DEWARP, true, {}},
      {"three lenses", Native(3, dualOffset()), RenderModelType::SPHERE_AUTO, RenderModelType::PLANE, true,
       {"W lens count not expected: 3"}},
      {"equirectangular", equi, RenderModelType::SPHERE_AUTO, RenderModelType::SPHERE_EQUIRECTANGULAR, false, {}},
      {"equirectangular, plane auto", equi, RenderModelType::PLANE_AUTO, RenderModelType::PLANE_EQUIRECTANGULAR,
       false, {}},
      {"native without lenses falls to equirectangular", nativeNoLens, RenderModelType::SPHERE_AUTO,
       RenderModelType::SPHERE_EQUIRECTANGULAR, true, {}},
      {"nothing fits", AssetInfo(), RenderModelType::AUTO, RenderModelType::PLANE, false,
       {"E asset does not fits PLANE_AUTO, down-grade to PLANE"}},
      {"stitching without offset", noOffset, RenderModelType::AUTO, RenderModelType::PLANE, false,
       {emptyOffset, downgrade}},
      {"stitching requested", Native(2, dualOffset()), RenderModelType::SPHERE_STITCHING, RenderModelType::SPHERE_STITCHING,
       true, {}},
      {"plane requested", Native(2, dualOffset()), RenderModelType::PLANE, RenderModelType::PLANE, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each row keeps one row's lines out of the next row's count.
    LogLines log;
    const RenderModelType result = Source::ResolveRenderModelType(c.info, RenderModelType(c.requested));
    const std::vector<std::string> lines = ModelTypeLines(log.Take());
    EXPECT_EQ(result.GetType(), c.expected) << RenderModelType::TypeToString(result.GetType());
    EXPECT_EQ(result.GetFisheyeModel() != nullptr, c.hasModel);
    // The counts must agree before the loop below, which indexes both lists with the same i.
    ASSERT_EQ(lines.size(), c.lines.size()) << testing::PrintToString(lines);
    // rfind from position 0 can match only at the start, so this is a prefix test. Text behind the
    // prefix, such as whatever follows "PLANE from", is not compared.
    for (size_t i = 0; i < lines.size(); i++) EXPECT_EQ(lines[i].rfind(c.lines[i], 0), 0u) << lines[i];
  }
}

TEST(ResolveRenderModelType, TheOffsetsModelAndAGivenModel) {
  const auto expected = ZedeVazurozaRer::Func::ResolveFisheyeModel(dualOffset());
  ASSERT_TRUE(expected);
  const RenderModelType auto2 = Source::ResolveRenderModelType(Native(2, dualOffset()), RenderModelType());
  ASSERT_TRUE(auto2.GetFisheyeModel());
  // Contents are compared here, not addresses: the model has to equal the one resolved straight
  // from the offset.
  EXPECT_TRUE(orxrender::IsSameFisheyeModel(*auto2.GetFisheyeModel(), *expected));
  // A model that comes with the request is kept, even without an offset.
  RenderModelType given(RenderModelType::SPHERE_STITCHING);
  given.SetFisheyeModel(expected);
  LogLines log;
  // In the table above an empty offset turns stitching into PLANE with two error lines. With a
  // model already in the request neither happens.
  const RenderModelType kept = Source::ResolveRenderModelType(Native(2, ""), given);
  for (const std::string& line : log.Take()) EXPECT_FALSE(IsModelTypeLine(line)) << line;
  EXPECT_EQ(kept.GetType(), RenderModelType::SPHERE_STITCHING);
  // Address equality: the result holds the very model that was passed in, not an equal one built
  // anew.
  EXPECT_EQ(kept.GetFisheyeModel(), expected);
}

TEST(ResolveRenderModelType, CameraRules) {
  // The Quill's flat pictures take the asset's plane rotation (0 without one).
  AssetInfo quill;
  quill.cameraName = "Corvana Quill";
  // Both passes share one asset. The second assignment empties the optional again, so the expected
  // value is 0 and not the 90 of the first pass.
  for (std::optional<int> rotation : {std::optional<int>(90), std::optional<int>()}) {
    quill.planeRotationDegree = rotation;
    const RenderModelType r = Source::ResolveRenderModelType(quill, RenderModelType(RenderModelType::PLANE));
    EXPECT_EQ(r.GetPlaneRotationDegree(), rotation.value_or(0));
  }
  // A HeronR on battery type 2: fisheye parameter 12 and the special blend.
  for (int battery : {1, 2}) {
    SCOPED_TRACE(battery);
    AssetInfo heronR = Native(2, dualOffset(), "Corvana HeronR");
    heronR.batteryType = battery;
    const RenderModelType r = Source::ResolveRenderModelType(heronR, RenderModelType());
    // Battery type 1 is the counter-check: the same camera and offset must leave the blend mode
    // off.
    EXPECT_EQ(r.GetSpecialBlendMode(), battery == 2);
    ASSERT_TRUE(r.GetFisheyeModel());
    // Comparing two booleans covers both directions: parameter 12 for battery type 2, another
    // value for type 1.
    EXPECT_EQ(r.GetFisheyeModel()->fisheyeParameter == 12, battery == 2);
  }
}

}  // namespace
}  // namespace orxrender_test
