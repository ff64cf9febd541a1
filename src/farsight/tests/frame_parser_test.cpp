// The frame parser on its own thread with recording analyzers: the sampling
// step, the frame times against ffprobe, progress and completion, the
// failure table, footage without an offset, a two-file recording and the
// saliency pass. GL under X (Xvfb) for the camera files.
#include <gtest/gtest.h>

#include <Engine/Offscreen/OffscreenEnv.h>
#include <Source/VideoAsset.h>
#include <Stabilization/SequenceStabilizer.h>
#include <av_toolbox/frame_util.h>
#include <av_toolbox/media_sample.h>
#include <RenderModel/Interaction/SphereRotateController.h>
#include <RenderModel/RenderModel.h>
#include <exporter/MediaUnit.h>
#include <exporter/road/ExportRoad.h>
#include <exporter/road/PlanRoad.h>
#include <exporter/video/VideoReader.h>

#include <QFile>
#include <QThread>
#include <cstdio>
#include <glm/gtc/matrix_transform.hpp>
#include <iterator>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "atelier_testing/test_support.h"
#include "farsight/rendering/render_base.h"
#include "farsight/tracker/frame_parser.h"
#include "farsight/tracker/saliency_target_analyzer.h"
#include "farsight_fixtures.h"
#include "parser_runner.h"
#include "project/stabilizer_cache.h"
#include "synthcam/synth_camera.h"
#include "tracker/analyzer_frames.h"
#include "utilities/frame_conversion.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace atelier {
namespace {

using namespace farsight_testing;
using testing::LogCapture;

// Records what the parser hands it (a double of the real analyzers).
class RecordingAnalyzer : public AbstractAnalyzer {
 public:
  struct Frame {
    int64_t time;
    std::vector<std::pair<int, int>> sizes;  // per sample, width x height
  };
  explicit RecordingAnalyzer(bool initResult = true) : initResult_(initResult) {}

  bool init(const AnalyzerOptions& options) override {
    ++inits;
    options_ = options;
    return initResult_;
  }
  void analyzeFrame(const std::shared_ptr<cor::VideoSampleGroup>& group, int64_t time) override {
    Frame f{time, {}};
    for (const auto& s : group->samples) {
      const AVFrame* frame = s && s->GetFrame() ? s->GetFrame().get() : nullptr;
      f.sizes.emplace_back(frame ? frame->width : 0, frame ? frame->height : 0);
    }
    frames.push_back(f);
    if (keepImages && !group->samples.empty() && group->samples.front()) {
      const auto image = util::FrameConversion::frameToMat(group->samples.front()->GetFrame());
      images.push_back(image ? image->clone() : cv::Mat());
    }
    if (onFrame) onFrame(frames.size());
  }
  bool usesFramesWithin(int64_t leftMs) const override { return leftMs >= leastLeftMs; }
  bool usesFrameAhead(int64_t ahead) const override {
    return !used || used(static_cast<int64_t>(frames.size()) + ahead - 1);
  }
  void finish() override { ++finishes; }
  std::shared_ptr<DetectedObjects> getResult() override { return result; }

  int inits = 0;
  int finishes = 0;
  AnalyzerOptions options_;
  std::vector<Frame> frames;
  // With keepImages, each unit's first sample as a BGR image.
  bool keepImages = false;
  std::vector<cv::Mat> images;
  std::shared_ptr<DetectedObjects> result;
  std::function<void(size_t)> onFrame;
  // The least time before the range's end a frame it takes may have.
  int64_t leastLeftMs = 0;
  // The frames (by their place in the pass) it looks at; all without.
  std::function<bool(int64_t)> used;

