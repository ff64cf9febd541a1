// cor_vision subject on a walk the test draws and encodes: without models
// the drawn area is followed (every box on the figure, code 0); a bad box and
// an unreadable video end with their exit codes.
#include <gtest/gtest.h>

#include "bva/geometry/box_geometry.h"
#include "clip_test.h"
#include "figure_scene.h"

namespace {

using CorVisionSubject = cor_vision_test::ClipTest;

TEST_F(CorVisionSubject, FollowsAWalkingFigureWithoutModels) {
  const bva::testing::FigureScene scene = bva::testing::WalkAcross();
  std::vector<cv::Mat> frames;
  for (int f = 0; f < 200; f += 2) frames.push_back(scene.Render(f));
  const std::string clip = Encode(frames, "walk");
  const cv::Rect2d b = scene.Box(0, 0);
  const std::string box = std::to_string(int(b.x)) + "," + std::to_string(int(b.y)) + "," +
                          std::to_string(int(b.width)) + "," + std::to_string(int(b.height));
  const knife::ProcessResult r = Run({"subject", clip, box, "--models", dir});  // a folder without models
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const auto lines = Lines(r.output);
  ASSERT_EQ(lines.size(), frames.size());
  for (const auto& line : lines) {
    const int i = line["index"];
    const cv::Rect2d got(line["box"][0], line["box"][1], line["box"][2], line["box"][3]);
    EXPECT_EQ(line["code"], 0) << i;
    EXPECT_GT(bva::BoxIoU(got, scene.Box(0, 2 * i)), 0.6) << i;
  }
  EXPECT_EQ(Run({"subject", clip, "380,150,40,100"}).exitCode, 2);
  EXPECT_EQ(Run({"subject", clip, "60,150,0,100"}).exitCode, 2);
  EXPECT_EQ(Run({"subject", clip, "60,150,40"}).exitCode, 2);
  EXPECT_EQ(Run({"subject", dir + "/missing.mkv", box}).exitCode, 1);
}

}  // namespace
