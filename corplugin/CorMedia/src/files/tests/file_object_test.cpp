// The per-file object's records against ffprobe for files made here (ffmpeg
// and our trailer writer), and its extractors.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "av_toolbox/media_sample.h"
#include "LensOffset/LensOffset.h"
#include "Source/Source.h"
#include "files/FileObject.h"
#include "helpers.h"
#include "jpeg_whole_testing/hostile_jpegs.h"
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
  // The media record of a one-file video against ffprobe: size, rate,
  // duration within 1 ms, the frame count (ffprobe's, or its rate times its
  // duration), and the
  // audio (sample rate, channels, coded frame size times frames; without a
  // coded frame size, duration times sample rate).
  static void ExpectProbedRecord(const FileObject& file, const std::string& path) {
    SCOPED_TRACE(path);
    const auto& info = *file.getMediaInfo();
    const auto v = Probe(path, "v:0");
    ASSERT_FALSE(v.empty());
    EXPECT_TRUE(info.has_video);
    EXPECT_EQ(info.width, std::stoi(v.at("width")));
    EXPECT_EQ(info.height, std::stoi(v.at("height")));
    const double rate = Rate(v.at("r_frame_rate"));
    EXPECT_NEAR(double(info.fps_num) / info.fps_den, rate, 1e-9);
    EXPECT_NEAR(info.duration_s, std::stod(v.at("duration")), 1e-3);
    if (v.count("nb_frames") && v.at("nb_frames") != "N/A")
      EXPECT_EQ(info.video_frames, std::stoll(v.at("nb_frames")));
    else
      EXPECT_EQ(info.video_frames, static_cast<int64_t>(std::floor(rate * std::stod(v.at("duration")))));
    const auto a = Probe(path, "a:0");
    EXPECT_EQ(info.has_audio, !a.empty());
    if (a.empty()) return;
    EXPECT_EQ(info.sample_rate, std::stoi(a.at("sample_rate")));
    EXPECT_EQ(info.channels, std::stoi(a.at("channels")));
    // ffprobe prints no coded frame size: AAC's is 1024, PCM has none.
    const std::string codec = a.at("codec_name");
    if (codec.rfind("pcm_", 0) == 0) {
      EXPECT_EQ(info.audio_samples, static_cast<int64_t>(info.duration_s * info.sample_rate));
    } else {
      if (codec == "aac") {
        EXPECT_EQ(info.audio_frame_size, 1024);
      }
      // The stream's own duration (the coded frames less the encoder's
      // priming and padding), never frames x frame size.
      const std::string tb = a.at("time_base");
      const int64_t tbNum = std::stoll(tb.substr(0, tb.find('/'))), tbDen = std::stoll(tb.substr(tb.find('/') + 1));
      EXPECT_EQ(info.audio_samples, std::stoll(a.at("duration_ts")) * tbNum * info.sample_rate / tbDen);
      EXPECT_LT(info.audio_samples, int64_t(info.audio_frame_size) * std::stoll(a.at("nb_frames")));
    }
  }
  // A camera video of 64-pixel lenses made by the trailer writer.
  static std::string Sample(const std::string& name, corv_sample::SampleOptions o) {
    o.lens_size = 64;
    const std::string path = Path(name);
    std::string error;
    EXPECT_EQ(corv_sample::MakeVideo(path, o, error), 0) << error;
    return path;
  }
  static corv_sample::SampleOptions Camera(const std::string& camera, int fps = 30) {
    corv_sample::SampleOptions o;
    o.camera = camera;
    o.fps = fps;
    return o;
  }
  // A metadata value of four little-endian bytes.
  static std::string Int32Bytes(int32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return out;
  }
  static inline fs::path dir;
};

// Two 64-pixel lenses side by side whose lens code carries the lens type.
std::string OffsetWithLensType(int lensType) {
  return "2_32.000_32.000_32.000_0.000_0.000_0.000_32.000_96.000_32.000_0.000_0.000_180.000_128_64_" +
         std::to_string((5 << 8) | lensType);
}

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
  EXPECT_TRUE(file.getMediaInfo()->has_audio);
  ExpectProbedRecord(file, path);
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
  ExpectProbedRecord(file, clip);
  EXPECT_NEAR(file.getMediaInfo()->duration_s, 1.0, 0.05);
  EXPECT_TRUE(file.getMediaAttributes()->support_stabilization);
}

