// The generated detector model run on one back end (0 CPU, 1 OpenCL): its
// outputs against the generator's numpy results, and a bright square in a
// 1920 x 960 frame against the generator's box.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bva/detect/yolov3_detector.h"
#include "bva_test_models.h"

namespace bva::testing {

// Returns the largest absolute difference over the three outputs, or 1e30 when they cannot be
// compared, so that a caller's tolerance check fails too. EXPECT is used because gtest's ASSERT
// macros need a function returning void.
inline double DetectorOutputError(int forwardType) {
  Yolov3DetectionConfig config(1);
  config.session.forwardType = forwardType;
  util::MNNPipeline p(ModelPath("detector.onnx"), config.description, config.session);
  EXPECT_EQ(p.GetStatus(), 0);
  if (p.GetStatus() != 0) return 1e30;
  const std::vector<float> input = ReadFloats(ModelPath("detector_input.bin"), 3 * 416 * 416);
  EXPECT_FALSE(input.empty());
  // The Mat only wraps the vector's memory, so input has to stay alive while it is in use.
  p.SetInputData(cv::Mat(1, static_cast<int>(input.size()), CV_32F, const_cast<float*>(input.data())), "img", 1);
  EXPECT_EQ(p.Run(), 0);
  double worst = 0;
  for (int k = 0; k < 3; ++k) {
    const int grid = 13 << k;
    // 24 channels are 3 anchors x (3 labels + 5). The grids 13, 26 and 52 give 4056, 16224 and
    // 64896 values.
    const std::size_t n = static_cast<std::size_t>(24 * grid * grid);
    const std::vector<float> want = ReadFloats(ModelPath("detector_feature" + std::to_string(k) + ".bin"), n);
    MNNFeatureMap got(p.GetOutput("feature" + std::to_string(k)));
    EXPECT_EQ(static_cast<std::size_t>(got.GetCount()), n);
    if (static_cast<std::size_t>(got.GetCount()) != n || want.size() != n) return 1e30;
    for (std::size_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(double(got.GetData()[i]) - want[i]));
  }
  return worst;
}

// Covers the whole path from letterbox to suppression and back to frame coordinates. A failed
// ASSERT leaves just this function, so the calling test continues unless it checks for fatal
// failures.
inline void ExpectGeneratorsBox(int forwardType) {
  const nlohmann::json info = nlohmann::json::parse(ReadText(ModelPath("detector.json")))["frame_test"];
  const int fw = info["frame"][0], fh = info["frame"][1];
  cv::Mat frame(fh, fw, CV_8UC3, cv::Scalar::all(0));
  const auto sq = info["square"];
  frame(cv::Rect(sq[0], sq[1], sq[2], sq[3])).setTo(cv::Scalar::all(255));
  Yolov3DetectionConfig config(1);
  config.score_threshold = 0.4f;
  config.session.forwardType = forwardType;
  // The application's ".mnn" name; the ONNX stem beside it is what opens.
  MNNYolov3Detector detector(ModelPath("detector.mnn"), config);
  ASSERT_EQ(detector.GetStatus(), 0);
  std::vector<ObjectDetection> found;
  ASSERT_EQ(detector.Detect(frame, found, true), 0);
  // Exactly one box must survive suppression. This has to be an ASSERT, since the lines below
  // index found[0].
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].label, info["label"].get<std::string>());
  EXPECT_NEAR(found[0].score, info["score"].get<double>(), 1e-4);
  const auto box = info["box"];
  EXPECT_NEAR(found[0].box.x, box[0].get<double>(), 1e-4);
  EXPECT_NEAR(found[0].box.y, box[1].get<double>(), 1e-4);
  EXPECT_NEAR(found[0].box.width, box[2].get<double>(), 1e-4);
  EXPECT_NEAR(found[0].box.height, box[3].get<double>(), 1e-4);
}

}  // namespace bva::testing
