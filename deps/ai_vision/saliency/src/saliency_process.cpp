// The saliency detector's image work: input blob, map, regions and scores.
#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "bva/saliency/saliency_detector.h"
#include "bva/util/vision_utils.h"

namespace bva::saliency {

// Shapes are NCHW, so width is element 3 and height element 2. Without a usable shape both stay 0
// until SetInputSize is called, which must then come before Preprocess.
SaliencyProcess::SaliencyProcess(const SaliencyConfig& config_) : config(config_), minScore(config_.minScore) {
  if (config.description) {
    const util::ModelSpec& spec = config.description->GetSpec();
    if (!spec.inputShapes.empty() && spec.inputShapes[0].size() >= 4) {
      inputWidth = spec.inputShapes[0][3];
      inputHeight = spec.inputShapes[0][2];
    }
    // The description's name decides how ToSaliencyMap reads the output: one channel of
    // probabilities, or the difference of two.
    probabilityMap = spec.name == U2netpSaliencyModelDescription().GetSpec().name;
  }
}

// The frame is stretched to the input size without keeping its proportions; CollectRegions undoes
// this with a separate factor per axis. The means and deviations are for values from 0 to 1, hence
// the 1/255.
int SaliencyProcess::Preprocess(const cv::Mat& rgb, cv::Mat& blob) const {
  const cv::Size size(inputWidth, inputHeight);
  cv::Mat resized;
  cv::resize(rgb, resized, size, 0, 0, cv::INTER_LINEAR);
  return util::ImageToTensor(resized, size, blob, true, 1.f / 255.f, cv::Scalar(0.485, 0.456, 0.406, 0),
                             cv::Scalar(0.229, 0.224, 0.225, 0));
}

int SaliencyProcess::ToSaliencyMap(const FeatureMap& fm, cv::Mat& map) const {
  if (probabilityMap) {
    // log(p / (1 - p)): the difference a two-class map of the same
    // probability holds, so that its positive part is p above one half.
    if (fm.GetChannel() != 1 || fm.GetHeight() < 1 || fm.GetWidth() < 1) return 16;
    map.create(fm.GetHeight(), fm.GetWidth(), CV_32F);
    // Keeps p off 0 and 1, where the logarithm or the division would become infinite; the map
    // stays within about -13.8 to 13.8. For example, p = 0.75 gives log(3), about 1.1.
    constexpr float kEdge = 1e-6f;
    for (int r = 0; r < map.rows; ++r) {
      float* row = map.ptr<float>(r);
      for (int x = 0; x < map.cols; ++x) {
        const float p = std::clamp(fm.At(0, 0, r, x), kEdge, 1.f - kEdge);
        row[x] = std::log(p / (1.f - p));
      }
    }
    return 0;
  }
  // The map is the second channel less the first: an output of fewer
  // channels does not come from a saliency model.
  if (fm.GetChannel() < 2 || fm.GetHeight() < 1 || fm.GetWidth() < 1) return 16;
  const int C = fm.GetChannel();
  cv::Mat all(fm.GetHeight(), fm.GetWidth(), CV_MAKETYPE(CV_32F, C));
  for (int r = 0; r < all.rows; ++r) {
    float* row = all.ptr<float>(r);
    for (int x = 0; x < all.cols; ++x)
      for (int c = 0; c < C; ++c) row[x * C + c] = fm.At(0, c, r, x);
  }
  std::vector<cv::Mat> planes;
  cv::split(all, planes);
  // Positive where the second channel wins: 0.5 and 2.0 give 1.5. Further channels are ignored.
  map = planes[1] - planes[0];
  return 0;
}

int SaliencyProcess::FindContours(const cv::Mat& values, cv::Mat& binary,
                                  std::vector<std::vector<cv::Point>>& contours) const {
  // Strictly above 0: a pixel of exactly 0 is background.
  cv::threshold(values, binary, 0, 255, cv::THRESH_BINARY);
  // With kernelSize 1 the closing leaves the mask unchanged; a larger kernel would bridge small
  // gaps between regions.
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kernelSize, kernelSize));
  cv::morphologyEx(binary, binary, cv::MORPH_CLOSE, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT);
  // threshold keeps the float type of its input, but findContours needs an 8-bit mask in this
  // mode.
  binary.convertTo(binary, CV_8U);
  contours.clear();
  // Outer outlines only, so a hole doesn't become a region of its own. CHAIN_APPROX_NONE keeps
  // every border point, which makes a contour's size its outline length; the sort below relies on
  // that.
  cv::findContours(binary, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  if (contours.empty()) return 60;
  std::stable_sort(contours.begin(), contours.end(),
                   [](const std::vector<cv::Point>& a, const std::vector<cv::Point>& b) { return a.size() > b.size(); });
  return 0;
}

