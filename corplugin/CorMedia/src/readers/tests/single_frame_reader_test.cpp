// The single-frame reader over files made here with ffmpeg: decoded frames
// against `ffmpeg -f framemd5`, the seek decisions, the kept sample, and
// audio against `ffmpeg -f f32le` (de-interleaved), also from s16 audio.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/md5.h>
}

#include "av_toolbox/media_sample.h"
#include "knifebase/Process.h"
#include "llog_testing/log_capture.h"
#include "sample_writer.h"
#include "player/Clip.h"
#include "readers/SingleFrameReader.h"

namespace fs = std::filesystem;
using cormedia::SingleFrameReader;

namespace {

struct Source {
  std::string path;
  int64_t first;
  int64_t count;
};

class ReaderFiles : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = fs::temp_directory_path() / ("cormedia_reader_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    video = (dir / "clip.mp4").string();
    s16 = (dir / "s16.wav").string();
    Run({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30:duration=3",
         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3", "-ac", "2", "-c:v", "libx264",
         "-g", "30", "-pix_fmt", "yuv420p", "-c:a", "aac", "-aac_pns", "0", "-shortest", video});
    Run({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
         "sine=frequency=300:sample_rate=48000:duration=2", "-ac", "2", "-c:a", "pcm_s16le", s16});
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }

  static std::string Run(const std::vector<std::string>& args) {
    const knife::ProcessResult r = knife::RunProcess(args);
    EXPECT_TRUE(r.Succeeded()) << args.back();
    return r.output;
  }
  static std::shared_ptr<cor::FileClip> Clip(const std::string& url) {
    return std::make_shared<cor::FileClip>(url, 0.0, 3000.0, 3000.0, cor::AVType::VIDEO,
                                           std::vector<cor::TimeScale>{}, 0.0, 1.0, 1.0, 0.0, 0.0, false, 0.0,
                                           0.0, false, 30.0);
  }
  // Frame index -> md5 of `ffmpeg -f framemd5`.
  static std::map<int, std::string> FrameMd5() {
    std::map<int, std::string> out;
    std::istringstream lines(Run({"ffmpeg", "-v", "error", "-nostdin", "-i", video, "-map", "0:v", "-f",
                                  "framemd5", "-"}));
    std::string line;
    int index = 0;
    while (std::getline(lines, line)) {
      if (line.empty() || line[0] == '#') continue;
      out[index++] = line.substr(line.rfind(' ') + 1);
    }
    return out;
  }
  static std::vector<float> F32(const std::string& path) {
    const std::string raw = (dir / "audio.f32").string();
    Run({"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", path, "-map", "0:a", "-f", "f32le", raw});
    std::ifstream in(raw, std::ios::binary);
    std::vector<float> v((fs::file_size(raw)) / 4);
    in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * 4));
    return v;
  }

  static void CompareAudio(const std::vector<Source>& sources);
  // Requests (first sample, count) in turn on one reader of path; the
  // reader's seeks into *seeks when given.
  static void CompareRequests(const std::string& path, const std::vector<std::pair<int64_t, int64_t>>& requests,
                              int* seeks = nullptr);

  static inline fs::path dir;
  static inline std::string video, s16;
};

std::string Md5(const AVFrame& f) {
  AVMD5* md5 = av_md5_alloc();
  av_md5_init(md5);
  for (int p = 0; p < 3; ++p) {
    const int w = p == 0 ? f.width : (f.width + 1) / 2, h = p == 0 ? f.height : (f.height + 1) / 2;
    for (int y = 0; y < h; ++y) av_md5_update(md5, f.data[p] + static_cast<std::ptrdiff_t>(y) * f.linesize[p], w);
  }
  uint8_t d[16];
  av_md5_final(md5, d);
  av_free(md5);
  char hex[33];
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
  return hex;
}

}  // namespace

