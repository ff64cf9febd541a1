/*
 * Answers a repeated request from memory: a picture with the same size, type and bytes, and the
 * same applyNms flag, gets the stored boxes and return code, failures included, without another
 * run of the inner detector.
 */
#include "bva/detect/remembering_detector.h"

#include <algorithm>
#include <cstring>

namespace bva {
namespace {

bool SameBytes(const cv::Mat& a, const cv::Mat& b) {
  if (a.size != b.size || a.type() != b.type()) return false;
  const size_t row = a.cols * a.elemSize();
  // Rows are compared singly because a Mat cut from a larger picture has a step wider than its
  // pixels, and the bytes between rows must not count.
  for (int r = 0; r < a.rows; ++r)
    if (std::memcmp(a.ptr(r), b.ptr(r), row) != 0) return false;
  return true;
}

}  // namespace

RememberingDetector::RememberingDetector(std::shared_ptr<Detector> inner, size_t capacity)
    : inner_(std::move(inner)), capacity_(std::max<size_t>(1, capacity)) {}

int RememberingDetector::Detect(const cv::Mat& image, std::vector<ObjectDetection>& detections, bool applyNms) {
  if (!inner_) return 1;
  // Pictures of more than two dimensions are not compared row by row.
  const bool comparable = image.dims == 2 && image.data;
  if (comparable)
    for (const Answer& answer : answers_)
      if (answer.applyNms == applyNms && SameBytes(answer.image, image)) {
        detections = answer.detections;
        return answer.code;
      }
  const int code = inner_->Detect(image, detections, applyNms);
  ++innerRuns_;
  if (!comparable) return code;
  // A hit does not move its entry, so the oldest run leaves first.
  if (answers_.size() >= capacity_) answers_.pop_front();
  // Copies of a cv::Mat share pixels; without the clone, a caller reusing its buffer would change
  // the remembered picture.
  answers_.push_back({image.clone(), applyNms, code, detections});
  return code;
}

}  // namespace bva
