// The timeline export job on ffmpeg-made clips with the test frame render:
// every exported file is read back by ffprobe and decoded, and the codes the
// render drew into each frame tell which clip and source time made it.
#include "exporter/renderExporter.h"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>

#include <gtest/gtest.h>

#include "exporter/ExporterErrors.h"
#include "exporter_testing/LogCapture.h"
#include "render_export_support.h"
#include "test_enhancement.h"
#include "knifebase/AsideFile.h"

namespace cor::testing_support {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<ExporterFileClip> FileClip(const std::string& url, int64_t start, int64_t end,
                                           std::vector<ClipSpeedSegment> segments = {}) {
  return std::make_shared<ExporterFileClip>(url, start, end, segments, nullptr);
}

// Code frames with noise in their chroma planes: frames that do not
// compress, so the file grows at the bit rate.
class NoisyChromaRender : public TestFrameRender {
 public:
  std::shared_ptr<Error> RenderMediaSample(const MediaPosition& position, std::shared_ptr<MediaSample>& out,
                                           int32_t insertFollows, const RenderHint& hint) override {
    auto err = TestFrameRender::RenderMediaSample(position, out, insertFollows, hint);
    if (err || !out) return err;
    AVFrame* f = out->GetFrame().get();
    for (int plane = 1; plane < 3; ++plane) {
      for (int y = 0; y < f->height / 2; ++y) {
        for (int x = 0; x < f->width / 2; ++x) f->data[plane][y * f->linesize[plane] + x] = static_cast<uint8_t>(random_());
      }
    }
    return nullptr;
  }

 private:
  std::minstd_rand random_{7};
};

std::string ReadText(const std::string& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RenderExporterTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<ScratchDir>("render_exporter");
    ASSERT_TRUE(MakeClip(Src("av30.mp4"), 30, 4.0, true));
    ASSERT_TRUE(MakeClip(Src("av25.mp4"), 25, 4.0, true));
    ASSERT_TRUE(MakeClip(Src("silent30.mp4"), 30, 2.0, false));
    ASSERT_TRUE(MakeClip(Src("early.mp4"), 30, 2.0, true, 0.2));
    ASSERT_TRUE(MakeClip(Src("hevc.mp4"), 30, 0.5, false, 0.0, "libx265"));
    ASSERT_TRUE(MakeClip(Src("opus.mkv"), 30, 2.0, true, 0.0, "libx264", "libopus"));
    // Opus frames of 10 ms in a container that leaves the frame size open.
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=2", "-f", "lavfi", "-i",
                        "aevalsrc=exprs=0.1*sin(2*PI*440*t):s=48000:c=stereo:d=2", "-c:v", "libx264", "-preset",
                        "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "libopus", "-frame_duration", "10", "-b:a", "128k",
                        Src("opus10.mkv")}));
    // Sound that runs a second past its picture.
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=2", "-f", "lavfi", "-i",
                        "aevalsrc=exprs=0.1*sin(2*PI*440*t):s=48000:c=stereo:d=3", "-c:v", "libx264", "-preset",
                        "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k", Src("longsound.mp4")}));
  }
  static void TearDownTestSuite() { dir_.reset(); }
  static std::string Src(const std::string& name) { return dir_->File(name); }

  void SetUp() override {
    out_ = dir_->File(std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".mp4");
    fs::remove(out_);
    cache_ = dir_->File("cache");
  }
  std::shared_ptr<ExporterInfo> Info(int fps = 30) { return CodeFrameInfo(out_, cache_, fps); }

  static std::unique_ptr<ScratchDir> dir_;
  std::string out_;
  std::string cache_;
};

std::unique_ptr<ScratchDir> RenderExporterTest::dir_;