TEST_F(ReaderFiles, VideoFramesAndSeeks) {
  const auto md5 = FrameMd5();
  ASSERT_EQ(md5.size(), 90u);
  SingleFrameReader reader(Clip(video), 0, 0);
  ASSERT_TRUE(reader.Prepare({}));
  struct Step {
    int64_t ms;
    int frame;
    int seeks;
  } steps[] = {{0, 0, 0}, {33, 1, 0}, {66, 2, 0}, {40, 2, 1}, {1100, 33, 2}, {1133, 34, 2}};
  for (const Step& step : steps) {
    std::shared_ptr<cor::MediaSample> sample;
    ASSERT_EQ(reader.Extract(sample, step.ms), 0) << step.ms;
    ASSERT_TRUE(sample && sample->GetFrame());
    EXPECT_EQ(Md5(*sample->GetFrame()), md5.at(step.frame)) << step.ms;
    EXPECT_EQ(reader.SeekCount(), step.seeks) << step.ms;
  }
  // A repeat of exactly the returned sample's time: the kept sample.
  std::shared_ptr<cor::MediaSample> a, b;
  ASSERT_EQ(reader.Extract(a, 1166), 0);
  ASSERT_EQ(reader.Extract(b, reader.LastTimeMs()), 0);
  EXPECT_EQ(a.get(), b.get());
  // A video reader is no audio reader.
  float* none[2] = {nullptr, nullptr};
  EXPECT_EQ(reader.ExtractAudio(0, 10, none), -1);
}

// A clip at 29.97 fps whose picture starts 16001/30000 s after its sound
// (an empty edit first), asked at the exact times of its frame grid: each
// answer is the picture shown then, the last one whose time (ffprobe's) is
// at or before k x 1001/30000 s, the first one before any; in order without
// a seek (each picture decoded once), and in any order.
TEST_F(ReaderFiles, PicturesShownAtExactTimes) {
  const std::string plain = (dir / "ntsc.mp4").string(), late = (dir / "late.mp4").string();
  Run({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30000/1001",
       "-frames:v", "60", "-c:v", "libx264", "-g", "15", "-pix_fmt", "yuv420p", "-video_track_timescale", "30000",
       plain});
  Run({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-itsoffset",
       "0.53336666667", "-i", plain, "-map", "1:v", "-map", "0:a", "-t", "3", "-c:v", "copy", "-c:a", "aac",
       "-movie_timescale", "30000", "-f", "mp4", late});
  // ffprobe's picture times and ffmpeg's picture hashes, in display order.
  std::vector<int64_t> pts;
  std::istringstream times(Run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts",
                                "-of", "csv=p=0", late}));
  for (std::string line; std::getline(times, line);)
    if (!line.empty()) pts.push_back(std::stoll(line));
  std::vector<std::string> md5;
  std::istringstream hashes(Run({"ffmpeg", "-v", "error", "-nostdin", "-i", late, "-map", "0:v", "-fps_mode",
                                 "passthrough", "-f", "framemd5", "-"}));
  for (std::string line; std::getline(hashes, line);)
    if (!line.empty() && line[0] != '#') md5.push_back(line.substr(line.rfind(' ') + 1));
  ASSERT_EQ(pts.size(), 60u);
  ASSERT_EQ(md5.size(), 60u);
  ASSERT_EQ(pts.front(), 16001) << "the picture starts 16001/30000 s late";
  const auto due = [&](int64_t k) {
    std::size_t shown = 0;
    for (std::size_t j = 0; j < pts.size(); ++j)
      if (pts[j] <= k * 1001) shown = j;  // time base 1/30000
    return shown;
  };
  const auto check = [&](SingleFrameReader& reader, int64_t k) {
    std::shared_ptr<cor::MediaSample> sample;
    ASSERT_EQ(reader.ExtractShownAt(sample, k * 1001, 30000), 0) << "frame " << k;
    ASSERT_TRUE(sample && sample->GetFrame()) << "frame " << k;
    EXPECT_EQ(Md5(*sample->GetFrame()), md5[due(k)]) << "frame " << k << ": picture " << due(k) << " is due";
  };
  SingleFrameReader inOrder(Clip(late), 0, 0);
  ASSERT_TRUE(inOrder.Prepare({}));
  for (int64_t k = 0; k < 76; ++k) check(inOrder, k);
  EXPECT_EQ(inOrder.SeekCount(), 0) << "frames in order decode every picture once";
  SingleFrameReader anyOrder(Clip(late), 0, 0);
  ASSERT_TRUE(anyOrder.Prepare({}));
  for (int64_t k : {40, 17, 16, 15, 0, 75, 30, 31, 31, 58, 2}) check(anyOrder, k);
  // A time past the clip's end, even past what the stream's ticks can hold:
  // the last picture.
  for (const int64_t num : {int64_t{1000000} * 1001, INT64_MAX}) {
    std::shared_ptr<cor::MediaSample> sample;
    ASSERT_EQ(anyOrder.ExtractShownAt(sample, num, 30000), 0) << num;
    ASSERT_TRUE(sample && sample->GetFrame());
    EXPECT_EQ(Md5(*sample->GetFrame()), md5.back()) << num;
  }
}