// At 30000/1001 a clip's millisecond duration falls short of its last frame
// (301 frames last 10043.37 ms, 300.99 frames' worth of 10043 ms).
TEST_F(FileRecords, FractionalRateKeepsItsLastFrame) {
  for (const int frames : {300, 301, 359}) {
    const std::string mp4 = Path("ntsc" + std::to_string(frames) + ".mp4");
    Run({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30000/1001",
         "-frames:v", std::to_string(frames), "-c:v", "libx264", "-pix_fmt", "yuv420p", mp4});
    FileObject file;
    ASSERT_TRUE(file.initialize(mp4));
    EXPECT_EQ(file.getMediaInfo()->video_frames, frames);
    ExpectProbedRecord(file, mp4);
  }
}

TEST_F(FileRecords, PlainMp4UnreadableAndPhoto) {
  const std::string mp4 = Path("Plain.MP4");
  Run({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1",
       "-c:v", "libx264", "-pix_fmt", "yuv420p", "-f", "mp4", mp4});
  FileObject plain;
  ASSERT_TRUE(plain.initialize(mp4));
  EXPECT_TRUE(plain.getMediaAttributes()->is_video);
  EXPECT_FALSE(plain.getMediaAttributes()->is_unsupported);
  EXPECT_EQ(plain.getMediaAttributes()->camera_type, FileObject::kNoCameraRecord);
  EXPECT_EQ(FileObject::kNoCameraRecord, 100);
  ExpectProbedRecord(plain, mp4);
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

  // Photos whose picture cannot be shown whole are no photos: the photo cut
  // in the middle of its JPEG (which ends at its first end marker: ffmpeg's
  // JPEG carries no thumbnail) and a clip named as a photo; both answer no
  // picture.
  const std::string cut = Path("cut.corp"), named = Path("clip.corp");
  std::string bytes;
  {
    std::ifstream in(photo, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::size_t jpegEnd = bytes.find("\xFF\xD9");
  ASSERT_NE(jpegEnd, std::string::npos);
  std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(jpegEnd / 2));
  fs::copy_file(mp4, named);
  for (const std::string& file : {cut, named}) {
    FileObject refused;
    EXPECT_FALSE(refused.initialize(file)) << file;
    EXPECT_TRUE(refused.getMediaAttributes()->is_unsupported) << file;
    EXPECT_FALSE(refused.getMediaInfo()->has_video) << file;
  }
}

// Hostile copies of a camera photo (progressive and arithmetic-coded
// re-codings, cut and damaged copies, a 12-bit frame header, a kilobyte
// progressive JPEG claiming 30000 x 30000 pixels, a scan given again 50 000
// times, a flat photo larger than the frame decoder takes): the plug-in's
// open refuses each as unsupported, and the test process's peak stays
// within a few hundred MB; the whole progressive re-codings open and give
// frame 0.
TEST_F(FileRecords, HostilePhotosAreRefusedWithinAMemoryBound) {
  corv_sample::SampleOptions o;
  o.camera = "Corvana Heron2";
  o.lens_size = 480;
  const std::string photo = Path("camera.corp");
  std::string error;
  ASSERT_EQ(corv_sample::MakePhoto(photo, o, error), 0) << error;
  const fs::path folder = dir / "hostile";
  fs::create_directories(folder);
  const auto photos = jpeg_whole_testing::MakeHostilePhotos(photo, folder.string(), error);
  ASSERT_FALSE(photos.empty()) << error;
  for (const auto& hostile : photos) {
    SCOPED_TRACE(hostile.name);
    const std::string path = (folder / hostile.name).string();
    FileObject file;
    if (hostile.verdict == rir::JpegVerdict::kWhole) {
      ASSERT_TRUE(file.initialize(path));
      EXPECT_NE(file.extractVideoFrame(0), nullptr);
      continue;
    }
    EXPECT_FALSE(file.initialize(path));
    EXPECT_TRUE(file.getMediaAttributes()->is_unsupported);
    EXPECT_FALSE(file.getMediaInfo()->has_video);
  }
  // Flat grey camera photos (the camera's trailer after each): one of
  // 16384 x 16384 pixels passes the whole-picture check, but FFmpeg's
  // decoder, which draws the plug-in's frames, takes fewer pixels, so the
  // open refuses it before anything is decoded; one of 8000 x 4000 opens
  // and gives its frame.
  const std::string bytes = jpeg_whole_testing::ReadFile(photo);
  std::size_t end = 0;
  jpeg_whole_testing::Segments(bytes, &end);
  ASSERT_LT(end, bytes.size()) << "no trailer after the picture";
  const std::string trailer = bytes.substr(end);
  const struct {
    const char* name;
    int width, height;
    bool opens;
  } cases[] = {{"flat_16384.jpg", 16384, 16384, false}, {"flat_8000.jpg", 8000, 4000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string flat = jpeg_whole_testing::FlatGreyJpeg(c.width, c.height, dir.string(), error);
    ASSERT_FALSE(flat.empty()) << error;
    ASSERT_TRUE(jpeg_whole_testing::WriteFile(Path(c.name), flat + trailer));
    ASSERT_EQ(rir::JudgeJpeg(reinterpret_cast<const unsigned char*>(flat.data()), flat.size()), rir::JpegVerdict::kWhole);
    FileObject file;
    EXPECT_EQ(file.initialize(Path(c.name)), c.opens);
    EXPECT_EQ(file.getMediaAttributes()->is_unsupported, !c.opens);
    if (c.opens) {
      EXPECT_NE(file.extractVideoFrame(0), nullptr);
    }
  }
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 400L * 1024) << "peak " << usage.ru_maxrss / 1024 << " MiB";
}

// PCM audio has no coded frame size: the sample count comes from the
// duration and the sample rate.
TEST_F(FileRecords, AudioWithoutCodedFrameSize) {
  const std::string mp4 = Path("pcm.mp4");
  Run({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1",
       "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-c:v", "libx264", "-pix_fmt",
       "yuv420p", "-c:a", "pcm_s16le", "-f", "mov", mp4});
  FileObject file;
  ASSERT_TRUE(file.initialize(mp4));
  ASSERT_TRUE(file.getMediaInfo()->has_audio);
  ExpectProbedRecord(file, mp4);
  EXPECT_EQ(file.getMediaInfo()->audio_samples, 44100);
}

TEST_F(FileRecords, TwoFileRecording) {
  // The halves of one picture of two 1920 x 1920 lenses, the second shorter.
  const std::string whole = Path("whole.mp4");
  Run({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=3840x1920:rate=30:duration=1",
       "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", whole});
  const std::string a = Path("VID_20260101_000000_00_001.corv"), b = Path("VID_20260101_000000_10_001.corv");
  Run({"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", whole, "-vf", "crop=1920:1920:0:0", "-c:v", "libx264",
       "-preset", "ultrafast", "-f", "mp4", a});
  Run({"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", whole, "-vf", "crop=1920:1920:1920:0", "-t", "0.8",
       "-c:v", "libx264", "-preset", "ultrafast", "-f", "mp4", b});
  corv_sample::SampleOptions o;
  o.camera = "Corvana Heron2";
  std::string error;
  ASSERT_EQ(corv_sample::AppendTrailer(a, o, true, error), 0) << error;
  ASSERT_EQ(corv_sample::AppendTrailer(b, o, true, error), 0) << error;
  FileObject file;
  ASSERT_TRUE(file.initialize(a));
  ASSERT_TRUE(file.isDualFile());
  EXPECT_EQ(file.getPaths().size(), 2u);
  EXPECT_EQ(file.getMediaInfo()->width, 3840);
  EXPECT_EQ(file.getMediaInfo()->height, 1920);
  const auto shorter = Probe(b, "v:0");
  EXPECT_NEAR(file.getMediaInfo()->duration_s, std::stod(shorter.at("duration")), 1e-3);
  EXPECT_LT(file.getMediaInfo()->duration_s, std::stod(Probe(a, "v:0").at("duration")));
  auto group = file.extractVideoFrame(100);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->samples.size(), 2u);
}