// The mean of the map over the mask's pixels inside the rectangle, each weighted by its row. The
// middle third of the height has weight 1.
float SaliencyProcess::RegionScore(const cv::Mat& values, const cv::Mat& binary, const cv::Rect& rect) const {
  const float H = static_cast<float>(values.rows);
  const float upper = 2.f * H / 3.f;
  const float lower = H / 3.f;
  float sum = 0.f;
  int n = 0;
  const cv::Rect r = rect & cv::Rect(0, 0, binary.cols, binary.rows);
  for (int row = r.y; row < r.y + r.height; ++row) {
    const unsigned char* b = binary.ptr<unsigned char>(row);
    const float* v = values.ptr<float>(row);
    for (int col = r.x; col < r.x + r.width; ++col) {
      if (!b[col]) continue;
      double weight = 1.0;
      if (row > upper) weight = upper / std::pow(static_cast<double>(row), static_cast<double>(exponent));
      // The weight falls towards the top edge: with 160 rows, lower is 53.3, so row 40 gets (40 /
      // 106.7)^1.2, about 0.31, and row 0 gets 0.
      if (row < lower) weight = std::pow(row / (2.0 * lower), static_cast<double>(exponent));
      sum += static_cast<float>(weight) * v[col];
      ++n;
    }
  }
  // Divides by the pixel count, not the sum of weights, so a region outside the middle band really
  // scores lower.
  return n > 0 ? sum / static_cast<float>(n) : 0.f;
}

void SaliencyProcess::CollectRegions(const cv::Mat& image, const cv::Mat& values, const cv::Mat& binary,
                                     const std::vector<std::vector<cv::Point>>& contours,
                                     std::vector<SaliencyRegion>& regions) const {
  const float sx = static_cast<float>(image.cols) / static_cast<float>(values.cols);
  const float sy = static_cast<float>(image.rows) / static_cast<float>(values.rows);
  for (const std::vector<cv::Point>& contour : contours) {
    const cv::Rect rect = cv::boundingRect(contour);
    // Measures the bounding rectangle, not the region's pixels: 1 x 2 is dropped, 1 x 3 is kept.
    if (rect.width * rect.height < minArea) continue;
    const float score = RegionScore(values, binary, rect);
    if (score < minScore) continue;
    SaliencyRegion region;
    region.score = score;
    // From map pixels to image pixels: in a 160-wide map of a 640-wide image, x = 40 becomes 160.
    region.box = cv::Rect2d(static_cast<float>(rect.x) * sx, static_cast<float>(rect.y) * sy,
                            static_cast<float>(rect.width) * sx, static_cast<float>(rect.height) * sy);
    regions.push_back(region);
  }
}

// Overwrites map with the 8-bit mask, so a caller that still needs the values must clone it first,
// as Detect does. The scores use the copy in values.
int SaliencyProcess::FindRegions(const cv::Mat& image, cv::Mat& map, std::vector<SaliencyRegion>& regions) const {
  regions.clear();
  cv::Mat values;
  map.convertTo(values, CV_32F);
  std::vector<std::vector<cv::Point>> contours;
  if (FindContours(values, map, contours) != 0) return 60;
  CollectRegions(image, values, map, contours, regions);
  if (regions.empty()) return 60;
  // Contours arrive by outline length; this puts the better score of the first two in front and
  // leaves the others in that order.
  if (regions.size() >= 2 && regions[0].score < regions[1].score) std::swap(regions[0], regions[1]);
  return 0;
}

// Each axis has its own factor: (10, 20, 30, 40) from 160 x 160 to 640 x 320 becomes (40, 40, 120,
// 80). The source sides must not be 0.
cv::Rect2d ScaleRect(const cv::Size& target, const cv::Rect& rect, const cv::Size& source) {
  const double fx = static_cast<double>(target.width) / source.width;
  const double fy = static_cast<double>(target.height) / source.height;
  return cv::Rect2d(rect.x * fx, rect.y * fy, rect.width * fx, rect.height * fy);
}

}  // namespace bva::saliency
