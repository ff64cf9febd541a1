// The window's export job (cor_footage export, the export queue's road) on
// synthcam camera files under a software OpenGL (Xvfb, Mesa llvmpipe): it
// takes the CPU blend plan, with a new project's dynamic stitching and image
// fusion too, says so in its result, and its picture is cor_export's road
// and the render engine's within the export roads' bounds: 25 dB against the
// render engine, 35 dB against cor_export's road, the stabilised view
// standing still, the sound within a frame of its picture; the plan's
// dynamic seam moves where the render engine's does.
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "export_road_kit.h"
#include "knifebase/Process.h"
#include "synthcam/synth_camera.h"

namespace {

namespace fs = std::filesystem;
using namespace export_kit;

class ExportSpeed : public testing::Test {
 protected:
  static void TearDownTestSuite() { fs::remove_all(Dir()); }
};

// The export's own picture choices in place of a new project's dynamic
// stitching and image fusion, stabilised or not.
std::vector<std::string> FixedSeam(bool stabilize) {
  return {"--no-dynamic-stitch", "--no-image-fusion", stabilize ? "--stabilize" : "--no-stabilize"};
}

// The last line of standard output, the result's JSON.
nlohmann::json ResultOf(const knife::ProcessResult& r) {
  const std::string& text = r.output;
  size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return {};
  size_t start = text.rfind('\n', end);
  start = start == std::string::npos ? 0 : start + 1;
  return nlohmann::json::parse(text.substr(start, end + 1 - start), nullptr, false);
}

// Rows near the poles left out, where the stitch's resampling differs most.
cv::Mat PoleMask(const cv::Size& size) {
  cv::Mat mask(size, CV_8UC1, cv::Scalar(255));
  mask(cv::Range(0, size.height * 15 / 180), cv::Range::all()).setTo(0);
  mask(cv::Range(size.height - size.height * 15 / 180, size.height), cv::Range::all()).setTo(0);
  return mask;
}

// The pictures the window's export is tried with: unstabilised and
// stabilised, named as the road's note names them.
struct PictureCase {
  bool stabilize;
  const char* picture;
};
const PictureCase kPictures[] = {{false, "(unstabilised panorama)"}, {true, "(stabilised panorama)"}};

// Frame 44 of a tilting camera's export against its first frame: the
// horizon held when stabilised, tilted away when not.
void ExpectHorizon(const std::string& file, const cv::Mat& first, const cv::Mat& mask, bool stabilised) {
  const double held = MaskedPsnr(FrameOf(file, 44), first, mask);
  std::printf("last frame against the first: %.2f dB\n", held);
  if (stabilised) {
    EXPECT_GT(held, 22.0);
  } else {
    EXPECT_LT(held, 18.0);
  }
}

// Unstabilised and stabilised, on the camera turning about a tilted axis:
// the window's export against cor_export's own road (which takes the plan
// on this renderer too: the same stitch, bar the export's sharpening and
// the encoder's rate) and against its own render engine (--road gl);
// stabilised, the horizon held from the first frame to the last.
TEST_F(ExportSpeed, WindowExportTakesThePlanRoad) {
  const std::string clip = TiltingClip(0);
  for (const PictureCase& c : kPictures) {
    SCOPED_TRACE(c.picture);
    const std::string tag = c.stabilize ? "stab" : "nostab";
    // The window's export on the automatic road and on the render engine.
    std::string window[2];
    for (int i = 0; i < 2; ++i) {
      window[i] = Dir() + "/window_" + tag + (i ? "_gl" : "_auto") + ".mp4";
      std::vector<std::string> argv{COR_FOOTAGE, "export", clip, window[i]};
      for (const std::string& a : FixedSeam(c.stabilize)) argv.push_back(a);
      if (i) argv.insert(argv.end(), {"--road", "gl"});
      const auto w = knife::RunProcess(argv);
      ASSERT_TRUE(w.Succeeded()) << "exit " << w.exitCode << ", signal " << w.signal << ": " << w.output;
      const nlohmann::json result = ResultOf(w);
      ASSERT_TRUE(result.is_object()) << w.output;
      const std::string road = result.value("road", "");
      std::printf("window's export road: %s\n", road.c_str());
      if (i) {
        EXPECT_NE(road.find("the renderer, as asked"), std::string::npos) << road;
        continue;
      }
      ASSERT_NE(road.find("llvmpipe"), std::string::npos) << "not on a software renderer: " << road;
      EXPECT_NE(road.find(std::string("the CPU blend plan ") + c.picture), std::string::npos) << road;
    }
    const std::string cli = Dir() + "/cli_" + tag + ".mp4";
    std::vector<std::string> argv{COR_EXPORT};
    if (!c.stabilize) argv.push_back("--no-stabilize");
    argv.insert(argv.end(), {clip, cli});
    const auto r = knife::RunProcess(argv);
    ASSERT_TRUE(r.Succeeded()) << "exit " << r.exitCode << ", signal " << r.signal << ": " << r.output;

    const cv::Mat first = FrameOf(window[0], 0);
    ASSERT_FALSE(first.empty());
    const cv::Mat mask = PoleMask(first.size());
    for (int k : {0, 22, 44}) {
      SCOPED_TRACE(k);
      const cv::Mat ours = FrameOf(window[0], k), engine = FrameOf(window[1], k), road = FrameOf(cli, k);
      ASSERT_EQ(ours.size(), engine.size());
      ASSERT_EQ(ours.size(), road.size());
      const double toRoad = MaskedPsnr(ours, road, mask), toEngine = MaskedPsnr(ours, engine, mask);
      std::printf("frame %d: against cor_export's road %.2f dB, against the render engine %.2f dB\n", k, toRoad,
                  toEngine);
      EXPECT_GT(toRoad, 35.0);
      EXPECT_GT(toEngine, 25.0);
    }
    ExpectHorizon(window[0], first, mask, c.stabilize);
  }
}

// Frame k of a file against frame k of two others over the mask: both
// PSNRs (0 when a frame is missing or of another size, which fails).
std::pair<double, double> FramePsnrs(const std::string& file, const std::string& a, const std::string& b, int k,
                                     const cv::Mat& mask) {
  const cv::Mat got = FrameOf(file, k), first = FrameOf(a, k), second = FrameOf(b, k);
  const bool fit = !got.empty() && got.size() == first.size() && got.size() == second.size();
  EXPECT_TRUE(fit) << "frame " << k << " of " << file << ", " << a << " and " << b;
  if (!fit) return {0.0, 0.0};
  return {MaskedPsnr(got, first, mask), MaskedPsnr(got, second, mask)};
}

// The window's export of a clip with extra arguments: its output file and
// the road's note (empty when it failed).
std::string WindowExport(const std::string& clip, const std::string& out, std::vector<std::string> extra) {
  std::vector<std::string> argv{COR_FOOTAGE, "export", clip, out};
  argv.insert(argv.end(), extra.begin(), extra.end());
  const auto w = knife::RunProcess(argv);
  EXPECT_TRUE(w.Succeeded()) << "exit " << w.exitCode << ", signal " << w.signal << ": " << w.output;
  return w.Succeeded() ? ResultOf(w).value("road", "") : std::string();
}

// The same of the tilting clip.
std::string WindowExport(const std::string& out, std::vector<std::string> extra) {
  return WindowExport(TiltingClip(0), out, std::move(extra));
}

// A list of arguments with others after it.
std::vector<std::string> WithArgs(std::vector<std::string> argv, const std::vector<std::string>& more) {
  argv.insert(argv.end(), more.begin(), more.end());
  return argv;
}

// The tilting camera with the lenses' colours apart (lens 1 darker and
// bluer), so that the fusion has a step to even out; made once.
const std::string& GainsClip() {
  static const std::string clip = [] {
    const std::string corv = Dir() + "/gains.corv";
    const auto r = knife::RunProcess({SYNTHCAM, "--offset", kOffset, "--out", Dir() + "/gains", "--frames", "45",
                                      "--fps", "30", "--rotate", "1,0,0.5,40", "--gain", "1,1,1,0.8,0.85,1",
                                      "--corv", corv});
    EXPECT_TRUE(r.Succeeded()) << r.output;
    fs::remove_all(Dir() + "/gains");
    return corv;
  }();
  return clip;
}

// The window's export with a new project's defaults (dynamic stitching and
// image fusion on), unstabilised and stabilised (as a new project is): on a
// software OpenGL the plan draws both and says so; its picture is the
// render engine's export of the same settings within the roads' bound, and
// nearer to it than to the engine's unfused picture (the fusion shows);
// stabilised, the horizon is held from the first frame to the last.
TEST_F(ExportSpeed, WindowDefaultsTakeThePlanRoad) {
  for (const PictureCase& c : kPictures) {
    SCOPED_TRACE(c.picture);
    const std::string tag = c.stabilize ? "stab" : "nostab";
    const std::vector<std::string> args{c.stabilize ? "--stabilize" : "--no-stabilize"};
    const std::string ours = Dir() + "/defaults_" + tag + ".mp4";
    const std::string road = WindowExport(GainsClip(), ours, args);
    std::printf("window's export road with the defaults: %s\n", road.c_str());
    ASSERT_NE(road.find("llvmpipe"), std::string::npos) << "not on a software renderer: " << road;
    EXPECT_NE(road.find(std::string("the CPU blend plan ") + c.picture), std::string::npos) << road;
    EXPECT_NE(road.find("the plan draws the dynamic stitching and the image fusion"), std::string::npos) << road;
    std::vector<std::string> gl = args;
    gl.insert(gl.end(), {"--road", "gl"});
    const std::string engine = Dir() + "/defaults_" + tag + "_gl.mp4";
    EXPECT_NE(WindowExport(GainsClip(), engine, gl).find("the renderer, as asked"), std::string::npos);
    const std::vector<std::string> unfusedArgs{"--no-image-fusion", "--road", "gl",
                                               c.stabilize ? "--stabilize" : "--no-stabilize"};
    const std::string unfused = Dir() + "/defaults_" + tag + "_gl_unfused.mp4";
    EXPECT_NE(WindowExport(GainsClip(), unfused, unfusedArgs).find("the renderer, as asked"), std::string::npos);

    const cv::Mat first = FrameOf(ours, 0);
    ASSERT_FALSE(first.empty());
    const cv::Mat mask = PoleMask(first.size());
    // (Frames 22 and 23 take frame 21's ratio maps.)
    for (int k : {0, 22, 23, 44}) {
      SCOPED_TRACE(k);
      const auto [toEngine, toUnfused] = FramePsnrs(ours, engine, unfused, k, mask);
      std::printf("frame %d: against the render engine %.2f dB, against its unfused picture %.2f dB\n", k, toEngine,
                  toUnfused);
      EXPECT_GT(toEngine, 25.0);
      EXPECT_GT(toEngine, toUnfused);
    }
    ExpectHorizon(ours, first, mask, c.stabilize);
  }
}

// The pixels of the seams' bands (40 degrees wide about longitudes -90 and
// 90, 80 degrees about the equator) where a picture departs from another by
// more than 24 levels in a colour.
cv::Mat Departs(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat diff, most;
  cv::absdiff(a, b, diff);
  std::vector<cv::Mat> channels;
  cv::split(diff, channels);
  most = cv::max(channels[0], cv::max(channels[1], channels[2]));
  cv::Mat band = cv::Mat::zeros(a.size(), CV_8UC1);
  const int w = a.cols, h = a.rows;
  const auto column = [w](double longitude) { return static_cast<int>((longitude + 180.0) / 360.0 * w); };
  for (double seam : {-90.0, 90.0})
    band(cv::Range(h * 50 / 180, h * 130 / 180), cv::Range(column(seam - 20.0), column(seam + 20.0))).setTo(255);
  return (most > 24) & band;
}

// The mean of a picture's largest colour difference from another over a
// mask.
double MeanDeparture(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask) {
  cv::Mat diff;
  cv::absdiff(a, b, diff);
  const cv::Scalar m = cv::mean(diff, mask);
  return (m[0] + m[1] + m[2]) / 3.0;
}

// A disc nearer to the camera than the rest of the scene (each lens sees it
// in another direction) starts on a seam and leaves it as the rig turns, so
// the parallax on the seams changes through the clip: the render engine's
// dynamic stitcher moves its seam while the disc is there (half a second)
// and hardly after. The window's export on the plan with dynamic stitching
// moves its seam there too: nearly every pixel where the engine's dynamic
// picture departs from its fixed-seam picture lies within a few pixels of
// one where the plan's departs, there the plan is much nearer the dynamic
// picture than the fixed one, and the plan departs from the dynamic picture
// no more while the disc is on the seam than after (the roads' own
// difference at the scene's edges), so it moves its seam nowhere else.
TEST_F(ExportSpeed, SeamFollowsTheParallax) {
  synthcam::Options o;
  o.offset = kOffset;
  o.frames = 30;
  o.rotateDegPerSecond = 30.0;
  o.parallaxRadius = 12.0;
  o.parallaxAngle = 2.0;
  const std::string clip = Dir() + "/parallax.corv";
  std::string error;
  ASSERT_EQ(synthcam::WriteCameraFile(o, Dir() + "/parallax", clip, nullptr, error), 0) << error;
  const std::string plan = Dir() + "/parallax_plan.mp4", dynamic = Dir() + "/parallax_gl.mp4",
                    fixed = Dir() + "/parallax_gl_fixed.mp4";
  const std::string road = WindowExport(clip, plan, {"--no-image-fusion", "--no-stabilize"});
  std::printf("window's export road: %s\n", road.c_str());
  ASSERT_NE(road.find("the CPU blend plan (unstabilised panorama)"), std::string::npos) << road;
  ASSERT_NE(road.find("the plan draws the dynamic stitching"), std::string::npos) << road;
  ASSERT_NE(WindowExport(clip, dynamic, {"--no-image-fusion", "--no-stabilize", "--road", "gl"})
                .find("the renderer, as asked"),
            std::string::npos);
  ASSERT_NE(WindowExport(clip, fixed, WithArgs(FixedSeam(false), {"--road", "gl"})).find("the renderer, as asked"),
            std::string::npos);
  const cv::Mat near = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(9, 9));
  // [0]: frames with the disc on the seam (0 to 15), [1]: after it left.
  double engineMoved[2] = {0, 0}, apart[2] = {0, 0};
  double found = 0, toDynamic = 0, toFixed = 0;
  for (int k = 0; k < 30; k += 3) {
    const int when = k <= 15 ? 0 : 1;
    const cv::Mat p = FrameOf(plan, k), d = FrameOf(dynamic, k), f = FrameOf(fixed, k);
    ASSERT_FALSE(p.empty());
    ASSERT_EQ(p.size(), d.size());
    ASSERT_EQ(p.size(), f.size());
    const cv::Mat engine = Departs(d, f);
    cv::Mat oursNear;
    cv::dilate(Departs(p, f), oursNear, near);
    const int e = cv::countNonZero(engine), q = cv::countNonZero(Departs(p, d));
    engineMoved[when] += e;
    apart[when] += q;
    found += cv::countNonZero(engine & oursNear);
    if (e > 0) {
      toDynamic += MeanDeparture(p, d, engine) * e;
      toFixed += MeanDeparture(p, f, engine) * e;
    }
    std::printf("frame %d: the engine's seam moved %d pixels; the plan departs from the engine's picture at %d\n", k,
                e, q);
  }
  const double moved = engineMoved[0] + engineMoved[1];
  std::printf("the engine's seam moved %.0f pixels a frame with the disc on it, %.0f after; of them %.0f %% lie where "
              "the plan's moved, where the plan is %.2f levels from the dynamic picture and %.2f from the fixed "
              "one; the plan departs from the dynamic picture at %.0f pixels a frame with the disc on the seam, "
              "%.0f after\n",
              engineMoved[0] / 6, engineMoved[1] / 4, 100.0 * found / std::max(moved, 1.0),
              toDynamic / std::max(moved, 1.0), toFixed / std::max(moved, 1.0), apart[0] / 6, apart[1] / 4);
  ASSERT_GT(engineMoved[0] / 6, 3.0 * engineMoved[1] / 4) << "the parallax on the seams did not change";
  EXPECT_GT(found / moved, 0.8);
  EXPECT_LT(toDynamic, 0.6 * toFixed);
  EXPECT_LT(apart[0] / 6, 1.2 * apart[1] / 4);
}