// The camera type of each camera record; a record outside the table is 8.
TEST_F(FileRecords, CameraTypeByRecord) {
  const std::pair<const char*, int> rows[] = {
      {"Corvana Tern", 0},      {"Corvana Kestrel", 1}, {"Corvana Plover", 2},    {"Corvana Heron", 3},
      {"Corvana Kestrel S", 4}, {"Corvana Heron2", 5},  {"Corvana ZEPHYR", 6},    {"Corvana Quill", 7},
      {"Corvana Robin", 8},     {"Corvana Heron X2", 8}};
  int index = 0;
  for (const auto& [camera, type] : rows) {
    FileObject file;
    ASSERT_TRUE(file.initialize(Sample("type" + std::to_string(index++) + ".corv", Camera(camera)))) << camera;
    EXPECT_EQ(file.getMediaAttributes()->camera_type, type) << camera;
  }
}

// The records' rules by camera, frame rate and camera metadata.
TEST_F(FileRecords, CameraTables) {
  // Quill below 90 fps: the aspect from the folder part of the path (the
  // backslash-separated names the camera's folders use) and its output size.
  const std::string quill = Sample("x\\CLIPS_20260101_916\\VID_QUILL.corv", Camera("Corvana Quill"));
  FileObject q;
  ASSERT_TRUE(q.initialize(quill));
  EXPECT_EQ(q.getMediaAttributes()->camera_type, 7);
  EXPECT_EQ(q.getMediaAttributes()->source_media_type, 2);
  EXPECT_EQ(q.getMediaAttributes()->view_aspect, 1);
  const auto size = cormedia::Helper::getOutputSize(1, true);
  EXPECT_EQ(q.getMediaInfo()->width, size.first);
  EXPECT_EQ(q.getMediaInfo()->height, size.second);

  // Quill at 100 fps keeps the container's size and has no stabiliser.
  const std::string fast = Sample("x\\CLIPS_20260101_916\\VID_FAST.corv", Camera("Corvana Quill", 100));
  FileObject f;
  ASSERT_TRUE(f.initialize(fast));
  const auto v = Probe(fast, "v:0");
  EXPECT_EQ(f.getMediaAttributes()->view_aspect, 0);
  EXPECT_EQ(f.getMediaInfo()->width, std::stoi(v.at("width")));
  EXPECT_EQ(f.getMediaInfo()->height, std::stoi(v.at("height")));
  EXPECT_EQ(f.getMediaInfo()->fps_num, 100);
  EXPECT_FALSE(f.getMediaAttributes()->support_stabilization);
  EXPECT_FALSE(f.getAppliedSettings()->enable_stabilization);

  // Quill sub-media type 8: the frame count of the camera metadata, or 0.
  auto lapse = Camera("Corvana Quill");
  lapse.extra_metadata["sub_media_type"] = Int32Bytes(8);
  lapse.extra_metadata["total_frames"] = Int32Bytes(45);
  FileObject counted;
  ASSERT_TRUE(counted.initialize(Sample("lapse.corv", lapse)));
  EXPECT_EQ(counted.getMediaAttributes()->sub_media_type, 8);
  EXPECT_EQ(counted.getMediaInfo()->video_frames, 45);
  lapse.extra_metadata["total_frames"] = "";  // no count in the camera metadata
  FileObject uncounted;
  uncounted.initialize(Sample("lapse0.corv", lapse));
  EXPECT_EQ(uncounted.getMediaAttributes()->sub_media_type, 8);
  EXPECT_EQ(uncounted.getMediaInfo()->video_frames, 0);

  // Zephyr in status mode 1: both settings records, directional for video
  // only.
  auto zephyr = Camera("Corvana ZEPHYR");
  zephyr.extra_metadata["zephyr_status_mode"] = Int32Bytes(1);
  FileObject zv;
  ASSERT_TRUE(zv.initialize(Sample("zephyr.corv", zephyr)));
  EXPECT_EQ(zv.getMediaAttributes()->camera_type, 6);
  EXPECT_EQ(zv.getMediaAttributes()->source_media_type, 1);
  for (const auto& settings : {zv.getAppliedSettings(), zv.getRequestedSettings()}) {
    EXPECT_EQ(settings->projection_layout, 1);
    EXPECT_TRUE(settings->enable_directional);
  }
  zephyr.lens_size = 64;
  const std::string zephyrPhoto = Path("zephyr.corp");
  std::string error;
  ASSERT_EQ(corv_sample::MakePhoto(zephyrPhoto, zephyr, error), 0) << error;
  FileObject zp;
  ASSERT_TRUE(zp.initialize(zephyrPhoto));
  EXPECT_EQ(zp.getMediaAttributes()->source_media_type, 1);
  for (const auto& settings : {zp.getAppliedSettings(), zp.getRequestedSettings()}) {
    EXPECT_EQ(settings->projection_layout, 1);
    EXPECT_FALSE(settings->enable_directional);
  }

  // Bullet time: 1920 x 1080 without audio although the container has some.
  auto bullet = Camera("Corvana Heron2");
  bullet.extra_metadata["sub_media_type"] = Int32Bytes(1);
  const std::string bulletPath = Sample("bullet.corv", bullet);
  ASSERT_FALSE(Probe(bulletPath, "a:0").empty());
  FileObject b;
  ASSERT_TRUE(b.initialize(bulletPath));
  EXPECT_TRUE(b.getMediaAttributes()->is_bullet_time);
  EXPECT_EQ(b.getMediaInfo()->width, 1920);
  EXPECT_EQ(b.getMediaInfo()->height, 1080);
  EXPECT_FALSE(b.getMediaInfo()->has_audio);

  // The accessory of the shell an offset was written for: lens types 17 and
  // 27 the waterproof case, 29 the diving case above water, 24 under water,
  // a bare lens none; a Quill keeps no accessory.
  const int accessories[][2] = {{17, 1}, {27, 1}, {29, 2}, {24, 3}, {19, 0}};
  for (const auto& [lensType, accessory] : accessories) {
    SCOPED_TRACE(lensType);
    auto cased = Camera("Corvana Heron2");
    cased.offset = OffsetWithLensType(lensType);
    FileObject c;
    ASSERT_TRUE(c.initialize(Sample("cased" + std::to_string(lensType) + ".corv", cased)));
    EXPECT_EQ(c.getAppliedSettings()->accessory, accessory);
    EXPECT_EQ(c.getRequestedSettings()->accessory, accessory);
  }
  auto quillCased = Camera("Corvana Quill");
  quillCased.offset = OffsetWithLensType(27);
  FileObject qc;
  ASSERT_TRUE(qc.initialize(Sample("quillcased.corv", quillCased)));
  EXPECT_EQ(qc.getAppliedSettings()->accessory, 0);

  // No motion data: no stabilisation.
  auto still = Camera("Corvana Heron2");
  still.write_gyro = false;
  FileObject s;
  ASSERT_TRUE(s.initialize(Sample("nogyro.corv", still)));
  EXPECT_FALSE(s.getMediaAttributes()->support_stabilization);
  EXPECT_FALSE(s.getAppliedSettings()->enable_stabilization);
  EXPECT_FALSE(s.getRequestedSettings()->enable_stabilization);
  EXPECT_EQ(s.getStabilizer(), nullptr);
}

