// cor_export on synthcam camera files (a two-lens camera of 1920 x 960
// turning about its vertical axis, with the click tone, or about a tilted
// axis): the exported file
// read back by ffprobe and decoded, and every kind of end of the program.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "cor_export/export_road.h"
#include "export_road_kit.h"
#include "knifebase/Process.h"
#include "road_frame_render.h"
#include "Stabilization/RawData.h"
#include "Stabilization/SequenceStabilizer.h"
#include "knifebase/AsideFile.h"

namespace {

namespace fs = std::filesystem;
using namespace export_kit;

class ExportRoad : public testing::Test {
 protected:
  static void TearDownTestSuite() { fs::remove_all(Dir()); }
};

TEST(ExportRoadArgs, RefusesWhatCannotBeExported) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {{"cor_export", "in.corv"}, "IN and OUT are required"},
      {{"cor_export", "--size", "1921x960", "in", "out"}, "--size takes WxH"},
      {{"cor_export", "--fps", "0", "in", "out"}, "--fps takes"},
      {{"cor_export", "--start", "500", "--end", "400", "in", "out"}, "--end must lie after --start"},
      {{"cor_export", "--bitrate"}, "missing value after --bitrate"},
      {{"cor_export", "--codec", "vp9", "in", "out"}, "--codec takes h264, hevc or prores"},
      {{"cor_export", "--codec", "prores", "in", "out.mp4"}, "ProRes is written into a .mov"},
  };
  for (const auto& c : cases) {
    cor_export::ExportRoadOptions o;
    std::string error;
    EXPECT_FALSE(cor_export::ParseExportArgs(c.args, o, error)) << c.error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  cor_export::ExportRoadOptions o;
  std::string error;
  ASSERT_TRUE(cor_export::ParseExportArgs(
      {"cor_export", "--size", "1280x640", "--no-stabilize", "--start", "100", "--end", "900", "a.corv", "b.mp4"}, o,
      error))
      << error;
  EXPECT_EQ(o.width, 1280);
  EXPECT_EQ(o.height, 640);
  EXPECT_FALSE(o.stabilize);
  EXPECT_EQ(o.startMs, 100);
  EXPECT_EQ(o.endMs, 900);
  EXPECT_EQ(o.input, "a.corv");
  EXPECT_EQ(o.output, "b.mp4");
}

// Off a terminal the bar is a line at every further tenth, each tenth once.
TEST(ExportRoadProgress, LinesAtEveryTenthOffATerminal) {
  EXPECT_EQ(cor_export::ProgressMeter::Line(0.5, 24.0, 3.2, 10), "[#####     ]  50%  24.0 fps  0:04 left");
  EXPECT_EQ(cor_export::ProgressMeter::Line(1.0, 30.0, 0.0, 4), "[####] 100%  30.0 fps  0:00 left");
  std::ostringstream out;
  cor_export::ProgressMeter meter(out, false);
  for (int f = 1; f <= 75; ++f) meter.Update(f / 75.0, 75, f / 25.0);
  meter.Finish();
  std::vector<std::string> lines;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_NE(lines[0].find(" 10%  25.0 fps"), std::string::npos) << lines[0];
  EXPECT_NE(lines[9].find("100%"), std::string::npos) << lines[9];
}

// The panorama export: H.264 of the camera's size with its frame count,
// rate and duration, the 360-degree boxes, the camera's sound and its make
// and model. Made twice, the same frames: the twice is ProRes, since
// x264's rate buffer, which holds the file to its bit rate, places bits by
// the timing of its frame threads.
TEST_F(ExportRoad, PanoramaCarriesTheCameraFileFacts) {
  const std::string out = Dir() + "/pano.mp4";
  const auto r = knife::RunProcess({COR_EXPORT, Clip(), out});
  ASSERT_TRUE(r.Succeeded()) << r.output;
  const auto j = Probe({"-count_frames", "-show_entries",
                        "stream=codec_type,codec_name,width,height,nb_read_frames,avg_frame_rate,duration,sample_rate,"
                        "channels:stream_side_data=side_data_type,projection:format_tags=make,model"},
                       out);
  ASSERT_FALSE(j.is_null());
  const auto& v = j["streams"][0];
  EXPECT_EQ(v["codec_name"], "h264");
  EXPECT_EQ(v["width"], 1920);
  EXPECT_EQ(v["height"], 960);
  // 75 source frames from 0 to 2467 ms; the clip's end is the source's 2500 ms.
  EXPECT_EQ(v["nb_read_frames"], "75");
  EXPECT_EQ(v["avg_frame_rate"], "30/1");
  EXPECT_NEAR(std::stod(v["duration"].get<std::string>()), 2.5, 0.001);
  bool equirectangular = false;
  for (const auto& sd : v["side_data_list"]) equirectangular |= sd.value("projection", "") == "equirectangular";
  EXPECT_TRUE(equirectangular);
  const auto& a = j["streams"][1];
  EXPECT_EQ(a["codec_name"], "aac");
  EXPECT_EQ(a["sample_rate"], "48000");
  EXPECT_EQ(a["channels"], 2);
  EXPECT_FALSE(j["format"]["tags"].value("make", "").empty());
  EXPECT_FALSE(j["format"]["tags"].value("model", "").empty());

  const std::string once = Dir() + "/pano_once.mov", again = Dir() + "/pano_again.mov";
  for (const std::string& file : {once, again})
    ASSERT_TRUE(knife::RunProcess({COR_EXPORT, "--codec", "prores", "--size", "960x480", Clip(), file}).Succeeded());
  const auto md5 = [](const std::string& file) {
    return knife::RunProcess({"ffmpeg", "-v", "error", "-i", file, "-map", "0:v", "-f", "framemd5", "-"}).output;
  };
  EXPECT_FALSE(md5(once).empty());
  EXPECT_EQ(md5(once), md5(again));
  fs::remove(once);
  fs::remove(again);
}