// One clip: the frames are the source frames in order, as many as the
// duration gives at the output rate; an exact frame rate of 30000/1001 is
// the file's average rate and makes fps 30.
TEST_F(RenderExporterTest, OneClipWritesTheSourceFramesInOrder) {
  const auto sourceMs = ProbeFrameTimesMs(Src("av30.mp4"), "v");
  ASSERT_EQ(sourceMs.size(), 120u);
  struct Case {
    std::shared_ptr<AVRational> frameRate;
    const char* avgRate;
    int64_t frames;
  };
  const Case cases[] = {{nullptr, "30/1", 60}, {std::make_shared<AVRational>(AVRational{30000, 1001}), "30000/1001", 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.avgRate);
    fs::remove(out_);
    auto info = Info(c.frameRate ? 0 : 30);
    info->frameRate = c.frameRate;
    ExportOutcome o;
    RunExport({FileClip(Src("av30.mp4"), 0, 2000)}, info, {}, o);
    ASSERT_EQ(o.finals, 1);
    ASSERT_EQ(o.state, Exporter::kStateFinished) << (o.error ? o.error->desc : "");
    EXPECT_EQ(info->fps, 30);
    const auto v = ProbeStream(out_, "v");
    EXPECT_NEAR(v.frames, c.frames, 1);
    EXPECT_EQ(v.avgFrameRate, c.avgRate);
    EXPECT_NEAR(v.duration, v.frames * (c.frameRate ? 1001.0 / 30000 : 1.0 / 30), 0.002);
    const auto codes = DecodeCodes(out_);
    ASSERT_EQ(static_cast<int64_t>(codes.size()), v.frames);
    for (size_t k = 0; k < codes.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(codes[k].first, (FrameCode{0, sourceMs[k]}));
      EXPECT_EQ(codes[k].second, codes[k].first);
    }
    ASSERT_FALSE(o.progress.empty());
    EXPECT_EQ(o.progress.back(), 1.0);
  }
}

