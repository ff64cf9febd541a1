// The per-file object's records against ffprobe for files made here (ffmpeg
// and our trailer writer), and its extractors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "av_toolbox/media_sample.h"
#include "files/FileObject.h"
#include "knifebase/Process.h"
#include "sample_writer.h"
#include "synthcam/synth_camera.h"

namespace fs = std::filesystem;
using cormedia::FileObject;

namespace {

class FileRecords : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = fs::temp_directory_path() / ("cormedia_file_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }
  static std::string Path(const std::string& name) { return (dir / name).string(); }
  static void Run(const std::vector<std::string>& args) { EXPECT_TRUE(knife::RunProcess(args).Succeeded()); }
  // stream field -> value of `ffprobe -show_streams` for one stream kind.
  static std::map<std::string, std::string> Probe(const std::string& path, const std::string& streams) {
    const auto r = knife::RunProcess({"ffprobe", "-v", "error", "-select_streams", streams, "-show_streams", path});
    std::map<std::string, std::string> out;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
      const auto eq = line.find('=');
      if (eq != std::string::npos && !out.count(line.substr(0, eq))) out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
  }
  static double Rate(const std::string& r) {
    const auto slash = r.find('/');
    return std::stod(r.substr(0, slash)) / std::stod(r.substr(slash + 1));
  }
  static inline fs::path dir;
};

}  // namespace

TEST_F(FileRecords, CameraVideoWithAudio) {
  corv_sample::SampleOptions o;
  o.camera = "Corvana Heron2";
  o.lens_size = 64;
  o.seconds = 2;
  o.audio_source = "sine=frequency=1000:sample_rate=48000";
  const std::string path = Path("heron2.corv");
  std::string error;
  ASSERT_EQ(corv_sample::MakeVideo(path, o, error), 0) << error;
  FileObject file;
  ASSERT_TRUE(file.initialize(path));
  const auto& info = *file.getMediaInfo();
  const auto v = Probe(path, "v:0"), a = Probe(path, "a:0");
  EXPECT_EQ(info.width, std::stoi(v.at("width")));
  EXPECT_EQ(info.height, std::stoi(v.at("height")));
  EXPECT_NEAR(double(info.fps_num) / info.fps_den, Rate(v.at("r_frame_rate")), 1e-9);
  EXPECT_TRUE(info.has_video);
  EXPECT_TRUE(info.has_audio);
  EXPECT_EQ(info.sample_rate, std::stoi(a.at("sample_rate")));
  EXPECT_EQ(info.channels, std::stoi(a.at("channels")));
  EXPECT_EQ(info.video_frames, static_cast<int64_t>(double(info.fps_num) / info.fps_den * info.duration_s));
  EXPECT_EQ(info.audio_samples, int64_t(info.audio_frame_size) * std::stoll(a.at("nb_frames")));
  const auto& attributes = *file.getMediaAttributes();
  EXPECT_TRUE(attributes.is_video);
  EXPECT_FALSE(attributes.is_unsupported);
  EXPECT_EQ(attributes.camera_type, 5);
  EXPECT_TRUE(attributes.support_stabilization);
  EXPECT_TRUE(file.getAppliedSettings()->enable_stabilization);

  // Frames and audio through the extractors made on demand; quiet drops them.
  auto group = file.extractVideoFrame(0);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->samples.size(), 1u);
  std::vector<float> l(1024), r(1024);
  float* buffers[2] = {l.data(), r.data()};
  EXPECT_EQ(file.extractAudio(48000, 1024, buffers), 0);
  EXPECT_TRUE(file.hasVideoExtractor());
  EXPECT_TRUE(file.hasAudioExtractor());
  file.quiet();
  EXPECT_FALSE(file.hasVideoExtractor());
  EXPECT_FALSE(file.hasAudioExtractor());
}

