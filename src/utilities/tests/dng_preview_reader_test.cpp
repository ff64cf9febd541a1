// The DNG preview and thumbnails read through our DNG reader, as the exports
// do: a valid tiled raw previews as the same raw in strips does (LibRaw's own
// decoding of the tiles gives stripes), and a file our reader refuses gives
// no preview and says why. The files are written here by tifffile.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "atelier_testing/test_support.h"
#include "rir/dng.h"
#include "utilities/raw_image_utils.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace atelier {
namespace {

namespace fs = std::filesystem;

// One smooth colour mosaic (128 x 96, RGGB, black 64, white 4095) written
// in strips and in 64 x 64 tiles.
bool WriteMosaics(const std::string& strips, const std::string& tiles) {
  bool ok = false;
  testing::runPython(
      "import sys\n"
      "import numpy as np\n"
      "sys.path.insert(0, sys.argv[1])\n"
      "from camera_dng import write_camera_dng\n"
      "y, x = np.mgrid[0:96, 0:128]\n"
      "m = (300 + 3000 * (0.5 + 0.5 * np.sin(x / 9.0) * np.cos(y / 7.0))).astype(np.uint16)\n"
      "m[0::2, 0::2] = m[0::2, 0::2] * 0.9\n"
      "m[1::2, 1::2] = m[1::2, 1::2] * 0.6\n"
      "write_camera_dng(sys.argv[2], m, 64, 4095)\n"
      "write_camera_dng(sys.argv[3], m, 64, 4095, tile=(64, 64))\n",
      {CAMERA_DNG_DIR, strips, tiles}, ok);
  return ok;
}

cv::Mat Pixels(const std::shared_ptr<AVFrame>& frame) {
  if (!frame) return cv::Mat();
  return cv::Mat(frame->height, frame->width, CV_8UC3, frame->data[0], frame->linesize[0]).clone();
}

TEST(DngPreviewReader, OurReaderDecidesForThePreviewAndTheThumbnail) {
  const fs::path dir = fs::temp_directory_path() / ("dng_preview_reader_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string strips = (dir / "strips.dng").string(), tiles = (dir / "tiles.dng").string();
  ASSERT_TRUE(WriteMosaics(strips, tiles));
  // Both read alike by our reader: the same mosaic.
  rir::Dng a, b;
  ASSERT_EQ(a.Read(strips), 0);
  ASSERT_EQ(b.Read(tiles), 0);
  ASSERT_EQ(cv::norm(a.GetRawImage(), b.GetRawImage(), cv::NORM_INF), 0.0);

  const cv::Mat reference = Pixels(DngUtility::loadConvertedDngAsFrame(strips));
  ASSERT_FALSE(reference.empty());
  EXPECT_EQ(reference.size(), cv::Size(128, 96));
  const cv::Mat tiled = Pixels(DngUtility::loadConvertedDngAsFrame(tiles));
  ASSERT_EQ(tiled.size(), reference.size());
  EXPECT_EQ(cv::norm(tiled, reference, cv::NORM_INF), 0.0);
  cv::Mat rgb;
  ASSERT_TRUE(DngUtility::loadDngFileAsRGB(tiles, rgb));
  EXPECT_EQ(cv::norm(rgb, reference, cv::NORM_INF), 0.0);

  // A raw cut short: refused by our reader, so no preview, with its reason.
  const std::string cut = (dir / "cut.dng").string();
  fs::copy_file(tiles, cut);
  fs::resize_file(cut, fs::file_size(cut) / 2);
  ASSERT_NE(rir::Dng().Read(cut), 0);
  testing::LogCapture log;
  EXPECT_EQ(DngUtility::loadConvertedDngAsFrame(cut), nullptr);
  EXPECT_NE(log.text().find("the DNG reader does not read " + cut), std::string::npos) << log.text();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace atelier
