// cor_preview on a sample camera file (its trailer cut off through the media
// size): every printed frame is the frame ffmpeg decodes there, and a seek's
// first frame is the sought one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "extra_info/frame.h"
#include "sample_writer.h"
#include "llog_testing/scratch_folder.h"

namespace {

std::string Capture(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  *status = pclose(p);
  return out;
}

struct Line {
  double wall, media, src;
  int clip;
  std::string md5;
};

std::vector<Line> ReadLines(const std::string& path) {
  std::vector<Line> out;
  std::ifstream in(path);
  Line l;
  while (in >> l.wall >> l.media >> l.clip >> l.src >> l.md5) out.push_back(l);
  return out;
}

// The md5 of every decoded frame of the file's first video stream, as
// `ffmpeg -f framemd5` prints it.
std::vector<std::string> FrameMd5s(const std::string& file) {
  int status = 0;
  const std::string md5 = Capture("ffmpeg -v error -i " + file + " -map 0:v:0 -f framemd5 -", &status);
  EXPECT_EQ(status, 0) << file;
  std::vector<std::string> out;
  std::istringstream lines(md5);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    out.push_back(line.substr(line.rfind(',') + 2));
  }
  return out;
}

// Plays the file headless with the arguments; the printed lines.
std::vector<Line> Preview(const std::string& file, const std::string& args, int* status) {
  const std::string log = file + ".out.txt";
  Capture(std::string("ALSOFT_DRIVERS=null ") + COR_PREVIEW + " " + file + " " + args +
              " --seconds 20 --log " + log + " >/dev/null 2>&1",
          status);
  auto lines = ReadLines(log);
  std::filesystem::remove(log);
  return lines;
}

}  // namespace

TEST(CorPreviewTest, PrintsTheDecodedFramesAndLandsSeeks) {
  const std::string dir = std::filesystem::temp_directory_path() / "cor_preview_test";
  std::filesystem::create_directories(dir);
  const std::string corv = dir + "/s.corv";
  corv_sample::SampleOptions o;
  o.seconds = 2;
  o.lens_size = 64;
  o.audio_source = "aevalsrc=sin(2*PI*1000*t):s=48000";
  std::string error;
  ASSERT_EQ(corv_sample::MakeVideo(corv, o, error), 0) << error;
  const auto truth = FrameMd5s(corv);
  ASSERT_EQ(truth.size(), 60u);
  struct Case {
    std::string args;
    int firstFrame;  // of the last seek, -1: no seek
  };
  const std::vector<Case> cases{{"", -1}, {"--seek 1000,1500", 45}};
  for (const auto& c : cases) {
    int status = 0;
    const auto shown = Preview(corv, c.args, &status);
    EXPECT_EQ(status, 0) << c.args;
    ASSERT_FALSE(shown.empty()) << c.args;
    for (const auto& l : shown) {
      const int frame = static_cast<int>(std::lround(l.src * 30 / 1000));
      ASSERT_LT(frame, 60);
      EXPECT_EQ(l.md5, truth[frame]) << c.args << " at " << l.src;
    }
    if (c.firstFrame < 0) {
      EXPECT_EQ(shown.size(), 60u);
      EXPECT_EQ(shown.front().md5, truth[0]);
    } else {
      bool found = false;
      for (const auto& l : shown) found = found || l.md5 == truth[c.firstFrame];
      EXPECT_TRUE(found) << c.args;
      EXPECT_EQ(shown.back().md5, truth[59]) << c.args;
    }
  }
  std::filesystem::remove_all(dir);
}

// A camera that records raw motion JPEG appends its trailer, with a JPEG
// thumbnail in it, to the images: only the bytes before the trailer are
// read, so the program shows exactly the recorded images, and the thumbnail
// never. The images come with a JFIF header and without one, as a camera's
// encoder writes them; FFmpeg's probe reads such a small file whole without
// one, and the trailer's bytes would make it refuse the file, so the trailer
// is kept out of the probe too.
TEST(CorPreviewTest, CutsTheTrailerOffARawMotionJpegCameraFile) {
  std::string templ_ = llog_testing::ScratchTempDir() + "cor_preview_mjpeg_XXXXXX";
  char* templ = templ_.data();
  const std::string dir = mkdtemp(templ);
  int status = 0;
  const std::string thumbnail = dir + "/thumbnail.jpg";
  Capture("ffmpeg -v error -y -f lavfi -i color=c=red:size=160x120 -frames:v 1 -f image2 " +
              thumbnail,
          &status);
  ASSERT_EQ(status, 0);
  for (const std::string filter : {"", " -vf setsar=0"}) {
    SCOPED_TRACE(filter.empty() ? "images with a JFIF header" : "images without a JFIF header");
    const std::string images = dir + "/images" + std::to_string(filter.size()) + ".mjpeg";
    Capture("ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=30" + filter +
                " -frames:v 20 -c:v mjpeg -q:v 3 -f mjpeg " + images,
            &status);
    ASSERT_EQ(status, 0);
    const auto truth = FrameMd5s(images);
    ASSERT_EQ(truth.size(), 20u);
    const std::string camera = dir + "/camera" + std::to_string(filter.size()) + ".corv";
    std::filesystem::copy_file(images, camera);
    corv_sample::SampleOptions o;
    std::ifstream in(thumbnail, std::ios::binary);
    o.extra_blocks.push_back(
        {extra_info::FrameTypeThumbnail,
         std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
    // Binary sensor data as a camera stores it, holding bytes that read as
    // JPEG markers out of place (0xFF and a byte from 0x02 to 0xBF).
    std::vector<uint8_t> sensor;
    for (int k = 0; k < 64; ++k) sensor.insert(sensor.end(), {0xFF, static_cast<uint8_t>(0x10 + k), 0x00, 0x00});
    o.extra_blocks.push_back({200, sensor});
    std::string error;
    ASSERT_EQ(corv_sample::AppendTrailer(camera, o, true, error), 0) << error;
    ASSERT_GT(std::filesystem::file_size(camera), std::filesystem::file_size(images));
    const auto shown = Preview(camera, "", &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(shown.size(), truth.size());
    for (size_t i = 0; i < shown.size(); ++i) {
      EXPECT_NEAR(shown[i].src, i * 1000.0 / 30, 0.01) << i;
      EXPECT_EQ(shown[i].md5, truth[i]) << i;
    }
  }
  std::filesystem::remove_all(dir);
}