// A synthcam clip with sound, its trailer naming the Heron2 camera.
TEST_F(FileRecords, SynthcamHeron2ClipWithAudio) {
  synthcam::Options o;
  o.offset = "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_528";
  o.sceneWidth = 256;
  o.frames = 30;
  o.audio = true;
  o.camera = "Corvana Heron2";
  std::string error;
  auto camera = synthcam::SynthCamera::Create(o, error);
  ASSERT_TRUE(camera) << error;
  const std::string frames = Path("synth"), clip = Path("synth.corv");
  ASSERT_EQ(camera->WriteAll(frames, error), 0) << error;
  ASSERT_EQ(camera->WriteCorv(frames, clip, error), 0) << error;
  FileObject file;
  ASSERT_TRUE(file.initialize(clip));
  EXPECT_EQ(file.getMediaAttributes()->camera_type, 5);
  EXPECT_TRUE(file.getMediaInfo()->has_audio);
  EXPECT_EQ(file.getMediaInfo()->sample_rate, 48000);
  EXPECT_EQ(file.getMediaInfo()->channels, 2);
  const auto v = Probe(clip, "v:0");
  EXPECT_EQ(file.getMediaInfo()->width, std::stoi(v.at("width")));
  EXPECT_NEAR(file.getMediaInfo()->duration_s, 1.0, 0.05);
  EXPECT_TRUE(file.getMediaAttributes()->support_stabilization);
}

TEST_F(FileRecords, PlainMp4UnreadableAndPhoto) {
  const std::string mp4 = Path("Plain.MP4");
  Run({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1",
       "-c:v", "libx264", "-pix_fmt", "yuv420p", "-f", "mp4", mp4});
  FileObject plain;
  ASSERT_TRUE(plain.initialize(mp4));
  EXPECT_TRUE(plain.getMediaAttributes()->is_video);
  EXPECT_EQ(plain.getMediaAttributes()->camera_type, FileObject::kNoCameraRecord);
  EXPECT_EQ(plain.getMediaInfo()->width, 320);
  EXPECT_EQ(plain.getMediaInfo()->fps_num, 25);
  EXPECT_EQ(plain.getMediaInfo()->fps_den, 1);
  EXPECT_FALSE(plain.getMediaAttributes()->support_stabilization);

  const std::string junk = Path("junk.corv");
  std::ofstream(junk) << "not a clip";
  FileObject bad;
  EXPECT_FALSE(bad.initialize(junk));
  EXPECT_TRUE(bad.getMediaAttributes()->is_unsupported);
  EXPECT_EQ(bad.getMediaInfo()->fps_num, 1);
  EXPECT_EQ(bad.getMediaInfo()->fps_den, 1);
  EXPECT_EQ(bad.extractVideoFrame(0), nullptr);
  FileObject empty;
  EXPECT_FALSE(empty.initialize(""));

  corv_sample::SampleOptions o;
  o.camera = "Corvana Heron2";
  o.lens_size = 64;
  const std::string photo = Path("photo.corp");
  std::string error;
  ASSERT_EQ(corv_sample::MakePhoto(photo, o, error), 0) << error;
  FileObject image;
  ASSERT_TRUE(image.initialize(photo));
  EXPECT_TRUE(image.getMediaInfo()->has_video);
  EXPECT_FALSE(image.getMediaInfo()->has_audio);
  EXPECT_EQ(image.getMediaInfo()->fps_num, 1);
  EXPECT_EQ(image.getMediaInfo()->fps_den, 1);
  EXPECT_FALSE(image.getMediaAttributes()->is_video);
  EXPECT_GT(image.getMediaInfo()->width, 0);
}

TEST_F(FileRecords, TwoFileRecording) {
  const std::string whole = Path("whole.mp4");
  Run({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=256x128:rate=30:duration=2",
       "-c:v", "libx264", "-pix_fmt", "yuv420p", whole});
  const std::string a = Path("VID_20260101_000000_00_001.corv"), b = Path("VID_20260101_000000_10_001.corv");
  Run({"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", whole, "-vf", "crop=128:128:0:0", "-c:v", "libx264", "-f",
       "mp4", a});
  Run({"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", whole, "-vf", "crop=128:128:128:0", "-t", "1.5", "-c:v",
       "libx264", "-f", "mp4", b});
  corv_sample::SampleOptions o;
  o.camera = "Corvana Heron2";
  std::string error;
  ASSERT_EQ(corv_sample::AppendTrailer(a, o, true, error), 0) << error;
  ASSERT_EQ(corv_sample::AppendTrailer(b, o, true, error), 0) << error;
  FileObject file;
  ASSERT_TRUE(file.initialize(a));
  ASSERT_TRUE(file.isDualFile());
  EXPECT_EQ(file.getMediaInfo()->width, 256);
  EXPECT_EQ(file.getMediaInfo()->height, 128);
  EXPECT_NEAR(file.getMediaInfo()->duration_s, 1.5, 0.05);
  auto group = file.extractVideoFrame(100);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->samples.size(), 2u);
}
