// The photo-group fixtures: DNGs (tifffile, synthcam mosaics), HDR brackets
// and night bursts (synthcam frames with the sample writer's photo
// trailer), made once per run by Fixtures.DISABLED_Make into the folder
// named by PHOTO_GROUP_FIXTURES.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <QString>
#include <QStringList>

#include "atelier_testing/test_support.h"

namespace atelier::photo_fixtures {

// Two lenses of type 16 side by side, 960 x 480.
constexpr char kOffset[] =
    "2_240.000_240.000_240.000_0.000_0.000_0.000_240.000_720.000_240.000_0.000_0.000_180.000_960_480_528";
constexpr int kWidth = 960;
constexpr int kHeight = 480;

inline std::string Folder() {
  const char* dir = std::getenv("PHOTO_GROUP_FIXTURES");
  return dir ? dir : "";
}
inline std::string File(const std::string& name) { return Folder() + "/" + name; }

// name_0 .. name_{count-1} with the suffix, as QStrings.
inline QStringList Series(const std::string& name, int count, const std::string& suffix) {
  QStringList list;
  for (int i = 0; i < count; ++i) list << QString::fromStdString(File(name + "_" + std::to_string(i) + suffix));
  return list;
}

// The rig turns of the HDR JPEG groups (degrees between brackets).
struct Turn {
  const char* name;
  double degrees;
  cv::Vec3d axis;  // of the rig's turn
};
inline const std::vector<Turn>& Turns() {
  const cv::Vec3d tilted(0.3, 0.2, 1.0);
  static const std::vector<Turn> turns = {{"still", 0.0, tilted}, {"small", 2.0, tilted}, {"large", 12.0, tilted}};
  return turns;
}
// The turn whose merge keeps a common crop between 95 % and 99 % of the
// width with an alignment error under 8 pixels (a turn about the lens axis;
// its own folder hdr_crop, beside the turns above).
inline const Turn kCropTurn = {"crop", 6.7, cv::Vec3d(0.0, 0.0, 1.0)};

constexpr int kBlack = 64;
constexpr int kWhite = 4095;

// RGGB mosaic of a BGR picture: the level scaled by gain onto 3000 raw units
// above black, each colour multiplied by its as-shot neutral (0.5, 1, 0.75),
// clipped at white.
inline cv::Mat Mosaic(const cv::Mat& bgr, double gain) {
  cv::Mat raw(bgr.rows, bgr.cols, CV_16UC1);
  const double neutral[3] = {0.75, 1.0, 0.5};  // B, G, R
  for (int y = 0; y < bgr.rows; ++y)
    for (int x = 0; x < bgr.cols; ++x) {
      const int channel = (y % 2 == 0 && x % 2 == 0) ? 2 : (y % 2 == 1 && x % 2 == 1) ? 0 : 1;
      const double v = kBlack + bgr.at<cv::Vec3b>(y, x)[channel] / 255.0 * 3000.0 * gain * neutral[channel];
      raw.at<uint16_t>(y, x) = static_cast<uint16_t>(std::min<double>(kWhite, v));
    }
  return raw;
}

// A camera DNG of the mosaic written by make_mosaic_dng.py (options key=value).
inline bool WriteDng(const std::string& path, const cv::Mat& mosaic, const std::vector<std::string>& options = {}) {
  const std::string rawFile = path + ".mosaic";
  {
    std::ofstream out(rawFile, std::ios::binary);
    for (int y = 0; y < mosaic.rows; ++y)
      out.write(reinterpret_cast<const char*>(mosaic.ptr<uint16_t>(y)), mosaic.cols * 2);
  }
  std::vector<std::string> argv = {"/usr/bin/python3", MAKE_MOSAIC_DNG, path, rawFile, std::to_string(mosaic.cols),
                                   std::to_string(mosaic.rows)};
  argv.insert(argv.end(), options.begin(), options.end());
  bool ok = false;
  const std::string output = atelier::testing::runTool(argv, ok);
  if (!ok) ADD_FAILURE() << output;
  return ok;
}

}  // namespace atelier::photo_fixtures
