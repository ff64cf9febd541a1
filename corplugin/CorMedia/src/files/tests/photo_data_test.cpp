// The JPEG end walk over pictures OpenCV encodes (baseline, progressive,
// with restart markers): whole ones reach their end, with a trailer after
// them too; no cut of them does; other data is no JPEG.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "files/PhotoData.h"

namespace {

using cormedia::JpegReachesItsEnd;

// A picture with detail everywhere (so that its scans hold stuffed bytes).
cv::Mat Picture() {
  cv::Mat m(48, 64, CV_8UC3);
  cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(255));
  return m;
}

TEST(PhotoData, WholeJpegsReachTheirEndAndNoCutOfThemDoes) {
  struct Case {
    const char* what;
    std::vector<int> params;
  };
  const Case cases[] = {
      {"baseline", {cv::IMWRITE_JPEG_QUALITY, 95}},
      {"progressive", {cv::IMWRITE_JPEG_QUALITY, 95, cv::IMWRITE_JPEG_PROGRESSIVE, 1}},
      {"restart markers", {cv::IMWRITE_JPEG_QUALITY, 95, cv::IMWRITE_JPEG_RST_INTERVAL, 2}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", Picture(), jpeg, c.params)) << c.what;
    EXPECT_TRUE(JpegReachesItsEnd(jpeg.data(), jpeg.size())) << c.what;
    std::vector<uint8_t> trailed = jpeg;
    const std::string trailer = "a camera trailer \xFF\xD8\xFF after the picture";
    trailed.insert(trailed.end(), trailer.begin(), trailer.end());
    EXPECT_TRUE(JpegReachesItsEnd(trailed.data(), trailed.size())) << c.what << " with a trailer";
    std::size_t cutsTaken = 0;
    for (std::size_t n = 0; n < jpeg.size(); ++n)
      if (JpegReachesItsEnd(jpeg.data(), n)) ++cutsTaken;
    EXPECT_EQ(cutsTaken, 0u) << c.what << ": cuts of " << jpeg.size() << " bytes taken as whole";
  }
}

TEST(PhotoData, OtherDataIsNoJpeg) {
  std::vector<uint8_t> png;
  ASSERT_TRUE(cv::imencode(".png", Picture(), png));
  EXPECT_FALSE(JpegReachesItsEnd(png.data(), png.size()));
  EXPECT_FALSE(JpegReachesItsEnd(nullptr, 0));
  const uint8_t bare[] = {0xFF, 0xD8, 0xFF, 0xD9};
  EXPECT_TRUE(JpegReachesItsEnd(bare, sizeof(bare)));
  const uint8_t shortLength[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0xFF, 0xD9};
  EXPECT_FALSE(JpegReachesItsEnd(shortLength, sizeof(shortLength)));
  const uint8_t junkBetween[] = {0xFF, 0xD8, 0x00, 0xFF, 0xD9};
  EXPECT_FALSE(JpegReachesItsEnd(junkBetween, sizeof(junkBetween)));
}

}  // namespace
