/*
 * Reads picture files into memory and hands out a decoded frame, a JPEG's size or a yes or no,
 * refusing JPEGs that JudgeJpeg does not find whole. Judge reads and judges first, and an empty
 * reason is the signal to go on. A file that does not start as a JPEG passes Judge unexamined, so
 * its decode is its only check.
 */
#include "rir/whole_picture.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <opencv2/imgcodecs.hpp>

namespace rir {
namespace {

// The file's bytes; false with the system's cause (a file gone, a folder,
// no permission) in `cause`.
bool ReadBytes(const std::string& path, std::vector<unsigned char>& bytes, std::string& cause) {
  // Cleared so that an error left by an earlier call is not reported as this file's cause.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    cause = errno != 0 ? std::strerror(errno) : "it does not open";
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    cause = errno != 0 ? std::strerror(errno) : "it does not read to its end";
    return false;
  }
  return true;
}

// A throw and an empty result both come back as an empty Mat, so callers need only test empty().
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
  std::string cause;
  if (!ReadBytes(path, bytes, cause)) {
    reason = "cannot read " + path + ": " + cause;
    return JpegVerdict::kDamaged;
  }
  // kWhole here means only "not a JPEG": even an empty or garbage file gets it, with no reason
  // set.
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
  // Written on success too, so an empty string replaces whatever the caller's variable held.
  if (why) *why = reason;
  if (verdict) *verdict = judged;
  return frame;
}

bool JpegFileSize(const std::string& path, cv::Size& size) {
  std::vector<unsigned char> bytes;
  std::string cause;
  if (!ReadBytes(path, bytes, cause) || !StartsAsJpeg(bytes.data(), bytes.size())) return false;
  int width = 0, height = 0;
  // No pixels are decoded here; `size` is set only when the function returns true.
  if (JpegClaimFits(bytes.data(), bytes.size(), nullptr, &width, &height) != JpegVerdict::kWhole) return false;
  if (width <= 0 || height <= 0) return false;
  size = cv::Size(width, height);
  return true;
}

bool PictureDecodesWhole(const std::string& path, std::string* why, JpegVerdict* verdict) {
  std::vector<unsigned char> bytes;
  std::string reason;
  JpegVerdict judged = Judge(path, bytes, reason);
  // A JPEG is not decoded again, as Judge has settled it; other formats are decoded just to see
  // whether a picture comes out.
  if (reason.empty() && !StartsAsJpeg(bytes.data(), bytes.size()) && Decoded(bytes, cv::IMREAD_UNCHANGED).empty()) {
    reason = path + " holds no picture its decoder reads";
    judged = JpegVerdict::kDamaged;
  }
  if (why) *why = reason;
  if (verdict) *verdict = judged;
  return reason.empty();
}

}  // namespace rir
