/*
 * Makes a set of small media files with the ffmpeg program and offers helpers that question ffmpeg
 * and ffprobe about files. Media() runs Generate() on first use, and each ffmpeg command there
 * goes through Run(), so a failing one ends in an exception. Some fixtures are cut or copied from
 * earlier ones, so the order of the steps matters. FfmpegFrameMd5() yields reference hashes, which
 * Md5Hex() and DecodedFrameMd5() let a test compare with bytes held in memory.
 */
#include "media_fixtures.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/md5.h>
#include "llog_testing/scratch_folder.h"
}

namespace zvtest {

// The status is the one pclose gives, so an end by signal counts as failure just as a non-zero
// exit does. The command's stdout is dropped.
void Run(const std::string& command) {
  int status = 0;
  RunCommand(command, &status);
  if (status != 0) throw std::runtime_error("command failed: " + command);
}

namespace {

MediaFiles Generate() {
  MediaFiles m;
  std::string tmpl_ = llog_testing::ScratchTempDir() + "zavavudi-media-XXXXXX";
  // mkdtemp replaces the six X characters in place, so it needs the string's own writable storage.
  char* tmpl = tmpl_.data();
  char* d = mkdtemp(tmpl);
  if (!d) throw std::runtime_error("mkdtemp failed");
  m.dir = d;
  // The exit handler captures nothing and so needs a static. It is built before the handler is
  // registered, which means that it is destroyed only after the handler has run.
  static std::string cleanup_dir = m.dir;
  std::atexit([] { std::filesystem::remove_all(cleanup_dir); });

  const std::string ff = "ffmpeg -nostdin -v error -y ";
  m.h264_mp4 = m.dir + "/h264.mp4";
  // Two B-frames make decode and presentation order differ, and -g 10 gives several key frames
  // within the 50 frames.
  Run(ff + "-f lavfi -i testsrc=size=176x100:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
           "-t 2 -c:v libx264 -pix_fmt yuv420p -g 10 -bf 2 -c:a aac -metadata title=zavavudi "
           "-metadata comment=fixture " + m.dir + "/h264_plain.mp4");
  // A second pass copies the streams unchanged and only adds the rotation.
  Run(ff + "-i " + m.dir + "/h264_plain.mp4 -c copy -metadata:s:v:0 rotate=90 " + m.h264_mp4);

  m.odd_h264_mp4 = m.dir + "/odd.mp4";
  // The odd size requires 4:4:4, because x264 refuses odd dimensions with 4:2:0 chroma.
  Run(ff + "-f lavfi -i testsrc=size=99x57:rate=30 -t 1 -c:v libx264 -pix_fmt yuv444p -g 7 " +
      m.odd_h264_mp4);

  m.hevc_mp4 = m.dir + "/hevc.mp4";
  Run(ff + "-f lavfi -i testsrc=size=128x72:rate=25 -t 1 -c:v libx265 -pix_fmt yuv420p "
           "-x265-params log-level=none:keyint=8 " + m.hevc_mp4);

  m.aud_mp4 = m.dir + "/aud.mp4";
  Run(ff + "-f lavfi -i testsrc=size=64x48:rate=25 -t 1 -c:v libx264 -pix_fmt yuv420p "
           "-x264-params aud=1 " + m.aud_mp4);

  m.raw_h264 = m.dir + "/raw.h264";
  Run(ff + "-f lavfi -i testsrc=size=64x48:rate=25 -t 1 -c:v libx264 -pix_fmt yuv420p "
           "-x264-params aud=1 -f h264 " + m.raw_h264);

  m.mjpeg = m.dir + "/clip.mjpeg";
  Run(ff + "-f lavfi -i testsrc=size=97x61:rate=25 -frames:v 20 -c:v mjpeg -f mjpeg " + m.mjpeg);
  m.jpeg = m.dir + "/still.jpg";
  Run(ff + "-f lavfi -i testsrc=size=97x61 -frames:v 1 " + m.jpeg);
  m.mjpeg_offset = m.dir + "/offset.mjpeg";
  {
    // The images follow 100 zero bytes, so the first one starts at offset 100.
    std::vector<uint8_t> bytes(100, 0);
    const auto body = ReadFileBytes(m.mjpeg);
    bytes.insert(bytes.end(), body.begin(), body.end());
    WriteFileBytes(m.mjpeg_offset, bytes);
  }

  // With the index moved to the front, the cut below removes media data and leaves the file
  // description readable.
  Run(ff + "-i " + m.h264_mp4 + " -c copy -movflags +faststart " + m.dir + "/faststart.mp4");
  {
    auto bytes = ReadFileBytes(m.dir + "/faststart.mp4");
    bytes.resize(bytes.size() * 2 / 3);
    m.truncated_mp4 = m.dir + "/truncated.mp4";
    WriteFileBytes(m.truncated_mp4, bytes);
    auto plain = ReadFileBytes(m.h264_mp4);  // index at the end
    // Here the index lies at the end, so keeping only the first half drops it.
    plain.resize(plain.size() / 2);
    m.no_moov_mp4 = m.dir + "/nomoov.mp4";
    WriteFileBytes(m.no_moov_mp4, plain);
  }
  return m;
}

}  // namespace

const MediaFiles& Media() {
  // The static is built once, even with several threads calling. If Generate() throws, the next
  // call tries again.
  static const MediaFiles files = Generate();
  return files;
}

std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) throw std::runtime_error("popen failed");
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int st = pclose(p);
  if (status) *status = st;
  return out;
}

