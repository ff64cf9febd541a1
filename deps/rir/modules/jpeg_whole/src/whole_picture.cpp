#include "rir/whole_picture.h"

#include <fstream>
#include <iterator>
#include <vector>

#include <opencv2/imgcodecs.hpp>

namespace rir {
namespace {

bool ReadBytes(const std::string& path, std::vector<unsigned char>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

cv::Mat Decoded(const std::vector<unsigned char>& bytes, int flags) {
  try {
    return cv::imdecode(bytes, flags);
  } catch (const cv::Exception&) {
    return cv::Mat();
  }
}

// The file's bytes and, for a JPEG, JudgeJpeg's verdict; the reason names
// the file.
JpegVerdict Judge(const std::string& path, std::vector<unsigned char>& bytes, std::string& reason) {
  if (!ReadBytes(path, bytes)) {
    reason = "cannot read " + path;
    return JpegVerdict::kDamaged;
  }
  if (!StartsAsJpeg(bytes.data(), bytes.size())) return JpegVerdict::kWhole;
  const JpegVerdict verdict = JudgeJpeg(bytes.data(), bytes.size(), &reason);
  switch (verdict) {
    case JpegVerdict::kWhole: break;
    case JpegVerdict::kDamaged: reason = path + " does not decode whole: " + reason; break;
    case JpegVerdict::kUnsupported: reason = path + " is coded in a way this program does not read: " + reason; break;
    case JpegVerdict::kTooLarge: reason = path + " is too large to decode: " + reason; break;
  }
  return verdict;
}

}  // namespace

cv::Mat ReadWholePicture(const std::string& path, int flags, std::string* why, JpegVerdict* verdict) {
  std::vector<unsigned char> bytes;
  std::string reason;
  JpegVerdict judged = Judge(path, bytes, reason);
  cv::Mat frame;
  if (reason.empty()) {
    frame = Decoded(bytes, flags);
    if (frame.empty()) {
      reason = "cannot read " + path;
      judged = JpegVerdict::kDamaged;
    }
  }
  if (why) *why = reason;
  if (verdict) *verdict = judged;
  return frame;
}

bool PictureDecodesWhole(const std::string& path, std::string* why, JpegVerdict* verdict) {
  std::vector<unsigned char> bytes;
  std::string reason;
  JpegVerdict judged = Judge(path, bytes, reason);
  if (reason.empty() && !StartsAsJpeg(bytes.data(), bytes.size()) && Decoded(bytes, cv::IMREAD_UNCHANGED).empty()) {
    reason = path + " holds no picture its decoder reads";
    judged = JpegVerdict::kDamaged;
  }
  if (why) *why = reason;
  if (verdict) *verdict = judged;
  return reason.empty();
}

}  // namespace rir