// The project's colour filters and a logo, which only the renderer draws:
// on a software OpenGL the plan's panorama goes through the renderer's
// passes alone. Its picture is the render engine's within the roads' bound
// where the pass draws (the panorama for a filter, the nadir's cap for the
// logo) and shows the pass (further from the plan's plain panorama than
// from the engine's; the underwater filter barely changes this clip, so it
// is held to the bound only). The renderer's logo follows the camera's turn
// on a stabilised panorama, and the enhancement's contrast takes the
// stabilised plan past the bound: both stay on the renderer.
TEST_F(ExportSpeed, FiltersAndLogoRunOnThePlansPanorama) {
  const std::string logo = Dir() + "/logo.png";
  ASSERT_TRUE(cv::imwrite(logo, cv::Mat(64, 64, CV_8UC3, cv::Scalar(40, 200, 250))));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool stabilize;
    const char* passes;  // the passes in the road's note; null: the renderer's road
    const char* why;  // the passes' road: whether the pass shows; the renderer's: its reason
  };
  const Case cases[] = {
      {"enhance", {"--filter", "enhance"}, false, "colour enhancement filter", "shows"},
      {"underwater_stab", {"--filter", "underwater"}, true, "underwater colour filter", ""},
      {"logo", {"--logo", logo}, false, "logo", "shows"},
      {"logo_stab", {"--logo", logo}, true, nullptr, "logo on a stabilised panorama"},
      {"enhance_stab", {"--filter", "enhance"}, true, nullptr, "colour enhancement on a stabilised panorama"},
  };
  std::string plain[2];  // the plan's plain panorama, unstabilised and stabilised
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    for (const std::string& a : FixedSeam(c.stabilize)) args.push_back(a);
    const std::string ours = Dir() + "/passes_" + c.name + ".mp4";
    const std::string road = WindowExport(ours, args);
    std::printf("%s: window's export road: %s\n", c.name, road.c_str());
    ASSERT_NE(road.find("llvmpipe"), std::string::npos) << "not on a software renderer: " << road;
    if (!c.passes) {
      EXPECT_EQ(road.find("the renderer llvmpipe"), 0u) << road;
      EXPECT_NE(road.find(c.why), std::string::npos) << road;
      continue;
    }
    EXPECT_NE(road.find(std::string("the CPU blend plan + the renderer's passes (") + c.passes + ")"),
              std::string::npos)
        << road;
    args.insert(args.end(), {"--road", "gl"});
    const std::string engine = Dir() + "/passes_" + c.name + "_gl.mp4";
    EXPECT_NE(WindowExport(engine, args).find("the renderer, as asked"), std::string::npos);
    std::string& bare = plain[c.stabilize];
    if (bare.empty()) {
      bare = Dir() + "/passes_plain" + (c.stabilize ? "_stab" : "") + ".mp4";
      EXPECT_EQ(WindowExport(bare, FixedSeam(c.stabilize)).find("the CPU blend plan ("), 0u);
    }
    const cv::Mat first = FrameOf(ours, 0);
    ASSERT_FALSE(first.empty());
    cv::Mat mask;
    if (std::string(c.passes) == "logo") {
      // Within 12 degrees of the nadir: inside the logo's 15.
      mask = cv::Mat::zeros(first.size(), CV_8UC1);
      mask.rowRange(first.rows - first.rows * 12 / 180, first.rows).setTo(255);
    } else {
      mask = PoleMask(first.size());
    }
    for (int k : {0, 22, 44}) {
      SCOPED_TRACE(k);
      const auto [toEngine, toPlain] = FramePsnrs(ours, engine, bare, k, mask);
      std::printf("%s frame %d: against the render engine %.2f dB, against the plan's plain panorama %.2f dB\n",
                  c.name, k, toEngine, toPlain);
      EXPECT_GT(toEngine, 25.0);
      if (*c.why) {
        EXPECT_LT(toPlain, toEngine - 2.0);
      }
    }
  }
}