// The flat reframe: 1280 x 720, no spherical side data, the same frames.
TEST_F(ExportRoad, FlatReframeIsAPlainVideo) {
  const std::string out = Dir() + "/flat.mp4";
  const auto r = knife::RunProcess({COR_EXPORT, "--flat", "--yaw", "30", "--pitch", "-10", "--fov", "70", Clip(), out});
  ASSERT_TRUE(r.Succeeded()) << r.output;
  const auto j = Probe({"-count_frames", "-select_streams", "v:0", "-show_entries",
                        "stream=width,height,nb_read_frames:stream_side_data=side_data_type"},
                       out);
  ASSERT_FALSE(j.is_null());
  const auto& v = j["streams"][0];
  EXPECT_EQ(v["width"], 1280);
  EXPECT_EQ(v["height"], 720);
  EXPECT_EQ(v["nb_read_frames"], "75");
  EXPECT_FALSE(v.contains("side_data_list"));
}

// HEVC in an MP4 and ProRes in a MOV: codec, profile, pixel format and
// frame count as ffprobe reads them.
TEST_F(ExportRoad, HevcAndProresExports) {
  struct Case {
    const char* codec;
    const char* file;
    const char* name;
    const char* profile;
    const char* pixelFormat;
  };
  const Case cases[] = {{"hevc", "hevc.mp4", "hevc", "Main", "yuv420p"},
                        {"prores", "prores.mov", "prores", "Standard", "yuv422p10le"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codec);
    const std::string out = Dir() + "/" + c.file;
    const auto r = knife::RunProcess({COR_EXPORT, "--codec", c.codec, "--size", "960x480", Clip(), out});
    ASSERT_TRUE(r.Succeeded()) << r.output;
    const auto j = Probe({"-count_frames", "-select_streams", "v:0", "-show_entries",
                          "stream=codec_name,profile,pix_fmt,nb_read_frames,width,height"},
                         out);
    ASSERT_FALSE(j.is_null());
    const auto& v = j["streams"][0];
    EXPECT_EQ(v["codec_name"], c.name);
    EXPECT_EQ(v["profile"], c.profile);
    EXPECT_EQ(v["pix_fmt"], c.pixelFormat);
    EXPECT_EQ(v["nb_read_frames"], "75");
    EXPECT_EQ(v["width"], 960);
    EXPECT_EQ(v["height"], 480);
    fs::remove(out);
  }
}

// The unstabilised panorama against the CPU road's stitch (cor_stitch) of
// the same source frame at the same size, away from the seams (lenses meet
// at longitudes -90 and 90 degrees; 15 degrees on each side left out) and
// the poles (latitudes beyond 75 degrees). The render engine's road samples
// and blends differently and the export is H.264 at 0.2 bits per pixel:
// about 29 dB here, where a mirrored or turned panorama gives about 9 dB. On
// a software renderer the automatic road takes the blend plan itself; the
// render engine's road is asked for by name.
TEST_F(ExportRoad, UnstabilisedPanoramaMatchesTheCpuStitch) {
  const int k = 10;
  const std::string source = Dir() + "/source.png", stitched = Dir() + "/stitched.png";
  ASSERT_TRUE(cv::imwrite(source, FrameOf(Clip(), k)));
  ASSERT_TRUE(knife::RunProcess({COR_STITCH, "--offset", kOffset, source, stitched}).Succeeded());
  const cv::Mat reference = cv::imread(stitched);
  cv::Mat mask(reference.size(), CV_8UC1, cv::Scalar(255));
  const int w = mask.cols, h = mask.rows;
  const auto column = [w](double longitude) { return static_cast<int>((longitude + 180.0) / 360.0 * w); };
  for (double seam : {-90.0, 90.0})
    mask(cv::Range::all(), cv::Range(column(seam - 15), column(seam + 15))).setTo(0);
  mask(cv::Range(0, h * 15 / 180), cv::Range::all()).setTo(0);
  mask(cv::Range(h - h * 15 / 180, h), cv::Range::all()).setTo(0);
  for (const char* road : {"auto", "gl", "cpu"}) {
    SCOPED_TRACE(road);
    const std::string out = Dir() + "/nostab_" + road + ".mp4";
    const auto r = knife::RunProcess({COR_EXPORT, "--no-stabilize", "--road", road, Clip(), out});
    ASSERT_TRUE(r.Succeeded()) << r.output;
    const bool software = r.output.find("llvmpipe") != std::string::npos;
    const bool cpu = r.output.find("road: the CPU blend plan") != std::string::npos;
    EXPECT_EQ(cpu, std::string(road) == "cpu" || (std::string(road) == "auto" && software)) << r.output;
    const cv::Mat exported = FrameOf(out, k);
    ASSERT_EQ(exported.size(), reference.size());
    EXPECT_GT(MaskedPsnr(exported, reference, mask), cpu ? 35.0 : 26.0);
  }
}

