// A picture written the way the programs write every file that replaces one
// of the user's: encoded in memory, written aside, then renamed over its
// target (cor_tools::WriteFileAside), so a failure at any step leaves
// neither a half-written file nor an earlier one removed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "common/tool_io.h"

namespace cor_tools {

// The format is the one the extension `format` names (".png", ".jpg", ...),
// or the target's own extension when `format` is empty. False, with the
// reason in `error`, when the picture cannot be encoded or written.
inline bool WritePictureAside(const std::string& path, const cv::Mat& picture, std::string& error,
                              const std::string& format = {}) {
  const std::string ext = format.empty() ? std::filesystem::path(path).extension().string() : format;
  std::vector<unsigned char> bytes;
  bool encoded = false;
  try {
    encoded = !ext.empty() && !picture.empty() && cv::imencode(ext, picture, bytes);
  } catch (const cv::Exception& e) {
    error = e.what();
    return false;
  }
  if (!encoded) {
    error = "cannot write " + path + (ext.empty() ? " (its name has no picture extension)" : "");
    return false;
  }
  if (!WriteFileAside(path, bytes.data(), bytes.size())) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace cor_tools
