// What the tests of exported photos' Exif share: tools run for a test,
// tags read back, and a work folder with pictures made by ffmpeg and camera
// DNGs made by our script.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "atelier_testing/test_support.h"
#include "photo_group_fixtures.h"

namespace atelier::export_exif {

using Tags = atelier::testing::MetadataTags;

inline std::string Get(const Tags& tags, const std::string& key) {
  const auto it = tags.find(key);
  return it == tags.end() ? "<absent>" : it->second;
}

// The tool's output; a failing run fails the test.
inline std::string Tool(const std::vector<std::string>& argv) {
  bool ok = false;
  const std::string out = atelier::testing::runTool(argv, ok);
  EXPECT_TRUE(ok) << argv[0] << ": " << out;
  return out;
}

class Fixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  std::string Path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }
  std::string Jpeg(const std::string& name, int width, int height) const {
    const std::string path = Path(name);
    Tool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
          "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height), "-frames:v", "1", path});
    return path;
  }
  // A camera DNG of a random mosaic of rows x cols with the lens offset in
  // its user comment and the script's further options.
  std::string CameraDng(const std::string& name, int rows, int cols, std::vector<std::string> options = {}) const {
    const std::string path = Path(name);
    cv::Mat mosaic(rows, cols, CV_16UC1);
    cv::randu(mosaic, 64, 4000);
    options.push_back(std::string("offset=") + photo_fixtures::kOffset);
    EXPECT_TRUE(photo_fixtures::WriteDng(path, mosaic, options));
    return path;
  }
  QTemporaryDir dir_;
};

}  // namespace atelier::export_exif
