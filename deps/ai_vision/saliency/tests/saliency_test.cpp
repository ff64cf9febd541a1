// The saliency detector: the edge cases on programmed maps, its input blob,
// and the generated network on a frame with one bright rectangle.
#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "bva/saliency/saliency_detector.h"
#include "bva/util/engine_scripted.h"
#include "bva_test_models.h"

namespace bva::saliency {
namespace {

// Checks how the detector turns a network's output into scored boxes, mostly with a scripted model
// in place of a network. The fixture registers that model under a path, and a detector opened on
// the path runs it, so a test can paint the output map and read back Detect's code, regions and
// kept map. The output shape is set before the detector is constructed, while values are painted
// afterwards through the shared model. The last two tests load generated model files and compare
// with stored numbers and a synthetic frame.
constexpr int kRows = 256, kCols = 512;

// A map of kRows x kCols: rectangles of values on a negative ground.
struct Patch {
  cv::Rect rect;
  float value;
};

class ScriptedSaliency : public ::testing::Test {
 protected:
  void SetUp() override {
    model = std::make_shared<engine::ScriptedModel>();
    model->inputs = {{"image", {1, 3, kRows, kCols}, engine::NCHW, {}}};
    model->outputs = {{"output", {1, 2, kRows, kCols}, engine::NCHW, {}}};
    engine::InstallScriptedModel(path, model);
  }
  void TearDown() override { engine::RemoveScriptedModel(path); }

  // Rectangles are drawn in order, so a later one wins where two overlap. Coordinates are map
  // cells, not frame pixels.
  void Paint(const std::vector<Patch>& patches, float ground = -1.f) {
    cv::Mat map(kRows, kCols, CV_32F, cv::Scalar(ground));
    for (const Patch& p : patches) map(p.rect).setTo(p.value);
    std::vector<float>& v = model->outputs[0].values;
    // The output holds two planes of 256 x 512 values. Channel 0 stays zero and the map goes into
    // channel 1, which starts at offset 131072. The flat copy relies on a freshly allocated
    // cv::Mat being continuous.
    v.assign(2 * kRows * kCols, 0.f);
    std::copy(map.ptr<float>(), map.ptr<float>() + map.total(), v.begin() + kRows * kCols);
  }

