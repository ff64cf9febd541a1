// Camera DNGs whose raw is lossless JPEG, over the streams' variants: every
// predictor, one to four components, 8 to 16 bits, restart intervals, tiles
// and a strip. The files come from the fixture writer (tifffile and our
// encoder); LibRaw's unprocessed_raw reads the same mosaic from each where
// it follows the standard (it predicts the first line of a restart interval
// from the line above for predictors 2 to 7).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "llog_testing/log_capture.h"
#include "rir/dng.h"

using nlohmann::json;

namespace {

std::string fixture(const std::string& name) { return std::string(std::getenv("DNG_FIXTURES")) + "/" + name; }

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The mosaic the writer stored beside the file (little-endian 16-bit).
cv::Mat truth(const json& c) {
  cv::Mat m(c["height"].get<int>(), c["width"].get<int>(), CV_16UC1);
  const std::string bytes = slurp(fixture(c["name"].get<std::string>() + ".raw"));
  EXPECT_EQ(bytes.size(), m.total() * m.elemSize());
  std::memcpy(m.data, bytes.data(), std::min(bytes.size(), m.total() * m.elemSize()));
  return m;
}

// LibRaw's undeveloped mosaic of the file (a 16-bit big-endian PGM beside it).
cv::Mat libraw(const std::string& dng) {
  const std::string cmd = "unprocessed_raw '" + dng + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return {};
  const std::string pgm = slurp(dng + ".pgm");
  int w = 0, h = 0, top = 0, used = 0;
  if (std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &w, &h, &top, &used) != 3 || w <= 0 || h <= 0) return {};
  const size_t at = static_cast<size_t>(used) + 1;
  if (pgm.size() < at + size_t(w) * h * 2) return {};
  cv::Mat m(h, w, CV_16UC1);
  for (int i = 0; i < w * h; ++i)
    m.at<uint16_t>(i / w, i % w) = static_cast<uint16_t>((uint8_t(pgm[at + 2 * i]) << 8) | uint8_t(pgm[at + 2 * i + 1]));
  return m;
}

bool same(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

}  // namespace

TEST(DngLosslessJpeg, EveryVariantOfTheStreamsReadsItsMosaic) {
  const json cases = json::parse(slurp(fixture("lossless_cases.json")));
  ASSERT_FALSE(cases.empty());
  for (const json& c : cases) {
    const std::string name = c["name"];
    SCOPED_TRACE(name + " " + c["coding"].dump());
    const cv::Mat want = truth(c);
    const json& coding = c["coding"];
    const bool standardRestarts = coding.value("restart_lines", 0) == 0 || coding.value("predictor", 1) == 1;
    if (standardRestarts) {
      EXPECT_TRUE(same(libraw(fixture(name + ".dng")), want)) << "LibRaw reads another mosaic";
    }
    rir::Dng dng;
    llog_testing::LogCapture log;
    ASSERT_EQ(dng.Read(fixture(name + ".dng")), 0) << log.text();
    EXPECT_TRUE(same(dng.GetRawImage(), want));
    EXPECT_FLOAT_EQ(dng.GetImageParams().whiteLevel, float((1 << coding["precision"].get<int>()) - 1));
  }
}