// MPEG-4 Visual with B-frames in open groups of pictures, as an AVI
// stream-copied into MP4 stores it (pts = dts) and as ffmpeg writes it into
// MP4: the picture shown at k / 25 s, asked in a random order with every
// frame twice, is ffmpeg's picture k of the AVI, byte for byte (its leading
// pictures, dropped by a seek to their key frame, take no place of theirs).
TEST_F(ReaderFiles, ReorderedPicturesAtAnyPositionAreThePicturesDue) {
  const std::string avi = (dir / "mpeg4.avi").string(), remux = (dir / "mpeg4_remux.mp4").string(),
                    written = (dir / "mpeg4.mp4").string();
  for (const std::string& out : {avi, written})
    Run({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=160x96:rate=25", "-frames:v",
         "50", "-c:v", "mpeg4", "-bf", "2", "-q:v", "3", out});
  Run({"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", avi, "-c", "copy", remux});
  std::vector<std::string> md5;
  std::istringstream hashes(Run({"ffmpeg", "-v", "error", "-nostdin", "-i", avi, "-map", "0:v", "-fps_mode",
                                 "passthrough", "-f", "framemd5", "-"}));
  for (std::string line; std::getline(hashes, line);)
    if (!line.empty() && line[0] != '#') md5.push_back(line.substr(line.rfind(' ') + 1));
  ASSERT_EQ(md5.size(), 50u);
  std::vector<int64_t> asked;
  std::mt19937 random(11);
  for (int round = 0; round < 2; ++round) {
    std::vector<int64_t> order(50);
    for (int64_t k = 0; k < 50; ++k) order[static_cast<std::size_t>(k)] = k;
    std::shuffle(order.begin(), order.end(), random);
    asked.insert(asked.end(), order.begin(), order.end());
  }
  for (const std::string& clip : {remux, written}) {
    SCOPED_TRACE(clip);
    SingleFrameReader reader(Clip(clip), 0, 0);
    ASSERT_TRUE(reader.Prepare({}));
    int right = 0;
    for (const int64_t k : asked) {
      std::shared_ptr<cor::MediaSample> sample;
      ASSERT_EQ(reader.ExtractShownAt(sample, k, 25), 0) << "frame " << k;
      ASSERT_TRUE(sample && sample->GetFrame()) << "frame " << k;
      const std::string got = Md5(*sample->GetFrame());
      if (got == md5[static_cast<std::size_t>(k)]) ++right;
      else ADD_FAILURE() << "frame " << k << " is picture "
                         << std::find(md5.begin(), md5.end(), got) - md5.begin();
    }
    EXPECT_EQ(right, static_cast<int>(asked.size()));
  }
}

TEST_F(ReaderFiles, UnreadableAndMissingTrack) {
  const std::string junk = (dir / "junk.mp4").string();
  std::ofstream(junk) << "not a media file";
  SingleFrameReader bad(Clip(junk), 0, 0);
  EXPECT_FALSE(bad.Prepare({}));
  std::shared_ptr<cor::MediaSample> sample;
  EXPECT_EQ(bad.Extract(sample, 0), -2);
  SingleFrameReader second(Clip(video), 0, 1);  // one video track only
  EXPECT_FALSE(second.Prepare({}));
  SingleFrameReader audio(Clip(video), 1, 0);
  ASSERT_TRUE(audio.Prepare({}));
  EXPECT_EQ(audio.Extract(sample, 0), -1);
}

// s16 audio (converted to planar float) against ffmpeg's f32le.
TEST_F(ReaderFiles, AudioAgainstF32) { CompareAudio({Source{s16, 48000, 1024}, Source{s16, 0, 4096}}); }

// AAC in MP4, from the start (the encoder's priming samples dropped) and
// far into the stream.
TEST_F(ReaderFiles, AacAudioAgainstF32) { CompareAudio({Source{video, 48000, 1024}, Source{video, 0, 4096}}); }

// One reader asked forward, back and far ahead (seeks among them): every
// request as an uninterrupted decode gives it.
TEST_F(ReaderFiles, AacAudioAcrossSeeks) {
  CompareRequests(video, {{48000, 1024}, {49152, 2048}, {24000, 1024}, {120000, 1024}});
}

