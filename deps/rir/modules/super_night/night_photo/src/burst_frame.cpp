#include "rir/burst_frame.h"

#include <fstream>
#include <iterator>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "rir/jpeg_whole.h"

namespace rir {
namespace {

bool ReadBytes(const std::string& path, std::vector<unsigned char>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool StartsAsJpeg(const std::vector<unsigned char>& bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

cv::Mat Decoded(const std::vector<unsigned char>& bytes, int flags) {
  try {
    return cv::imdecode(bytes, flags);
  } catch (const cv::Exception&) {
    return cv::Mat();
  }
}

}  // namespace

cv::Mat ReadBurstFrame(const std::string& path, std::string* why) {
  // The frame as the camera stored it (the frame its lens offset
  // describes), whatever its Orientation tag says.
  return ReadWholePicture(path, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION, why);
}

cv::Mat ReadWholePicture(const std::string& path, int flags, std::string* why) {
  const auto refuse = [&](const std::string& reason) {
    if (why) *why = reason;
    return cv::Mat();
  };
  std::vector<unsigned char> bytes;
  if (!ReadBytes(path, bytes)) return refuse("cannot read " + path);
  std::string reason;
  if (StartsAsJpeg(bytes) && !JpegDecodesWhole(bytes.data(), bytes.size(), &reason))
    return refuse(path + " does not decode whole: " + reason);
  cv::Mat frame = Decoded(bytes, flags);
  if (frame.empty()) return refuse("cannot read " + path);
  return frame;
}

bool PictureDecodesWhole(const std::string& path, std::string* why) {
  std::vector<unsigned char> bytes;
  std::string reason;
  if (!ReadBytes(path, bytes)) {
    reason = "cannot read " + path;
  } else if (StartsAsJpeg(bytes)) {
    if (!JpegDecodesWhole(bytes.data(), bytes.size(), &reason)) reason = path + " does not decode whole: " + reason;
  } else if (Decoded(bytes, cv::IMREAD_UNCHANGED).empty()) {
    reason = path + " holds no picture its decoder reads";
  }
  if (why) *why = reason;
  return reason.empty();
}

}  // namespace rir
