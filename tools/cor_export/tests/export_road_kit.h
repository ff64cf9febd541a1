#pragma once
// What the cor_export tests share: the synthcam camera file made once per
// program, ffprobe's answers, frame k of a file and a masked PSNR.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "knifebase/Process.h"
#include "yaw_measure.h"

namespace export_kit {

namespace fs = std::filesystem;


inline const std::string kOffset =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";

// The same two-lens camera at 640 x 320, for tests that export many times.
inline const std::string kSmallOffset =
    "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_528";

inline std::string Dir() {
  static const std::string dir = [] {
    const fs::path d = fs::temp_directory_path() / ("cor_export_road_" + std::to_string(getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d.string();
  }();
  return dir;
}

// 75 frames at 30 fps with the click tone; made once.
inline const std::string& Clip() {
  static const std::string clip = [] {
    const std::string corv = Dir() + "/road.corv";
    const auto r = knife::RunProcess({SYNTHCAM, "--offset", kOffset, "--out", Dir() + "/frames", "--frames", "75",
                                      "--fps", "30", "--rotate", "0,0,1,30", "--corv", corv, "--audio"});
    EXPECT_TRUE(r.Succeeded()) << r.output;
    fs::remove_all(Dir() + "/frames");
    return corv;
  }();
  return clip;
}

// A camera file of 45 frames at 30 fps turning about a tilted axis (40
// degrees a second), so that the unstabilised horizon tilts; with a rolling
// shutter (readoutMs > 0) its stabiliser turns every row. Made once each.
inline std::string TiltingClip(int readoutMs) {
  const std::string name = "tilt_" + std::to_string(readoutMs);
  const std::string corv = Dir() + "/" + name + ".corv";
  if (fs::exists(corv)) return corv;
  const auto r = knife::RunProcess({SYNTHCAM, "--offset", kOffset, "--out", Dir() + "/" + name, "--frames", "45",
                                    "--fps", "30", "--rotate", "1,0,0.5,40", "--readout",
                                    std::to_string(readoutMs), "--corv", corv});
  EXPECT_TRUE(r.Succeeded()) << r.output;
  fs::remove_all(Dir() + "/" + name);
  return corv;
}

inline nlohmann::json Probe(const std::vector<std::string>& args, const std::string& file) {
  std::vector<std::string> argv{"ffprobe", "-v", "error", "-of", "json"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(file);
  const auto r = knife::RunProcess(argv);
  return r.Succeeded() ? nlohmann::json::parse(r.output, nullptr, false) : nlohmann::json();
}


// Frame k of a file as a BGR image (decoded by ffmpeg).
inline cv::Mat FrameOf(const std::string& file, int k) {
  const std::string png = file + "." + std::to_string(k) + ".png";
  if (!knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-i", file, "-vf", "select=eq(n\\," + std::to_string(k) + ")",
                          "-frames:v", "1", "-update", "1", png})
           .Succeeded())
    return {};
  cv::Mat image = cv::imread(png);
  fs::remove(png);
  return image;
}

// The presentation times (ms) of a file's video packets, ascending
// (ffprobe's).
inline std::vector<double> PacketTimes(const std::string& file) {
  std::vector<double> t;
  const nlohmann::json j = Probe({"-select_streams", "v", "-show_entries", "packet=pts_time"}, file);
  if (!j.contains("packets")) return t;
  for (const auto& p : j["packets"]) t.push_back(std::stod(p["pts_time"].get<std::string>()) * 1000.0);
  std::sort(t.begin(), t.end());
  return t;
}

// Every frame of a file, grey (decoded by ffmpeg in one run); empty when the
// file does not decode.
inline std::vector<cv::Mat> GreyFramesOf(const std::string& file) {
  const nlohmann::json j = Probe({"-select_streams", "v", "-show_entries", "stream=width,height"}, file);
  if (!j.contains("streams") || j["streams"].empty()) return {};
  const int w = j["streams"][0]["width"].get<int>(), h = j["streams"][0]["height"].get<int>();
  const std::string raw = file + ".gray";
  if (!knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-i", file, "-f", "rawvideo", "-pix_fmt", "gray", raw})
           .Succeeded())
    return {};
  std::ifstream in(raw, std::ios::binary);
  std::vector<cv::Mat> frames;
  while (true) {
    cv::Mat f(h, w, CV_8UC1);
    if (!in.read(reinterpret_cast<char*>(f.data), static_cast<std::streamsize>(w) * h)) break;
    frames.push_back(f);
  }
  fs::remove(raw);
  return frames;
}

// PSNR over the pixels the mask keeps.
inline double MaskedPsnr(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask) {
  cv::Mat diff;
  cv::absdiff(a, b, diff);
  diff.convertTo(diff, CV_64FC3);
  diff = diff.mul(diff);
  const cv::Scalar m = cv::mean(diff, mask);
  const double mse = (m[0] + m[1] + m[2]) / 3;
  return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The times (ms) of the clicks in a file's sound: mono at 48 kHz, a click
// where the level passes 0.4 after at least 0.1 s without. Empty when the
// sound cannot be read.
inline std::vector<double> ClickTimes(const std::string& file) {
  const std::string raw = file + ".f32";
  if (!knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-i", file, "-map", "0:a", "-ac", "1", "-ar", "48000", "-f",
                          "f32le", raw})
           .Succeeded())
    return {};
  std::ifstream in(raw, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto* x = reinterpret_cast<const float*>(bytes.data());
  std::vector<double> clicks;
  long long last = -100000;
  for (size_t i = 0; i < bytes.size() / sizeof(float); ++i) {
    if (std::abs(x[i]) < 0.4f) continue;
    if (static_cast<long long>(i) - last > 4800) clicks.push_back(i * 1000.0 / 48000.0);
    last = static_cast<long long>(i);
  }
  return clicks;
}

// Runs argv to its end without a shell, its standard output (and its errors
// too when `withErrors`) on one pipe, calling `onLine` with the running
// program's pid and each line; `tmpdir`, when given, is its TMPDIR. The
// wait status, or -1 when it could not start.
inline int RunWatchingLines(const std::vector<std::string>& argv, bool withErrors,
                            const std::function<void(pid_t, const std::string&)>& onLine,
                            const std::string& tmpdir = {}) {
  int fd[2];
  if (pipe(fd) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fd[0]);
    close(fd[1]);
    return -1;
  }
  if (pid == 0) {
    if (!tmpdir.empty()) setenv("TMPDIR", tmpdir.c_str(), 1);
    dup2(fd[1], STDOUT_FILENO);
    if (withErrors) dup2(fd[1], STDERR_FILENO);
    close(fd[0]);
    close(fd[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(fd[1]);
  FILE* in = fdopen(fd[0], "r");
  char line[4096];
  while (fgets(line, sizeof line, in)) onLine(pid, line);
  fclose(in);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

}  // namespace export_kit
