// The timeline export job on ffmpeg-made clips with the test frame render:
// every exported file is read back by ffprobe and decoded, and the codes the
// render drew into each frame tell which clip and source time made it.
#include "exporter/renderExporter.h"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "exporter/ExporterErrors.h"
#include "exporter_testing/LogCapture.h"
#include "render_export_support.h"
#include "test_enhancement.h"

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
    ASSERT_TRUE(MakeClip(Src("av25.mp4"), 25, 2.0, true));
    ASSERT_TRUE(MakeClip(Src("silent30.mp4"), 30, 2.0, false));
    ASSERT_TRUE(MakeClip(Src("early.mp4"), 30, 2.0, true, 0.2));
    ASSERT_TRUE(MakeClip(Src("hevc.mp4"), 30, 0.5, false, 0.0, "libx265"));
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
    EXPECT_FALSE(fs::exists(out_ + ".writing"));
  }
}

// A writer that cannot start (its folder is missing) is the one failure
// reported with code 1.
TEST_F(RenderExporterTest, WriterThatCannotStartGivesCodeOne) {
  auto info = Info();
  info->destFile = dir_->File("missing-folder/out.mp4");
  LogCapture log;
  ExportOutcome o;
  RunExport({FileClip(Src("av30.mp4"), 0, 1000)}, info, {}, o);
  EXPECT_EQ(o.finals, 1);
  EXPECT_EQ(o.state, Exporter::kStateError);
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.error, nullptr);
  EXPECT_NE(log.text().find("start writing failed ~~~~"), std::string::npos);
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
  EXPECT_FALSE(fs::exists(out_ + ".writing"));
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