// Requests that start inside a coded frame and end inside another, one after
// the other, back and far ahead.
TEST_F(ReaderFiles, AacAudioAtUnalignedPositions) {
  CompareRequests(video, {{1000, 1000}, {2000, 1000}, {3000, 48000}, {51000, 48000}, {47000, 500}, {100, 333},
                          {130001, 777}});
}

void ReaderFiles::CompareAudio(const std::vector<Source>& sources) {
  for (const Source& src : sources) CompareRequests(src.path, {{src.first, src.count}});
}

// Sound whose index times step unevenly (ALAC through mkvmerge and back
// into MP4: its laced frames one tick apart) is decoded on from the start;
// a request back decodes on from a frame the decode before placed, two
// frames before the request's (one seek each; the request at the start is a
// decode from the start again, no seek): every request the uninterrupted
// decode's samples.
TEST_F(ReaderFiles, UnevenSoundAskedBackDecodesOnFromAPlacedFrame) {
  const std::string alac = (dir / "alac.mp4").string(), mkv = (dir / "alac.mkv").string();
  const std::string uneven = (dir / "uneven.mp4").string();
  Run({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
       "sine=frequency=300:sample_rate=48000:duration=20", "-ac", "2", "-c:a", "alac", alac});
  Run({"mkvmerge", "-q", "-o", mkv, alac});
  Run({"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", mkv, "-c", "copy", "-f", "mp4", uneven});
  int seeks = -1;
  CompareRequests(uneven, {{900000, 4800}, {850000, 4800}, {400000, 3000}, {1000, 500}, {600000, 4800}}, &seeks);
  EXPECT_EQ(seeks, 2) << "the two requests back inside the sound seek to a placed frame";
}

void ReaderFiles::CompareRequests(const std::string& path, const std::vector<std::pair<int64_t, int64_t>>& requests,
                                  int* seeks) {
  const std::vector<float> ref = F32(path);
  SingleFrameReader reader(Clip(path), 1, 0);
  ASSERT_TRUE(reader.Prepare({})) << path;
  ASSERT_EQ(reader.Channels(), 2);
  for (const auto& [first, count] : requests) {
    std::vector<float> left(static_cast<std::size_t>(count)), right(left.size());
    float* buffers[2] = {left.data(), right.data()};
    ASSERT_EQ(reader.ExtractAudio(first, count, buffers), 0);
    // Exactly the samples from the requested one, whatever the coded
    // frames' bounds.
    EXPECT_LE(reader.FirstCopiedSample(), first);
    double worst = 0;
    for (int64_t i = 0; i < count; ++i) {
      const std::size_t k = static_cast<std::size_t>(2 * (first + i));
      ASSERT_LT(k + 1, ref.size());
      worst = std::max({worst, std::fabs(double(left[i]) - ref[k]), std::fabs(double(right[i]) - ref[k + 1])});
    }
    EXPECT_LT(worst, 1e-6) << path << " " << first;
  }
  if (seeks) *seeks = reader.SeekCount();
}

// Sample 48000 of 48000 Hz audio is time 1000 ms; 1024 samples served by one
// coded frame of 1024: one frame copied, the position kept.
TEST_F(ReaderFiles, AudioPositionAndOneFrame) {
  SingleFrameReader reader(Clip(video), 1, 0);
  ASSERT_TRUE(reader.Prepare({}));
  std::vector<float> left(1024), right(1024);
  float* buffers[2] = {left.data(), right.data()};
  llog_testing::LogCapture log;
  ASSERT_EQ(reader.ExtractAudio(48000, 1024, buffers), 0);
  EXPECT_NE(log.text().find("extract audio in time_ms: 1000, timestamp: 48000, req_nums: 1024"), std::string::npos)
      << log.text();
  EXPECT_EQ(reader.FirstCopiedSample() % 1024, 0);
  EXPECT_EQ(reader.LastTimeMs(), 0);  // no frame passed over
}