// Without options the export takes a new project's choices, as the
// window's export of the camera file does: dynamic stitching and image
// fusion on, stabilised by its gyro; each option turns one off.
TEST_F(ExportSpeed, TheToolTakesTheWindowsNewProjectChoices) {
  struct Case {
    std::vector<std::string> args;
    bool stabilized, dynamicStitch, imageFusion;
  };
  const Case cases[] = {
      {{}, true, true, true},
      {{"--no-stabilize"}, false, true, true},
      {{"--no-dynamic-stitch"}, true, false, true},
      {{"--no-image-fusion"}, true, true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string out = Dir() + "/choices_" + std::to_string(n++) + ".mp4";
    SCOPED_TRACE(out);
    std::vector<std::string> argv{COR_FOOTAGE, "export", TiltingClip(0), out, "--size", "480x240",
                                  "--start", "0", "--end", "0.5"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto w = knife::RunProcess(argv);
    ASSERT_TRUE(w.Succeeded()) << "exit " << w.exitCode << ", signal " << w.signal << ": " << w.output;
    const nlohmann::json result = ResultOf(w);
    ASSERT_TRUE(result.is_object()) << w.output;
    EXPECT_EQ(result.value("stabilized", !c.stabilized), c.stabilized) << result.dump();
    EXPECT_EQ(result.value("dynamic_stitch", !c.dynamicStitch), c.dynamicStitch) << result.dump();
    EXPECT_EQ(result.value("image_fusion", !c.imageFusion), c.imageFusion) << result.dump();
  }
}

// The export queue's own set-up of the job: a camera file of 30000/1001
// frames a second comes out at that rate with each of its frames, as the
// window exports it (before, the tool's job was set up apart and rounded
// the rate to 30 frames a second).
TEST_F(ExportSpeed, TheToolExportsAtTheRateTheWindowsJobDoes) {
  const std::string corv = Dir() + "/ntsc.corv";
  const auto made = knife::RunProcess({SYNTHCAM, "--offset", kOffset, "--out", Dir() + "/ntsc", "--frames", "30",
                                       "--fps", "30000/1001", "--rotate", "0,0,1,30", "--corv", corv});
  ASSERT_TRUE(made.Succeeded()) << made.output;
  fs::remove_all(Dir() + "/ntsc");
  const std::string out = Dir() + "/ntsc.mp4";
  const auto w = knife::RunProcess({COR_FOOTAGE, "export", corv, out, "--size", "480x240"});
  ASSERT_TRUE(w.Succeeded()) << "exit " << w.exitCode << ", signal " << w.signal << ": " << w.output;
  const nlohmann::json probe =
      Probe({"-select_streams", "v:0", "-count_frames", "-show_entries", "stream=r_frame_rate,nb_read_frames"}, out);
  ASSERT_TRUE(probe.contains("streams") && !probe["streams"].empty()) << probe.dump();
  EXPECT_EQ(probe["streams"][0].value("r_frame_rate", ""), "30000/1001") << probe.dump();
  EXPECT_EQ(probe["streams"][0].value("nb_read_frames", ""), "30") << probe.dump();
}

// The camera's clicks (at 1 s and 2 s of the source) lie within a frame of
// their place in an export that starts at 0.5 s, stabilised on the plain
// plan and with a new project's dynamic stitching and image fusion.
TEST_F(ExportSpeed, SoundStaysWithThePicture) {
  for (const bool defaults : {false, true}) {
    SCOPED_TRACE(defaults ? "the project's defaults" : "plain");
    const std::string out = Dir() + (defaults ? "/window_sync_defaults.mp4" : "/window_sync.mp4");
    std::vector<std::string> argv{COR_FOOTAGE, "export", Clip(), out, "--start", "0.5", "--end", "2.5", "--stabilize"};
    if (!defaults) argv = WithArgs(argv, FixedSeam(true));
    const auto w = knife::RunProcess(argv);
    ASSERT_TRUE(w.Succeeded()) << w.output;
    EXPECT_NE(ResultOf(w).value("road", "").find("the CPU blend plan"), std::string::npos) << w.output;
    const std::vector<double> clicks = ClickTimes(out);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_NEAR(clicks[0], 500.0, 1000.0 / 30);
    EXPECT_NEAR(clicks[1], 1500.0, 1000.0 / 30);
  }
}

// A range export holds the frames whose time lies in [start, end) and its
// sound the same length, on every road: the window's job, cor_export's
// automatic road and its render engine. On the 30 fps clip 0.5 s to 2.0 s
// is frames 15 to 59; a frame on the end (at 2.0 s) is not the range's.
TEST_F(ExportSpeed, ARangeExportWritesTheFramesOfItsRange) {
  struct Road {
    const char* name;
    std::vector<std::string> argv;
  };
  const Road roads[] = {
      {"window", {COR_FOOTAGE, "export", Clip(), "", "--size", "480x240", "--start", "0.5", "--end", "2"}},
      {"cor_export", {COR_EXPORT, "--size", "480x240", "--start", "500", "--end", "2000", Clip(), ""}},
      {"cor_export gl", {COR_EXPORT, "--road", "gl", "--size", "480x240", "--start", "500", "--end", "2000", Clip(), ""}},
  };
  const int frames = 45;
  const double seconds = frames / 30.0;
  int n = 0;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const std::string out = Dir() + "/range_" + std::to_string(n++) + ".mp4";
    std::vector<std::string> argv = road.argv;
    std::replace(argv.begin(), argv.end(), std::string(), out);
    const auto w = knife::RunProcess(argv);
    ASSERT_TRUE(w.Succeeded()) << "exit " << w.exitCode << ", signal " << w.signal << ": " << w.output;
    const nlohmann::json video =
        Probe({"-select_streams", "v:0", "-count_frames", "-show_entries", "stream=nb_read_frames,duration"}, out);
    const nlohmann::json audio = Probe({"-select_streams", "a:0", "-show_entries", "stream=duration"}, out);
    ASSERT_TRUE(video.contains("streams") && !video["streams"].empty()) << video.dump();
    ASSERT_TRUE(audio.contains("streams") && !audio["streams"].empty()) << audio.dump();
    EXPECT_EQ(video["streams"][0].value("nb_read_frames", ""), std::to_string(frames)) << video.dump();
    const double videoSeconds = std::stod(video["streams"][0].value("duration", "0"));
    const double audioSeconds = std::stod(audio["streams"][0].value("duration", "0"));
    std::printf("%s: %s frames, video %.3f s, sound %.3f s\n", road.name,
                video["streams"][0].value("nb_read_frames", "").c_str(), videoSeconds, audioSeconds);
    EXPECT_NEAR(videoSeconds, seconds, 0.001);
    // The sound ends within half a frame of the range's end (its last
    // packet of 1024 samples may reach past it by less than that).
    EXPECT_NEAR(audioSeconds, seconds, 0.5 / 30);
  }
}

// The THP_enabled line of a running process's status ("0" or "1"; empty
// once it has ended).
std::string HugePagesOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("THP_enabled:", 0) == 0) return line.substr(line.find_first_not_of(" \t", 12));
  return {};
}

