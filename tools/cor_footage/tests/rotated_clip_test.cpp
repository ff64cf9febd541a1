// A phone clip with a display rotation (0, 90, 180 and 270 degrees, the
// turn kept in the MP4's display matrix) through the program's roads: its
// description, its thumbnail and its export show the picture turned, as
// ffmpeg's auto-rotated decode of the same file does.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

#include "tool_run.h"

namespace {

using tool_test::ToolRun;

class RotatedClip : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  std::string Path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }
  static ToolRun Run(const std::vector<std::string>& argv) {
    const ToolRun r = tool_test::RunTool(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()));
    EXPECT_NE(r.status, -1) << argv[0] << " ended by a signal: " << r.err;
    return r;
  }
  // A one-second clip of the size whose display matrix turns it by
  // `degrees` (written by a stream copy, as phones' files come).
  std::string Clip(int degrees, const std::string& size) {
    const std::string plain = Path("plain" + size + ".mp4");
    if (!QFileInfo::exists(QString::fromStdString(plain))) {
      EXPECT_EQ(Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=30",
                     "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "10", plain})
                    .status,
                0);
    }
    const std::string out = Path("turned" + std::to_string(degrees) + "_" + size + ".mp4");
    EXPECT_EQ(Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", plain, "-c", "copy", "-metadata:s:v:0",
                   "rotate=" + std::to_string(degrees), out})
                  .status,
              0);
    return out;
  }
  // ffmpeg's auto-rotated decode of the file's first frame.
  cv::Mat Truth(const std::string& file) {
    const std::string png = file + ".truth.png";
    EXPECT_EQ(Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", file, "-frames:v", "1", png}).status, 0);
    return cv::imread(png);
  }
  QTemporaryDir dir_;
};

// PSNR of a picture against the truth resized to it.
double Psnr(const cv::Mat& picture, const cv::Mat& truth) {
  if (picture.empty() || truth.empty()) return 0.0;
  cv::Mat sized;
  cv::resize(truth, sized, picture.size(), 0, 0, cv::INTER_AREA);
  return cv::PSNR(picture, sized);
}

std::string Field(const std::string& json, const std::string& key) {
  const std::string quoted = "\"" + key + "\":";
  const size_t at = json.find(quoted);
  if (at == std::string::npos) return "<absent>";
  const size_t from = at + quoted.size();
  return json.substr(from, json.find_first_of(",}", from) - from);
}

TEST_F(RotatedClip, DescribedThumbnailedAndExportedTurned) {
  // (A 2:1 picture standing as it was stored is a panorama to the program:
  // only turned does a 640 x 320 clip stand as a plain picture.)
  struct Case {
    int degrees;
    const char* size;
    int width, height;  // shown
  } cases[] = {{0, "640x360", 640, 360},   {90, "640x360", 360, 640}, {180, "640x360", 640, 360},
               {270, "640x360", 360, 640}, {90, "640x320", 320, 640}, {270, "640x320", 320, 640}};
  for (const Case& c : cases) {
    const int degrees = c.degrees;
    SCOPED_TRACE(std::to_string(degrees) + " degrees, " + c.size);
    const std::string clip = Clip(degrees, c.size);
    const cv::Mat truth = Truth(clip);
    ASSERT_FALSE(truth.empty());
    ASSERT_EQ(truth.size(), cv::Size(c.width, c.height));

    const ToolRun meta = Run({COR_FOOTAGE, "meta", clip});
    EXPECT_EQ(Field(meta.out, "display_width"), std::to_string(truth.cols)) << meta.out;
    EXPECT_EQ(Field(meta.out, "display_height"), std::to_string(truth.rows)) << meta.out;

    const std::string thumb = Path("thumb" + std::to_string(degrees) + "_" + c.size + ".png");
    const std::string size = std::to_string(truth.cols / 2) + "x" + std::to_string(truth.rows / 2);
    const ToolRun thumbRun = Run({COR_FOOTAGE, "thumb", clip, thumb, "--size", size});
    EXPECT_EQ(thumbRun.status, 0) << thumbRun.out + thumbRun.err;
    const cv::Mat thumbnail = cv::imread(thumb);
    ASSERT_FALSE(thumbnail.empty());
    EXPECT_GE(Psnr(thumbnail, truth), 20.0) << "the thumbnail is not the picture as shown";

    const std::string exported = Path("export" + std::to_string(degrees) + "_" + c.size + ".mp4");
    const ToolRun exportRun = Run({COR_FOOTAGE, "export", clip, exported});
    ASSERT_EQ(exportRun.status, 0) << exportRun.out + exportRun.err;
    const cv::Mat first = Truth(exported);
    ASSERT_EQ(first.size(), truth.size());
    EXPECT_GE(Psnr(first, truth), 25.0) << "the export is not the picture as shown";
  }
}

}  // namespace
