// Debug drawing: the palette, track boxes and detection labels.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "bva/draw/debug_draw.h"

namespace {

TEST(DebugDraw, Palette) {
  EXPECT_EQ(bva::util::PaletteColor(6), cv::Scalar(0, 0, 0));
  EXPECT_EQ(bva::util::PaletteColor(62), bva::util::PaletteColor(6));
  EXPECT_EQ(bva::util::PaletteColor(0), cv::Scalar(255, 0, 0));
  EXPECT_EQ(bva::util::PaletteColor(13), cv::Scalar(128, 128, 128));
  EXPECT_EQ(bva::util::PaletteColor(55), cv::Scalar(224, 224, 224));
  EXPECT_EQ(bva::util::PaletteColor(-1), bva::util::PaletteColor(55));
}

TEST(DebugDraw, TrackBoxesOnlyForFramesSeen) {
  bva::ObjectDetection d;
  d.class_id = 0;
  d.label = "person";
  d.box = {20, 30, 40, 50};
  bva::TrackSequence track(3, 10, d, cv::Size(200, 100), true, -1);
  cv::Mat image(100, 200, CV_8UC3, cv::Scalar::all(0));
  bva::util::DrawTrackBox(track, image, 11, {0, 0}, cv::Scalar(0, 255, 0), 2, 2);
  EXPECT_EQ(cv::countNonZero(image.reshape(1)), 0);
  bva::util::DrawTrackBox(track, image, 10, {0, 0}, cv::Scalar(0, 255, 0), 2, 2);
  EXPECT_GT(cv::countNonZero(image.reshape(1)), 0);
  // On the padded panorama the box is drawn a quarter width to the right.
  cv::Mat panorama(100, 200, CV_8UC3, cv::Scalar::all(0)), out;
  bva::util::DrawTracksOnPanorama(out, {std::make_shared<bva::TrackSequence>(track)}, panorama, 10);
  EXPECT_EQ(out.size(), cv::Size(300, 100));
  EXPECT_EQ(out.at<cv::Vec3b>(55, 70), cv::Vec3b(bva::util::PaletteColor(3)[0], bva::util::PaletteColor(3)[1],
                                                 bva::util::PaletteColor(3)[2]));
}

TEST(DebugDraw, DetectionsWithoutScoresWriteTheLabelAlone) {
  bva::ObjectDetection d;
  d.label = "dog";
  d.score = 0.87f;
  d.box = {40, 40, 60, 30};
  cv::Mat withoutScore(120, 200, CV_8UC3, cv::Scalar::all(50)), labelOnly = withoutScore.clone(),
      withScore = withoutScore.clone();
  bva::util::DrawDetections({d}, withoutScore, true, false, false, 1, 0.5);
  bva::util::DrawDetection("dog", -1, d.box, labelOnly, bva::util::PaletteColor(0), true, false, 1, 0.5);
  bva::util::DrawDetection("dog: 0.87", -1, d.box, withScore, bva::util::PaletteColor(0), true, false, 1, 0.5);
  EXPECT_EQ(cv::norm(withoutScore, labelOnly, cv::NORM_INF), 0.0);
  cv::Mat shown = cv::Mat(120, 200, CV_8UC3, cv::Scalar::all(50));
  bva::util::DrawDetections({d}, shown, true, true, false, 1, 0.5);
  EXPECT_EQ(cv::norm(shown, withScore, cv::NORM_INF), 0.0);
}

TEST(DebugDraw, MasksAndHeatMaps) {
  const cv::Mat image(4, 4, CV_8UC3, cv::Scalar(100, 101, 255));
  cv::Mat mask(4, 4, CV_8UC1, cv::Scalar(0));
  mask.at<uchar>(1, 1) = 255;
  cv::Mat out;
  bva::util::OverlayMask(out, image, mask, cv::Scalar(50, 51, 255));
  EXPECT_EQ(out.at<cv::Vec3b>(1, 1), cv::Vec3b(75, 76, 255));  // halves ties to even: 50 + 25, 50 + 26, 128 + 128
  EXPECT_EQ(out.at<cv::Vec3b>(0, 0), image.at<cv::Vec3b>(0, 0));
  testing::internal::CaptureStdout();
  bva::util::OverlayMask(out, image, image, cv::Scalar(0, 0, 0));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("1 channel is supported"), std::string::npos);
  EXPECT_EQ(cv::norm(out, image, cv::NORM_INF), 0.0);
  cv::Mat heat;
  bva::util::ToHeatMap(cv::Mat(2, 2, CV_32F, cv::Scalar(3.0f)), heat);
  EXPECT_EQ(heat.type(), CV_8UC3);
}

}  // namespace