// Runs argv to its end and reads its THP_enabled at its first progress line
// while it exports (empty when it ended first). False when it failed, with
// its wait status and what it printed in `failure`.
bool HugePagesWhileExporting(const std::vector<std::string>& argv, std::string& reading, std::string& failure) {
  reading.clear();
  std::string printed;
  const int status = RunWatchingLines(argv, true, [&](pid_t pid, const std::string& l) {
    printed += l;
    // cor_footage's "progress 0.25" on its errors, cor_export's "[...] 25%".
    const bool progress = l.rfind("progress ", 0) == 0 || (l[0] == '[' && l.find('%') != std::string::npos);
    if (progress && reading.empty()) reading = HugePagesOf(pid);
  });
  if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  failure = status < 0               ? std::string("could not start")
            : WIFSIGNALED(status)    ? "ended by signal " + std::to_string(WTERMSIG(status))
                                     : "exit " + std::to_string(WEXITSTATUS(status));
  failure += ": " + printed;
  return false;
}

// The window's export job takes its memory as the window does: in small
// pages, so that the encoder's large buffers, for which it asks for huge
// pages, are resident only where they are used (a 5760 x 2880 export held
// about 100 MiB more in huge pages); cor_export too.
TEST_F(ExportSpeed, TheExportToolsTakeSmallPagesAsTheWindowDoes) {
  const std::vector<std::vector<std::string>> roads{
      {COR_FOOTAGE, "export", Clip(), Dir() + "/pages_window.mp4", "--size", "480x240"},
      {COR_EXPORT, "--size", "480x240", Clip(), Dir() + "/pages_cli.mp4"},
  };
  for (const auto& argv : roads) {
    SCOPED_TRACE(argv[0]);
    std::string reading, failure;
    ASSERT_TRUE(HugePagesWhileExporting(argv, reading, failure)) << failure;
    ASSERT_FALSE(reading.empty()) << "no THP_enabled read while it exported";
    EXPECT_EQ(reading, "0");
  }
}

}  // namespace

