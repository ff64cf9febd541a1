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

#include <cmath>
#include <cstdio>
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

// A 360 clip stored turned (the picture re-encoded a quarter or half turn
// round, the turn that shows it upright kept in the display matrix, as phones
// write their clips) is looked into as it is shown: a reframed view on the
// CPU remap road and on the render engine is ffmpeg's v360 view of the
// upright panorama in that direction, as that of the same clip stored
// upright, and its thumbnail is the upright clip's.
TEST_F(RotatedClip, APanoramaStoredTurnedIsReframedAndThumbnailedUpright) {
  const std::string upright = Path("pano.mp4");
  ASSERT_EQ(Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                 "nullsrc=size=960x480:rate=30,format=yuv420p,geq=lum='40+0.12*X+0.1*Y+40*sin(X/7+N/5)*sin(Y/5)':"
                 "cb='128+50*sin(X/40)':cr='128+50*cos(Y/30+X/90)'",
                 "-t", "1", "-c:v", "libx264", "-preset", "veryfast", "-crf", "12", upright})
                .status,
            0);
  const cv::Mat panorama = Truth(upright);
  ASSERT_EQ(panorama.size(), cv::Size(960, 480));
  // The view: pan 30 (to the left), tilt 10, 60 degrees high at 640 x 360;
  // v360 turns its yaw the other way.
  const double pi = 3.14159265358979323846;
  const double hfov = 2.0 * std::atan(std::tan(30.0 * pi / 180.0) * 640.0 / 360.0) * 180.0 / pi;
  const std::string viewPng = Path("v360.png");
  ASSERT_EQ(Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", upright + ".truth.png", "-vf",
                 "v360=input=e:output=flat:yaw=-30:pitch=10:v_fov=60:h_fov=" + std::to_string(hfov) + ":w=640:h=360",
                 viewPng})
                .status,
            0);
  const cv::Mat view = cv::imread(viewPng);
  ASSERT_EQ(view.size(), cv::Size(640, 360));
  const auto thumbnailOf = [&](const std::string& clip) {
    const std::string png = clip + ".thumb.png";
    const ToolRun r = Run({COR_FOOTAGE, "thumb", clip, png, "--size", "480x240"});
    EXPECT_EQ(r.status, 0) << r.out + r.err;
    return cv::imread(png);
  };
  const cv::Mat uprightThumbnail = thumbnailOf(upright);
  ASSERT_FALSE(uprightThumbnail.empty());

  // The stored picture of each turn, and the clockwise turn that shows it.
  const struct {
    const char* stored;
    int degrees;
  } turns[] = {{"transpose=clock", 90}, {"hflip,vflip", 180}, {"transpose=cclock", 270}, {"null", 0}};
  for (const auto& turn : turns) {
    SCOPED_TRACE("shown turned by " + std::to_string(turn.degrees) + " degrees");
    const std::string stored = Path("stored" + std::to_string(turn.degrees) + ".mp4");
    const std::string clip = Path("pano_turned" + std::to_string(turn.degrees) + ".mp4");
    ASSERT_EQ(Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", upright, "-vf", turn.stored, "-c:v", "libx264",
                   "-preset", "veryfast", "-crf", "12", stored})
                  .status,
              0);
    ASSERT_EQ(Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", stored, "-c", "copy", "-metadata:s:v:0",
                   "rotate=" + std::to_string(turn.degrees), clip})
                  .status,
              0);
    // (ffmpeg's own decode shows the clip upright.)
    ASSERT_GE(Psnr(Truth(clip), panorama), 35.0);
    for (const char* road : {"auto", "gl"}) {
      SCOPED_TRACE(std::string("road ") + road);
      const std::string out = Path("view" + std::to_string(turn.degrees) + road + ".mp4");
      const ToolRun r = Run({COR_FOOTAGE, "export", clip, out, "--size", "640x360", "--view", "30,10,60", "--road", road});
      ASSERT_EQ(r.status, 0) << r.out + r.err;
      const double psnr = Psnr(Truth(out), view);
      std::printf("turned %d, road %s: the reframe against v360's view of the upright panorama %.2f dB\n", turn.degrees,
                  road, psnr);
      EXPECT_GE(psnr, 38.0) << r.out;
    }
    const double thumbnail = Psnr(thumbnailOf(clip), uprightThumbnail);
    std::printf("turned %d: the thumbnail against the upright clip's %.2f dB\n", turn.degrees, thumbnail);
    EXPECT_GE(thumbnail, 38.0);
  }
}

}  // namespace