// The road choice: the blend plan where the renderer is a software one and
// the picture is the panorama, unstabilised or stabilised by a turn a frame
// (the plan turned per frame is the faster there), the renderer otherwise;
// a forced CPU road takes the panorama, stabilised by a turn a frame where
// the stabiliser's orientation holds over the frame, and refuses the rest.
TEST(ExportRoadChoice, SoftwareRenderersTakeTheBlendPlanForThePanorama) {
  EXPECT_TRUE(cor::IsSoftwareRenderer("llvmpipe (LLVM 15.0.6, 256 bits)"));
  EXPECT_TRUE(cor::IsSoftwareRenderer("softpipe"));
  EXPECT_TRUE(cor::IsSoftwareRenderer("Google SwiftShader"));
  EXPECT_FALSE(cor::IsSoftwareRenderer("NVIDIA GeForce RTX 3060/PCIe/SSE2"));
  EXPECT_FALSE(cor::IsSoftwareRenderer("AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)"));
  EXPECT_FALSE(cor::IsSoftwareRenderer(""));
  cor::RendererFacts software{"Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)", "4.5", true, true};
  cor::RendererFacts hardware{"NVIDIA Corporation", "NVIDIA GeForce RTX 3060", "4.6", true, false};
  cor::RendererFacts none;
  enum Picture { kPanorama, kStabilised, kRollingShutter, kFlat, kDynamicStitch };
  struct Case {
    cor::RendererFacts facts;
    Picture picture;
    const char* road;
    bool accepted, cpu;
    const char* why;  // in the note or the error
  };
  const Case cases[] = {
      {software, kPanorama, "auto", true, true, "(unstabilised panorama): the renderer llvmpipe"},
      {hardware, kPanorama, "auto", true, false, "not a software one"},
      {none, kPanorama, "auto", true, false, "no renderer answered"},
      {software, kStabilised, "auto", true, true, "(stabilised panorama): the renderer llvmpipe"},
      {software, kStabilised, "auto", true, true, "slower than the plan turned per frame"},
      {hardware, kStabilised, "auto", true, false, "not a software one"},
      {software, kRollingShutter, "auto", true, false, "draws no rolling-shutter correction"},
      {software, kFlat, "auto", true, false, "draws no flat view"},
      {software, kDynamicStitch, "auto", true, true, "; the plan draws the dynamic stitching"},
      {hardware, kDynamicStitch, "auto", true, false, "not a software one"},
      {software, kPanorama, "gl", true, false, "as asked"},
      {software, kStabilised, "gl", true, false, "as asked"},
      {hardware, kPanorama, "cpu", true, true, "as asked (unstabilised panorama)"},
      {hardware, kStabilised, "cpu", true, true, "as asked (stabilised panorama)"},
      {software, kRollingShutter, "cpu", false, false, "without a rolling shutter"},
      {software, kFlat, "cpu", false, false, "the panorama only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.road) + " " + c.facts.renderer + " " + std::to_string(c.picture));
    cor_export::RoadRenderSetup setup;
    setup.width = 64;
    setup.height = 32;
    setup.road = c.road;
    setup.flat = c.picture == kFlat;
    setup.dynamicStitch = c.picture == kDynamicStitch;
    if (c.picture == kStabilised || c.picture == kRollingShutter) {
      // A stabiliser of no samples: the choice only asks whether there is
      // one and whether it sweeps over the rows.
      auto gyro = std::make_shared<orxrender::FixedGyroRawData>(0, 0, nullptr);
      setup.stabilizer = std::make_shared<orxrender::SequenceStabilizer>(gyro, 0, 0, 0);
      if (c.picture == kRollingShutter) setup.stabilizer->SetSweepTimeMs(20.0f);
    }
    cor_export::RoadFrameRender render(setup);
    std::string note, error;
    ASSERT_EQ(render.ChooseRoad(c.facts, note, error), c.accepted) << error;
    if (!c.accepted) {
      EXPECT_NE(error.find(c.why), std::string::npos) << error;
      continue;
    }
    EXPECT_NE(note.find(c.why), std::string::npos) << note;
    EXPECT_EQ(render.UsesCpuRoad(), c.cpu) << note;
    // The blend plan writes planar 4:2:0; the renderer reads NV12 back.
    EXPECT_EQ(render.EncoderPixelFormat(), c.cpu ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NV12);
  }
  // `--road gl` draws without probing the renderer first: the note says it
  // was asked for, not that no renderer answered.
  cor_export::RoadRenderSetup setup;
  setup.width = 64;
  setup.height = 32;
  setup.road = "gl";
  cor_export::RoadFrameRender render(setup);
  std::string note, error;
  ASSERT_TRUE(render.ChooseRoad(none, note, error)) << error;
  EXPECT_EQ(note, "the renderer, as asked");
}

// A forced CPU road for a stabilised export whose rolling shutter the
// stabiliser corrects row by row ends before anything is written.
// The CPU road builds the next frame's turned plans ahead at the time the
// frame clock gives. The frames' times in their file, as the export hands
// them to the road (a frame's pts in its stream's time base, in
// milliseconds), are told from the fourth frame at every rate, 29.97 a
// second as soon as 30; the frame times of common rates rounded to
// milliseconds are told exactly once three periods of their steps were
// seen (29.97 a second from frame 91); and times with no repeating steps
// are not guessed at.
TEST(ExportRoadClock, TellsTheNextFrameTimeOfARoundedRate) {
  struct Case {
    const char* name;
    int64_t num, den;  // frames a second: num / den (0: no rate)
    int frames;
    int toldFrom;     // the first frame whose time is told (-1: none)
    int64_t tickDen;  // the stream's time base 1 / tickDen; 0: whole milliseconds
  };
  const Case cases[] = {{"25 a second", 25, 1, 40, 4, 0},
                        {"30 a second", 30, 1, 40, 10, 0},
                        {"24000/1001 a second", 24000, 1001, 160, 73, 0},
                        {"30000/1001 a second", 30000, 1001, 160, 91, 0},
                        {"30 a second in the file's ticks", 30, 1, 40, 4, 15360},
                        {"30000/1001 a second in the file's ticks", 30000, 1001, 40, 4, 30000},
                        {"24000/1001 a second in the file's ticks", 24000, 1001, 40, 4, 24000},
                        {"no rate (steps that grow)", 0, 1, 40, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Milliseconds rounded to nearest in integers, as the export's time
    // base rescaling does; or a frame's ticks in milliseconds, as the
    // export reads a frame's time in its file.
    auto timeOf = [&](int64_t k) {
      if (c.num == 0) return static_cast<double>(k * (k + 1) / 2);
      if (c.tickDen > 0) return static_cast<double>(k * c.tickDen * c.den / c.num) * 1000.0 * 1 / c.tickDen;
      return static_cast<double>((k * 1000 * c.den + c.num / 2) / c.num);
    };
    cor::FrameClock clock;
    int told = 0, right = 0, first = -1;
    for (int k = 0; k + 1 < c.frames; ++k) {
      clock.add(timeOf(k));
      double next = 0.0;
      if (!clock.next(next)) continue;
      ++told;
      if (first < 0) first = k + 1;
      if (std::fabs(next - timeOf(k + 1)) <= 1e-6) ++right;
    }
    if (c.toldFrom == -1) {
      EXPECT_EQ(told, 0);
      continue;
    }
    // Every time told is the frame's own.
    EXPECT_EQ(right, told);
    EXPECT_GT(told, 0);
    if (c.toldFrom >= 0) {
      EXPECT_EQ(first, c.toldFrom);
    }
  }
}

TEST_F(ExportRoad, CpuRoadRefusesARollingShutterExport) {
  const std::string out = Dir() + "/cpu_stab.mp4";
  const auto r = knife::RunProcess({COR_EXPORT, "--road", "cpu", TiltingClip(20), out});
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.Succeeded());
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(knife::AsidesOf(out).empty());
}

// The stabilised panorama of a rig turning about a tilted axis: the CPU
// road (asked for) against the render engine's (asked for), away from the
// poles (latitudes beyond 75 degrees); the automatic road gives the
// picture of the road it names (the CPU road's on a software renderer).
// Measured: 27 to 28.5 dB, where the two roads give 28.5 to 29 dB on the
// unstabilised panorama, and an unturned or wrongly turned panorama 12 dB.
// The stabiliser holds the view fixed in the world: the last frame is the
// first again (26 dB, the first frame being H.264's key frame), where the
// unstabilised export has turned 59 degrees (12 dB).
TEST_F(ExportRoad, StabilisedCpuRoadMatchesTheRenderer) {
  const std::string clip = TiltingClip(0);
  struct Road {
    const char* name;
    std::vector<std::string> args;
    const char* note;
  };
  const Road roads[] = {
      {"gl", {"--road", "gl"}, "road: the renderer, as asked"},
      {"cpu", {"--road", "cpu"}, "road: the CPU blend plan, as asked (stabilised panorama)"},
      {"auto", {}, "road: the "},
      {"nostab", {"--no-stabilize", "--road", "cpu"}, "(unstabilised panorama)"},
  };
  std::map<std::string, std::string> out;
  std::string autoTwin;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    out[road.name] = Dir() + "/tilt_" + road.name + ".mp4";
    std::vector<std::string> argv{COR_EXPORT};
    argv.insert(argv.end(), road.args.begin(), road.args.end());
    argv.insert(argv.end(), {clip, out[road.name]});
    const auto r = knife::RunProcess(argv);
    ASSERT_TRUE(r.Succeeded()) << r.output;
    EXPECT_NE(r.output.find(road.note), std::string::npos) << r.output;
    if (std::string(road.name) == "auto")
      autoTwin = r.output.find("road: the CPU blend plan (stabilised panorama)") != std::string::npos ? "cpu" : "gl";
  }
  const cv::Mat first = FrameOf(out["cpu"], 0);
  ASSERT_FALSE(first.empty());
  cv::Mat mask(first.size(), CV_8UC1, cv::Scalar(255));
  mask(cv::Range(0, mask.rows * 15 / 180), cv::Range::all()).setTo(0);
  mask(cv::Range(mask.rows - mask.rows * 15 / 180, mask.rows), cv::Range::all()).setTo(0);
  for (int k : {0, 22, 44}) {
    SCOPED_TRACE(k);
    const cv::Mat cpu = FrameOf(out["cpu"], k), gl = FrameOf(out["gl"], k);
    ASSERT_EQ(cpu.size(), gl.size());
    const double psnr = MaskedPsnr(cpu, gl, mask);
    std::printf("frame %d: CPU road against the renderer %.2f dB\n", k, psnr);
    EXPECT_GT(psnr, 25.0);
    EXPECT_GT(MaskedPsnr(FrameOf(out["auto"], k), FrameOf(out[autoTwin], k), mask), 35.0) << autoTwin;
  }
  // The horizon held: the last stabilised frame is the first, the
  // unstabilised one has turned away.
  const cv::Mat last = FrameOf(out["cpu"], 44);
  EXPECT_GT(MaskedPsnr(last, first, mask), 22.0);
  EXPECT_LT(MaskedPsnr(FrameOf(out["nostab"], 44), FrameOf(out["nostab"], 0), mask), 18.0);
  EXPECT_LT(MaskedPsnr(FrameOf(out["nostab"], 44), last, mask), 18.0);
}

