// The re-identification model: its version tags, its codes, the generated
// network against the generator's numpy features, and cosine distances.
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "bva/reid/roi_reid.h"
#include "bva_test_models.h"
#include "figure_scene.h"
#include "llog_testing/log_capture.h"

namespace {

using bva::MNNRoiReID;
using bva::RoiReIDConfig;

// The empty default tag selects the 128 x 64 input. A failed load still returns an object, so each
// test checks the status itself.
std::shared_ptr<MNNRoiReID> Model(const std::string& name = "reid.mnn", const std::string& tag = "") {
  return std::make_shared<MNNRoiReID>(bva::testing::ModelPath(name), RoiReIDConfig(tag));
}

// A frame with two figures of clearly different colours, side by side.
cv::Mat TwoFigures(cv::Rect& red, cv::Rect& blue) {
  // These boxes repeat the rectangles drawn by the scene below; change both together, or the tests
  // crop background instead of figures.
  red = {80, 150, 40, 100};
  blue = {260, 150, 40, 100};
  bva::testing::FigureScene scene({{cv::Scalar(40, 40, 220), [](int) { return cv::Rect2d(80, 150, 40, 100); }, 3},
                                   {cv::Scalar(220, 60, 40), [](int) { return cv::Rect2d(260, 150, 40, 100); }, 4}});
  return scene.Render(0);
}

TEST(RoiReID, VersionTagsGiveTheirInputShapes) {
  const struct {
    const char* tag;
    int height, width;
  } kCases[] = {{"", 128, 64}, {"a9aebc2a", 128, 64}, {"b35491f9", 256, 128}, {"a687a02b", 256, 128}};
  for (const auto& c : kCases) {
    RoiReIDConfig config(c.tag);
    const bva::util::ModelSpec& spec = config.GetDescription()->GetSpec();
    EXPECT_EQ(spec.name, "osnet") << c.tag;
    // Fatal on purpose: the next check indexes element 0.
    ASSERT_EQ(spec.inputShapes.size(), 1u) << c.tag;
    EXPECT_EQ(spec.inputShapes[0], (std::vector<int>{1, 3, c.height, c.width})) << c.tag;
    EXPECT_EQ(spec.inputNames, std::vector<std::string>{"img"});
    EXPECT_EQ(spec.outputNames, std::vector<std::string>{"feature0"});
    EXPECT_TRUE(spec.outputShapes.empty());
    EXPECT_TRUE(spec.flag);
    EXPECT_EQ(config.setting.numThread, 4);
    EXPECT_EQ(config.options[1], -1);
  }
}

TEST(RoiReID, AnUnknownTagLeavesTheDescriptionEmptyAndTheModelRefuses) {
  // Capturing has to start before the configuration is built, since its constructor already logs.
  llog_testing::LogCapture log;
  // One character away from the default tag, while the next call uses a known tag without its last
  // character: neither a near match nor a prefix may be accepted.
  RoiReIDConfig config("a9aebc2b");
  EXPECT_TRUE(config.GetDescription()->GetSpec().inputShapes.empty());
  EXPECT_EQ(config.SetVersion("b35491f"), 9);
  EXPECT_TRUE(config.GetDescription()->GetSpec().inputNames.empty());
  MNNRoiReID model(bva::testing::ModelPath("reid.mnn"), config);
  EXPECT_EQ(model.GetStatus(), 9);
  // A 1 x 3 matrix stands in for earlier contents. Extract returns the status before it touches
  // the output, so the width must still be 3 and not 512.
  cv::Mat features = cv::Mat::ones(1, 3, CV_32F);
  EXPECT_EQ(model.Extract(cv::Mat(100, 100, CV_8UC3, cv::Scalar::all(9)), {{0, 0, 10, 10}}, features), 9);
  EXPECT_EQ(features.cols, 3);
  EXPECT_NE(log.text().find("invaild version number"), std::string::npos);
}

TEST(RoiReID, AMissingModelFileGivesStatus20) {
  // The default tag gives a complete description, so construction gets as far as opening the file
  // and the status comes from the pipeline, not from the version check.
  EXPECT_EQ(Model("no_such_reid.mnn")->GetStatus(), 20);
}

TEST(RoiReID, ACropsFeaturesEqualTheGeneratorsNumpyResult) {
  auto model = Model();
  ASSERT_EQ(model->GetStatus(), 0);
  // One float per channel value of a 128-row, 64-column crop, 24576 in all, interleaved as the
  // CV_32FC3 wrapper below reads them.
  const std::vector<float> bytes = bva::testing::ReadFloats(bva::testing::ModelPath("reid_crop.bin"), 128 * 64 * 3);
  const std::vector<float> want = bva::testing::ReadFloats(bva::testing::ModelPath("reid_features.bin"), 512);
  ASSERT_FALSE(bytes.empty());
  ASSERT_FALSE(want.empty());
  cv::Mat crop;
  // The float Mat only borrows the vector's memory; convertTo gives crop its own 8-bit pixels. The
  // const_cast serves the Mat constructor, and nothing writes through it.
  cv::Mat(128, 64, CV_32FC3, const_cast<float*>(bytes.data())).convertTo(crop, CV_8UC3);
  // Placed in a larger frame: the box cuts it out at the network's size.
  cv::Mat frame(300, 200, CV_8UC3, cv::Scalar::all(77));
  // At 64 x 128 the box already has the network's input size, so resizing changes no pixel and the
  // comparison covers cropping, normalisation and the network alone.
  crop.copyTo(frame(cv::Rect(30, 50, 64, 128)));
  cv::Mat features;
  ASSERT_EQ(model->Extract(frame, {{30, 50, 64, 128}}, features), 0);
  ASSERT_EQ(features.rows, 1);
  ASSERT_EQ(features.cols, 512);
  double worst = 0;
  // Keeps the largest absolute difference over the 512 elements, so one bad element can't be
  // averaged away.
  for (int k = 0; k < 512; k++) worst = std::max(worst, std::abs(double(features.at<float>(0, k)) - want[size_t(k)]));
  EXPECT_LT(worst, 1e-4);
}

TEST(RoiReID, BoxesWithoutAreaOrOutsideTheImageGive150AndTouchNothing) {
  auto model = Model();
  ASSERT_EQ(model->GetStatus(), 0);
  const cv::Mat frame(200, 200, CV_8UC3, cv::Scalar(10, 90, 200));
  // Two cases put a valid box first, to show that the whole list is checked before any output is
  // made. In the last, the box covers rows -90 up to -30 and so never reaches row 0.
  const struct {
    const char* name;
    std::vector<cv::Rect> boxes;
  } kCases[] = {{"width 0 after a valid box", {{10, 10, 40, 80}, {20, 20, 0, 50}}},
                {"height below 0", {{20, 20, 30, -4}}},
                {"wholly right of the image", {{10, 10, 40, 80}, {250, 20, 30, 60}}},
                {"wholly above the image", {{20, -90, 30, 60}}}};
  for (const auto& c : kCases) {
    // Neither the width 7 nor the value 3 would survive the 512-column zero matrix that
    // ExtractFeatures allocates, so both checks below notice an early write.
    cv::Mat features = cv::Mat::ones(2, 7, CV_32F) * 3;
    EXPECT_EQ(model->Extract(frame, c.boxes, features), 150) << c.name;
    EXPECT_EQ(features.size(), cv::Size(7, 2)) << c.name;
    EXPECT_EQ(cv::countNonZero(features != 3), 0) << c.name;
  }
}

TEST(RoiReID, ABoxReachingPastTheImageIsClippedToIt) {
  auto model = Model();
  cv::Rect red, blue;
  const cv::Mat frame = TwoFigures(red, blue);
  cv::Mat past, clipped;
  // The first box ends at column 430, the second at 400, the frame's right edge. Clipping makes
  // them the same region, hence exact equality and no tolerance.
  ASSERT_EQ(model->Extract(frame, {{370, 120, 60, 120}}, past), 0);
  ASSERT_EQ(model->Extract(frame, {{370, 120, 30, 120}}, clipped), 0);
  EXPECT_EQ(cv::norm(past, clipped, cv::NORM_INF), 0.0);
}

TEST(RoiReID, EmptyListsAndSelfDistance) {
  auto model = Model();
  cv::Rect red, blue;
  const cv::Mat frame = TwoFigures(red, blue);
  // Starts with a wrong shape, since an empty list is a success and must replace it, unlike the
  // refused boxes above.
  cv::Mat features = cv::Mat::ones(3, 3, CV_32F);
  ASSERT_EQ(model->Extract(frame, {}, features), 0);
  EXPECT_EQ(features.rows, 0);
  EXPECT_EQ(features.cols, 512);
  cv::Mat d;
  ASSERT_EQ(model->Compare(frame, {}, frame, {red, blue}, d), 0);
  EXPECT_EQ(d.rows, 0);
  // An empty second list still leaves one row per box of the first, with no columns.
  ASSERT_EQ(model->Compare(frame, {red}, frame, {}, d), 0);
  EXPECT_EQ(d.rows, 1);
  EXPECT_EQ(d.cols, 0);
  // The same list on both sides puts each figure's distance to itself on the diagonal and the same
  // pair, swapped, off it.
  ASSERT_EQ(model->Compare(frame, {red, blue}, frame, {red, blue}, d), 0);
  ASSERT_EQ(d.size(), cv::Size(2, 2));
  EXPECT_NEAR(d.at<float>(0, 0), 0.0, 1e-5);
  EXPECT_NEAR(d.at<float>(1, 1), 0.0, 1e-5);
  // Clearly different colours lie far apart.
  EXPECT_GT(d.at<float>(0, 1), 0.5);
  EXPECT_FLOAT_EQ(d.at<float>(0, 1), d.at<float>(1, 0));
}

TEST(RoiReID, FourChannelsGiveTheFeaturesOfThreeAndOtherCountsAreRefused) {
  auto model = Model();
  cv::Rect red, blue;
  const cv::Mat frame = TwoFigures(red, blue);
  cv::Mat bgra;
  cv::cvtColor(frame, bgra, cv::COLOR_BGR2BGRA);
  // cvtColor fills alpha with 255; another value shows that the fourth channel has no influence on
  // the features.
  bgra.forEach<cv::Vec4b>([](cv::Vec4b& p, const int*) { p[3] = 17; });
  cv::Mat a, b;
  ASSERT_EQ(model->Extract(frame, {red, blue}, a), 0);
  ASSERT_EQ(model->Extract(bgra, {red, blue}, b), 0);
  EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
  cv::Mat grey(100, 100, CV_8UC1, cv::Scalar(5)), d;
  EXPECT_EQ(model->Extract(grey, {{0, 0, 10, 10}}, a), 3);
  EXPECT_EQ(model->Extract(cv::Mat(), {{0, 0, 10, 10}}, a), 2);
  // Only the second image is bad here and in the next line, so a valid first one must not hide its
  // code.
  EXPECT_EQ(model->Compare(frame, {red}, cv::Mat(), {red}, d), 2);
  EXPECT_EQ(model->Compare(frame, {red}, grey, {red}, d), 3);
}

TEST(RoiReID, AShorterOutputGives16) {
  // The model builds with status 0 because the output's length is only compared when a result is
  // copied into a 512-column row.
  auto model = Model("reid_256.mnn");
  ASSERT_EQ(model->GetStatus(), 0);
  cv::Mat features;
  EXPECT_EQ(model->Extract(cv::Mat(200, 200, CV_8UC3, cv::Scalar::all(60)), {{10, 10, 40, 80}}, features), 16);
}

TEST(RoiReID, CosineDistancesFollowTheClosedForm) {
  // The rows have whole-number lengths, so the results are simple fractions: (1, 2, 2) has length
  // 3. Against (1, 0, 0), the row (2, 0, 0) gives 0 whatever its length, and (-1, -2, -2) is the
  // exact opposite of (1, 2, 2), giving 2.
  const cv::Mat a = (cv::Mat_<float>(2, 3) << 1, 0, 0, 1, 2, 2);
  const cv::Mat b = (cv::Mat_<float>(3, 3) << 0, 1, 0, 2, 0, 0, -1, -2, -2);
  const cv::Mat d = bva::CosineDistances(a, b);
  ASSERT_EQ(d.size(), cv::Size(3, 2));
  ASSERT_EQ(d.type(), CV_32F);
  const double want[2][3] = {{1.0, 0.0, 1.0 + 1.0 / 3.0}, {1.0 - 2.0 / 3.0, 1.0 - 1.0 / 3.0, 2.0}};
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) EXPECT_NEAR(d.at<float>(i, j), want[i][j], 1e-7) << i << "," << j;
}

}  // namespace
