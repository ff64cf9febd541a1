// The re-identification model.
#include "bva/reid/roi_reid.h"

#include <cmath>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgproc.hpp>

#include "bva/util/feature_map.h"
#include "bva/util/vision_utils.h"

namespace bva {

// An empty tag becomes the default before the lookup, so RoiReIDConfig("") describes a 1 x 3 x 128
// x 64 input. The code SetVersion returns is dropped here: an unknown tag shows only as a
// description without names or shapes, which MNNRoiReID's constructor turns into status 9.
RoiReIDConfig::RoiReIDConfig(const std::string& version) : description(std::make_shared<RoiReIDModelDescription>()) {
  SetVersion(version.empty() ? std::string(kRoiReIDDefaultVersion) : version);
}

// The whole tag must match; a prefix such as "b35491f" gives 9. Copies of a configuration share
// one description, and ExtractFeatures reads it on each call, so set the version before building a
// model from it.
int RoiReIDConfig::SetVersion(const std::string& version) {
  for (const RoiReIDVersion& v : kRoiReIDVersions) {
    if (version != v.tag) continue;
    util::ModelSpec& spec = description->GetSpec();
    spec.name = "osnet";
    spec.inputNames = {"img"};
    spec.inputShapes = {{1, 3, v.height, v.width}};
    spec.outputNames = {"feature0"};
    spec.outputShapes.clear();
    spec.flag = true;
    return 0;
  }
  CV_LOG_ERROR(NULL, "invaild version number");
  return 9;
}

MNNRoiReID::MNNRoiReID(const std::string& modelPath, const RoiReIDConfig& config_) : config(config_) {
  // A configuration whose tag was not known describes no input: such a
  // model has nothing to feed and must never run.
  const util::ModelSpec& spec = config.description ? config.description->GetSpec() : util::ModelSpec{};
  // ExtractFeatures indexes the first input name, the first output name and shape elements 2 and 3
  // without checking them again, so they must exist here.
  if (!config.description || spec.inputNames.empty() || spec.inputShapes.empty() || spec.inputShapes[0].size() < 4 ||
      spec.outputNames.empty()) {
    status = 9;
    return;
  }
  pipeline = std::make_shared<util::MNNPipeline>(modelPath, config.description, config.setting);
  status = pipeline->GetStatus();
  if (status != 0) return;
  // MNN computes (value - mean) * normal, so the second triple holds reciprocals of the
  // deviations. All are on the 0 to 255 scale: red 255 becomes (255 - 123.675) / 58.395, about
  // 2.25.
  const int rc = pipeline->CreateImageProcess({123.675f, 116.28f, 103.53f},
                                              {1.f / 58.395f, 1.f / 57.12f, 1.f / 57.375f}, "RGB", "RGB", "BILINEAR");
  if (rc != 0) status = rc;
}

namespace {

// 0 with the RGB copy, or 2 / 3.
int ToRgbImage(const cv::Mat& image, cv::Mat& rgb) {
  if (!image.data || image.total() == 0) return 2;
  // Depth counts as well as channels: a three-channel float or 16-bit image also gives 3.
  if (image.depth() != CV_8U) return 3;
  return util::ToRgb(image, rgb) ? 0 : 3;
}

}  // namespace

int MNNRoiReID::Extract(const cv::Mat& image, const std::vector<cv::Rect>& boxes, cv::Mat& features) {
  if (status != 0) return status;
  cv::Mat rgb;
  const int rc = ToRgbImage(image, rgb);
  if (rc != 0) return rc;
  return ExtractFeatures(rgb, boxes, features);
}

// Works in two passes: all boxes are checked and cut before the network runs, so a bad box
// anywhere in the list leaves the caller's features as they were.
int MNNRoiReID::ExtractFeatures(const cv::Mat& rgb, const std::vector<cv::Rect>& boxes, cv::Mat& features) {
  const util::ModelSpec& spec = config.description->GetSpec();
  const int H = spec.inputShapes[0][2], W = spec.inputShapes[0][3];
  const cv::Rect inside(0, 0, rgb.cols, rgb.rows);
  std::vector<cv::Mat> crops;
  crops.reserve(boxes.size());
  for (const cv::Rect& box : boxes) {
    if (box.width <= 0 || box.height <= 0) return 150;
    // A box reaching past the image is cut to it; one with nothing inside
    // has no region to describe.
    const cv::Rect clipped = box & inside;
    if (clipped.width <= 0 || clipped.height <= 0) return 150;
    // A fresh Mat per box: one reused across the loop would keep its buffer, and all entries of
    // crops would show the last region.
    cv::Mat crop;
    // The region is stretched to the input size without keeping its proportions: 40 x 100 becomes
    // 64 x 128, scaled by 1.6 across and 1.28 down.
    cv::resize(rgb(clipped), crop, cv::Size(W, H), 0, 0, cv::INTER_LINEAR);
    crops.push_back(crop);
  }
  // An empty list ends here with a 0 x 512 matrix and code 0.
  features = cv::Mat::zeros(static_cast<int>(boxes.size()), featureDim, CV_32F);
  for (int j = 0; j < static_cast<int>(crops.size()); ++j) {
    int rc = pipeline->SetInputImage(crops[static_cast<size_t>(j)], spec.inputNames[0]);
    if (rc != 0) return rc;
    rc = pipeline->Run();
    if (rc != 0) return rc;
    engine::Tensor* out = pipeline->GetOutput(spec.outputNames[0]);
    if (!out) return 25;
    MNNFeatureMap map(out);
    // The row is copied out before the next run reuses the output tensor; row j belongs to
    // boxes[j].
    rc = CopyToMatRow(map, j, features);
    if (rc != 0) return rc;
  }
  return 0;
}

int MNNRoiReID::Compare(const cv::Mat& imageA, const std::vector<cv::Rect>& boxesA, const cv::Mat& imageB,
                        const std::vector<cv::Rect>& boxesB, cv::Mat& distances) {
  if (status != 0) return status;
  // Both images are tested for emptiness before either one's channels, so a grey imageA with an
  // empty imageB gives 2, not 3.
  if (!imageA.data || imageA.total() == 0 || !imageB.data || imageB.total() == 0) return 2;
  cv::Mat rgbA, rgbB;
  int rc = ToRgbImage(imageA, rgbA);
  if (rc == 0) rc = ToRgbImage(imageB, rgbB);
  if (rc != 0) return rc;
  cv::Mat fa, fb;
  rc = ExtractFeatures(rgbA, boxesA, fa);
  if (rc != 0) return rc;
  rc = ExtractFeatures(rgbB, boxesB, fb);
  if (rc != 0) return rc;
  distances = CosineDistances(fa, fb);
  return 0;
}

cv::Mat CosineDistances(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat out(a.rows, b.rows, CV_32F);
  auto dot = [](const float* x, const float* y, int n) {
    double s = 0;
    for (int k = 0; k < n; ++k) s += double(x[k]) * double(y[k]);
    return s;
  };
  const int n = std::min(a.cols, b.cols);
  for (int i = 0; i < a.rows; ++i) {
    const float* ai = a.ptr<float>(i);
    const double aa = dot(ai, ai, n);
    for (int j = 0; j < b.rows; ++j) {
      const float* bj = b.ptr<float>(j);
      // For a = (1, 2, 2) and b = (0, 1, 0) this is 1 - 2 / sqrt(1 * 9) = 1/3. Results run from 0
      // for the same direction to 2 for opposite ones.
      out.at<float>(i, j) = static_cast<float>(1.0 - dot(ai, bj, n) / std::sqrt(dot(bj, bj, n) * aa));
    }
  }
  return out;
}

}  // namespace bva
