// Pictures encoded in the format their name's extension names, then written
// to a file of the writer's own beside the name and renamed over it
// (AsideFile), so a failed or killed run never leaves a half-written picture
// and two runs to one name never share a file. Header only, on OpenCV's core
// and image codecs, which a user links (knife itself does not).
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "knifebase/AsideFile.h"

namespace knife {

// The image encoded as `path`'s extension says; false when the name has no
// extension or the format cannot be written.
inline bool EncodeImageAs(const std::string& path, const cv::Mat& image, std::vector<unsigned char>& bytes) {
  const std::string::size_type dot = path.rfind('.');
  const std::string::size_type slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  try {
    return cv::imencode(path.substr(dot), image, bytes);
  } catch (const cv::Exception&) {
    return false;
  }
}

// The image encoded and written aside, then renamed over `path`; false (and
// no trace left) when any step fails.
inline bool WriteImageAside(const std::string& path, const cv::Mat& image) {
  std::vector<unsigned char> bytes;
  return EncodeImageAs(path, image, bytes) && WriteFileAside(path, bytes.data(), bytes.size());
}

}  // namespace knife
