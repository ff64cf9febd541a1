// The H.264 level an export writes: the one its frame size and rate need,
// never below the level the exports always carried; and a 5760 x 2880 file
// whose level, as ffprobe reads it, admits its frames.
#include "exporter/util/VideoWriter.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "av_toolbox/frame_util.h"
#include "exporter_testing/MediaFiles.h"

namespace cor {
namespace {

using testing_support::Ffprobe;
using testing_support::ScratchDir;
using K = InputSettingKey;

// With a base of 1/30 a frame's pts is simply its number.
constexpr AVRational kVideoTb{1, 30};

std::shared_ptr<ExporterInfo> Config(const std::string& dest, int width, int height) {
  auto info = std::make_shared<ExporterInfo>();
  info->destFile = dest;
  info->width = width;
  info->height = height;
  info->bitrate = 8000000;
  info->fps = 30;
  info->softwareEncoder = true;
  return info;
}

// Levels are written as ten times their number, 41 for 4.1. Small frames show the floors, 41 for
// main and 50 for high; larger ones go above them by macroblocks per frame and per second. 1080p
// is 120 x 68 = 8160 macroblocks: at 29.97 fps about 244,600 a second, within 4.1's 245,760, but
// at 60 fps 489,600, which needs 4.2.
TEST(ExportH264Level, IsTheLevelTheFrameSizeAndRateNeed) {
  struct Case {
    const char* what;
    int width, height;
    AVRational rate;
    bool high;
    int level;  // 0: none set, the encoder chooses
  } cases[] = {
      {"small, main", 320, 160, {30, 1}, false, 41},
      {"small, high", 320, 160, {30, 1}, true, 50},
      {"1080p at 29.97 fills 4.1", 1920, 1080, {30000, 1001}, false, 41},
      {"1080p at 60", 1920, 1080, {60, 1}, false, 42},
      {"4K panorama at 30", 3840, 1920, {30, 1}, false, 51},
      {"4K panorama at 60", 3840, 1920, {60, 1}, false, 52},
      {"5.7K panorama at 30", 5760, 2880, {30, 1}, false, 60},
      {"5.7K panorama at 30, high", 5760, 2880, {30, 1}, true, 60},
      {"5.7K panorama at 120", 5760, 2880, {120, 1}, false, 61},
      {"8K panorama at 60", 7680, 3840, {60, 1}, false, 61},
      // Few macroblocks, but a side longer than 4.1 admits.
      {"a thin strip", 8192, 64, {30, 1}, false, 51},
      {"beyond every level", 16384, 8192, {30, 1}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto info = Config("out.mp4", c.width, c.height);
    info->highProfile = c.high;
    // The rate argument decides: the config's fps and the time base stay at 30 in each case, yet
    // the 60 and 120 fps rows expect higher levels. Nothing is written to out.mp4, as only the
    // settings are built.
    const InputSettings s = ExportVideoSettings(*info, AV_PIX_FMT_NV12, false, kVideoTb, c.rate);
    // When no level fits, the key is absent rather than present with 0.
    ASSERT_EQ(s.count(K::kVideoLevel), c.level ? 1u : 0u);
    if (c.level) { EXPECT_EQ(SettingCast<K::kVideoLevel>(s.at(K::kVideoLevel)), c.level); }
  }
}

TEST(ExportH264Level, AWrittenPanoramaCarriesALevelThatAdmitsIt) {
  ScratchDir dir("exporter_writer_level");
  const std::string dest = dir.File("panorama.mp4");
  constexpr int kWidth = 5760, kHeight = 2880;
  auto info = Config(dest, kWidth, kHeight);
  info->presetOverride = std::make_shared<std::string>("ultrafast");
  VideoWriter w(info);
  // The input is declared before StartWriting, and the samples follow it.
  w.AddVideoInput(AV_PIX_FMT_NV12, false, kVideoTb, AVRational{30, 1});
  ASSERT_EQ(w.StartWriting(), nullptr);
  for (int i = 0; i < 2; ++i) {
    auto f = NewVideoFrame(kWidth, kHeight, AV_PIX_FMT_NV12, 32);
    ASSERT_NE(f, nullptr);
    // Bands of 16 rows, one grey step brighter in the second frame. Rows are addressed through
    // linesize because it may be larger than the width.
    for (int y = 0; y < kHeight; ++y) std::memset(f->data[0] + y * f->linesize[0], (y / 16 + i) & 0xff, kWidth);
    // NV12 chroma has half the rows, but U and V share each row, so a row is still kWidth bytes;
    // 128 is neutral.
    for (int y = 0; y < kHeight / 2; ++y) std::memset(f->data[1] + y * f->linesize[1], 128, kWidth);
    f->pts = i;
    ASSERT_EQ(w.WriteVideoSample(NewMediaSampleWithFrame(f)), nullptr);
  }
  // The file is probed only after this call, since an mp4 is not readable until its index is
  // written.
  ASSERT_EQ(w.FinishWriting(), nullptr);
  const auto j = Ffprobe({"-show_streams"}, dest);
  ASSERT_FALSE(j.is_null());
  // Only a video input was added, so the first stream is the video.
  const auto& v = j["streams"][0];
  EXPECT_EQ(v["width"].get<int>(), kWidth);
  EXPECT_EQ(v["height"].get<int>(), kHeight);
  // 360 x 180 macroblocks a frame: more than level 5.2's 36864; level 6.0
  // takes 139264.
  EXPECT_EQ(v["level"].get<int>(), 60);
}

}  // namespace
}  // namespace cor