// The yaw turn of the camera (30 degrees per second, 1 degree per frame) is
// the horizontal shift between consecutive panoramas without stabilisation,
// and the stabiliser, holding the view fixed in the world, takes it away.
TEST_F(ExportRoad, StabiliserHoldsTheViewStill) {
  const double perFrame = 1920.0 / 360.0;  // one degree of longitude
  struct Case {
    bool stabilize;
    const char* file;
  };
  for (const Case& c : {Case{false, "turning.mp4"}, Case{true, "still.mp4"}}) {
    SCOPED_TRACE(c.file);
    const std::string out = Dir() + "/" + c.file;
    std::vector<std::string> argv{COR_EXPORT};
    if (!c.stabilize) argv.push_back("--no-stabilize");
    argv.insert(argv.end(), {Clip(), out});
    ASSERT_TRUE(knife::RunProcess(argv).Succeeded());
    double largest = 0, sum = 0;
    int pairs = 0;
    cv::Mat previous;
    for (int k = 20; k <= 50; k += 10) {
      cv::Mat grey;
      cv::cvtColor(FrameOf(out, k), grey, cv::COLOR_BGR2GRAY);
      // The middle latitudes, where a turn about the vertical axis is a shift.
      cv::Mat band;
      grey(cv::Range(grey.rows / 3, grey.rows * 2 / 3), cv::Range::all()).convertTo(band, CV_64F);
      if (!previous.empty()) {
        const double shift = std::fabs(cv::phaseCorrelate(previous, band).x) / 10.0;  // per frame
        largest = std::max(largest, shift);
        sum += shift;
        ++pairs;
      }
      previous = band;
    }
    const double mean = sum / pairs;
    std::printf("%s: %.2f px per frame (largest %.2f), the turn is %.2f\n", c.file, mean, largest, perFrame);
    if (c.stabilize) {
      EXPECT_LT(largest, 0.1 * perFrame);
    } else {
      EXPECT_NEAR(mean, perFrame, 0.1 * perFrame);
    }
  }
}

