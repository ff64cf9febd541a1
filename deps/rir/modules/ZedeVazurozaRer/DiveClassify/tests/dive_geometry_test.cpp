// The cube image, the HOG window and the run-time classification path.
#include <optional>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "DiveClassify/DiveClassify.h"
#include "dive_test_util.h"
#include "maps/dewarp.h"
#include "synthcam/synth_camera.h"

namespace {

using cor::DiveClassify;
using divetest::SmallOffset;

cv::Mat RenderFrame(const std::string& offset, const cv::Mat& scene) {
  synthcam::Options o;
  o.offset = offset;
  o.scene = scene;
  std::string error;
  const std::optional<synthcam::SynthCamera> cam = synthcam::SynthCamera::Create(o, error);
  EXPECT_TRUE(cam.has_value()) << error;
  return cam ? cam->RenderFrame(0) : cv::Mat();
}

// The cube of a frame as the face maps of cor::Dewarp give it: lens 19 from
// rows of face 3, lens 33 from columns of face 1 turned counter-clockwise.
cv::Mat CubeFromFaceMaps(const std::string& offset, int lensType, const cv::Mat& frame) {
  cor::Dewarp dewarp;
  dewarp.init(offset, 100, 100);
  cv::Mat strips[2];
  for (int lens = 0; lens < 2; ++lens) {
    cv::Mat face, strip;
    dewarp.getFaceMap(face, lens, lensType == 19 ? 3 : 1, 1);
    if (lensType == 19) {
      strip = face.rowRange(lens == 0 ? 50 : 26, lens == 0 ? 74 : 50).clone();
    } else {
      cv::rotate(face.colRange(lens == 0 ? 26 : 50, lens == 0 ? 50 : 74), strip,
                 cv::ROTATE_90_COUNTERCLOCKWISE);
    }
    cv::multiply(strip, cv::Scalar(frame.cols, frame.rows), strip);
    cv::remap(frame, strips[lens], strip, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
  }
  cv::Mat cube;
  cv::vconcat(strips[1], strips[0], cube);
  cv::cvtColor(cube, cube, cv::COLOR_BGR2GRAY);
  return cube;
}

class DiveGeometry : public divetest::TempDirTest, public testing::WithParamInterface<int> {};

TEST_P(DiveGeometry, CubeWindowAndDescriptor) {
  const int lensType = GetParam();
  const std::string offset = SmallOffset(lensType);
  const cv::Mat frame = RenderFrame(offset, divetest::DryScene(1024, 3));
  const std::string model = dir + "positive.xml";
  divetest::WriteConstantModel(model, 1.0f);

  DiveClassify dive(offset, model);
  EXPECT_EQ(dive.GetStripMap0().size(), cv::Size(100, 24));
  EXPECT_EQ(dive.GetStripMap1().size(), cv::Size(100, 24));
  EXPECT_EQ(dive.GetStripMap0().type(), CV_32FC2);
  EXPECT_TRUE(dive.Classify({frame}));
  EXPECT_EQ(dive.GetWindowSize(), cv::Size(96, 48));

  cv::Mat cube;
  dive.MakeCube({frame}, cube);
  ASSERT_EQ(cube.size(), cv::Size(100, 48));
  ASSERT_EQ(cube.type(), CV_8UC1);
  const cv::Mat expected = CubeFromFaceMaps(offset, lensType, frame);
  EXPECT_LE(cv::norm(cube, expected, cv::NORM_INF), 1.0);
  EXPECT_GT(cv::norm(cube, cv::NORM_L1) / cube.total(), 20.0);  // the strips see the scene

  // A grey frame gives the same grey cube.
  cv::Mat greyFrame, greyCube;
  cv::cvtColor(frame, greyFrame, cv::COLOR_BGR2GRAY);
  dive.MakeCube({greyFrame}, greyCube);
  EXPECT_EQ(greyCube.type(), CV_8UC1);
  EXPECT_LE(cv::norm(greyCube, cube, cv::NORM_INF), 1.0);

  std::vector<float> descriptor;
  dive.ComputeHog(cube, descriptor, dive.GetWindowSize(), false);
  ASSERT_EQ(descriptor.size(), 1980u);
  // The window is columns 2..97 of the cube.
  cv::HOGDescriptor reference;
  reference.winSize = cv::Size(96, 48);
  std::vector<float> direct;
  reference.compute(cube(cv::Rect(2, 0, 96, 48)).clone(), direct);
  EXPECT_EQ(descriptor, direct);

  // An image smaller than the window leaves the descriptor untouched.
  std::vector<float> kept = {1.0f, 2.0f};
  dive.ComputeHog(cv::Mat(47, 96, CV_8UC1, cv::Scalar(9)), kept, cv::Size(96, 48), false);
  EXPECT_EQ(kept, (std::vector<float>{1.0f, 2.0f}));
}

INSTANTIATE_TEST_SUITE_P(LensTypes, DiveGeometry, testing::Values(19, 33));

// Two frames of one lens each give the cube of the side-by-side frame; the
// lens-1 map moves left by the first frame's width where it lies beyond it.
TEST(DiveClassify, TwoFramesShiftTheLensOneMap) {
  const std::string offset = SmallOffset(19);
  const cv::Mat frame = RenderFrame(offset, divetest::UnderwaterScene(1024, 5));
  const cv::Mat left = frame.colRange(0, 400).clone(), right = frame.colRange(400, 800).clone();

  DiveClassify one(offset, ""), two(offset, "");
  cv::Mat cubeOne, cubeTwo;
  one.MakeCube({frame}, cubeOne);
  two.MakeCube({left, right}, cubeTwo);
  EXPECT_EQ(cv::norm(cubeOne, cubeTwo, cv::NORM_INF), 0.0);

  cv::Mat xs[2], shiftedXs[2];
  cv::split(one.GetStripMap1(), xs);
  cv::split(two.GetStripMap1(), shiftedXs);
  cv::Mat expected = xs[0].clone();
  cv::subtract(expected, cv::Scalar(400.0), expected, xs[0] > 400.0f);
  EXPECT_EQ(cv::norm(shiftedXs[0], expected, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(shiftedXs[1], xs[1], cv::NORM_INF), 0.0);  // y is untouched
  double lowest = 0.0;
  cv::minMaxLoc(xs[0], &lowest);
  EXPECT_GT(lowest, 400.0);  // lens 1 lies in the right half of the frame

  // The boundary itself: x > C moves, x = C stays.
  cv::Mat map(1, 4, CV_32FC2);
  map.at<cv::Vec2f>(0) = {400.5f, 7.0f};
  map.at<cv::Vec2f>(1) = {400.0f, 8.0f};
  map.at<cv::Vec2f>(2) = {399.0f, 9.0f};
  map.at<cv::Vec2f>(3) = {0.0f, 0.0f};
  DiveClassify::ShiftMapX(map, 400.0f);
  EXPECT_EQ(map.at<cv::Vec2f>(0), cv::Vec2f(0.5f, 7.0f));
  EXPECT_EQ(map.at<cv::Vec2f>(1), cv::Vec2f(400.0f, 8.0f));
  EXPECT_EQ(map.at<cv::Vec2f>(2), cv::Vec2f(399.0f, 9.0f));
  EXPECT_EQ(map.at<cv::Vec2f>(3), cv::Vec2f(0.0f, 0.0f));
}

class DiveRuntime : public divetest::TempDirTest {};

// Majority over the frames with a model that separates two frames A and B:
// w = hA − hB and rho = w·(hA + hB) / 2 answer +|w|²/2 for A and −|w|²/2 for B.
TEST_F(DiveRuntime, StrictMajorityOfPositiveFrames) {
  const std::string offset = SmallOffset(19);
  const cv::Mat a = RenderFrame(offset, divetest::UnderwaterScene(1024, 5));
  const cv::Mat b = RenderFrame(offset, divetest::DryScene(1024, 3));
  DiveClassify probe(offset, "");
  cv::Mat cube;
  std::vector<float> ha, hb;
  probe.MakeCube({a}, cube);
  probe.ComputeHog(cube, ha, cv::Size(96, 48), false);
  probe.MakeCube({b}, cube);
  probe.ComputeHog(cube, hb, cv::Size(96, 48), false);
  ASSERT_EQ(ha.size(), 1980u);
  ASSERT_EQ(hb.size(), 1980u);
  std::vector<float> w(ha.size());
  double rho = 0.0;
  for (size_t k = 0; k < w.size(); ++k) {
    w[k] = ha[k] - hb[k];
    rho += w[k] * 0.5 * (static_cast<double>(ha[k]) + hb[k]);
  }
  divetest::WriteLinearModel(dir + "ab.xml", w, rho);

  DiveClassify dive(offset, dir + "ab.xml");
  ASSERT_TRUE(dive.GetSvm()->isTrained());
  struct Case {
    std::vector<cv::Mat> frames;
    bool underwater;
  };
  const std::vector<Case> cases = {{{}, false},        {{a}, true},           {{b}, false},
                                   {{a, b}, false},    {{b, a}, false},       {{a, a, b}, true},
                                   {{a, b, b}, false}, {{b, a, b, a}, false}, {{b, a, a}, true}};
  for (size_t k = 0; k < cases.size(); ++k) {
    EXPECT_EQ(dive.Classify(cases[k].frames), cases[k].underwater) << "case " << k;
  }

  // A response of exactly 0 is not positive.
  for (float value : {0.0f, 1e-3f, -1e-3f}) {
    divetest::WriteConstantModel(dir + "constant.xml", value);
    DiveClassify constant(offset, dir + "constant.xml");
    EXPECT_EQ(constant.Classify({a}), value > 0) << value;
  }
}

// The run-time path never throws for an unusable model or offset; it answers
// false.
TEST_F(DiveRuntime, UnusableModelsAndOffsetsAnswerFalse) {
  const std::string offset = SmallOffset(19);
  const cv::Mat frame = RenderFrame(offset, divetest::DryScene(1024, 3));
  const std::string positive = dir + "positive.xml";
  divetest::WriteConstantModel(positive, 1.0f);
  divetest::WriteText(dir + "garbage.xml",
                      "<?xml version=\"1.0\"?>\n<opencv_storage>\n"
                      "<x>1</x>\n</opencv_storage>\n");
  divetest::WriteText(dir + "broken.yml", "%YAML:1.0\n  : [ {\n");
  for (const std::string& path : {dir + "missing.xml", dir + "garbage.xml", dir + "broken.yml"}) {
    testing::internal::CaptureStderr();
    std::optional<DiveClassify> dive;
    EXPECT_NO_THROW(dive.emplace(offset, path)) << path;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(" E DiveClassify"), std::string::npos) << err;
    EXPECT_NE(err.find(path), std::string::npos) << err;
    ASSERT_TRUE(dive.has_value());
    EXPECT_FALSE(dive->GetSvm()->isTrained()) << path;
    EXPECT_FALSE(dive->Classify({frame})) << path;
  }
  {
    DiveClassify untrained(offset, "");
    EXPECT_FALSE(untrained.Classify({frame}));
  }
  {
    divetest::WriteConstantModel(dir + "short.xml", 1.0f, 100);  // another window size
    testing::internal::CaptureStderr();
    DiveClassify other(offset, dir + "short.xml");
    EXPECT_FALSE(other.Classify({frame}));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("1980"), std::string::npos);
  }
  // Lens types other than 19 and 33, and texts without lenses: no strip maps.
  for (const std::string& other : {SmallOffset(16), std::string(synthcam::kDefaultOffset),
                                   std::string("not an offset"), std::string("")}) {
    DiveClassify dive(other, positive);
    EXPECT_TRUE(dive.GetSvm()->isTrained());
    EXPECT_TRUE(dive.GetStripMap0().empty()) << other;
    EXPECT_FALSE(dive.Classify({frame})) << other;
    cv::Mat cube(3, 3, CV_8UC1);
    dive.MakeCube({frame}, cube);
    EXPECT_TRUE(cube.empty());
  }
  // A later offset without lenses leaves the maps as they were.
  DiveClassify dive(offset, positive);
  dive.BuildCubeMaps("not an offset");
  EXPECT_FALSE(dive.GetStripMap0().empty());
  EXPECT_TRUE(dive.Classify({frame}));
}

}  // namespace
