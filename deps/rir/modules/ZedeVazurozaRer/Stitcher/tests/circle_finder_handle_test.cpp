// The circle finder handle: the radius range by lens type, frames it
// ignores, and one circle per region on a synthetic dual-fisheye frame.
#include <gtest/gtest.h>

#include "Stitcher/CircleFinder.h"
#include "synthcam/synth_camera.h"

namespace {

TEST(CircleFinderHandle, RadiusRangeByLensType) {
  cor::CircleFinder h;
  cor::CircleFinder::Create(h);
  const struct {
    int type, stored;
    float minimum, maximum;
  } cases[] = {{3, 3, 816.0f, 1008.0f},  {11, 11, 921.6f, 1017.6f}, {13, 13, 864.0f, 979.2f},
               {2, 2, 912.0f, 1008.0f},  {259, 3, 816.0f, 1008.0f}, {40, 40, 912.0f, 1008.0f}};
  for (const auto& c : cases) {
    // One finder serves all the cases, so each call also has to replace the range left by the one
    // before.
    h.SetImageInfo(3840, 1920, c.type, 4);
    EXPECT_EQ(h.finder()->getLensType(), c.stored) << c.type;
    EXPECT_FLOAT_EQ(h.finder()->getMinRadius(), c.minimum) << c.type;
    EXPECT_FLOAT_EQ(h.finder()->getMaxRadius(), c.maximum) << c.type;
  }
  // An explicit range overrides the one derived from the lens type.
  h.SetRadiusRange(700.0f, 740.0f);
  EXPECT_FLOAT_EQ(h.finder()->getMinRadius(), 700.0f);
  cor::CircleFinder::Destroy(h);
  EXPECT_EQ(h.finder(), nullptr);
  cor::CircleFinder::Destroy(h);  // nothing left to destroy
  std::vector<float> x, y, r;
  EXPECT_EQ(h.GetResult(x, y, r), -1);
}

TEST(CircleFinderHandle, OneCirclePerRegionLeftFirst) {
  synthcam::Options o;
  std::string error;
  const auto cam = synthcam::SynthCamera::Create(o, error);
  ASSERT_TRUE(cam) << error;
  const cv::Mat frame = cam->RenderFrame(0);

  cor::CircleFinder h;
  cor::CircleFinder::Create(h);
  h.SetOption(0);
  h.SetImageInfo(frame.cols, frame.rows, cam->Truth().lenses[0].lensType, 2);
  // Left half first, then right half; the results must come back in this order.
  h.SetParams(0.0f, 0.0f, 0.5f, 1.0f);
  h.SetParams(0.5f, 0.0f, 0.5f, 1.0f);
  // A two-channel frame is not queued: no circle comes of it.
  cv::Mat two;
  cv::extractChannel(frame, two, 0);
  cv::merge(std::vector<cv::Mat>{two, two}, two);
  h.SetImage(two);
  std::vector<float> x, y, r;
  // With no frame queued the call still succeeds and reports a radius of 0 for each region, so
  // callers have to look at the radius as well as the return value.
  ASSERT_EQ(h.GetResult(x, y, r), 0);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], 0.0f);
  EXPECT_EQ(r[1], 0.0f);

  // The same finder goes on to accept a proper frame after the ignored one.
  h.SetImage(frame);
  ASSERT_EQ(h.GetResult(x, y, r), 0);
  ASSERT_EQ(x.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const auto& truth = cam->Truth().lenses[i];
    EXPECT_NEAR(x[i], truth.centre.x, 4.0) << i;
    EXPECT_NEAR(y[i], truth.centre.y, 4.0) << i;
    EXPECT_NEAR(r[i], truth.radius, 5.0) << i;
  }
  // Centres are in full-frame pixels, not relative to their region.
  EXPECT_LT(x[0], frame.cols / 2.0f);
  EXPECT_GT(x[1], frame.cols / 2.0f);
  cor::CircleFinder::Destroy(h);
}

}  // namespace
