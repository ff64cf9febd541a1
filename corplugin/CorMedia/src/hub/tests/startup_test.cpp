// The hub's start-up through the built library: the log's lines in order
// (version, the window pool's lines from the engine's log, the end of the
// platform stages), and a process without a display whose start-up logs the
// GLFW failure and whose queries keep answering.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CorMedia/MediaSourceHub.h"
#include "knifebase/Process.h"

namespace {

namespace fs = std::filesystem;

// The log file of a start-up with HOME in a fresh folder.
std::string startUpLog(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("cormedia_startup_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "home");
  setenv("HOME", (dir / "home").c_str(), 1);
  MediaSourceHub* hub = mediaSourceAllocator();
  hub->initialize();
  // Queries and the frame slot answer whatever the platform gave.
  EXPECT_EQ(hub->width("/no/such/file.corv"), 0);
  EXPECT_EQ(hub->framerateVal("/no/such/file.corv"), 1.0);
  uint8_t pixel[4] = {};
  EXPECT_EQ(hub->getVideoFrameRGBA(0, pixel, "/no/such/file.corv"), -1);
  mediaSourceDeleter(hub);
  std::ifstream in(dir / "home" / "corvana" / "corplugin.log");
  std::stringstream text;
  text << in.rdbuf();
  fs::remove_all(dir);
  return text.str();
}

// Positions of the texts in the log, in the order given; npos for a missing one.
std::vector<size_t> positions(const std::string& log, const std::vector<std::string>& texts) {
  std::vector<size_t> at;
  for (const std::string& t : texts) at.push_back(log.find(t));
  return at;
}

TEST(CorMediaStartUp, LogLinesInOrder) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test runs under X (Xvfb)";
  const std::string log = startUpLog("display");
  const std::vector<size_t> at = positions(
      log, {"Premiere plugin version: 3.0.0", "create glfw window: ", "Platform setup stages finished..."});
  for (size_t a : at) ASSERT_NE(a, std::string::npos) << log;
  EXPECT_LT(at[0], at[1]);
  EXPECT_LT(at[1], at[2]);
  size_t windows = 0;
  for (size_t p = log.find("create glfw window: "); p != std::string::npos; p = log.find("create glfw window: ", p + 1)) {
    windows++;
  }
  EXPECT_EQ(windows, 15u);
  EXPECT_EQ(log.find("glfwDisplayMgr: failed"), std::string::npos);
}

TEST(CorMediaStartUp, WithoutADisplayTheStageFailsAndQueriesAnswer) {
  unsetenv("DISPLAY");
  const std::string log = startUpLog("nodisplay");
  const std::vector<size_t> at = positions(log, {"Premiere plugin version: 3.0.0", "glfwDisplayMgr: failed to setup GLFW!",
                                                 "Platform setup stages finished..."});
  for (size_t a : at) ASSERT_NE(a, std::string::npos) << log;
  EXPECT_LT(at[0], at[1]);
  EXPECT_LT(at[1], at[2]);
  EXPECT_EQ(log.find("create glfw window: "), std::string::npos);
}

// Without a display stage 1 fails: a prepared clip still answers its
// queries and its audio, and its frames answer kFrameNotDrawn (read, but no
// rendering context to draw them) rather than 0 over an untouched buffer.
TEST(CorMediaStartUp, WithoutADisplayAClipKeepsQueriesAndAudioAndFramesAnswerNotDrawn) {
  unsetenv("DISPLAY");
  const fs::path dir = fs::temp_directory_path() / ("cormedia_startup_clip_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "home");
  setenv("HOME", (dir / "home").c_str(), 1);
  const std::string clip = (dir / "clip.mp4").string();
  const knife::ProcessResult r = knife::RunProcess(
      {"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1",
       "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-c:a", "alac", "-ac", "2",
       "-shortest", "-c:v", "libx264", "-pix_fmt", "yuv420p", clip});
  ASSERT_TRUE(r.Succeeded()) << r.output;
  MediaSourceHub* hub = mediaSourceAllocator();
  hub->initialize();
  ASSERT_TRUE(hub->prepare(clip));
  EXPECT_EQ(hub->width(clip), 320);
  EXPECT_EQ(hub->height(clip), 240);
  EXPECT_TRUE(hub->hasAudio(clip));
  std::vector<float> left(1024, 7.0f), right(1024, 7.0f);
  float* buffers[2] = {left.data(), right.data()};
  EXPECT_EQ(hub->getAudioFrame(0, 1024, buffers, clip), 0);
  float peak = 0.0f;
  for (float v : left) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.05f);
  EXPECT_LT(peak, 1.0f);
  std::vector<uint8_t> y(320 * 240, 7), u(160 * 120, 7), v(160 * 120, 7);
  uint8_t* planes[3] = {y.data(), u.data(), v.data()};
  int32_t strides[3] = {320, 160, 160};
  EXPECT_EQ(hub->getVideoFrameYUV(0, planes, strides, clip), kFrameNotDrawn);
  std::vector<uint8_t> pixels(320 * 240 * 4);
  EXPECT_EQ(hub->getVideoFrameRGBA(0, pixels.data(), clip), kFrameNotDrawn);
  mediaSourceDeleter(hub);
  fs::remove_all(dir);
}

}  // namespace