nlohmann::json FfprobeJson(const std::string& args, const std::string& file) {
  // Empty or malformed output makes parse throw, so it does not pass as an empty result.
  return nlohmann::json::parse(
      RunCommand("ffprobe -v error -print_format json " + args + " " + file));
}

std::vector<FrameMd5> FfmpegFrameMd5(const std::string& input_args) {
  const std::string text =
      RunCommand("ffmpeg -nostdin -v error " + input_args + " -f framemd5 -");
  std::vector<FrameMd5> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Header lines start with '#'; the others are taken as packets.
    if (line.empty() || line[0] == '#') continue;
    FrameMd5 f;
    char md5[64] = {0};
    // Only lines with all six fields count. %63s leaves room for the terminator in the 64 byte
    // buffer and stops at white space, so a hash followed by further columns keeps a comma, which
    // is removed below.
    if (std::sscanf(line.c_str(), "%d, %ld, %ld, %ld, %d, %63s", &f.stream, &f.dts, &f.pts,
                    &f.duration, &f.size, md5) == 6) {
      f.md5 = md5;
      if (!f.md5.empty() && f.md5.back() == ',') f.md5.pop_back();
      out.push_back(f);
    }
  }
  return out;
}

std::string Md5Hex(const uint8_t* data, int size) {
  uint8_t sum[16];
  av_md5_sum(sum, data, size);
  char hex[33];
  // Each call writes two digits and a terminator that the next call overwrites. The last one lands
  // at index 32, hence 33 characters.
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", sum[i]);
  return std::string(hex, 32);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Opening truncates, so an existing file is replaced as a whole.
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string DecodedFrameMd5(const AVFrame* f) {
  const auto format = static_cast<AVPixelFormat>(f->format);
  // Alignment 1 leaves out row padding, so the hash does not depend on the line sizes: a 99x57
  // 4:4:4 frame takes 99 * 57 * 3 = 16929 bytes.
  const int size = av_image_get_buffer_size(format, f->width, f->height, 1);
  std::vector<uint8_t> buf(size);
  av_image_copy_to_buffer(buf.data(), size, f->data, f->linesize, format, f->width, f->height, 1);
  return Md5Hex(buf.data(), size);
}

}  // namespace zvtest