  const std::string path = "scripted://saliency";
  std::shared_ptr<engine::ScriptedModel> model;
  const cv::Mat frame = cv::Mat(1920, 3840, CV_8UC3, cv::Scalar::all(20));
};

TEST_F(ScriptedSaliency, EdgeCases) {
  struct Case {
    const char* what;
    std::vector<Patch> patches;
    float minScore;
    int code;
    std::vector<float> scores;
  };
  // The patches start at row 100 and end by row 129, inside the middle third (about 85 to 170), so
  // a score is the plain mean of the patch. In the last case the areas are 900, 100 and 16 cells
  // with means 0.6, 0.9 and 2. Only the two largest change places, and the 16-cell region stays
  // last despite its highest mean.
  const Case cases[] = {
      {"no positive value", {}, 0.f, 60, {}},
      {"a region of 2 pixels is skipped", {{{100, 120, 2, 1}, 50.f}}, 0.f, 60, {}},
      {"a mean of 0.49 under a minimum of 0.5", {{{100, 120, 10, 10}, 0.49f}}, 0.5f, 60, {}},
      {"a mean of 0.51 over a minimum of 0.5", {{{100, 120, 10, 10}, 0.51f}}, 0.5f, 0, {0.51f}},
      {"the smaller but stronger region comes first, a third stays third",
       {{{40, 100, 30, 30}, 0.6f}, {{200, 100, 10, 10}, 0.9f}, {{400, 100, 4, 4}, 2.f}},
       0.f,
       0,
       {0.9f, 0.6f, 2.f}},
  };
  for (const Case& c : cases) {
    SaliencyConfig config;
    config.minScore = c.minScore;
    MNNFcnSaliencyDetector d(path, config);
    ASSERT_EQ(d.GetStatus(), 0);
    Paint(c.patches);
    // Starts with two stale entries, so the size check also proves that Detect empties the list
    // when it returns 60.
    std::vector<SaliencyRegion> regions(2);
    EXPECT_EQ(d.Detect(frame, regions), c.code) << c.what;
    ASSERT_EQ(regions.size(), c.scores.size()) << c.what;
    for (std::size_t i = 0; i < regions.size(); ++i) EXPECT_NEAR(regions[i].score, c.scores[i], 1e-5) << c.what;
    // Every run that got past the network keeps its map.
    EXPECT_EQ(d.GetSaliencyMap().size(), cv::Size(kCols, kRows)) << c.what;
  }
}

TEST_F(ScriptedSaliency, RefusedImagesLeaveTheListAndTheMap) {
  MNNFcnSaliencyDetector d(path, SaliencyConfig());
  // One placeholder entry shows that a refused call leaves the caller's list alone, unlike a run
  // that finds no region.
  std::vector<SaliencyRegion> regions(1);
  EXPECT_EQ(d.Detect(cv::Mat(), regions), 2);
  EXPECT_EQ(d.Detect(cv::Mat(10, 10, CV_8UC1, cv::Scalar(1)), regions), 3);
  EXPECT_EQ(d.Detect(cv::Mat(10, 10, CV_8UC2, cv::Scalar(1)), regions), 3);
  EXPECT_EQ(regions.size(), 1u);
  EXPECT_TRUE(d.GetSaliencyMap().empty());
  EXPECT_EQ(model->runs, 0);
  // From here the image is valid and the run itself fails. The same detector has never completed a
  // run, so its map must still be empty.
  model->failRun = true;
  EXPECT_EQ(d.Detect(frame, regions), 25);
  EXPECT_EQ(regions.size(), 1u);
  EXPECT_TRUE(d.GetSaliencyMap().empty());
}

// 3840 / 512 and 1920 / 256 are both 7.5, so the patch at (100, 100) of 20 x 10 cells becomes
// (750, 750) of 150 x 75 pixels.
TEST_F(ScriptedSaliency, BoxesScaleBySevenAndAHalfAndTheMapIsHeld) {
  MNNFcnSaliencyDetector d(path, SaliencyConfig());
  Paint({{{100, 100, 20, 10}, 1.f}});
  std::vector<SaliencyRegion> regions;
  ASSERT_EQ(d.Detect(frame, regions), 0);
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_EQ(regions[0].box, cv::Rect2d(750, 750, 150, 75));
  EXPECT_TRUE(regions[0].mask.empty());
  // at() takes row then column: (105, 110) lies inside the patch and (0, 0) on the ground. The map
  // keeps its raw values and its own resolution.
  EXPECT_EQ(d.GetSaliencyMap().at<float>(105, 110), 1.f);
  EXPECT_EQ(d.GetSaliencyMap().at<float>(0, 0), -1.f);
  EXPECT_EQ(ScaleRect({3840, 1920}, {100, 100, 20, 10}, {512, 256}), cv::Rect2d(750, 750, 150, 75));
}

TEST_F(ScriptedSaliency, RowsOutsideTheMiddleThirdWeighLess) {
  MNNFcnSaliencyDetector d(path, SaliencyConfig());
  // Wholly in the bottom third (rows 200..209), and wholly in the top third.
  for (auto [top, bottom] : {std::pair{200, true}, std::pair{20, false}}) {
    Paint({{{300, top, 8, 10}, 1.f}});
    std::vector<SaliencyRegion> regions;
    ASSERT_EQ(d.Detect(frame, regions), 0);
    ASSERT_EQ(regions.size(), 1u);
    // With every value 1, the score is the mean row weight. Below the middle third row r weighs
    // 170.67 / r^1.2, about 0.296 at row 200; above it (r / 170.67)^1.2, about 0.076 at row 20.
    const double H = kRows, upper = 2 * H / 3, lower = H / 3;
    double sum = 0;
    for (int r = top; r < top + 10; ++r)
      sum += bottom ? upper / std::pow(r, 1.2) : std::pow(r / (2 * lower), 1.2);
    EXPECT_NEAR(regions[0].score, sum / 10, 1e-5);
    // The largest weight each outer third can give: about 0.357 at row 171, the first whole row of
    // the bottom third, and 0.5^1.2, about 0.435, at the upper boundary.
    const double ceiling = bottom ? 170.7 / std::pow(171.0, 1.2) : std::pow(0.5, 1.2);
    EXPECT_LE(regions[0].score, ceiling);
  }
}

TEST_F(ScriptedSaliency, TheBlobIsThePlanarNormalisedFrame) {
  MNNFcnSaliencyDetector d(path, SaliencyConfig());
  cv::Mat bgr(256, 512, CV_8UC3, cv::Scalar(51, 102, 204));
  std::vector<SaliencyRegion> regions;
  // The return code is ignored because only the input recorded by the scripted model matters here.
  d.Detect(bgr, regions);
  const std::vector<float>& blob = model->lastInputs.at("image");
  ASSERT_EQ(blob.size(), 3u * 256 * 512);
  // Planes are in red, green, blue order although the frame is BGR, so plane 0 comes from 204:
  // (0.8 - 0.485) / 0.229 is about 1.376.
  const float expected[3] = {(204 / 255.f - 0.485f) / 0.229f, (102 / 255.f - 0.456f) / 0.224f,
                             (51 / 255.f - 0.406f) / 0.225f};
  // The frame is uniform, so one position per plane is enough; offset 777 is row 1, column 265.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(blob[static_cast<std::size_t>(c) * 256 * 512 + 777], expected[c], 1e-5);
}

TEST_F(ScriptedSaliency, AnOutputOfOneChannelGives16) {
  // Replaces the shape before the detector is built, leaving no second channel to read the map
  // from.
  model->outputs = {{"output", {1, 1, kRows, kCols}, engine::NCHW, {}}};
  MNNFcnSaliencyDetector d(path, SaliencyConfig());
  std::vector<SaliencyRegion> regions;
  EXPECT_EQ(d.Detect(frame, regions), 16);
}

TEST(SaliencyDetector, AMissingModelIsReportedAndNeverRun) {
  SaliencyConfig config;
  EXPECT_FLOAT_EQ(config.minScore, 0.f);
  EXPECT_EQ(config.option, 2);
  EXPECT_EQ(config.GetDescription()->GetSpec().name, "mobilenetv2");
  // Construction does not throw on a missing file. It records status 20, and Detect returns the
  // same code for an otherwise valid image.
  MNNFcnSaliencyDetector d("/nonexistent/saliency_1bcb4361.mnn", config);
  EXPECT_EQ(d.GetStatus(), 20);
  std::vector<SaliencyRegion> regions;
  EXPECT_EQ(d.Detect(cv::Mat(256, 512, CV_8UC3, cv::Scalar::all(0)), regions), 20);
}

TEST(GeneratedSaliency, OutputEqualsNumpys) {
  SaliencyConfig config;
  util::MNNPipeline p(testing::ModelPath("saliency.onnx"), config.description, config.setting);
  ASSERT_EQ(p.GetStatus(), 0);
  std::vector<float> input = testing::ReadFloats(testing::ModelPath("saliency_input.bin"), 3 * 256 * 512);
  ASSERT_FALSE(input.empty());
  // The matrix header borrows the vector's storage without copying, so input must outlive its use.
  p.SetInputData(cv::Mat(1, static_cast<int>(input.size()), CV_32F, input.data()), "image", 1);
  ASSERT_EQ(p.Run(), 0);
  const std::vector<float> want = testing::ReadFloats(testing::ModelPath("saliency_output.bin"), 2 * 256 * 512);
  MNNFeatureMap got(p.GetOutput("default"));
  // Checked before the loop, which indexes the output by the expected size.
  ASSERT_EQ(static_cast<std::size_t>(got.GetCount()), want.size());
  double worst = 0;
  for (std::size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(double(got.GetData()[i]) - want[i]));
  EXPECT_LE(worst, 1e-4);
}

TEST(GeneratedSaliency, ABrightRectangleIsOneRegionWithinOneMapStep) {
  SaliencyConfig config;
  config.minScore = 0.3f;
  MNNFcnSaliencyDetector d(testing::ModelPath("saliency.mnn"), config);
  ASSERT_EQ(d.GetStatus(), 0);
  cv::Mat frame(1920, 3840, CV_8UC3, cv::Scalar::all(30));
  // The edges fall between map cells (1503 / 7.5 = 200.4), so the box can only match to within one
  // step. Rows 812 to 1108 lie in the frame's middle third, 640 to 1280, which keeps row weighting
  // out of the score.
  const cv::Rect2d truth(1503, 812, 611, 297);
  frame(cv::Rect(truth)).setTo(cv::Scalar(240, 250, 245));
  std::vector<SaliencyRegion> regions;
  ASSERT_EQ(d.Detect(frame, regions), 0);
  ASSERT_EQ(regions.size(), 1u);
  const double step = 7.5;
  EXPECT_NEAR(regions[0].box.x, truth.x, step);
  EXPECT_NEAR(regions[0].box.y, truth.y, step);
  EXPECT_NEAR(regions[0].box.x + regions[0].box.width, truth.x + truth.width, step);
  EXPECT_NEAR(regions[0].box.y + regions[0].box.height, truth.y + truth.height, step);
  EXPECT_GT(regions[0].score, 0.4f);
}

}  // namespace
}  // namespace bva::saliency
