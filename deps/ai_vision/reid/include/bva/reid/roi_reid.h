// The re-identification model: image regions become appearance feature
// vectors (one network run per region), and two lists of regions are
// compared by cosine distance.
//
// Codes: 0 success, 2 an image is empty, 3 an image has neither 3 nor 4
// channels, 9 an unknown version tag (SetVersion; a model built from such a
// configuration keeps 9 as its status and never runs), 16 the network's
// output length is not the feature length, 25 feeding or running the
// network failed, 150 a box has a width or height of 0 or less, or nothing
// of it lies inside the image; the pipeline's construction codes (20, 21,
// 23, ...) as status.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "bva/reid/roi_reid_description.h"
#include "bva/util/mnn_pipeline.h"

namespace bva {

// The known version tags with their input shapes (NCHW); an empty tag means
// the last one.
struct RoiReIDVersion {
  const char* tag;
  int height;
  int width;
};
inline constexpr std::array<RoiReIDVersion, 3> kRoiReIDVersions{
    {{"b35491f9", 256, 128}, {"a687a02b", 256, 128}, {"a9aebc2a", 128, 64}}};
inline constexpr const char* kRoiReIDDefaultVersion = "a9aebc2a";

struct RoiReIDConfig {
  int options[4] = {1, -1, 0, 2};  // carried unchanged
  util::SessionSetting setting{0, 0, 4};
  std::shared_ptr<RoiReIDModelDescription> description;

  explicit RoiReIDConfig(const std::string& version);
  // 0, or 9 (logged, description unchanged) for a tag that is not known.
  int SetVersion(const std::string& version);
  std::shared_ptr<RoiReIDModelDescription>& GetDescription() { return description; }
};

class RoiReID {
 public:
  virtual ~RoiReID() = default;
  virtual int GetStatus() const = 0;
  // distances: rows(boxesA) x rows(boxesB) cosine distances.
  virtual int Compare(const cv::Mat& imageA, const std::vector<cv::Rect>& boxesA, const cv::Mat& imageB,
                      const std::vector<cv::Rect>& boxesB, cv::Mat& distances) = 0;
  // features: one row of the feature length per box, in box order.
  virtual int Extract(const cv::Mat& image, const std::vector<cv::Rect>& boxes, cv::Mat& features) = 0;
};

class MNNRoiReID : public RoiReID {
 public:
  MNNRoiReID(const std::string& modelPath, const RoiReIDConfig& config);
  int GetStatus() const override { return status; }
  int Compare(const cv::Mat& imageA, const std::vector<cv::Rect>& boxesA, const cv::Mat& imageB,
              const std::vector<cv::Rect>& boxesB, cv::Mat& distances) override;
  int Extract(const cv::Mat& image, const std::vector<cv::Rect>& boxes, cv::Mat& features) override;

 private:
  int ExtractFeatures(const cv::Mat& rgb, const std::vector<cv::Rect>& boxes, cv::Mat& features);

  int featureDim = 512;
  int status = 0;
  RoiReIDConfig config;
  std::shared_ptr<util::MNNPipeline> pipeline;
};

// Element (i, j) = 1 - a_i . b_j / sqrt((b_j . b_j)(a_i . a_i)), the dot
// products in double precision; a rows(A) x rows(B) float matrix.
cv::Mat CosineDistances(const cv::Mat& a, const cv::Mat& b);

}  // namespace bva