// The middle latitudes of a panorama, grey: where a turn about the vertical
// axis is a shift.
cv::Mat MiddleBand(const cv::Mat& bgr) {
  cv::Mat grey, out;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  grey(cv::Range(grey.rows / 3, grey.rows * 2 / 3), cv::Range::all()).convertTo(out, CV_64F);
  return out;
}

// The horizontal shift (pixels, to a twentieth) within +-limit that best
// lays the middle latitudes of b on those of a: a turn about the vertical
// axis, the panorama wrapping round.
double YawShift(const cv::Mat& a, const cv::Mat& b, double limit) {
  const cv::Mat x = MiddleBand(a), y = MiddleBand(b);
  double best = 0, bestError = HUGE_VAL;
  for (int i = -static_cast<int>(limit * 20); i <= static_cast<int>(limit * 20); ++i) {
    const double s = i / 20.0;
    const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, s, 0, 1, 0);
    cv::Mat moved;
    cv::warpAffine(y, moved, m, y.size(), cv::INTER_CUBIC, cv::BORDER_WRAP);
    const double e = cv::norm(moved, x, cv::NORM_L2SQR);
    if (e < bestError) {
      bestError = e;
      best = s;
    }
  }
  return best;
}

// The shift of b against a as YawShift finds it where it lies within
// +-limit, else the phase correlation's (a turn of any size, the panorama
// wrapping round).
double TurnBetween(const cv::Mat& a, const cv::Mat& b, double limit) {
  const double coarse = cv::phaseCorrelate(MiddleBand(a), MiddleBand(b)).x;
  return std::fabs(coarse) < limit ? YawShift(a, b, limit) : coarse;
}