 private:
  bool initResult_;
};

TEST(FarsightFrameParser, SamplingStep) {
  struct Case {
    int num, den, step;
  };
  const Case cases[] = {{12, 1, 1}, {24, 1, 1}, {25, 1, 1}, {30000, 1001, 2}, {30, 1, 2},
                        {50, 1, 3}, {60000, 1001, 4}, {60, 1, 4}, {1, 1, 1}, {0, 1, 1}};
  for (const Case& c : cases) EXPECT_EQ(FrameParser::samplingStep(c.num, c.den), c.step) << c.num << "/" << c.den;
}

// Steps for each rate over a clip of its own, the times of the analysed
// units against ffprobe's frame times, progress and completion.
TEST(FarsightFrameParser, SamplesAboutFifteenFramesASecondAtTheFramesTimes) {
  struct Case {
    const char* rate;
    int step;
  };
  const Case cases[] = {{"12", 1}, {"24", 1}, {"25", 1}, {"30000/1001", 2},
                        {"30", 2}, {"50", 3}, {"60000/1001", 4}, {"60", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const std::string clip = plainClip(c.rate, 20);
    ASSERT_FALSE(clip.empty());
    const std::vector<int64_t> probed = probeFrameTimes(clip);
    ASSERT_EQ(probed.size(), 20u);
    auto analyzer = std::make_shared<RecordingAnalyzer>();
    FrameParser parser(params({clip}, "", probed.back() + 1));
    parser.setMultiTargetAnalyzer(analyzer);
    const ParserRun run = runParser(parser);
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.succeed);
    EXPECT_EQ(run.started, 1);
    EXPECT_EQ(run.finishedCount, 1);
    std::vector<int64_t> expected;
    for (size_t i = 0; i < probed.size(); i += c.step) expected.push_back(probed[i]);
    std::vector<int64_t> got;
    for (const auto& f : analyzer->frames) got.push_back(f.time);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1) << i;
    ASSERT_FALSE(run.progress.empty());
    for (size_t i = 0; i + 1 < run.progress.size(); ++i) EXPECT_LE(run.progress[i], 0.8f);
    EXPECT_TRUE(run.progressBeforeFinish1);
    EXPECT_EQ(analyzer->finishes, 1);
    EXPECT_EQ(analyzer->options_.min_track_length, 30);
    EXPECT_EQ(analyzer->options_.width, 640);
    EXPECT_EQ(analyzer->options_.height, 320);
    EXPECT_EQ(analyzer->options_.duration, probed.back() + 1);
  }
}

TEST(FarsightFrameParser, FailureTable) {
  const std::string clip = plainClip("25", 10);
  const QString garbage = testing::testHome() + "/garbage.mp4";
  ASSERT_TRUE(testing::writeFile(garbage, "not a video at all"));
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    bool withAnalyzer;
    bool initResult;
    const char* line;
  };
  const Case cases[] = {
      {"no path", {}, true, true, nullptr},
      {"unreadable file", {garbage.toStdString()}, true, true, "Failed to initialize video reader."},
      {"no analyzer", {clip}, false, true, "Please set analyzer before start to parse frames!!!"},
      {"init false", {clip}, true, false, "Failed to initialize multi-target analyzer. Options.width=640 options.height=320"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto analyzer = std::make_shared<RecordingAnalyzer>(c.initResult);
    auto hero = std::make_shared<RecordingAnalyzer>();
    FrameParser parser(params(c.paths, "", 400));
    if (c.withAnalyzer) {
      parser.setMultiTargetAnalyzer(analyzer);
      parser.setHeroFollowAnalyzer(hero);
    }
    LogCapture log;
    const ParserRun run = runParser(parser);
    const std::string text = log.text();
    EXPECT_TRUE(run.finished);
    EXPECT_FALSE(run.succeed);
    EXPECT_EQ(run.finishedCount, 1);
    EXPECT_TRUE(analyzer->frames.empty());
    EXPECT_EQ(hero->inits, 0);  // later analyzers are not initialised
    if (c.line) { EXPECT_EQ(testing::occurrences(text, c.line), 1u) << text; }
  }
}

// A file cut short behind its index: the reader reports an error part way.
// The frames read so far are analysed, the analyzers finished, progress
// reaches 1.0 and the run reports false.
TEST(FarsightFrameParser, ReadErrorFailsTheRunAfterFinishing) {
  const std::string clip = truncatedClip();
  ASSERT_FALSE(clip.empty());
  auto analyzer = std::make_shared<RecordingAnalyzer>();
  FrameParser parser(params({clip}, "", 1600));
  parser.setMultiTargetAnalyzer(analyzer);
  LogCapture log;
  const ParserRun run = runParser(parser);
  EXPECT_TRUE(run.finished);
  EXPECT_FALSE(run.succeed);
  EXPECT_TRUE(run.progressBeforeFinish1);
  EXPECT_FALSE(analyzer->frames.empty());
  EXPECT_LT(analyzer->frames.size(), 40u);
  EXPECT_EQ(analyzer->finishes, 1);
  EXPECT_EQ(testing::occurrences(log.text(), "Error occurred while getting frames from video, desc: "), 1u);
}

