// cor_vision's readers of a user's picture (detect, lut) on hostile copies of
// a camera photo: each copy the whole-picture check refuses (cut, damaged,
// coded in a way the decoders do not read, claiming a picture larger than the
// program holds) is refused naming the file and the cause, within a few
// hundred MB, and nothing is written; the whole progressive re-coding is read.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "hostile_camera_photos.h"
#include "knifebase/Process.h"
#include "llog_testing/scratch_folder.h"
#include "llog_testing/wait_limit.h"

namespace {

namespace fs = std::filesystem;

// An identity colour table of two levels a side (the ".ilut" format: type,
// levels and step as little-endian int32, then the 8-bit entries).
std::string WriteIdentityTable(const std::string& path) {
  const int32_t header[3] = {16 /* CV_8UC3 */, 256, 255};
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(header), sizeof header);
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b)
      for (int c = 0; c < 2; ++c) {
        const char e[3] = {static_cast<char>(a * 255), static_cast<char>(b * 255), static_cast<char>(c * 255)};
        f.write(e, 3);
      }
  return path;
}

knife::ProcessResult Measured(std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1"});
  return knife::RunProcess(argv, llog_testing::WaitLimitMs(60000));
}

TEST(CorVisionHostile, HostilePhotosAreRefusedByNameWithinAMemoryBound) {
  const std::string dir = llog_testing::ScratchTempDir();
  std::string error;
  const std::vector<jpeg_whole_testing::HostilePhoto> photos = hostile_photos::MakeCameraPhotoAndCopies(dir, error);
  ASSERT_FALSE(photos.empty()) << error;
  const std::string table = WriteIdentityTable(dir + "/identity.ilut");
  constexpr long kPeakKib = 300 * 1024;
  for (const jpeg_whole_testing::HostilePhoto& hostile : photos) {
    SCOPED_TRACE(hostile.name);
    const std::string path = dir + "/" + hostile.name, out = dir + "/lut_" + hostile.name;
    if (hostile.verdict == rir::JpegVerdict::kWhole) {
      const knife::ProcessResult r = Measured({COR_VISION, "lut", table, path, out});
      EXPECT_EQ(r.exitCode, 0) << r.output;
      EXPECT_EQ(cv::imread(out).size(), cv::imread(dir + "/photo.jpg").size());
      continue;
    }
    const struct {
      const char* road;
      std::vector<std::string> argv;
      std::string words;
    } roads[] = {
        {"detect", {COR_VISION, "detect", dir + "/no_model.onnx", path}, "cor_vision detect: cannot read the picture: "},
        {"lut", {COR_VISION, "lut", table, path, out}, "cor_vision lut: "},
    };
    for (const auto& road : roads) {
      SCOPED_TRACE(road.road);
      const knife::ProcessResult r = Measured(road.argv);
      EXPECT_EQ(r.exitCode, 1) << r.output;
      EXPECT_NE(r.output.find(road.words + path + " "), std::string::npos) << r.output;
      EXPECT_NE(r.output.find(hostile.cause), std::string::npos) << r.output;
      EXPECT_LT(r.peakKib, kPeakKib) << "peak " << r.peakKib / 1024 << " MiB";
      EXPECT_FALSE(fs::exists(out));
    }
  }
}

}  // namespace