// A Quill static time-lapse: its motion-JPEG data read through the media
// part before the trailer, frame for frame as ffmpeg decodes the data alone,
// with a JFIF header on its images and without one (as a camera's encoder
// writes them: FFmpeg's probe then reads such a small file whole, and the
// trailer's sensor bytes, read as JPEG markers out of place, would make it
// refuse the file); an ordinary Quill video reads the whole file.
TEST_F(ReaderFiles, QuillStaticTimelapseReadsItsMediaPart) {
  for (const bool jfif : {true, false}) {
    SCOPED_TRACE(jfif ? "images with a JFIF header" : "images without a JFIF header");
    const std::string name = jfif ? "lapse" : "camera_lapse";
    const std::string raw = (dir / (name + ".mjpeg")).string(), lapse = (dir / (name + ".corv")).string();
    Run({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
         "testsrc2=size=128x64:rate=25:duration=0.4", "-vf", jfif ? "null" : "setsar=0", "-c:v", "mjpeg",
         "-pix_fmt", "yuvj420p", "-f", "mjpeg", raw});
    fs::copy_file(raw, lapse, fs::copy_options::overwrite_existing);
    corv_sample::SampleOptions o;
    o.camera = "Corvana Quill";
    o.lens_size = 64;
    o.write_gyro = false;
    o.extra_metadata["sub_media_type"] = std::string("\x08\0\0\0", 4);
    std::vector<uint8_t> sensor;
    for (int k = 0; k < 64; ++k) sensor.insert(sensor.end(), {0xFF, static_cast<uint8_t>(0x10 + k), 0x00, 0x00});
    o.extra_blocks.push_back({200, sensor});
    std::string error;
    ASSERT_EQ(corv_sample::AppendTrailer(lapse, o, true, error), 0) << error;
    ASSERT_GT(fs::file_size(lapse), fs::file_size(raw));

    std::istringstream lines(Run({"ffmpeg", "-v", "error", "-nostdin", "-i", raw, "-f", "framemd5", "-"}));
    std::vector<std::string> md5;
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && line[0] != '#') md5.push_back(line.substr(line.rfind(' ') + 1));
    ASSERT_EQ(md5.size(), 10u);

    llog_testing::LogCapture log;
    SingleFrameReader reader(Clip(lapse), 0, 0);
    ASSERT_TRUE(reader.Prepare({}));
    EXPECT_NE(log.text().find("static timelapse video media part size: " + std::to_string(fs::file_size(raw))),
              std::string::npos)
        << log.text();
    std::shared_ptr<cor::MediaSample> sample;
    ASSERT_EQ(reader.Extract(sample, 0), 0);
    ASSERT_TRUE(sample && sample->GetFrame());
    EXPECT_EQ(Md5(*sample->GetFrame()), md5.front());
  }

  llog_testing::LogCapture plain;
  SingleFrameReader ordinary(Clip(video), 0, 0);
  ASSERT_TRUE(ordinary.Prepare({}));
  EXPECT_EQ(plain.text().find("static timelapse video media part size: "), std::string::npos);
}

TEST_F(ReaderFiles, AudioPastTheEndIsSilent) {
  SingleFrameReader reader(Clip(video), 1, 0);
  ASSERT_TRUE(reader.Prepare({}));
  std::vector<float> left(1024, 7.0f), right(1024, 7.0f);
  float* buffers[2] = {left.data(), right.data()};
  EXPECT_EQ(reader.ExtractAudio(48000 * 10, 1024, buffers), 0);
  for (float v : left) EXPECT_EQ(v, 0.0f);
  for (float v : right) EXPECT_EQ(v, 0.0f);
}

// A request that runs past the end of the stream: the samples up to the end
// as ffmpeg decodes them, silence after them, and -3.
TEST_F(ReaderFiles, AudioRequestAcrossTheEnd) {
  const std::vector<float> ref = F32(s16);
  const int64_t total = static_cast<int64_t>(ref.size() / 2);
  SingleFrameReader reader(Clip(s16), 1, 0);
  ASSERT_TRUE(reader.Prepare({}));
  const int64_t count = 4096;
  std::vector<float> left(count, 7.0f), right(count, 7.0f);
  float* buffers[2] = {left.data(), right.data()};
  EXPECT_EQ(reader.ExtractAudio(total - 512, count, buffers), -3);
  const int64_t delivered = 512;
  for (int64_t i = 0; i < count; ++i) {
    const std::size_t k = static_cast<std::size_t>(2 * (total - 512 + i));
    const float l = i < delivered ? ref[k] : 0.0f, r = i < delivered ? ref[k + 1] : 0.0f;
    ASSERT_NEAR(left[i], l, 1e-6) << i;
    ASSERT_NEAR(right[i], r, 1e-6) << i;
  }
}
