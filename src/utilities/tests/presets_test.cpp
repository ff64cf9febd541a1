// The presets: every aspect row round-trips, the option table against its
// reverse, default views and output sizes per camera, dewarp and accessory
// holders.
#include <cmath>

#include <gtest/gtest.h>

#include "Base/CorvanaCamera.h"
#include "utilities/presets.h"

namespace atelier {
namespace {

// The tables below give angles in degrees, while ViewParams holds radians: 75 becomes about 1.309.
double deg(double d) { return d * M_PI / 180.0; }

TEST(Presets, AspectTypesRoundTripThroughTheirRatio) {
  // The index is the aspect type, so the order of the rows is part of the check: type 4 is 235:100
  // and type 7 is 16:9.
  const std::pair<int, int> ratios[] = {{1, 1}, {1, 2}, {9, 16}, {2, 1}, {235, 100},
                                        {4, 3}, {3, 4}, {16, 9}, {3, 2}};
  for (int type = 0; type <= 8; ++type) {
    EXPECT_EQ(aspectRatioOf(type), ratios[type]) << type;
    const auto [num, den] = aspectRatioOf(type);
    // The division is done in double, as integers would turn 9:16 into 0 and 4:3 into 1.
    EXPECT_EQ(aspectTypeFromRatio(double(num) / double(den)), type) << type;
  }
  // A type outside 0 to 8 reads as 16:9, on either side of the range.
  EXPECT_EQ(aspectRatioOf(42), std::make_pair(16, 9));
  EXPECT_EQ(aspectRatioOf(-1), std::make_pair(16, 9));
  // A ratio is not drawn to its nearest row: 1.7 lies close to 16:9 (1.778) and still gives 0. As
  // 0 is also the type of 1:1, the result alone does not tell a square from a ratio without a row.
  EXPECT_EQ(aspectTypeFromRatio(1.7), 0);
  EXPECT_EQ(aspectTypeFromRatio(std::nan("")), 0);
}

TEST(Presets, EveryOptionRoundTripsThroughItsTypeAndMode) {
  struct Row {
    int id, type, mode;
  } rows[] = {{0, 7, 1}, {1, 7, 2}, {2, 7, 0}, {3, 2, 1}, {4, 2, 0}, {5, 0, 1}, {6, 0, 0}, {7, 5, 3}, {8, 4, 3}};
  for (const Row& r : rows) {
    // -1 is in no row, so an output left unset fails the checks.
    int type = -1, mode = -1;
    aspectRatioSettingOf(r.id, type, mode);
    EXPECT_EQ(type, r.type) << r.id;
    EXPECT_EQ(mode, r.mode) << r.id;
    EXPECT_EQ(aspectOptionOf(type, mode), r.id) << r.id;
  }
  // An unknown id must leave both outputs as they were. 11 and 12 are no valid type or mode, so a
  // default written by the call would show.
  int type = 11, mode = 12;
  aspectRatioSettingOf(9, type, mode);
  aspectRatioSettingOf(-1, type, mode);
  EXPECT_EQ(type, 11);
  EXPECT_EQ(mode, 12);
  // The reverse table's shared entries, and the pairs no chooser makes.
  EXPECT_EQ(aspectOptionOf(0, 3), 8);
  EXPECT_EQ(aspectOptionOf(2, 2), 8);
  EXPECT_EQ(aspectOptionOf(4, 0), 8);
  // Option 7 is reached from mode 1 as well as from its own mode 3, so going from pair to option
  // and back can change the mode.
  EXPECT_EQ(aspectOptionOf(5, 1), 7);
  // A pair without an entry gives 0, which is also the true option of type 7 with mode 1.
  EXPECT_EQ(aspectOptionOf(7, 3), 0);
  EXPECT_EQ(aspectOptionOf(1, 0), 0);
  const QMap<int, QString> names = aspectRatioNames();
  // The named options are the three rows with mode 1 above. QMap returns its keys in ascending
  // order, so the list can be compared directly.
  EXPECT_EQ(names.keys(), QList<int>({0, 3, 5}));
  EXPECT_EQ(names[0], "16:9(Wide)");
  EXPECT_EQ(names[3], "9:16(Wide)");
  EXPECT_EQ(names[5], "1:1(Wide)");
}

// Angles are passed in degrees and distances as stored, each group in the order default, maximum,
// minimum.
void expectView(const ViewParams& v, double fov, double maxFov, double minFov, double d, double maxD, double minD,
                const std::string& what) {
  EXPECT_DOUBLE_EQ(v.fov, deg(fov)) << what;
  EXPECT_DOUBLE_EQ(v.maxFov, deg(maxFov)) << what;
  EXPECT_DOUBLE_EQ(v.minFov, deg(minFov)) << what;
  EXPECT_DOUBLE_EQ(v.distance, d) << what;
  EXPECT_DOUBLE_EQ(v.maxDistance, maxD) << what;
  EXPECT_DOUBLE_EQ(v.minDistance, minD) << what;
}

TEST(Presets, DefaultViewsPerCameraAndAspect) {
  const orxrender::CorvanaCamera* others[] = {nullptr, &orxrender::kHeron2Camera, &orxrender::kHeronRCamera,
                                              &orxrender::kQuill2Camera};
  // These cameras, and no camera at all, share one view whatever the type and mode, including the
  // types -1 and 9 outside the table.
  for (const auto* camera : others)
    for (int type = -1; type <= 9; ++type)
      for (int mode = 0; mode <= 3; ++mode)
        expectView(getDefaultViewParams(camera, type, mode), 75, 140, 50, 0.6, 1.8, 0.01,
                   (camera ? camera->GetName() : "none") + " " + std::to_string(type) + "/" + std::to_string(mode));
  // The pairs (0, 2), (2, 3), (7, 3) and (8, 0) expect the same view as the other cameras. In the
  // mode 1 rows the default distance equals the maximum, 0.9875.
  struct Row {
    int type, mode;
    double fov, maxFov, minFov, d, maxD, minD;
  } quill[] = {
      {0, 0, 77, 121, 37.6, 0, 0.9875, 0},       {0, 1, 56.5, 121, 37.6, 0.9875, 0.9875, 0.25},
      {0, 2, 75, 140, 50, 0.6, 1.8, 0.01},       {2, 0, 59, 121, 37.6, 0, 0.9875, 0},
      {2, 1, 42.5, 121, 37.6, 0.9875, 0.9875, 0.25}, {2, 3, 75, 140, 50, 0.6, 1.8, 0.01},
      {4, 0, 94, 140, 50, 0.3125, 1.8, 0.01},    {4, 3, 94, 140, 50, 0.3125, 1.8, 0.01},
      {5, 2, 85, 140, 50, 0, 1.8, 0.01},         {7, 0, 90, 121, 37.6, 0, 0.9875, 0},
      {7, 1, 70, 121, 37.6, 0.9875, 0.9875, 0.25}, {7, 2, 90, 121, 37.6, 0.5, 0.9875, 0.25},
      {7, 3, 75, 140, 50, 0.6, 1.8, 0.01},       {8, 0, 75, 140, 50, 0.6, 1.8, 0.01},
  };
  for (const Row& r : quill)
    expectView(getDefaultViewParams(&orxrender::kQuillCamera, r.type, r.mode), r.fov, r.maxFov, r.minFov, r.d, r.maxD,
               r.minD, "Quill " + std::to_string(r.type) + "/" + std::to_string(r.mode));
}

TEST(Presets, OutputSizesPerCamera) {
  using P = std::pair<int, int>;
  const auto* quill = &orxrender::kQuillCamera;
  const auto* heronR = &orxrender::kHeronRCamera;
  const auto* heron2 = &orxrender::kHeron2Camera;
  // The size depends on the flags as well as the type: for type 4, Quill gives a height of 1088
  // for video and 1090 for a general photo, and HeronR video widens from 1920 to 2544 with general
  // set. A size need not have the ratio of its type: Quill video of type 6 (3:4) is 1920 x 1080.
  struct Row {
    const orxrender::CorvanaCamera* camera;
    int type;
    bool video, general;
    P size;
  } rows[] = {
      {quill, 0, true, false, {1080, 1080}},  {quill, 0, false, false, {2560, 2560}},
      {quill, 4, true, false, {2560, 1088}},  {quill, 4, false, true, {2560, 1090}},
      {quill, 5, false, false, {2560, 1920}}, {quill, 7, false, false, {2560, 1440}},
      {quill, 6, true, false, {1920, 1080}},  {heronR, 0, true, false, {2880, 2880}},
      {heronR, 8, false, false, {5472, 3648}}, {heronR, 4, true, false, {1920, 1080}},
      {heronR, 7, true, true, {1920, 1080}},  {heronR, 4, true, true, {2544, 1080}},
      {heron2, 0, true, false, {1440, 1440}}, {heron2, 2, false, false, {1080, 1920}},
      {heron2, 8, true, false, {1920, 1080}}, {nullptr, 5, true, false, {1440, 1080}},
  };
  for (const Row& r : rows)
    EXPECT_EQ(getAspectRatioResolution(r.camera, r.type, r.video, r.general), r.size)
        << (r.camera ? r.camera->GetName() : "none") << " type " << r.type << " video " << r.video;
}

TEST(Presets, DewarpHoldersKeepOnlyTheirTypes) {
  auto pov = makePovDewarpType();
  auto normal = makeNormalDewarpType();
  EXPECT_EQ(pov->type(), 0);
  EXPECT_EQ(normal->type(), 0);
  EXPECT_EQ(pov->supportedTypes(), std::vector<int>({4, 0, 1, 2, 3}));
  EXPECT_EQ(normal->supportedTypes(), std::vector<int>({0, 1, 2, 3}));
  // The rows share two holders and run in order. An unsupported type stores the first supported
  // one and does not keep the last: pov goes from 0 to 4 on 7, and normal from 2 to 0 on -1.
  struct Row {
    std::shared_ptr<DewarpType> holder;
    int set, stored;
  } rows[] = {{pov, 0, 0}, {pov, 7, 4}, {pov, 3, 3}, {normal, 4, 0}, {normal, 2, 2}, {normal, -1, 0}};
  for (const Row& r : rows) {
    r.holder->setType(r.set);
    EXPECT_EQ(r.holder->type(), r.stored) << r.set;
  }
  pov->setType(2);
  auto copy = pov->clone();
  EXPECT_EQ(copy->type(), 2);
  EXPECT_NE(copy.get(), pov.get());
  // The copy keeps the list of supported types too, so 7 falls back to 4 as in pov, whose own type
  // must stay 2.
  copy->setType(7);
  EXPECT_EQ(copy->type(), 4);
  EXPECT_EQ(pov->type(), 2);
}

TEST(Presets, AccessoryOptions) {
  // The value alone does not identify an accessory: Lens Guards and Waterproof Case both have 1,
  // so the name is checked as well.
  struct Row {
    std::shared_ptr<AccessoryOption> option;
    const char* name;
    int value;
  } rows[] = {{makeNormalAccessory(), "Normal", 0},
              {makeLensGuardsAccessory(), "Lens Guards", 1},
              {makeWaterproofCaseAccessory(), "Waterproof Case", 1},
              {makeDivingShellAboveWaterAccessory(), "Diving Shell(Above water)", 2},
              {makeDivingShellUnderWaterAccessory(), "Diving Shell(Under water)", 3}};
  for (const Row& r : rows) {
    EXPECT_EQ(r.option->name, r.name);
    EXPECT_EQ(r.option->value, r.value) << r.name;
  }
}

}  // namespace
}  // namespace atelier