// An abort from another thread ends the run after the frame in progress:
// finished with false, no progress 1.0, the analyzers still finished.
TEST(FarsightFrameParser, AbortFromAnotherThread) {
  const std::string clip = plainClip("25", 40);
  auto analyzer = std::make_shared<RecordingAnalyzer>();
  FrameParser parser(params({clip}, "", 1600));
  analyzer->onFrame = [&](size_t n) {
    if (n == 3) std::thread([&] { parser.abort(); }).join();
  };
  parser.setMultiTargetAnalyzer(analyzer);
  LogCapture log;
  const ParserRun run = runParser(parser);
  EXPECT_TRUE(run.finished);
  EXPECT_FALSE(run.succeed);
  EXPECT_EQ(analyzer->frames.size(), 3u);
  EXPECT_EQ(analyzer->finishes, 1);
  for (float p : run.progress) EXPECT_LT(p, 1.0f);
  EXPECT_EQ(testing::occurrences(log.text(), "Abort analysis task before reaching to video end!!!"), 1u);
}

// Footage without an offset: no renderer, and neither lead direction nor
// saliency, even when set; the analyzers see the decoded frames.
TEST(FarsightFrameParser, WithoutOffsetNothingIsRendered) {
  const std::string clip = plainClip("30", 12);
  auto multi = std::make_shared<RecordingAnalyzer>();
  auto hero = std::make_shared<RecordingAnalyzer>();
  auto lead = std::make_shared<RecordingAnalyzer>();
  auto saliency = std::make_shared<RecordingAnalyzer>();
  FrameParser parser(params({clip}, "", 400));
  parser.setMultiTargetAnalyzer(multi);
  parser.setHeroFollowAnalyzer(hero);
  parser.setLeadDirectionAnalyzer(lead);
  parser.setSaliencyTargetAnalyzer(saliency);
  const ParserRun run = runParser(parser);
  EXPECT_TRUE(run.succeed);
  EXPECT_EQ(multi->frames.size(), 6u);
  EXPECT_EQ(hero->frames.size(), 6u);
  for (const auto& f : multi->frames) EXPECT_EQ(f.sizes, (std::vector<std::pair<int, int>>{{64, 32}}));
  EXPECT_EQ(lead->inits + saliency->inits, 0);
  EXPECT_TRUE(lead->frames.empty() && saliency->frames.empty());

  // Only those two set: nothing to analyse.
  FrameParser second(params({clip}, "", 400));
  second.setLeadDirectionAnalyzer(lead);
  second.setSaliencyTargetAnalyzer(saliency);
  LogCapture log;
  EXPECT_FALSE(runParser(second).succeed);
  EXPECT_EQ(testing::occurrences(log.text(), "Please set analyzer before start to parse frames!!!"), 1u);
}

// A multi-target analyzer, a lead-direction one (with a result) and a
// saliency one.
struct LeadAndSaliency {
  LeadAndSaliency() { lead->result = std::make_shared<DetectedObjects>(); }
  // The parser run with them (the saliency pass where the saliency analyzer
  // names the frames it uses), what it logs in `logged`. (The capture ends
  // with the run: gtest's failure lines would go into it too.)
  ParserRun run(FrameParser& parser, std::string& logged) const {
    parser.setMultiTargetAnalyzer(multi);
    parser.setLeadDirectionAnalyzer(lead);
    if (saliency->used) parser.setSaliencyTargetAnalyzer(saliency);
    LogCapture log;
    ParserRun r = runParser(parser);
    logged = log.text();
    return r;
  }
  std::shared_ptr<RecordingAnalyzer> multi = std::make_shared<RecordingAnalyzer>();
  std::shared_ptr<RecordingAnalyzer> lead = std::make_shared<RecordingAnalyzer>();
  std::shared_ptr<RecordingAnalyzer> saliency = std::make_shared<RecordingAnalyzer>();
};

class CameraParser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY) for OpenGL";
  }
};

