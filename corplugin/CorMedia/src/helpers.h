// cormedia::Helper: the library's file-name rules, accessory offsets and
// output geometry. No state; every function may be called from any thread
// and none throws (regular-expression errors are caught and answered).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orxrender {
class Asset;
}

namespace cormedia {

// Six view parameters: field of view, largest and smallest field of view
// (radians), default, largest and smallest distance.
using ViewParams = std::array<float, 6>;

class Helper {
 public:
  // "<home>/corvana/corplugin.log" (UTF-8) with the folder made with its
  // parents; empty when the platform lists no application data location.
  static std::string getLogFilePath();
  // The whole path ends in ".corv" (case-sensitive).
  static bool isCameraVideoFile(const std::string& path);
  // The clip's files, the "00" file of a two-file recording first; a partner
  // that cannot be opened is absent. Empty for an empty path.
  static std::vector<std::string> getRecordingFiles(const std::string& path);
  // The pieces between the delimiters (any length); empty pieces at the front
  // and in the middle stay, the piece after the last delimiter only when it is
  // not empty.
  static std::vector<std::string> split(const std::string& text, const std::string& delimiter);
  // Aspect code from the name of the folder that holds the file (the path
  // split at backslashes): "..._916" 1, "..._11" 2, anything else 0.
  static int32_t getQuillAspectRatio(const std::string& path);
  // Width and height of the rendered output.
  static std::pair<int32_t, int32_t> getOutputSize(int32_t aspect, bool isVideo);
  static ViewParams getViewParams(int32_t aspect);
  // (width, height) ratio of the aspect code.
  static std::pair<int32_t, int32_t> getAspectRatio(int32_t aspect);
  // Bytes before the camera trailer: asset, its extra-info asset, that
  // asset's trailer tool; 0 when any of them is missing.
  static int64_t getMediaPartSize(const std::shared_ptr<orxrender::Asset>& asset);
  // The lens offset to render with the accessory (case) on this camera type.
  static std::string convertAccessoryOffset(const std::string& offset, int32_t accessory, int32_t cameraType);
};

}  // namespace cormedia
