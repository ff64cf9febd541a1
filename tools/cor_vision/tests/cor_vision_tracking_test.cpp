// cor_vision's trackers on clips the test encodes with ffmpeg: staple on a
// moving block-textured square, farsight and hero on bright discs moving
// over a panorama through the generated detector.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "bva_test_models.h"
#include "clip_test.h"
#include "knifebase/Process.h"
#include "scripted_detectors.h"
#include "staple_scene.h"

namespace {

constexpr double kDeg = CV_PI / 180;

using CorVisionTracking = cor_vision_test::ClipTest;

TEST_F(CorVisionTracking, StapleFollowsTheSquare) {
  const staple_test::Scene scene;
  const cv::Mat bg = scene.background(), tex = scene.texture();
  std::vector<cv::Mat> frames;
  for (int i = 0; i < scene.frames; i++) frames.push_back(scene.render(i, bg, tex));
  const std::string clip = Encode(frames, "square");
  const cv::Rect2d b = scene.box(0);
  const std::string box = std::to_string(b.x) + "," + std::to_string(b.y) + "," + std::to_string(b.width) + "," +
                          std::to_string(b.height);
  const knife::ProcessResult r = Run({"staple", clip, box});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const auto lines = Lines(r.output);
  ASSERT_EQ(lines.size(), size_t(scene.frames));
  for (const auto& line : lines) {
    const int i = line["index"];
    const cv::Rect2d got(line["box"][0], line["box"][1], line["box"][2], line["box"][3]);
    EXPECT_EQ(line["status"], 0) << i;
    EXPECT_LT(staple_test::CentreError(got, scene.box(i)), 4.0) << i;
  }
  // An unreadable video, a box outside the frame, a bad box text.
  EXPECT_EQ(Run({"staple", dir + "/missing.mkv", box}).exitCode, 1);
  EXPECT_EQ(Run({"staple", clip, "600,300,80,80"}).exitCode, 2);
  EXPECT_EQ(Run({"staple", clip, "1,2,3"}).exitCode, 2);
}

// Two discs of 20 degrees radius on the horizon, moving half a degree a frame.
// The generated detector puts its boxes on the 32-pixel cells of a view
// (about 14 degrees near the view's centre), so directions come back within
// about a cell of the disc's centre.
constexpr double kCellBound = 20 * kDeg;
std::vector<cv::Vec3d> Discs(int f) {
  return {bva::testing::DirectionOf((60 + 0.5 * f) * kDeg, 0), bva::testing::DirectionOf((210 - 0.5 * f) * kDeg, 0)};
}

TEST_F(CorVisionTracking, FarsightAndHeroOnTheGeneratedDetector) {
  const int frames = 40;
  std::vector<cv::Mat> pictures;
  for (int f = 0; f < frames; f++) pictures.push_back(bva::testing::RenderDiscs({1024, 512}, Discs(f), 20 * kDeg));
  const std::string clip = Encode(pictures, "discs");
  const std::string model = bva::testing::ModelPath("detector.mnn");
  const knife::ProcessResult r = Run({"farsight", model, clip});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const auto tracks = Lines(r.output);
  ASSERT_EQ(tracks.size(), 2u) << r.output;
  std::vector<bool> seen(2, false);
  for (const auto& t : tracks) {
    EXPECT_EQ(t["label"], "person");
    EXPECT_GE(t["last"].get<int>() - t["first"].get<int>(), 30);
    double worst = 0;
    int which = -1;
    for (const auto& d : t["directions"]) {
      const int f = d[0];
      const double az = d[1], polar = d[2];
      const cv::Vec3d got = bva::testing::DirectionOf(az, CV_PI / 2 - polar);
      const std::vector<cv::Vec3d> truth = Discs(f);
      if (which < 0) which = got.dot(truth[0]) > got.dot(truth[1]) ? 0 : 1;
      worst = std::max(worst, std::acos(std::min(1.0, got.dot(truth[size_t(which)]))));
    }
    ASSERT_GE(which, 0);
    seen[size_t(which)] = true;
    EXPECT_LT(worst, kCellBound);
  }
  EXPECT_TRUE(seen[0] && seen[1]);
  // The hero: one of the discs, followed from the first frame.
  const knife::ProcessResult h = Run({"hero", model, clip});
  ASSERT_EQ(h.exitCode, 0) << h.output;
  const auto lines = Lines(h.output);
  ASSERT_EQ(lines.size(), size_t(frames));
  for (const auto& line : lines) {
    ASSERT_EQ(line["status"], 0);
    const int f = line["index"];
    const cv::Vec3d got = bva::testing::DirectionOf(line["azimuth"].get<double>(), CV_PI / 2 - line["polar"].get<double>());
    const std::vector<cv::Vec3d> truth = Discs(f);
    EXPECT_LT(std::min(std::acos(std::min(1.0, got.dot(truth[0]))), std::acos(std::min(1.0, got.dot(truth[1])))),
              kCellBound)
        << f;
  }
  // A missing model, an unreadable video.
  const knife::ProcessResult missing = Run({"farsight", dir + "/none.mnn", clip});
  EXPECT_EQ(missing.exitCode, 20);
  EXPECT_TRUE(missing.output.empty());
  EXPECT_EQ(Run({"hero", model, dir + "/missing.mkv"}).exitCode, 1);
}

}  // namespace