// A camera file: the flat analyzers get one 640 x 320 panorama per sampled
// unit, the lead analyzer the decoded frame; the saliency pass sees every
// unit with the lead result.
TEST_F(CameraParser, RendersPanoramasAndRunsTheSaliencyPass) {
  const std::string clip = cameraClip(6);
  ASSERT_FALSE(clip.empty());
  auto multi = std::make_shared<RecordingAnalyzer>();
  auto lead = std::make_shared<RecordingAnalyzer>();
  lead->result = std::make_shared<DetectedObjects>();
  auto saliency = std::make_shared<RecordingAnalyzer>();
  FrameParser parser(params({clip}, cameraOffset(), 200));
  parser.setMultiTargetAnalyzer(multi);
  parser.setLeadDirectionAnalyzer(lead);
  parser.setSaliencyTargetAnalyzer(saliency);
  const ParserRun run = runParser(parser);
  EXPECT_TRUE(run.succeed);
  ASSERT_EQ(multi->frames.size(), 3u);
  for (const auto& f : multi->frames) EXPECT_EQ(f.sizes, (std::vector<std::pair<int, int>>{{640, 320}}));
  ASSERT_EQ(lead->frames.size(), 3u);
  for (const auto& f : lead->frames) EXPECT_EQ(f.sizes, (std::vector<std::pair<int, int>>{{3840, 1920}}));
  EXPECT_EQ(lead->options_.offset, cameraOffset());
  EXPECT_TRUE(multi->options_.offset.empty());
  EXPECT_EQ(saliency->frames.size(), 6u);
  EXPECT_EQ(saliency->options_.lead_direction, lead->result);
  EXPECT_EQ(saliency->options_.min_track_length, 0);
  EXPECT_FALSE(saliency->options_.dual_file);
  EXPECT_EQ(saliency->finishes, 1);
  bool pastMain = false;
  for (float p : run.progress) {
    if (p > 0.8f) pastMain = true;
    EXPECT_LE(p, 1.0f);
  }
  EXPECT_TRUE(pastMain);
  EXPECT_TRUE(run.progressBeforeFinish1);

  // A failing saliency init fails the run.
  auto refusing = std::make_shared<RecordingAnalyzer>(false);
  FrameParser second(params({clip}, cameraOffset(), 200));
  second.setLeadDirectionAnalyzer(lead);
  second.setSaliencyTargetAnalyzer(refusing);
  LogCapture log;
  EXPECT_FALSE(runParser(second).succeed);
  EXPECT_EQ(testing::occurrences(log.text(),
                                 "Failed to initialize saliency_target_analyzer_. Options.width=640 options.height=320"),
            1u);

  // A saliency analyzer that can use no frame less than 100 ms before the
  // range's end (200 ms) is handed the frames up to 100 ms and no later one,
  // and the run ends as a whole one.
  auto early = std::make_shared<RecordingAnalyzer>();
  early->leastLeftMs = 100;
  FrameParser third(params({clip}, cameraOffset(), 200));
  third.setLeadDirectionAnalyzer(lead);
  third.setSaliencyTargetAnalyzer(early);
  const ParserRun cut = runParser(third);
  EXPECT_TRUE(cut.succeed);
  ASSERT_EQ(early->frames.size(), 4u);
  EXPECT_EQ(early->frames.back().time, 100);
  EXPECT_EQ(early->finishes, 1);
  ASSERT_FALSE(cut.progress.empty());
  EXPECT_EQ(cut.progress.back(), 1.0f);
}

