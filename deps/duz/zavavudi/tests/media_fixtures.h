// Media fixtures made at test time with the ffmpeg program, and helpers that
// ask ffprobe / ffmpeg about the same files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct AVFrame;

namespace zvtest {

struct MediaFiles {
  std::string dir;
  std::string h264_mp4;       // 176x100 H.264 (avcC) + AAC, rotate 90, title metadata
  std::string odd_h264_mp4;   // 99x57 H.264 4:4:4, odd size, no audio
  std::string hevc_mp4;       // 128x72 HEVC (hvcC)
  std::string aud_mp4;        // H.264 with an AUD before every access unit, SEI in the first
  std::string raw_h264;       // Annex B elementary stream with AUDs
  std::string mjpeg;          // 97x61 raw motion JPEG, 20 images
  std::string mjpeg_offset;
  std::string jpeg;           // one JPEG image (image2)   // the same images after 100 bytes of padding
  std::string truncated_mp4;  // faststart MP4 cut in the middle of its media data
  std::string no_moov_mp4;    // MP4 cut before its index
};

// Generated once per test program, removed at exit.
const MediaFiles& Media();

// Runs a shell command made only of our own arguments; returns its stdout.
std::string RunCommand(const std::string& command, int* status = nullptr);
// Runs a command; throws std::runtime_error when it exits non-zero.
void Run(const std::string& command);
nlohmann::json FfprobeJson(const std::string& args, const std::string& file);

// One packet line of `ffmpeg -f framemd5`.
struct FrameMd5 {
  int stream = 0;
  int64_t dts = 0;
  int64_t pts = 0;
  int64_t duration = 0;
  int size = 0;
  std::string md5;
};
std::vector<FrameMd5> FfmpegFrameMd5(const std::string& input_args);
std::string Md5Hex(const uint8_t* data, int size);
// The md5 of a decoded frame's planes packed as the rawvideo muxer packs them:
// what `ffmpeg -f framemd5` prints for the frame.
std::string DecodedFrameMd5(const AVFrame* frame);

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace zvtest
