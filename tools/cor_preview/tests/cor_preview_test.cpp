// cor_preview on a sample camera file (its trailer cut off through the media
// size): every printed frame is the frame ffmpeg decodes there, and a seek's
// first frame is the sought one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sample_writer.h"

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
  int status = 0;
  const std::string md5 = Capture("ffmpeg -v error -i " + corv + " -map 0:v:0 -f framemd5 -", &status);
  ASSERT_EQ(status, 0);
  std::vector<std::string> truth;
  std::istringstream lines(md5);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    truth.push_back(line.substr(line.rfind(',') + 2));
  }
  ASSERT_EQ(truth.size(), 60u);
  struct Case {
    std::string args;
    int firstFrame;  // of the last seek, -1: no seek
  };
  const std::vector<Case> cases{{"", -1}, {"--seek 1000,1500", 45}};
  for (const auto& c : cases) {
    const std::string log = dir + "/out.txt";
    Capture(std::string("ALSOFT_DRIVERS=null ") + COR_PREVIEW + " " + corv + " " + c.args +
                " --seconds 20 --log " + log + " >/dev/null 2>&1",
            &status);
    EXPECT_EQ(status, 0) << c.args;
    const auto shown = ReadLines(log);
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