// One decode of the clip serves both passes: the first pass's analyzers get
// every sampled frame, the saliency pass every unit in order, with its
// picture at half size where a search from the clip's start looks at it
// (every fifth), from the same decode. A saliency pass that then uses a
// frame that decode does not hold (it follows a region) goes on from that
// frame on a decode of its own, and gets every frame it uses with the same
// pictures. Without a saliency pass, frames the first pass does not look at
// are left out of decoding where the decoder can (the camera file's
// B-frames). So too on files other programs write from the camera file (the
// lens offset given as the footage's): HEVC with B-frames, and a cut that
// begins with frames that are not key frames, after B-frame pyramids.
TEST_F(CameraParser, OneDecodeServesBothPassesUntilTheSaliencyPassUsesAFrameItDoesNotHold) {
  const std::string camera = cameraClip(30);
  ASSERT_FALSE(camera.empty());
  const std::string pyramid = fixture("camera_30_pyramid_8.mp4", [&](const std::string& out) {
    return ffmpeg({"-i", camera, "-map", "0:v", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                   "-x264-params", "keyint=8:bframes=3:b-pyramid=normal", "-f", "mp4", out});
  });
  struct Case {
    std::string clip;
    // Whether the first pass surely leaves frames out.
    bool leavesOut;
  };
  const Case cases[] = {
      {camera, true},
      {fixture("camera_30_hevc.mp4",
               [&](const std::string& out) {
                 return ffmpeg({"-i", camera, "-map", "0:v", "-c:v", "libx265", "-preset", "ultrafast", "-pix_fmt",
                                "yuv420p", "-x265-params", "keyint=12:bframes=4:log-level=error", "-f", "mp4", out});
               }),
       false},
      {fixture("camera_30_cut_not_key_first.mp4",
               [&](const std::string& out) {
                 return !pyramid.empty() &&
                        ffmpeg({"-i", pyramid, "-ss", "0.1", "-c", "copy", "-copyinkf", "-f", "mp4", out});
               }),
       false},
  };
  // The saliency passes: none; one that searches to the end (every fifth
  // frame); one that follows a region from the detection at frame 15 on.
  constexpr int64_t kFollowedFrom = 16;
  struct Pass {
    const char* name;
    std::function<bool(int64_t)> used;
    int decodes;
  };
  const Pass passes[] = {
      {"without the saliency pass", nullptr, 1},
      {"a saliency pass that searches", [](int64_t i) { return i % 5 == 0; }, 1},
      {"a saliency pass that follows a region", [](int64_t i) { return i % 5 == 0 || i >= kFollowedFrom; }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    ASSERT_FALSE(c.clip.empty());
    const std::vector<int64_t> probed = probeFrameTimes(c.clip);
    const size_t frames = probed.size();
    ASSERT_GT(frames, 20u);
    std::vector<cv::Mat> searched;
    for (const Pass& pass : passes) {
      SCOPED_TRACE(pass.name);
      LeadAndSaliency analyzers;
      const auto& [multi, lead, saliency] = analyzers;
      saliency->used = pass.used;
      saliency->keepImages = true;
      FrameParser parser(params({c.clip}, cameraOffset(), 1000));
      std::string logged;
      const ParserRun run = analyzers.run(parser, logged);
      EXPECT_TRUE(run.succeed);
      EXPECT_EQ(parser.decodesOfTheClip(), pass.decodes);
      ASSERT_EQ(multi->frames.size(), (frames + 1) / 2);
      for (const auto& f : multi->frames) EXPECT_EQ(f.sizes, (std::vector<std::pair<int, int>>{{640, 320}}));
      ASSERT_EQ(lead->frames.size(), (frames + 1) / 2);
      for (size_t i = 0; i < lead->frames.size(); ++i) {
        EXPECT_NEAR(lead->frames[i].time, probed[2 * i], 1) << i;
        EXPECT_EQ(lead->frames[i].time, multi->frames[i].time);
        EXPECT_EQ(lead->frames[i].sizes, (std::vector<std::pair<int, int>>{{3840, 1920}})) << i;
      }
      EXPECT_EQ(testing::occurrences(logged, "The first pass left "), 1u);
      // The first pass's left-out frames lie between its sampled ones.
      if (c.leavesOut) {
        EXPECT_EQ(testing::occurrences(logged, "The first pass left 0 of"), 0u);
      }
      if (!pass.used) {
        EXPECT_TRUE(saliency->frames.empty());
        continue;
      }
      EXPECT_EQ(saliency->options_.lead_direction, lead->result);
      // Every unit in order at the file's frame times; a frame the pass
      // uses with its half-size picture, one it does not without samples
      // (the frames before the one it goes on from on its own decode), or
      // as its own decode gives it after.
      ASSERT_EQ(saliency->frames.size(), frames);
      size_t image = 0;
      std::vector<cv::Mat> pictures(frames);
      for (size_t i = 0; i < frames; ++i) {
        EXPECT_NEAR(saliency->frames[i].time, probed[i], 1) << i;
        const auto& sizes = saliency->frames[i].sizes;
        if (pass.used(static_cast<int64_t>(i))) {
          EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{1920, 960}})) << i;
        } else if (pass.decodes == 1 || static_cast<int64_t>(i) < kFollowedFrom) {
          EXPECT_TRUE(sizes.empty()) << i;
        }
        if (!sizes.empty()) {
          ASSERT_LT(image, saliency->images.size());
          pictures[i] = saliency->images[image++];
        }
      }
      const int64_t held = pass.decodes == 1 ? static_cast<int64_t>(frames) : kFollowedFrom;
      EXPECT_EQ(testing::occurrences(logged, "The saliency pass analysed " + std::to_string(held) +
                                                 " frames of the first pass's decode"),
                1u);
      if (pass.decodes == 1) {
        searched = pictures;
        continue;
      }
      EXPECT_EQ(testing::occurrences(logged, "The saliency pass analysed " + std::to_string(frames - held) +
                                                 " frames of its own decode from frame " + std::to_string(held)),
                1u);
      // The searching pass's pictures, from the first pass's decode, are
      // those of the frames the following pass took from its own.
      ASSERT_EQ(searched.size(), frames);
      for (size_t i = 0; i < frames; i += 5) {
        ASSERT_FALSE(pictures[i].empty()) << i;
        ASSERT_FALSE(searched[i].empty()) << i;
        EXPECT_EQ(cv::norm(pictures[i], searched[i], cv::NORM_INF), 0.0) << i;
      }
    }
  }
}