// A 29.97 fps camera file (its frames 1001 / 30000 s apart, as ffprobe reads
// them) of a rig turning about the vertical at 120 degrees a second,
// exported on either road: the stabiliser holds the view still in the
// world, so frame k stands where frame 1 stands when it is turned by the gyro
// at the file's time of frame k, and is shifted by the turn between the two
// times when turned at another. The export keeps the file's frame times.
// Frame 1 is the reference (frame 0, at the gyro record's start, is held to
// the others by FirstStabilisedFrameStandsAsTheNext). Measured: within 0.1 px (0.5 ms of turn) at
// frames 100, 200 and 298 on both roads; turned on a 30 fps grid (k x 1000 /
// 30 ms), 0.65, 1.3 and 2.15 px (3, 6 and 10 ms early).
TEST_F(ExportRoad, StabilisedFramesTurnAtTheFilesFrameTimes) {
  constexpr int kFrames = 300, kWidth = 640;
  constexpr double kDegreesPerSecond = 120;
  const std::string& offset = kSmallOffset;
  const std::string clip = Dir() + "/turning_2997.corv";
  const auto made = knife::RunProcess({SYNTHCAM, "--offset", offset, "--out", Dir() + "/turning_2997", "--frames",
                                       std::to_string(kFrames), "--fps", "30000/1001", "--rotate",
                                       "0,0,1," + std::to_string(kDegreesPerSecond), "--corv", clip});
  ASSERT_TRUE(made.Succeeded()) << made.output;
  fs::remove_all(Dir() + "/turning_2997");
  const std::vector<double> source = PacketTimes(clip);
  ASSERT_EQ(source.size(), static_cast<size_t>(kFrames));
  for (size_t k = 0; k < source.size(); ++k) ASSERT_NEAR(source[k], k * 1001.0 / 30, 0.001) << "frame " << k;

  const double pxPerMs = kWidth / 360.0 * kDegreesPerSecond / 1000.0;
  for (const std::string road : {"gl", "cpu"}) {
    SCOPED_TRACE(road);
    const std::string out = Dir() + "/turning_2997_" + road + ".mp4";
    const auto r = knife::RunProcess({COR_EXPORT, "--road", road, clip, out});
    ASSERT_TRUE(r.Succeeded()) << r.output;
    const std::vector<double> written = PacketTimes(out);
    ASSERT_EQ(written.size(), source.size());
    for (size_t k = 0; k < source.size(); ++k) ASSERT_NEAR(written[k], source[k], 0.001) << "frame " << k;
    const cv::Mat reference = FrameOf(out, 1);
    ASSERT_EQ(reference.cols, kWidth);
    for (int k : {100, 200, kFrames - 2}) {
      SCOPED_TRACE(k);
      const double shift = YawShift(reference, FrameOf(out, k), 6.0);
      std::printf("%s road, frame %d (%.3f ms in the file): %.2f px from frame 1, the turn of %.2f ms\n",
                  road.c_str(), k, source[k], shift, shift / pxPerMs);
      EXPECT_LT(std::fabs(shift / pxPerMs), 1.5);
    }
    // Trimmed at file frame 30 (1001 ms), by cor_export and by the window's
    // export job: each frame is turned as the same program's untrimmed
    // frame of the same file time. Measured: within 0.05 px on both roads;
    // turned at its time in the export, 120 degrees off.
    constexpr int kIn = 30;
    const std::string footage = Dir() + "/turning_2997_" + road + "_footage.mp4";
    const auto whole = knife::RunProcess({COR_FOOTAGE, "export", clip, footage, "--stabilize", "--road", road});
    ASSERT_TRUE(whole.Succeeded()) << whole.output;
    const std::string trimmed = Dir() + "/turning_2997_" + road + "_trimmed.mp4";
    const std::string footageTrimmed = Dir() + "/turning_2997_" + road + "_footage_trimmed.mp4";
    const struct {
      std::vector<std::string> argv;
      std::string untrimmed, trimmed;
    } programs[] = {
        {{COR_EXPORT, "--road", road, "--start", "1001", clip, trimmed}, out, trimmed},
        {{COR_FOOTAGE, "export", clip, footageTrimmed, "--start", "1.001", "--end", "10.01", "--stabilize", "--road", road},
         footage,
         footageTrimmed},
    };
    for (const auto& p : programs) {
      SCOPED_TRACE(p.argv[0] + " " + p.argv[1]);
      const auto t = knife::RunProcess(p.argv);
      ASSERT_TRUE(t.Succeeded()) << t.output;
      const std::vector<double> cut = PacketTimes(p.trimmed);
      ASSERT_GE(cut.size(), source.size() - kIn - 1);
      for (size_t j = 0; j < cut.size(); ++j)
        ASSERT_NEAR(cut[j] - cut[0] + 1001.0, source[j + kIn], 0.001) << "frame " << j;
      for (int j : {1, 100, kFrames - kIn - 2}) {
        SCOPED_TRACE(j);
        const double shift = TurnBetween(FrameOf(p.untrimmed, j + kIn), FrameOf(p.trimmed, j), 6.0);
        std::printf("%s road, %s, trimmed frame %d (%.3f ms in the file): %.2f px (%.2f degrees) from the untrimmed frame\n",
                    road.c_str(), fs::path(p.argv[0]).filename().c_str(), j, source[j + kIn], shift, shift * 360.0 / kWidth);
        EXPECT_LT(std::fabs(shift / pxPerMs), 1.5);
      }
    }
  }
}

// A stabilised export trimmed inside a frame (the window's trims are set in
// milliseconds, so most fall inside one), by cor_export and by the window's
// export job, on both roads: each frame is turned by the gyro at its own time
// in the file, so it stands as the same program's untrimmed frame of that
// file time. The rig turns 30 degrees a second, a degree a frame: a frame
// turned at the in-point plus its time in the export is off by the turn from
// the in-point to the first frame's start (1010 ms: 0.7 degree, 1510 ms: 0.7).
TEST_F(ExportRoad, StabilisedTrimsInsideAFrameTurnAsTheWholeExport) {
  const std::string clip = Dir() + "/trim_turning.corv";
  const auto made = knife::RunProcess({SYNTHCAM, "--offset", kSmallOffset, "--out", Dir() + "/trim_turning", "--frames",
                                       "75", "--fps", "30", "--rotate", "0,0,1,30", "--corv", clip});
  ASSERT_TRUE(made.Succeeded()) << made.output;
  fs::remove_all(Dir() + "/trim_turning");
  const std::vector<double> source = PacketTimes(clip);
  ASSERT_EQ(source.size(), 75u);
  for (const std::string road : {"gl", "cpu"}) {
    SCOPED_TRACE(road);
    const std::string whole = Dir() + "/trim_whole_" + road + ".mp4";
    const std::string footageWhole = Dir() + "/trim_footage_whole_" + road + ".mp4";
    ASSERT_TRUE(knife::RunProcess({COR_EXPORT, "--road", road, clip, whole}).Succeeded());
    const auto footage = knife::RunProcess({COR_FOOTAGE, "export", clip, footageWhole, "--stabilize", "--road", road});
    ASSERT_TRUE(footage.Succeeded()) << footage.output;
    const struct {
      std::string program;
      double inMs;
    } trims[] = {{COR_EXPORT, 1010}, {COR_EXPORT, 1510}, {COR_FOOTAGE, 1510}};
    for (const auto& trim : trims) {
      const bool footage = trim.program == COR_FOOTAGE;
      const std::string name = fs::path(trim.program).filename().string() + " from " + std::to_string(int(trim.inMs));
      SCOPED_TRACE(name);
      const std::string out = Dir() + "/trim_" + std::to_string(int(trim.inMs)) + "_" + road + (footage ? "_footage" : "") + ".mp4";
      const auto r = footage ? knife::RunProcess({COR_FOOTAGE, "export", clip, out, "--start",
                                                  std::to_string(trim.inMs / 1000), "--end", "2.5", "--stabilize",
                                                  "--road", road})
                             : knife::RunProcess({COR_EXPORT, "--road", road, "--start",
                                                  std::to_string(int(trim.inMs)), clip, out});
      ASSERT_TRUE(r.Succeeded()) << r.output;
      // The trimmed file's frames are the file's from the first at or after
      // the in-point.
      const size_t first = std::lower_bound(source.begin(), source.end(), trim.inMs) - source.begin();
      const std::vector<double> cut = PacketTimes(out);
      ASSERT_EQ(cut.size(), source.size() - first);
      for (size_t j = 0; j < cut.size(); ++j)
        ASSERT_NEAR(cut[j] - cut[0], source[first + j] - source[first], 0.5) << "frame " << j;
      const std::vector<cv::Mat> untrimmed = GreyFramesOf(footage ? footageWhole : whole);
      const std::vector<cv::Mat> trimmed = GreyFramesOf(out);
      ASSERT_EQ(untrimmed.size(), source.size());
      ASSERT_EQ(trimmed.size(), cut.size());
      double worst = 0;
      size_t worstAt = 0;
      for (size_t j = 0; j < trimmed.size(); ++j) {
        const double yaw = yaw_measure::BestYawDegrees(untrimmed[first + j], trimmed[j]);
        if (std::fabs(yaw) > std::fabs(worst)) worst = yaw, worstAt = j;
      }
      std::printf("%s road, %s ms: every trimmed frame within %.3f degrees of the untrimmed one (frame %zu)\n",
                  road.c_str(), name.c_str(), std::fabs(worst), worstAt);
      EXPECT_LT(std::fabs(worst), 0.05) << "trimmed frame " << worstAt;
    }
  }
}