// The render offset follows the requested accessory; the RGBA buffer lives
// from its first use to its release.
TEST_F(FileRecords, RenderOffsetAndRgbaBuffer) {
  FileObject none;
  EXPECT_EQ(none.renderOffset(), "");
  const std::string path = Sample("offset.corv", Camera("Corvana Heron2"));
  FileObject file;
  ASSERT_TRUE(file.initialize(path));
  const std::string own =
      orxrender::Source::ResolveRenderOffsetForAsset(file.getAsset().get(), ZedeVazurozaRer::ShellFlags());
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(file.renderOffset(), cormedia::Helper::convertAccessoryOffset(own, 0, 5));
  auto settings = std::make_shared<MediaSettings>(*file.getRequestedSettings());
  settings->accessory = 1;
  file.updateSettings(settings);
  file.updateSettings(nullptr);  // ignored
  EXPECT_EQ(file.getRequestedSettings(), settings);
  const std::string cased = file.renderOffset();
  EXPECT_EQ(cased, cormedia::Helper::convertAccessoryOffset(own, 1, 5));
  EXPECT_NE(cased, own);
  cor::LensOffset parsed;
  parsed.SetOffset(cased);
  int lensType = 0;
  ASSERT_EQ(parsed.GetLensType(lensType, 0), 1);
  EXPECT_EQ(lensType, 27);  // the waterproof case's lens

  const auto buffer = file.rgbaBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->size(), std::size_t(file.getMediaInfo()->width) * file.getMediaInfo()->height * 4);
  EXPECT_EQ(file.rgbaBuffer(), buffer);
  file.releaseRgbaBuffer();
  EXPECT_NE(file.rgbaBuffer(), buffer);
}