// A plain 360 clip, no camera file: 60 frames at 30 a second of a 960 x 480
// equirectangular picture with detail everywhere and a slope across it (a
// view turned the wrong way shows another part), moving a little each
// frame, with a tone; made by ffmpeg once.
const std::string& PlainPanoramaClip() {
  static const std::string clip = [] {
    const std::string file = Dir() + "/plain360.mp4";
    const auto r = knife::RunProcess(
        {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
         "nullsrc=size=960x480:rate=30,format=yuv420p,geq=lum='40+0.12*X+0.1*Y+40*sin(X/7+N/5)*sin(Y/5)':"
         "cb='128+50*sin(X/40)':cr='128+50*cos(Y/30+X/90)'",
         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "2", "-c:v", "libx264", "-preset",
         "veryfast", "-crf", "12", "-c:a", "aac", file});
    EXPECT_TRUE(r.Succeeded()) << r.output;
    return file;
  }();
  return clip;
}

// The window's export of a plain 360 clip on a software OpenGL: the CPU
// remap plan draws its whole panorama (at its size and at another one, and
// with a colour filter of the renderer on the plan's panorama) and a flat
// reframe of it (its view still, and moving between two key frames), says
// so in the road's note, keeps the sound, and its
// picture is the render engine's (--road gl) within 35 dB at the start,
// middle and end. A reframed view with a renderer filter stays the
// renderer's.
TEST_F(ExportSpeed, PlainPanoramaTakesTheRemapPlan) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* road;  // in the automatic road's note
    int width, height;
  };
  const Case cases[] = {
      {"at its size", {}, "the CPU remap plan (equirectangular clip)", 960, 480},
      {"at another size", {"--size", "640x320"}, "the CPU remap plan (equirectangular clip)", 640, 320},
      {"with a filter",
       {"--filter", "underwater"},
       "the CPU remap plan + the renderer's passes (underwater colour filter) (equirectangular clip)",
       960,
       480},
      {"reframed",
       {"--size", "640x360", "--view", "30,10,60"},
       "the CPU remap plan (flat view of an equirectangular clip)",
       640,
       360},
      {"reframed, the view moving",
       {"--size", "640x360", "--view", "-20,0,70", "--view", "50,25,55"},
       "the CPU remap plan (flat view of an equirectangular clip)",
       640,
       360},
      {"reframed with a filter",
       {"--size", "640x360", "--view", "30,10,60", "--filter", "underwater"},
       "the blend plan draws no renderer filters on a reframed view",
       640,
       360},
  };
  const std::string clip = PlainPanoramaClip();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = "plain360_" + std::to_string(n++);
    const std::string ours = Dir() + "/" + tag + "_auto.mp4", engine = Dir() + "/" + tag + "_gl.mp4";
    const std::string road = WindowExport(clip, ours, c.args);
    std::printf("%s: window's export road: %s\n", c.name, road.c_str());
    ASSERT_NE(road.find("llvmpipe"), std::string::npos) << "not on a software renderer: " << road;
    EXPECT_NE(road.find(c.road), std::string::npos) << road;
    const std::string gl = WindowExport(clip, engine, WithArgs(c.args, {"--road", "gl"}));
    EXPECT_NE(gl.find("the renderer, as asked"), std::string::npos) << gl;
    const nlohmann::json streams = Probe({"-count_frames", "-show_streams"}, ours);
    ASSERT_TRUE(streams.contains("streams")) << ours;
    int video = 0, audio = 0;
    for (const auto& s : streams["streams"]) {
      if (s.value("codec_type", "") == "audio") ++audio;
      if (s.value("codec_type", "") != "video") continue;
      ++video;
      EXPECT_EQ(s.value("width", 0), c.width);
      EXPECT_EQ(s.value("height", 0), c.height);
      EXPECT_EQ(s.value("nb_read_frames", ""), "60");
    }
    EXPECT_EQ(video, 1);
    EXPECT_EQ(audio, 1) << "the sound is kept";
    const cv::Mat all(c.height, c.width, CV_8UC1, cv::Scalar(255));
    for (int k : {0, 30, 59}) {
      const cv::Mat a = FrameOf(ours, k), b = FrameOf(engine, k);
      ASSERT_FALSE(a.empty());
      ASSERT_EQ(a.size(), b.size());
      const double psnr = MaskedPsnr(a, b, all);
      std::printf("%s, frame %d: against the render engine %.2f dB\n", c.name, k, psnr);
      EXPECT_GT(psnr, 35.0) << "frame " << k;
    }
    // A moving view shows another part of the panorama at the end.
    if (c.args.size() > 4 && c.args[4] == "--view") {
      const double still = MaskedPsnr(FrameOf(ours, 0), FrameOf(ours, 59), all);
      std::printf("%s: the last frame against the first %.2f dB\n", c.name, still);
      EXPECT_LT(still, 20.0);
    }
  }
}