// A stabilised export on the default camera: frame 0 is turned as every
// other frame, on both roads, whether the rig stands still or turns (its
// stabilised view then stands still in the world).
TEST_F(ExportRoad, FirstStabilisedFrameStandsAsTheNext) {
  for (const int rate : {0, 30, 120}) {
    SCOPED_TRACE(rate);
    const std::string name = "first_" + std::to_string(rate);
    const std::string clip = Dir() + "/" + name + ".corv";
    std::vector<std::string> argv{SYNTHCAM, "--offset", kSmallOffset, "--out", Dir() + "/" + name, "--frames", "10",
                                  "--fps", "30", "--corv", clip};
    if (rate) argv.insert(argv.end(), {"--rotate", "0,0,1," + std::to_string(rate)});
    const auto made = knife::RunProcess(argv);
    ASSERT_TRUE(made.Succeeded()) << made.output;
    fs::remove_all(Dir() + "/" + name);
    for (const std::string road : {"gl", "cpu"}) {
      SCOPED_TRACE(road);
      const std::string out = Dir() + "/" + name + "_" + road + ".mp4";
      ASSERT_TRUE(knife::RunProcess({COR_EXPORT, "--road", road, clip, out}).Succeeded());
      const std::vector<cv::Mat> frames = GreyFramesOf(out);
      ASSERT_EQ(frames.size(), 10u);
      const double first = yaw_measure::BestYawDegrees(frames[1], frames[0]);
      const double later = yaw_measure::BestYawDegrees(frames[1], frames[5]);
      std::printf("%s road, a rig turning %d degrees a second: frame 0 %.3f degrees from frame 1, frame 5 %.3f\n",
                  road.c_str(), rate, first, later);
      EXPECT_LT(std::fabs(first), 0.05);
      EXPECT_LT(std::fabs(later), 0.05);
    }
  }
}

// The end of the gyro record: a Heron2 rig turning 120 degrees a second,
// whose last frame's read-out runs on past the record's last sample. The
// stabilised export holds the view still in the world; its last frame stands
// on the line of the frames before it (the record's motion carried on past
// its end), where a record frozen at its last orientation turned it 0.7
// degree off. Frames 0 and 1 on the line as well: the record starts after
// frame 0's time.
TEST_F(ExportRoad, StabilisedFramesAtTheGyroRecordsEndsStayOnTheMotionsLine) {
  constexpr int kFrames = 30;
  const std::string& offset = kSmallOffset;
  const std::string clip = Dir() + "/heron2_120.corv";
  const auto made = knife::RunProcess({SYNTHCAM, "--offset", offset, "--out", Dir() + "/heron2_120", "--frames",
                                       std::to_string(kFrames), "--fps", "30", "--rotate", "0,0,1,120", "--corv", clip,
                                       "--camera", "Corvana Heron2"});
  ASSERT_TRUE(made.Succeeded()) << made.output;
  fs::remove_all(Dir() + "/heron2_120");
  const std::string out = Dir() + "/heron2_120.mp4";
  const auto r = knife::RunProcess({COR_EXPORT, "--road", "gl", clip, out});
  ASSERT_TRUE(r.Succeeded()) << r.output;
  const std::vector<cv::Mat> frames = GreyFramesOf(out);
  ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames));
  // The yaw of each frame against frame 2, and the line through frames 2 to
  // kFrames - 2 (least squares).
  std::vector<double> yaw(kFrames);
  for (int k = 0; k < kFrames; ++k) yaw[k] = yaw_measure::BestYawDegrees(frames[2], frames[k]);
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  const int n = kFrames - 3;
  for (int k = 2; k < kFrames - 1; ++k) sx += k, sy += yaw[k], sxx += double(k) * k, sxy += k * yaw[k];
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx), at0 = (sy - slope * sx) / n;
  for (int k : {0, 1, kFrames - 1}) {
    SCOPED_TRACE(k);
    const double off = yaw[k] - (at0 + slope * k);
    std::printf("Heron2 at 120 degrees a second, frame %d: %.3f degrees from the line of frames 2 to %d\n", k, off,
                kFrames - 2);
    EXPECT_LT(std::fabs(off), 0.1);
  }
}

