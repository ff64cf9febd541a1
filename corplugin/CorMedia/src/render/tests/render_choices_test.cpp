// The rendering context's decisions as tables.
#include <gtest/gtest.h>

#include <cmath>

#include "RenderChoices.h"

namespace cormedia {
namespace {

// The remaining attributes keep their defaults, so a row's result depends on these three values
// and the flags passed beside them.
MediaAttributes attributesOf(int32_t camera, int32_t source, bool bulletTime) {
  MediaAttributes a;
  a.camera_type = camera;
  a.source_media_type = source;
  a.is_bullet_time = bulletTime;
  return a;
}

TEST(RenderChoices, RenderModelRowsInOrder) {
  // Earlier conditions win over later ones: camera 5 with source 0 would be plane stitching, but a
  // missing lens offset makes it flat first. Likewise camera 7 with source 2 is dewarped unless
  // the above90 flag is set. A source with no rule, such as 3, ends at None.
  const struct {
    int32_t camera, source;
    bool bulletTime, noOffset, above90;
    RenderModelChoice expected;
  } rows[] = {
      {8, 0, false, false, false, RenderModelChoice::Flat},
      {100, 0, false, false, false, RenderModelChoice::Flat},  // no camera record
      {5, 0, false, true, false, RenderModelChoice::Flat},     // no lens offset
      {5, 0, false, false, false, RenderModelChoice::PlaneStitching},
      {3, 0, true, false, false, RenderModelChoice::BulletTime},
      {6, 1, false, false, false, RenderModelChoice::Stereo},
      {7, 2, false, false, true, RenderModelChoice::Flat},
      {7, 2, false, false, false, RenderModelChoice::Dewarp},
      {5, 3, false, false, false, RenderModelChoice::None},
  };
  for (const auto& r : rows) {
    // Camera 5 with source 3 is traced as 503; rows that differ only in a flag share a number.
    SCOPED_TRACE(r.camera * 100 + r.source);
    EXPECT_EQ(ChooseRenderModel(attributesOf(r.camera, r.source, r.bulletTime), r.noOffset, r.above90), r.expected);
  }
}

TEST(RenderChoices, StereoLayouts) {
  // Codes 1 and 2, 4 and 8, 16 and 32 are pairs that differ only in which eye comes first. Code 0,
  // no layout given, gets the same result as 1.
  const struct {
    int32_t code, layout;
    bool half, right;
  } rows[] = {{1, 7, true, false},  {2, 7, true, true},   {4, 8, true, false}, {8, 8, true, true},
              {16, 8, false, false}, {32, 8, false, true}, {64, 7, true, false}, {0, 7, true, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.code);
    const StereoLayout s = StereoLayoutOf(r.code);
    EXPECT_EQ(s.imageLayout, r.layout);
    EXPECT_EQ(s.halfSphere, r.half);
    EXPECT_EQ(s.rightEyeFirst, r.right);
  }
}

TEST(RenderChoices, StabilisationAndDirectionTypes) {
  // `on` is left untouched and relies on the defaults: stabilisation enabled, directional
  // disabled.
  MediaSettings on, directional, off;
  directional.enable_directional = true;
  off.enable_stabilization = false;
  EXPECT_EQ(StabilisationHandlerType(attributesOf(5, 0, false), on), kStill);
  EXPECT_EQ(StabilisationHandlerType(attributesOf(3, 0, true), on), kBulletTime);
  EXPECT_EQ(StabilisationHandlerType(attributesOf(6, 1, false), on), kFullDirectional);
  EXPECT_EQ(StabilisationHandlerType(attributesOf(6, 1, false), directional), kZDirectional);
  // -1 comes back both when stabilisation is switched off and, below, for source 2 even with it
  // on.
  EXPECT_EQ(StabilisationHandlerType(attributesOf(5, 0, false), off), -1);
  EXPECT_EQ(StabilisationHandlerType(attributesOf(7, 2, false), on), -1);
  // Directional on and off for ordinary 360-degree footage: Z-directional
  // and still, without a rebuild.
  EXPECT_EQ(DirectionHandlerType(attributesOf(5, 0, false), directional, true, kStill), kZDirectional);
  // The last argument is the handler type in use now. It is replaced where a rule applies, and
  // handed back unchanged otherwise.
  EXPECT_EQ(DirectionHandlerType(attributesOf(5, 0, false), on, true, kZDirectional), kStill);
  EXPECT_EQ(DirectionHandlerType(attributesOf(6, 1, false), on, true, kStill), kFullDirectional);
  EXPECT_EQ(DirectionHandlerType(attributesOf(7, 2, false), directional, true, kStill), kStill);
  // Bullet time keeps its own handler even when directional is requested.
  EXPECT_EQ(DirectionHandlerType(attributesOf(3, 0, true), directional, true, kBulletTime), kBulletTime);
  // The same footage and settings gave kZDirectional above; with the third argument false the
  // current type stays.
  EXPECT_EQ(DirectionHandlerType(attributesOf(5, 0, false), directional, false, kStill), kStill);
  // An unknown source type also keeps the current handler instead of falling back to kStill.
  EXPECT_EQ(DirectionHandlerType(attributesOf(5, 9, false), on, true, kFullDirectional), kFullDirectional);
}

TEST(RenderChoices, ChangedSettingsInHandlerOrder) {
  MediaSettings applied, requested;
  EXPECT_TRUE(ChangedSettings(applied, requested).empty());
  // The fields are set in a different order from the expected list, so the result must follow the
  // fixed handler order and not the order of assignment.
  requested.projection_layout = 2;
  requested.enable_directional = true;
  requested.accessory = 1;
  requested.enable_dynamic_stitching = true;  // carried, not read here
  EXPECT_EQ(ChangedSettings(applied, requested),
            (std::vector<SettingField>{SettingField::Accessory, SettingField::Directional,
                                       SettingField::ProjectionLayout}));
  // Copying `applied` back clears the earlier differences, which leaves stabilisation as the
  // single change.
  requested = applied;
  requested.enable_stabilization = false;
  EXPECT_EQ(ChangedSettings(applied, requested), (std::vector<SettingField>{SettingField::Stabilization}));
}

TEST(RenderChoices, Views) {
  // The constant is in radians, about 1.042, and is converted to degrees here.
  EXPECT_NEAR(kBulletTimeFov * 180.0 / 3.14159265358979323846, 59.71, 0.01);
  // The aspect ratio scales the tangent of the half angle, not the angle itself: tan(45 degrees) *
  // 9 / 16 = 0.5625, which gives about 58.7 degrees, where scaling the angle would give 50.6. A
  // square view keeps its angle, as the next check shows.
  EXPECT_NEAR(VerticalFov(3.14159265358979323846 / 2.0, 16.0, 9.0), 2.0 * std::atan(9.0 / 16.0), 1e-12);
  EXPECT_NEAR(VerticalFov(1.0, 1.0, 1.0), 1.0, 1e-12);
}

}  // namespace
}  // namespace cormedia