// A configuration that cannot be exported fails at prepare with one error
// that says why, and leaves no file.
TEST_F(RenderExporterTest, RefusedConfigurationsFailPrepare) {
  struct Case {
    const char* name;
    bool noClips;
    int fps;
    const char* text;
  };
  const Case cases[] = {{"no clips", true, 30, "no clips to export"},
                        {"no frame rate", false, 0, "no output frame rate"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::shared_ptr<ExporterClip>> clips;
    if (!c.noClips) clips.push_back(FileClip(Src("av30.mp4"), 0, 1000));
    ExportOutcome o;
    RunExport(clips, Info(c.fps), {}, o);
    EXPECT_EQ(o.finals, 1);
    EXPECT_EQ(o.state, Exporter::kStateError);
    ASSERT_NE(o.error, nullptr);
    EXPECT_NE(o.error->desc.find(c.text), std::string::npos) << o.error->desc;
    EXPECT_FALSE(fs::exists(out_));
  }
}

// Failures of a clip switch end the export with their numbered error.
TEST_F(RenderExporterTest, ClipSwitchFailuresEndWithTheirCode) {
  struct Case {
    const char* name;
    int32_t clipType;
    bool configureResult;
    bool giveRender;
    int32_t code;
    const char* desc;
  };
  const Case cases[] = {
      {"unknown clip type", 7, true, true, kErrInvalidClipType, "invalid clip type!"},
      {"no render", kExporterFileClip, true, false, kErrRenderMissing, "render is null!"},
      {"configure-render false", kExporterFileClip, false, true, kErrConfigureRender, "configuration render failed!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto clip = FileClip(Src("av30.mp4"), 0, 1000);
    clip->type = c.clipType;
    ExportOptions options;
    auto render = options.render;
    options.configure = [&c, render](const ClipInfo&, std::shared_ptr<FrameRenderInfo>& r, const TransformRenderInfo&) {
      if (c.giveRender) r->render = render;
      return c.configureResult;
    };
    ExportOutcome o;
    RunExport({clip}, Info(), options, o);
    EXPECT_EQ(o.finals, 1);
    EXPECT_EQ(o.state, Exporter::kStateError);
    EXPECT_EQ(o.code, 0);
    ASSERT_NE(o.error, nullptr);
    EXPECT_EQ(o.error->code, c.code);
    EXPECT_EQ(o.error->desc, c.desc);
    EXPECT_FALSE(fs::exists(out_));
  }
}

// Only a finished export leaves a file: a cancel right after Start and a
// failing frame render end without one, and a file that was at the
// destination before stays as it was.
TEST_F(RenderExporterTest, CancelAndErrorLeaveTheDestinationAsItWas) {
  struct Case {
    const char* name;
    bool cancel;
    bool oldFile;
    Exporter::State state;
  };
  const Case cases[] = {
      {"cancel", true, false, Exporter::kStateCancelled},
      {"cancel over an old file", true, true, Exporter::kStateCancelled},
      {"failing UpdateSample", false, false, Exporter::kStateError},
      {"failing UpdateSample over an old file", false, true, Exporter::kStateError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(out_);
    if (c.oldFile) std::ofstream(out_) << "an earlier export";
    ExportOptions options;
    auto render = std::make_shared<TestFrameRender>();
    if (!c.cancel) render->FailAt("UpdateSample", 5);
    options.render = render;
    options.cancelAtOnce = c.cancel;
    ExportOutcome o;
    RunExport({FileClip(Src("av30.mp4"), 0, 4000)}, Info(), options, o);
    EXPECT_EQ(o.finals, 1);
    EXPECT_EQ(o.state, c.state);
    if (c.cancel) {
      EXPECT_EQ(o.error, nullptr);
    } else {
      ASSERT_NE(o.error, nullptr);
      EXPECT_EQ(o.error->code, kErrComponentUnit);
      EXPECT_EQ(o.error->desc, "update unit");
    }
    if (c.oldFile) {
      EXPECT_EQ(ReadText(out_), "an earlier export");
    } else {
      EXPECT_FALSE(fs::exists(out_));
    }
    EXPECT_TRUE(knife::AsidesOf(out_).empty());
  }
}

// A writer that cannot start (its folder is missing) is the one failure
// reported with code 1.
// A writer that cannot start: an encoder that does not open gives code 1 (the
// caller tries the software encoder), a destination that cannot be made
// gives 0 with the destination and the file system's cause (no encoder makes
// such a file).
TEST_F(RenderExporterTest, WriterThatCannotStartGivesCodeOne) {
  struct Case {
    const char* what;
    std::string dest;
    bool encoderFails;
    int code;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"an encoder that does not open", dir_->File("encoder.mp4"), true, 1, ""},
      {"a folder that is not there", dir_->File("missing-folder/out.mp4"), false, 0,
       "cannot write " + dir_->File("missing-folder/out.mp4") + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto info = Info();
    info->destFile = c.dest;
    LogCapture log;
    ExportOutcome o;
    ExportOptions options;
    if (c.encoderFails)
      options.setup = [](RenderExporter& job) {
        job.SetEncoderSettingsCallback(
            [](InputSettings& settings) { SetSetting<InputSettingKey::kCodecID>(settings, AV_CODEC_ID_NONE); });
      };
    RunExport({FileClip(Src("av30.mp4"), 0, 1000)}, info, options, o);
    EXPECT_EQ(o.finals, 1);
    EXPECT_EQ(o.state, Exporter::kStateError);
    EXPECT_EQ(o.code, c.code);
    ASSERT_NE(o.error, nullptr);
    if (!c.cause.empty()) {
      EXPECT_EQ(o.error->desc, c.cause);
    }
    EXPECT_NE(log.text().find("start writing failed ~~~~"), std::string::npos);
  }
}

// A write that fails while units still wait in the job queue (the file
// reaches the process's file-size limit): one error, no file.
TEST_F(RenderExporterTest, WriterErrorWithUnitsQueuedEndsOnce) {
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  LogCapture log;
  ExportOutcome o;
  ExportOptions options;
  options.render = std::make_shared<NoisyChromaRender>();
  RunExport({FileClip(Src("av30.mp4"), 0, 4000)}, Info(), options, o);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(o.finals, 1);
  EXPECT_EQ(o.state, Exporter::kStateError);
  EXPECT_EQ(o.code, 0);
  ASSERT_NE(o.error, nullptr);
  EXPECT_EQ(o.error->code, AVERROR(EFBIG)) << o.error->desc;
  // The failure came while writing, not when the file was closed.
  EXPECT_EQ(log.text().find("wait writer finish writing"), std::string::npos);
  EXPECT_FALSE(fs::exists(out_));
  EXPECT_TRUE(knife::AsidesOf(out_).empty());
}

// An event of a code the job does not have is only logged.
TEST_F(RenderExporterTest, UnknownEventOnlyLogs) {
  LogCapture log;
  ExportOutcome o;
  ExportOptions options;
  options.setup = [](RenderExporter& job) { job.PostEvent(9); };
  RunExport({FileClip(Src("av30.mp4"), 0, 500)}, Info(), options, o);
  EXPECT_EQ(o.finals, 1);
  EXPECT_EQ(o.state, Exporter::kStateFinished);
  EXPECT_TRUE(o.messages.empty());
  EXPECT_EQ(llog_testing::occurrences(log.text(), "unknown event: 9"), 1u);
}

// A clip whose hardware decoding fell back to software (no hardware here)
// gives exactly one message per clip with the codec's code.
TEST_F(RenderExporterTest, SoftwareDecodingFallBackGivesOneMessage) {
  auto info = Info();
  info->softwareDecoder = false;
  LogCapture log;
  ExportOutcome o;
  RunExport({FileClip(Src("hevc.mp4"), 0, 500)}, info, {}, o);
  EXPECT_EQ(o.state, Exporter::kStateFinished);
  EXPECT_EQ(o.messages, std::vector<int32_t>{1});
  EXPECT_EQ(llog_testing::occurrences(log.text(), "exporter message : switchToSoftwareDecodeH265"), 1u);
}

}  // namespace
}  // namespace cor::testing_support

namespace cor::testing_support {
namespace {

// Hands the cached frame of a turn-back unit back as it is, so that the
// replay shows the frames written forward.
class ReplayRender : public TestFrameRender {
 public:
  std::shared_ptr<Error> RenderTurnBackMediaSample(const MediaPosition& position, const std::shared_ptr<MediaSample>& in,
                                                   std::shared_ptr<MediaSample>& out) override {
    TestFrameRender::RenderTurnBackMediaSample(position, in, out);
    out = in;
    return nullptr;
  }
};

// Turn back on a 4 s clip at 30 fps: the 120 frames forward, then the same
// 120 backwards; progress reaches one half at the turn and 1 at the end.
TEST_F(RenderExporterTest, TurnBackReplaysTheFramesBackwards) {
  auto info = Info();
  info->turnBack = true;
  ExportOptions options;
  auto render = std::make_shared<ReplayRender>();
  options.render = render;
  ExportOutcome o;
  RunExport({FileClip(Src("av30.mp4"), 0, 4000)}, info, options, o);
  ASSERT_EQ(o.state, Exporter::kStateFinished) << (o.error ? o.error->desc : "");
  EXPECT_EQ(render->CountOf("WillRenderTurnBack"), 1u);
  const auto codes = DecodeCodes(out_);
  ASSERT_EQ(codes.size(), 240u);
  for (size_t k = 0; k < 120; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(codes[k].first.clipIndex, 0);
    EXPECT_EQ(codes[239 - k].first, codes[k].first);
    if (k > 0) { EXPECT_GT(codes[k].first.mediaTimeMs, codes[k - 1].first.mediaTimeMs); }
  }
  ASSERT_EQ(o.progress.size(), 241u);  // one per frame, and the end
  EXPECT_NEAR(o.progress[119], 0.5, 1.0 / 240 + 1e-9);
  EXPECT_NEAR(o.progress[120], 0.5, 1.0 / 240 + 1e-9);
  EXPECT_EQ(o.progress.back(), 1.0);
  // The replay's sound is silence up to the video's end, never past it.
  const auto v = ProbeStream(out_, "v");
  const auto a = ProbeStream(out_, "a");
  EXPECT_NEAR(a.startTime + a.duration, v.startTime + v.duration, 0.03);
}

// The clicks of the source (one per whole second of source audio) lie at
// the output times of the source frames of the same instants; audio before
// a clip's first video frame keeps its place (the export starts with it, the
// first frame held); audio never runs past the video.
TEST_F(RenderExporterTest, AudioStaysInStepWithTheVideo) {
  struct Case {
    const char* file;
    int64_t start, end;
    std::vector<int64_t> clicksAtSourceMs;
  };
  const Case cases[] = {
      {"av30.mp4", 500, 2500, {1000, 2000}},
      // The audio starts 200 ms before the video: the click at source 0 s
      // lies before the first frame and opens the export.
      {"early.mp4", 0, 2200, {0, 1000, 2000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove(out_);
    ExportOutcome o;
    RunExport({FileClip(Src(c.file), c.start, c.end)}, Info(), {}, o);
    ASSERT_EQ(o.state, Exporter::kStateFinished) << (o.error ? o.error->desc : "");
    const auto a = ProbeStream(out_, "a");
    EXPECT_EQ(a.sampleRate, 48000);
    EXPECT_EQ(a.channels, 2);
    const auto codes = DecodeCodes(out_);
    const auto frameMs = ProbeFrameTimesMs(out_, "v");
    ASSERT_EQ(codes.size(), frameMs.size());
    const auto clicks = DecodeClicksMs(out_);
    ASSERT_EQ(clicks.size(), c.clicksAtSourceMs.size());
    for (size_t i = 0; i < clicks.size(); ++i) {
      SCOPED_TRACE(c.clicksAtSourceMs[i]);
      if (c.clicksAtSourceMs[i] < codes.front().first.mediaTimeMs) {
        EXPECT_NEAR(clicks[i], static_cast<double>(c.clicksAtSourceMs[i] - c.start), 1000.0 / 30);
        continue;
      }
      // The output frame drawn from the source frame at the click's instant.
      auto at = std::find_if(codes.begin(), codes.end(),
                             [&](const CodePair& p) { return p.first.mediaTimeMs == c.clicksAtSourceMs[i]; });
      ASSERT_NE(at, codes.end());
      EXPECT_NEAR(clicks[i], frameMs[at - codes.begin()], 1000.0 / 30);
    }
    const auto v = ProbeStream(out_, "v");
    EXPECT_LE(a.startTime + a.duration, v.startTime + v.duration + 0.022);
  }
}

// No sound is written past the export's total: sound that runs on past its
// picture, and Opus frames of 10 ms in a container that leaves the frame size
// open (the clock counts their samples, so the track ends at its own length).
TEST_F(RenderExporterTest, AudioPastTheTotalIsDropped) {
  for (const char* name : {"longsound.mp4", "opus10.mkv"}) {
    SCOPED_TRACE(name);
    fs::remove(out_);
    ExportOutcome o;
    RunExport({FileClip(Src(name), 0, 2000)}, Info(), {}, o);
    ASSERT_EQ(o.state, Exporter::kStateFinished) << (o.error ? o.error->desc : "");
    const auto v = ProbeStream(out_, "v");
    const auto a = ProbeStream(out_, "a");
    EXPECT_LE(a.startTime + a.duration, 2.0 + 0.022);
    EXPECT_LE(a.startTime + a.duration, v.startTime + v.duration + 0.022);
  }
}

// A clip without sound after one with sound gets silence that keeps the
// audio at, or just past, the video.
TEST_F(RenderExporterTest, ClipWithoutAudioGetsSilence) {
  ExportOutcome o;
  // 30 frames each (source 500 to 1467 ms, and 0 to 967 ms).
  RunExport({FileClip(Src("av30.mp4"), 500, 1490), FileClip(Src("silent30.mp4"), 0, 990)}, Info(), {}, o);
  ASSERT_EQ(o.state, Exporter::kStateFinished) << (o.error ? o.error->desc : "");
  const auto v = ProbeStream(out_, "v");
  const auto a = ProbeStream(out_, "a");
  EXPECT_EQ(v.frames, 60);
  EXPECT_GE(a.startTime + a.duration, v.startTime + v.duration - 0.022);
  EXPECT_LE(a.startTime + a.duration, v.startTime + v.duration + 0.022);
  const auto clicks = DecodeClicksMs(out_);
  ASSERT_EQ(clicks.size(), 1u);  // the first clip's click at source 1 s; then silence
  EXPECT_NEAR(clicks[0], 500, 1000.0 / 30);
}

// Enhancement only for clips of more than 10 output frames; the test
// enhancement holds frames back and hands them over when the clip ends, so
// no frame is lost. A kind without a factory fails the clip switch.
TEST_F(RenderExporterTest, EnhancementForLongEnoughClipsOnly) {
  struct Case {
    int64_t durationMs;
    bool denoise, superNight;
    bool enhanced;
    Exporter::State state;
  };
  const Case cases[] = {
      {300, true, false, false, Exporter::kStateFinished},
      {334, true, false, true, Exporter::kStateFinished},
      {334, false, true, false, Exporter::kStateError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.durationMs);
    fs::remove(out_);
    ExportOptions options;
    auto render = options.render;
    options.configure = [&c, render](const ClipInfo&, std::shared_ptr<FrameRenderInfo>& r, const TransformRenderInfo&) {
      r->render = render;
      r->denoise = c.denoise;
      r->superNight = c.superNight;
      return true;
    };
    std::vector<std::shared_ptr<TestEnhancement>> made;
    options.setup = [&made](RenderExporter& job) {
      ImageEnhancementFactories factories;
      factories.Set(ImageEnhancementKind::kDenoise, [&made](const FrameRenderInfo&) {
        made.push_back(std::make_shared<TestEnhancement>(2));
        return made.back();
      });
      job.SetImageEnhancementFactories(factories);
      job.SetFrameMapper(std::make_shared<BgrFrameMapper>());
    };
    ExportOutcome o;
    RunExport({FileClip(Src("silent30.mp4"), 0, c.durationMs)}, Info(), options, o);
    ASSERT_EQ(o.state, c.state) << (o.error ? o.error->desc : "");
    ASSERT_EQ(made.size(), c.enhanced ? 1u : 0u);
    if (c.state == Exporter::kStateError) {
      ASSERT_NE(o.error, nullptr);
      EXPECT_NE(o.error->desc.find("super night"), std::string::npos) << o.error->desc;
      EXPECT_FALSE(fs::exists(out_));
      continue;
    }
    // The source frames whose time lies in [0, the clip's end).
    const int64_t frames = (c.durationMs * 30 + 999) / 1000;
    EXPECT_EQ(ProbeStream(out_, "v").frames, frames);
    if (c.enhanced) {
      EXPECT_EQ(made[0]->initCalls, 1);
      EXPECT_EQ(made[0]->eofCalls, 1);
      EXPECT_EQ(made[0]->Held(), 0u);
      EXPECT_NE(made[0]->Mapper(), nullptr);
    }
  }
}

// With the 30 fps fall-back the output keeps its rate only when a source
// rate is (nearly) a whole multiple of it; unknown source rates do not count.
TEST_F(RenderExporterTest, FallBackTo30FpsUnlessASourceFits) {
  struct Case {
    float sourceFps;
    const char* avgRate;
  };
  const Case cases[] = {{25.0f, "30/1"}, {120.0f, "60/1"}, {0.0f, "30/1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sourceFps);
    fs::remove(out_);
    auto info = Info(60);
    info->fallbackTo30Fps = true;
    auto clip = FileClip(Src("av25.mp4"), 0, 1000);
    clip->sourceFps = c.sourceFps;
    ExportOutcome o;
    RunExport({clip}, info, {}, o);
    ASSERT_EQ(o.state, Exporter::kStateFinished) << (o.error ? o.error->desc : "");
    EXPECT_EQ(ProbeStream(out_, "v").avgFrameRate, c.avgRate);
  }
}

}  // namespace
}  // namespace cor::testing_support

namespace cor::testing_support {
namespace {

// Two clips with a 1000 ms transition, the second slowed to half speed over
// part of it: the first clip's frames up to its cached tail; then the cut
// frames, each drawn from a cached frame of the first clip and a frame of
// the second (its lead-in copies of the first frame first); then the second
// clip alone. The frames add up to the total duration.
TEST_F(RenderExporterTest, TransitionDrawsBothClips) {
  auto a = FileClip(Src("av25.mp4"), 0, 2000);
  a->transition = 1000;
  auto b = FileClip(Src("av30.mp4"), 0, 2000, {ClipSpeedSegment{2.0, 500, 1000, 0.0}});
  ExportOutcome o;
  RunExport({a, b}, Info(), {}, o);
  ASSERT_EQ(o.state, Exporter::kStateFinished) << (o.error ? o.error->desc : "");
  const auto codes = DecodeCodes(out_);
  const auto frameMs = ProbeFrameTimesMs(out_, "v");
  ASSERT_EQ(codes.size(), frameMs.size());
  // 2000 ms + 2500 ms (half speed over 500 ms) at 30 fps.
  EXPECT_NEAR(static_cast<double>(codes.size()), (a->GetDuration() + b->GetDuration()) * 30 / 1000.0, 1.0);
  // The cut spans the first clip's own end to the transition's end.
  const ClipItemInfo first(nullptr, a), second(a, b);
  const int64_t cutStart = first.GetOwnDuration();
  const int64_t cutEnd = cutStart + a->transition;
  const int32_t leadIn = second.GetLeadInFrames(30.0);
  ASSERT_EQ(cutStart, 1500);
  ASSERT_EQ(leadIn, 15);
  size_t firstCut = codes.size(), lastCut = 0;
  for (size_t k = 0; k < codes.size(); ++k) {
    SCOPED_TRACE(k);
    const auto& c = codes[k];
    if (frameMs[k] < cutStart) {
      EXPECT_EQ(c.first.clipIndex, 0);
      EXPECT_EQ(c.second, c.first);
    } else if (frameMs[k] <= cutEnd) {
      firstCut = std::min(firstCut, k);
      lastCut = k;
      EXPECT_EQ(c.first.clipIndex, 0);
      EXPECT_EQ(c.second.clipIndex, 1);
      EXPECT_GE(c.first.mediaTimeMs, cutStart);
      EXPECT_GE(c.first.mediaTimeMs, codes[k - 1].first.mediaTimeMs);
    } else {
      // Interpolated frames of the slowed stretch blend two codes of the
      // same clip: only the clip index is sure.
      EXPECT_EQ(c.first.clipIndex, 1);
      EXPECT_EQ(c.second.clipIndex, 1);
    }
  }
  ASSERT_EQ(frameMs[firstCut], cutStart);
  // The incoming clip starts with copies of its first frame...
  for (int32_t k = 0; k <= leadIn; ++k) EXPECT_EQ(codes[firstCut + k].second, (FrameCode{1, 0})) << k;
  EXPECT_NE(codes[firstCut + leadIn + 1].second, (FrameCode{1, 0}));
  // ...and the outgoing one ends with its last cached frame repeated.
  EXPECT_EQ(codes[lastCut].first, codes[lastCut - 1].first);
  EXPECT_LT(codes[lastCut - 1].first.mediaTimeMs, a->GetEndTime() + a->transition / 2);
  // The last frame is the second clip's last one before its end (2000 ms).
  EXPECT_EQ(codes.back().first, (FrameCode{1, 1967}));
}

}  // namespace
}  // namespace cor::testing_support

namespace cor::testing_support {
namespace {

// Tells when the object that holds it is destroyed.
struct Sentinel {
  explicit Sentinel(std::promise<void>& p) : gone(p) {}
  ~Sentinel() { gone.set_value(); }
  std::promise<void>& gone;
};

// A caller that lets go of the job inside the state callback (on the job's
// own thread) after each kind of end: the job ends its threads without
// joining itself, and a finished file is complete.
TEST_F(RenderExporterTest, CallerDropsTheJobInTheStateCallback) {
  struct Case {
    const char* name;
    bool cancel;
    int32_t failAt;
    Exporter::State state;
  };
  const Case cases[] = {{"finished", false, -1, Exporter::kStateFinished},
                        {"cancelled", true, -1, Exporter::kStateCancelled},
                        {"error", false, 3, Exporter::kStateError}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(out_);
    auto render = std::make_shared<TestFrameRender>();
    if (c.failAt >= 0) render->FailAt("UpdateSample", c.failAt);
    std::promise<void> destroyed;
    auto sentinel = std::make_shared<Sentinel>(destroyed);
    auto job = std::make_shared<RenderExporter>(std::vector<std::shared_ptr<ExporterClip>>{FileClip(Src("av30.mp4"), 0, 1000)},
                                                nullptr, Info());
    job->SetConfigureRenderCallback([render, sentinel](const ClipInfo&, std::shared_ptr<FrameRenderInfo>& r,
                                                       const TransformRenderInfo&) {
      r->render = render;
      return true;
    });
    sentinel.reset();  // the job's callback holds the only one
    job->SetPixelFormatCallback([](AVPixelFormat& f) { f = AV_PIX_FMT_YUV420P; });
    std::promise<Exporter::State> ended;
    std::shared_ptr<RenderExporter>* holder = &job;
    job->stateCallback = [&ended, holder](Exporter::State s, int32_t, const std::shared_ptr<Error>&) {
      if (s == Exporter::kStateMessage) return;
      holder->reset();  // the last reference goes here, on the dispatcher thread
      ended.set_value(s);
    };
    job->Start();
    if (c.cancel) job->Cancel();
    EXPECT_EQ(ended.get_future().get(), c.state);
    destroyed.get_future().wait();
    EXPECT_EQ(job, nullptr);
    EXPECT_EQ(fs::exists(out_), c.state == Exporter::kStateFinished);
    // The frames of [0, 1000 ms) at 30 a second.
    if (c.state == Exporter::kStateFinished) { EXPECT_EQ(ProbeStream(out_, "v").frames, 30); }
  }
}

}  // namespace
}  // namespace cor::testing_support