// A saliency pass held back (here no lead direction is settled before the
// first pass ends) holds at most 16 half-size pictures of the first pass's
// decode: from the first frame it uses past them it goes on on a decode of
// its own, and still gets every frame it uses, in order.
TEST_F(CameraParser, TheSaliencyPassHoldsABoundedNumberOfPicturesOfTheFirstPassesDecode) {
  const std::string camera = cameraClip(30);
  ASSERT_FALSE(camera.empty());
  const std::string clip = fixture("camera_30_looped_3.mp4", [&](const std::string& out) {
    return ffmpeg({"-stream_loop", "2", "-i", camera, "-map", "0:v", "-c:v", "libx264", "-preset", "veryfast",
                   "-pix_fmt", "yuv420p", "-x264-params", "keyint=30:bframes=3", "-f", "mp4", out});
  });
  ASSERT_FALSE(clip.empty());
  const std::vector<int64_t> probed = probeFrameTimes(clip);
  ASSERT_EQ(probed.size(), 90u);
  LeadAndSaliency analyzers;
  const auto& saliency = analyzers.saliency;
  saliency->used = [](int64_t i) { return i % 5 == 0; };
  FrameParser parser(params({clip}, cameraOffset(), 3000));
  std::string logged;
  const ParserRun run = analyzers.run(parser, logged);
  EXPECT_TRUE(run.succeed);
  EXPECT_EQ(parser.decodesOfTheClip(), 2);
  ASSERT_EQ(saliency->frames.size(), probed.size());
  for (size_t i = 0; i < probed.size(); ++i) {
    EXPECT_NEAR(saliency->frames[i].time, probed[i], 1) << i;
    if (i % 5 == 0) {
      EXPECT_EQ(saliency->frames[i].sizes, (std::vector<std::pair<int, int>>{{1920, 960}})) << i;
    } else if (i < 80) {
      EXPECT_TRUE(saliency->frames[i].sizes.empty()) << i;
    }
  }
  EXPECT_EQ(testing::occurrences(logged, "The saliency pass analysed 80 frames of the first pass's decode"), 1u);
  EXPECT_EQ(testing::occurrences(logged, "The saliency pass analysed 10 frames of its own decode from frame 80"), 1u);
}

// On a software renderer (llvmpipe under Xvfb) the CPU blend plan draws
// the analysis picture of a one-file recording, and it shows the camera's
// scene as the renderer's flat panorama does (within the bound the
// renderer's own picture is held to, about 26.6 dB).
TEST_F(CameraParser, OnASoftwareRendererThePlanDrawsTheAnalysisPicture) {
  const std::string clip = cameraClip(6);
  ASSERT_FALSE(clip.empty());
  auto multi = std::make_shared<RecordingAnalyzer>();
  multi->keepImages = true;
  FrameParser parser(params({clip}, cameraOffset(), 200));
  parser.setMultiTargetAnalyzer(multi);
  LogCapture log;
  EXPECT_TRUE(runParser(parser).succeed);
  EXPECT_EQ(testing::occurrences(log.text(), "The analysis picture is drawn by the CPU blend plan, the renderer is llvmpipe"),
            1u)
      << log.text();
  cv::Mat expected;
  cv::resize(cameraScene(), expected, cv::Size(640, 320), 0, 0, cv::INTER_AREA);
  ASSERT_EQ(multi->images.size(), 3u);
  for (const cv::Mat& image : multi->images) {
    ASSERT_EQ(image.size(), expected.size());
    ASSERT_EQ(image.type(), expected.type());
    std::printf("analysis picture against the scene: %.2f dB\n", cv::PSNR(image, expected));
    EXPECT_GT(cv::PSNR(image, expected), 24.0);
  }
}

// A turning camera with its stabiliser: the plan's analysis pictures are
// the renderer's flat panoramas of the same units, within what lies between
// the two unstabilised (about 24.4 dB; turned by the stabiliser at each
// frame's own time, the plan's would lie 10-13 dB from the renderer's).
// Nine frames of a camera turning at 60 degrees a second, and its stabiliser.
std::string turningClip(std::shared_ptr<orxrender::SequenceStabilizer>& stabilizer) {
  const std::string clip = fixture("turning_9.corv", [](const std::string& out) {
    synthcam::Options o;
    o.frames = 9;
    o.fps = 30.0;
    o.rotateDegPerSecond = 60.0;
    std::string error;
    return synthcam::WriteCameraFile(o, out + ".frames", out, nullptr, error) == 0;
  });
  if (clip.empty()) return clip;
  auto asset = std::make_shared<orxrender::VideoAsset>(clip, orxrender::kNoNetworkId);
  if (!asset->Parse(0x1021D)) return {};
  stabilizer = std::dynamic_pointer_cast<orxrender::SequenceStabilizer>(StabilizerCache::createStabilizer(asset.get()));
  return clip;
}