// A time-lapse recording (sub media type 2, 25 frames a second) trimmed at
// its start through the window's export job, from 1 s to 3 s: every frame of
// the range is written, each the file's frame of its time, as the untrimmed
// export shows it. (Held against the frames' times in the export, the range
// left its first second out: 25 frames, those from 2 s on.)
TEST_F(ExportRoad, ATimeLapseTrimmedAtItsStartKeepsEveryFrameOfItsRange) {
  const std::string lapse = Dir() + "/lapse.corv";
  const auto made = knife::RunProcess({CORV_SAMPLE, "video", lapse, "--seconds", "4", "--fps", "25", "--lens", "320",
                                       "--camera", "Corvana Heron2", "--meta", "sub_media_type=02000000"});
  ASSERT_TRUE(made.Succeeded()) << made.output;
  const std::string whole = Dir() + "/lapse_whole.mp4", trimmed = Dir() + "/lapse_trimmed.mp4";
  ASSERT_TRUE(knife::RunProcess({COR_FOOTAGE, "export", lapse, whole, "--no-stabilize"}).Succeeded());
  const auto r = knife::RunProcess({COR_FOOTAGE, "export", lapse, trimmed, "--start", "1", "--end", "3", "--no-stabilize"});
  ASSERT_TRUE(r.Succeeded()) << r.output;
  const std::vector<cv::Mat> all = GreyFramesOf(whole), cut = GreyFramesOf(trimmed);
  ASSERT_EQ(all.size(), 100u);
  ASSERT_EQ(cut.size(), 50u);
  for (size_t j = 0; j < cut.size(); ++j) {
    size_t best = 0;
    double bestPsnr = -1;
    for (size_t k = 0; k < all.size(); ++k) {
      const double psnr = cv::PSNR(cut[j], all[k]);
      if (psnr > bestPsnr) bestPsnr = psnr, best = k;
    }
    EXPECT_EQ(best, 25 + j) << "trimmed frame " << j << " (" << bestPsnr << " dB)";
  }
}

// A camera file whose offset does not parse fails before anything is
// written.
TEST_F(ExportRoad, UnparsableOffsetFailsBeforeAnyOutput) {
  const std::string out = Dir() + "/bad_offset.mp4";
  const auto r = knife::RunProcess({COR_EXPORT, "--offset", "2_not_an_offset", Clip(), out});
  EXPECT_FALSE(r.Succeeded());
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(knife::AsidesOf(out).empty());
}

// Started without a shell; its progress lines read until the export is half
// done, then the signal. The run's temporary folder is one of the test's
// own: what a killed run could not remove goes with the test's folder.
struct Halfway {
  int status = 0;
  bool sawHalf = false;
};

Halfway SignalHalfway(const std::vector<std::string>& argv, int sig) {
  Halfway h;
  const std::string runTemp = Dir() + "/run-temp";
  fs::create_directories(runTemp);
  h.status = RunWatchingLines(
      argv, false,
      [&](pid_t pid, const std::string& line) {
        if (!h.sawHalf && line.find(" 50%") != std::string::npos) {
          h.sawHalf = true;
          kill(pid, sig);
        }
      },
      runTemp);
  return h;
}

// Ctrl-C halfway cancels: no file, a failing exit. A kill halfway leaves no
// file at the destination, only the unfinished one beside it.
TEST_F(ExportRoad, InterruptedExportsLeaveNoFile) {
  for (int sig : {SIGINT, SIGKILL}) {
    SCOPED_TRACE(sig);
    const std::string out = Dir() + "/killed.mp4";
    fs::remove(out);
    for (const std::string& aside : knife::AsidesOf(out)) fs::remove(aside);
    const auto h = SignalHalfway({COR_EXPORT, Clip(), out}, sig);
    ASSERT_TRUE(h.sawHalf);
    EXPECT_FALSE(fs::exists(out));
    if (sig == SIGINT) {
      ASSERT_TRUE(WIFEXITED(h.status));
      EXPECT_NE(WEXITSTATUS(h.status), 0);
      EXPECT_TRUE(knife::AsidesOf(out).empty());
    } else {
      EXPECT_TRUE(WIFSIGNALED(h.status));
      EXPECT_EQ(knife::AsidesOf(out).size(), 1u);
    }
    for (const std::string& aside : knife::AsidesOf(out)) fs::remove(aside);
  }
}

// A file-size limit ends with the write error, a failing exit and no file.
TEST_F(ExportRoad, FileSizeLimitEndsWithTheWriteError) {
  const std::string out = Dir() + "/limited.mp4";
  const auto r = knife::RunProcess({"prlimit", "--fsize=200000", COR_EXPORT, Clip(), out});
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.signal, 0);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(knife::AsidesOf(out).empty());
}

// Each click of the camera's sound lies at the output time of its source
// time (the export starts at 500 ms of the source), within one frame.
TEST_F(ExportRoad, ClicksLieAtTheirSourceTimes) {
  const std::string out = Dir() + "/sync.mp4";
  ASSERT_TRUE(knife::RunProcess({COR_EXPORT, "--start", "500", Clip(), out}).Succeeded());
  const std::vector<double> clicks = ClickTimes(out);
  ASSERT_EQ(clicks.size(), 2u);  // source 1 s and 2 s
  EXPECT_NEAR(clicks[0], 500.0, 1000.0 / 30);
  EXPECT_NEAR(clicks[1], 1500.0, 1000.0 / 30);
}

}  // namespace
