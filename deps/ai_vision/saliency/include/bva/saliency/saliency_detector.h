// The saliency detector: a fully convolutional network gives a two-channel
// map of the frame (U²-Net-p: a one-channel probability map, taken as its
// logit, which a two-class map's difference is); its positive part is cut
// into connected regions, each scored with a weight that favours the middle
// band of the frame's height.
//
// Codes: 0 success, 2 empty image, 3 neither 3 nor 4 channels, 25 the network
// run failed, 60 no region; a detector whose status is not 0 returns it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "bva/util/feature_map.h"
#include "bva/util/mnn_pipeline.h"

namespace bva::saliency {

class SaliencyModelDescription : public util::ModelDescription {
 public:
  SaliencyModelDescription() {
    spec.name = "mobilenetv2";
    spec.inputNames = {"image"};
    spec.inputShapes = {{1, 3, 256, 512}};
    spec.outputNames = {"output"};
    spec.flag = false;
  }
};

// "u2netp": U²-Net-p, the salient-object network the set-up installs
// (u2netp.onnx): input "input.1" (RGB, ImageNet normalisation), seven
// one-channel probability maps of the input's size out, the first ("1959")
// the final one. The file declares 1 x 3 x 320 x 320; the detector runs it
// at 1 x 3 x 160 x 160, where a network run costs under half as much and
// the map's salient part stays within IoU 0.9 of the 320 x 320 one.
class U2netpSaliencyModelDescription : public util::ModelDescription {
 public:
  U2netpSaliencyModelDescription() {
    spec.name = "u2netp";
    spec.inputNames = {"input.1"};
    spec.inputShapes = {{1, 3, 160, 160}};
    spec.outputNames = {"1959"};
    spec.flag = false;
  }
};

// The description of a model file by its graph: U²-Net-p's for a file with
// its input and final output, the two-channel network's otherwise.
std::shared_ptr<util::ModelDescription> DescribeSaliencyModel(const std::string& modelPath);

struct SaliencyConfig {
  float minScore = 0.f;
  int option = 2;
  util::SessionSetting setting{0, 0, 4};
  std::shared_ptr<util::ModelDescription> description = std::make_shared<SaliencyModelDescription>();

  std::shared_ptr<util::ModelDescription>& GetDescription() { return description; }
};

struct SaliencyRegion {
  float score = 0.f;
  cv::Rect2d box;  // pixels of the image given to Detect
  cv::Mat mask;    // always empty
};

class SaliencyDetecter {
 public:
  virtual ~SaliencyDetecter() = default;
  virtual int GetStatus() const = 0;
  virtual cv::Mat GetSaliencyMap() const = 0;
  virtual int Detect(const cv::Mat& image, std::vector<SaliencyRegion>& regions) = 0;
};

// The image work of the detector.
class SaliencyProcess {
 public:
  explicit SaliencyProcess(const SaliencyConfig& config);
  int Preprocess(const cv::Mat& rgb, cv::Mat& blob) const;
  int ToSaliencyMap(const FeatureMap& featureMap, cv::Mat& map) const;
  int FindRegions(const cv::Mat& image, cv::Mat& map, std::vector<SaliencyRegion>& regions) const;
  int FindContours(const cv::Mat& values, cv::Mat& binary, std::vector<std::vector<cv::Point>>& contours) const;
  void CollectRegions(const cv::Mat& image, const cv::Mat& values, const cv::Mat& binary,
                      const std::vector<std::vector<cv::Point>>& contours, std::vector<SaliencyRegion>& regions) const;
  float RegionScore(const cv::Mat& values, const cv::Mat& binary, const cv::Rect& rect) const;

  int InputWidth() const { return inputWidth; }
  int InputHeight() const { return inputHeight; }
  // The size Preprocess resizes to, where the network runs at another than
  // its description's.
  void SetInputSize(int width, int height) {
    inputWidth = width;
    inputHeight = height;
  }

 private:
  SaliencyConfig config;
  int minArea = 3;
  float exponent = 1.2f;
  int kernelSize = 1;
  float minScore = 0.f;
  int inputWidth = 0;
  int inputHeight = 0;
  // U²-Net-p's one-channel map is a probability.
  bool probabilityMap = false;
};

class MNNFcnSaliencyDetector : public SaliencyDetecter {
 public:
  MNNFcnSaliencyDetector(const std::string& modelPath, const SaliencyConfig& config);
  int GetStatus() const override { return status; }
  cv::Mat GetSaliencyMap() const override { return saliencyMap; }
  int Detect(const cv::Mat& image, std::vector<SaliencyRegion>& regions) override;

 private:
  int status = 0;
  SaliencyConfig config;
  cv::Mat saliencyMap;
  std::shared_ptr<SaliencyProcess> process;
  std::shared_ptr<util::MNNPipeline> pipeline;
};

// The rectangle scaled from a map of `source` size to `target` size.
cv::Rect2d ScaleRect(const cv::Size& target, const cv::Rect& rect, const cv::Size& source);

}  // namespace bva::saliency