// Every every-th video unit of the clip's first 300 ms, at most count, each
// sample stamped with its unit's time (as the parser stamps them).
std::vector<std::shared_ptr<cor::MediaUnit>> stampedUnits(const std::string& clip, int every, size_t count) {
  std::vector<std::shared_ptr<cor::MediaUnit>> units;
  cor::SingleVideoReader reader(clip, 0, 300, nullptr, false);
  cor::VideoReaderOptions options;
  options.softwareDecoder = true;
  if (reader.Init(&options)) return units;
  int n = 0;
  std::shared_ptr<cor::MediaUnit> unit;
  while (units.size() < count && reader.ReadNextUnit(unit) == nullptr && unit) {
    if (unit->type != cor::kMediaUnitVideo || n++ % every != 0) continue;
    for (const auto& sample : unit->samples)
      if (sample && sample->GetMeta()) sample->GetMeta()->sampleTime = static_cast<double>(unit->timeMs);
    units.push_back(unit);
  }
  return units;
}

TEST_F(CameraParser, ThePlansAnalysisPictureIsTheRenderersOnATurningStabilisedCamera) {
  std::shared_ptr<orxrender::SequenceStabilizer> stabilizer;
  const std::string clip = turningClip(stabilizer);
  ASSERT_FALSE(clip.empty());
  ASSERT_NE(stabilizer, nullptr);
  auto multi = std::make_shared<RecordingAnalyzer>();
  multi->keepImages = true;
  FrameParser parser(params({clip}, cameraOffset(), 300));
  parser.setMultiTargetAnalyzer(multi);
  parser.setStabilizer(stabilizer);
  LogCapture log;
  EXPECT_TRUE(runParser(parser).succeed);
  EXPECT_EQ(testing::occurrences(log.text(), "The analysis picture is drawn by the CPU blend plan"), 1u);
  ASSERT_EQ(multi->images.size(), 5u);  // every other frame of 9

  // The renderer's pictures of the same units.
  const auto env = std::make_shared<Oryol::OffscreenEnv>();
  ASSERT_TRUE(env->IsValid());
  FlatRender render;
  RenderBase::Config config;
  config.offset = cameraOffset();
  config.stabilizer = stabilizer;
  ASSERT_TRUE(render.init(config, env));
  const auto units = stampedUnits(clip, 2, multi->images.size());
  ASSERT_EQ(units.size(), multi->images.size());
  for (size_t k = 0; k < units.size(); ++k) {
    const auto& unit = units[k];
    const auto sample = cor::NewMediaSampleWithFrame(cor::NewVideoFrame(640, 320, AV_PIX_FMT_YUV420P, 32));
    ASSERT_TRUE(render.renderToSample(unit, sample));
    const auto engine = util::FrameConversion::frameToMat(sample->GetFrame());
    ASSERT_TRUE(engine);
    const double db = cv::PSNR(multi->images[k], *engine);
    std::printf("frame at %lld ms: the plan's picture against the renderer's %.2f dB\n",
                static_cast<long long>(unit->timeMs), db);
    EXPECT_GT(db, 22.0) << unit->timeMs;
  }
}

// The saliency pass's 832 x 416 panorama turned to the lead direction: on a
// software renderer the plan draws it, and the plan's picture of each frame
// of the turning stabilised camera is the renderer's flat panorama turned by
// the same model rotation, within the bound of the analysis picture above
// (25.0-25.1 dB; the lead's tilt taken the other way lies 11-12 dB from
// it, a turn about other axes 19).
TEST_F(CameraParser, ThePlansSaliencyPanoramaIsTheRenderersTurnedToTheLead) {
  std::shared_ptr<orxrender::SequenceStabilizer> stabilizer;
  const std::string clip = turningClip(stabilizer);
  ASSERT_FALSE(clip.empty());
  ASSERT_NE(stabilizer, nullptr);
  const auto env = std::make_shared<Oryol::OffscreenEnv>();
  ASSERT_TRUE(env->IsValid());
  constexpr int kWidth = SaliencyTargetAnalyzer::kPanoramaWidth, kHeight = SaliencyTargetAnalyzer::kPanoramaHeight;
  LogCapture log;
  const auto plan = softwareAnalysisPlan(cameraOffset(), kWidth, kHeight, false, stabilizer, "The saliency pass's panorama");
  ASSERT_NE(plan, nullptr) << "llvmpipe is the renderer under Xvfb";
  EXPECT_EQ(testing::occurrences(log.text(), "The saliency pass's panorama is drawn by the CPU blend plan"), 1u);
  FlatRender render;
  RenderBase::Config config;
  config.offset = cameraOffset();
  config.width = kWidth;
  config.height = kHeight;
  config.stabilizer = stabilizer;
  ASSERT_TRUE(render.init(config, env));
  auto* owner = dynamic_cast<orxrender::SphereRotationOwner*>(render.renderModel().get());
  ASSERT_NE(owner, nullptr);
  // Lead directions as the lead controller gives them: turns about the
  // vertical, and one tilted as well.
  const glm::mat4 leads[] = {
      glm::mat4(1.0f),
      glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f)),
      glm::rotate(glm::rotate(glm::mat4(1.0f), glm::radians(-60.0f), glm::vec3(0.0f, 1.0f, 0.0f)),
                  glm::radians(25.0f), glm::vec3(1.0f, 0.0f, 0.0f)),
  };
  const auto units = stampedUnits(clip, 3, 3);
  ASSERT_EQ(units.size(), 3u);
  for (const auto& unit : units) {
    const auto group = std::make_shared<cor::VideoSampleGroup>(unit->samples,
                                                               std::vector<std::shared_ptr<cor::MediaSample>>{});
    for (size_t l = 0; l < std::size(leads); ++l) {
      render.updateFrame(group);
      owner->SetRotationMatrix(leads[l]);
      const cv::Mat engine = withoutAlpha(render.renderToImage());  // red first
      const std::array<float, 9> content = cor::ContentTurn(leads[l]);
      std::string error;
      const auto panorama = planPanorama(*plan, unit->samples.front(), &content, error);
      ASSERT_NE(panorama, nullptr) << error;
      const auto bgr = util::FrameConversion::frameToMat(panorama);
      ASSERT_TRUE(bgr && !engine.empty());
      cv::Mat rgb;
      cv::cvtColor(*bgr, rgb, cv::COLOR_BGR2RGB);
      ASSERT_EQ(rgb.size(), engine.size());
      const double db = cv::PSNR(rgb, engine);
      std::printf("frame at %lld ms, lead %zu: the plan's panorama against the renderer's %.2f dB\n",
                  static_cast<long long>(unit->timeMs), l, db);
      EXPECT_GT(db, 22.0) << unit->timeMs << " ms, lead " << l;
    }
  }
}

TEST_F(CameraParser, TwoFileRecording) {
  const auto paths = twoFileClip(6);
  for (const auto& p : paths) ASSERT_FALSE(p.empty());
  auto multi = std::make_shared<RecordingAnalyzer>();
  auto lead = std::make_shared<RecordingAnalyzer>();
  FrameParser parser(params(paths, cameraOffset(), 200));
  parser.setMultiTargetAnalyzer(multi);
  parser.setLeadDirectionAnalyzer(lead);
  EXPECT_TRUE(runParser(parser).succeed);
  ASSERT_EQ(multi->frames.size(), 3u);
  for (const auto& f : multi->frames) EXPECT_EQ(f.sizes, (std::vector<std::pair<int, int>>{{640, 320}}));
  ASSERT_EQ(lead->frames.size(), 3u);
  for (const auto& f : lead->frames) EXPECT_EQ(f.sizes, (std::vector<std::pair<int, int>>{{1920, 1920}, {1920, 1920}}));
}

// Footage that needs stitching but whose renderer cannot be made (an offset
// no lens model comes from) fails the run with its line, rather than
// rendering through a renderer that does not exist.
TEST_F(CameraParser, NoRendererFailsTheRun) {
  auto multi = std::make_shared<RecordingAnalyzer>();
  FrameParser parser(params({cameraClip(6)}, "not an offset", 200));
  parser.setMultiTargetAnalyzer(multi);
  LogCapture log;
  const ParserRun run = runParser(parser);
  EXPECT_TRUE(run.finished);
  EXPECT_FALSE(run.succeed);
  EXPECT_TRUE(multi->frames.empty());
  EXPECT_EQ(testing::occurrences(log.text(), "Failed to initialize rendering context"), 1u) << log.text();
}

}  // namespace
}  // namespace atelier
