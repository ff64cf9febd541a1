// The photo-sequence exporter with a test render of numbered frames, its
// files read back by ffprobe and its music against the ffmpeg program.
#include "exporter/sequenceExporter.h"

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "audio_test_support.h"
#include "av_toolbox/frame_util.h"
#include "knifebase/Process.h"
#include "knifebase/AsideFile.h"

namespace cor {
namespace {

namespace fs = std::filesystem;
using namespace audiotest;
using testing_support::Ffprobe;

// Frame i: a grey level that counts up; fails at failAt.
class NumberedRender : public SequenceRender {
 public:
  // The default -1 equals no index counted from zero, so such a render never fails. A failAt of 40
  // makes the call for index 40 return false and leaves out unset.
  explicit NumberedRender(int failAt = -1) : failAt_(failAt) {}
  bool GetMediaSample(int32_t, int32_t index, std::shared_ptr<MediaSample>& out) override {
    if (index == failAt_) return false;
    auto f = NewVideoFrame(320, 160, AV_PIX_FMT_NV12, 32);
    // Rows are filled one at a time because linesize is the distance between rows and may exceed
    // the 320 visible bytes. The level runs from 16 to 215 and wraps, so frame 200 has the grey of
    // frame 0 again.
    for (int y = 0; y < 160; ++y) std::memset(f->data[0] + y * f->linesize[0], 16 + index % 200, 320);
    // NV12 keeps its chroma in one plane of half height, with 160 interleaved U and V pairs making
    // 320 bytes a row. The value 128 is neutral, which leaves the picture grey.
    for (int y = 0; y < 80; ++y) std::memset(f->data[1] + y * f->linesize[1], 128, 320);
    out = NewMediaSampleWithFrame(f);
    return true;
  }

 private:
  int failAt_;
};

// What the job's callbacks record for the test. The callbacks hold it by reference, so it must
// outlive the job's use of them; they write under the mutex, and the tests read it without the
// lock once RunJob has returned.
struct Outcome {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  Exporter::State state = Exporter::kStateError;
  std::shared_ptr<Error> error;
  int reports = 0;
  std::vector<double> progress;
  int renderFinished = 0;
};

// An fps of 0 is passed on as it is; the caller then sets frameRate on the returned info before
// the job is made.
std::shared_ptr<ExporterInfo> Config(const std::string& dest, int fps) {
  auto info = std::make_shared<ExporterInfo>();
  info->destFile = dest;
  info->width = 320;
  info->height = 160;
  info->bitrate = 1000000;
  info->fps = fps;
  info->softwareEncoder = true;
  info->softwareDecoder = true;
  return info;
}

// Runs the job to its one final report; the render may be none.
void RunJob(SequenceExporter& job, Outcome& o, std::shared_ptr<SequenceRender> render, bool cancelAtOnce = false) {
  // The callbacks are installed before Start, so no report can be missed. Setting done under the
  // mutex keeps the wake-up from falling between the waiter's check and its sleep.
  job.stateCallback = [&](Exporter::State s, int32_t, const std::shared_ptr<Error>& e) {
    std::lock_guard<std::mutex> lock(o.mutex);
    ++o.reports;
    o.state = s;
    o.error = e;
    o.done = true;
    o.cv.notify_all();
  };
  job.progressCallback = [&](double p) {
    std::lock_guard<std::mutex> lock(o.mutex);
    o.progress.push_back(p);
  };
  // It returns true even for a null render, so the job itself has to notice that none was
  // supplied.
  job.SetConfigureRenderCallback([render](std::shared_ptr<SequenceRender>& out) {
    out = render;
    return true;
  });
  job.SetRenderFinishedCallback([&] {
    std::lock_guard<std::mutex> lock(o.mutex);
    ++o.renderFinished;
    return true;
  });
  // The cancel comes before Start, and the job must still send its final report or the wait below
  // would never end.
  if (cancelAtOnce) job.Cancel();
  job.Start();
  std::unique_lock<std::mutex> lock(o.mutex);
  // The predicate covers a report that arrived before the wait as well as spurious wake-ups. There
  // is no timeout.
  o.cv.wait(lock, [&] { return o.done; });
  // The lock is dropped before Release because a callback running during it would need the same
  // mutex.
  lock.unlock();
  job.Release();
}

class SequenceExport : public testing::Test {
 protected:
  testing_support::ScratchDir dir_{"exporter_sequence"};
};

TEST_F(SequenceExport, NumberedFramesBecomeAVideo) {
  struct Case {
    int frames;
    int fps;
    std::shared_ptr<AVRational> rate;
    const char* expectedRate;
    const char* timeBase;
  };
  const Case cases[] = {
      {300, 30, nullptr, "30/1", "1/30000"},
      {60, 0, std::make_shared<AVRational>(AVRational{30000, 1001}), "30000/1001", "1/30000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expectedRate);
    const std::string dest = dir_.File(std::string("seq_") + std::to_string(c.frames) + ".mp4");
    auto info = Config(dest, c.fps);
    info->frameRate = c.rate;
    auto job = std::make_shared<SequenceExporter>(c.frames, nullptr, info);
    // The case with fps 0 carries its rate in frameRate alone, and dividing by its fps would be a
    // division by zero. For 300 frames at 30 the expected length is 10000 ms.
    if (c.fps) {
      EXPECT_EQ(job->TotalDurationMs(), c.frames * 1000 / c.fps);
    }
    Outcome o;
    RunJob(*job, o, std::make_shared<NumberedRender>());
    ASSERT_EQ(o.state, Exporter::kStateFinished) << (o.error ? o.error->desc : "");
    EXPECT_EQ(o.reports, 1);
    EXPECT_EQ(o.renderFinished, 1);
    // The info is shared with the job, so this also checks what the job writes back: in the second
    // case fps starts at 0 and must end as 30, the rounded 30000/1001.
    EXPECT_EQ(info->fps, 30);
    ASSERT_FALSE(o.progress.empty());
    for (size_t i = 1; i < o.progress.size(); ++i) EXPECT_GE(o.progress[i], o.progress[i - 1]);
    EXPECT_DOUBLE_EQ(o.progress.back(), 1.0);
    const auto j = Ffprobe({"-show_streams", "-show_entries", "packet=pts", "-select_streams", "v:0"}, dest);
    ASSERT_FALSE(j.is_null());
    ASSERT_EQ(j["streams"].size(), 1u);  // no music: video only
    EXPECT_EQ(j["streams"][0]["avg_frame_rate"], c.expectedRate);
    EXPECT_EQ(j["streams"][0]["time_base"], c.timeBase);
    std::vector<int64_t> pts;
    for (const auto& p : j["packets"]) pts.push_back(p["pts"].get<int64_t>());
    // Packets are listed in file order, which is decoding order and differs from display order
    // when the encoder reorders frames.
    std::sort(pts.begin(), pts.end());
    ASSERT_EQ(pts.size(), size_t(c.frames));
    // In ticks of 1/30000 s a frame lasts 1000 at 30 per second and 1001 at 30000/1001, so frame
    // 59 of the second case must stand at 59059.
    const int64_t step = c.rate ? 1001 : 1000;
    for (size_t i = 0; i < pts.size(); ++i) EXPECT_EQ(pts[i], int64_t(i) * step) << i;
    EXPECT_GT(job->GetEstimatedFileSize(), 0);
  }
}

// A sequence of no frame writes no video: a failure, not a file of 0 s; the
// render is still released once.
TEST_F(SequenceExport, NoFramesFailsAndLeavesNoFile) {
  const std::string dest = dir_.File("empty.mp4");
  auto job = std::make_shared<SequenceExporter>(0, nullptr, Config(dest, 30));
  Outcome o;
  RunJob(*job, o, std::make_shared<NumberedRender>());
  EXPECT_EQ(o.state, Exporter::kStateError);
  EXPECT_EQ(o.renderFinished, 1);
  EXPECT_FALSE(fs::exists(dest));
}

TEST_F(SequenceExport, FailuresAndCancelLeaveNoFile) {
  struct Case {
    const char* what;
    std::shared_ptr<SequenceRender> render;
    bool cancel;
    Exporter::State state;
    int code;
  };
  const Case cases[] = {
      {"render fails at frame 40", std::make_shared<NumberedRender>(40), false, Exporter::kStateError, 226},
      {"no sequence render", nullptr, false, Exporter::kStateError, 224},
      {"cancelled", std::make_shared<NumberedRender>(), true, Exporter::kStateCancelled, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dest = dir_.File("failed.mp4");
    auto job = std::make_shared<SequenceExporter>(90, nullptr, Config(dest, 30));
    Outcome o;
    RunJob(*job, o, c.render, c.cancel);
    EXPECT_EQ(o.state, c.state);
    EXPECT_EQ(o.reports, 1);
    // A code of 0 in the table means that no error object may come with the report, as for a
    // cancelled job.
    if (c.code) {
      ASSERT_NE(o.error, nullptr);
      EXPECT_EQ(o.error->code, c.code);
      EXPECT_STREQ(o.error->domain, "sequence export");
    } else {
      EXPECT_EQ(o.error, nullptr);
    }
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_TRUE(knife::AsidesOf(dest).empty());
  }
}

// Runs ffmpeg with arguments that must end in raw f32le written to standard output, and takes
// those bytes as native floats. A failed run is only recorded, so callers check the size before
// they index the result.
std::vector<float> DecodeAudio(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error"};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto r = knife::RunProcess(argv);
  EXPECT_TRUE(r.Succeeded());
  std::vector<float> out(r.output.size() / sizeof(float));
  std::memcpy(out.data(), r.output.data(), out.size() * sizeof(float));
  return out;
}

TEST_F(SequenceExport, MusicOverSilenceFollowsTheMixOfTheFfmpegProgram) {
  const std::string dest = dir_.File("music.mp4");
  auto info = Config(dest, 30);
  info->bgmFadeOutSeconds = 1;
  auto music = std::make_shared<ExporterAudioClip>(Fixtures().music, 0.5);
  auto job = std::make_shared<SequenceExporter>(90, music, info);  // 3 s
  Outcome o;
  RunJob(*job, o, std::make_shared<NumberedRender>());
  ASSERT_EQ(o.state, Exporter::kStateFinished) << (o.error ? o.error->desc : "");

  const auto j = Ffprobe({"-show_streams"}, dest);
  ASSERT_EQ(j["streams"].size(), 2u);
  const double video = std::stod(j["streams"][0]["duration"].get<std::string>());
  const double audio = std::stod(j["streams"][1]["duration"].get<std::string>());
  // The last of the 90 frames starts at 2.967 s, and the audio has to reach at least that far. It
  // may outlast the video by one block of 1024 samples (21.3 ms) plus 1 ms for rounding.
  const double lastFrame = 89.0 / 30;
  EXPECT_GE(audio, lastFrame);
  EXPECT_LE(audio, video + 1024.0 / 48000 + 1e-3);

  // Short-window RMS of our track against ffmpeg's own mix of the music over
  // silence, weights 0.5 / 0.5 and the fade-out over the last second.
  const auto ours = DecodeAudio({"-i", dest, "-map", "0:a", "-f", "f32le", "-ac", "2", "-ar", "48000", "-"});
  // amix scales its weights by their sum, so 0.5 and 0.5 leave the music at half level, matching
  // the clip's 0.5.
  const auto ref = DecodeAudio({"-i", Fixtures().music, "-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo",
                                "-filter_complex",
                                "[0:a][1:a]amix=inputs=2:duration=shortest:weights=0.5 0.5,"
                                "afade=t=out:st=2:d=1:curve=tri",
                                "-t", "3", "-f", "f32le", "-ac", "2", "-ar", "48000", "-"});
  // The list is interleaved stereo, so 4800 sample times take 9600 floats.
  const size_t window = 2 * 4800;  // 100 ms
  ASSERT_GE(ours.size(), 29 * window);
  ASSERT_GE(ref.size(), 28 * window);
  for (size_t w = 1; w < 28; ++w) {
    const double a = Rms(ours, w * window, (w + 1) * window), b = Rms(ref, w * window, (w + 1) * window);
    // The tolerance is a tenth of the reference plus a fixed 0.002, which keeps quiet windows late
    // in the fade from failing on tiny differences.
    EXPECT_NEAR(a, b, 0.1 * b + 2e-3) << "window " << w;
  }
  // The fade ends with the export: in its last full 100 ms window (2.8 to
  // 2.9 s, a gain of 0.2 to 0.1) the level is a sixth of the middle's or less.
  ASSERT_GE(ours.size(), 29 * window);
  // Window 10 (1.0 to 1.1 s) lies before the fade. The mean gain of about 0.15 in window 28 stays
  // under the limit of 0.2.
  EXPECT_LT(Rms(ours, 28 * window, 29 * window), 0.2 * Rms(ours, 10 * window, 11 * window));
}

// An export of 2000 ms or less gets no fade-out: 60 frames at 30 per second
// (2000 ms) end at the music's level, as ffmpeg's mix without a fade does.
TEST_F(SequenceExport, AnExportOf2000MsOrLessHasNoFade) {
  const std::string dest = dir_.File("short-music.mp4");
  auto info = Config(dest, 30);
  // A fade of 1 s is requested here too, so its absence must come from the export's length and not
  // from the setting.
  info->bgmFadeOutSeconds = 1;
  auto music = std::make_shared<ExporterAudioClip>(Fixtures().music, 0.5);
  auto job = std::make_shared<SequenceExporter>(60, music, info);
  Outcome o;
  RunJob(*job, o, std::make_shared<NumberedRender>());
  ASSERT_EQ(o.state, Exporter::kStateFinished) << (o.error ? o.error->desc : "");
  const auto ours = DecodeAudio({"-i", dest, "-map", "0:a", "-f", "f32le", "-ac", "2", "-ar", "48000", "-"});
  const auto ref = DecodeAudio({"-i", Fixtures().music, "-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo",
                                "-filter_complex", "[0:a][1:a]amix=inputs=2:duration=shortest:weights=0.5 0.5", "-t",
                                "2", "-f", "f32le", "-ac", "2", "-ar", "48000", "-"});
  const size_t window = 2 * 4800;  // 100 ms
  ASSERT_GE(ours.size(), 19 * window);
  ASSERT_GE(ref.size(), 19 * window);
  // The last full window (1.8 to 1.9 s; a fade over the last second would
  // leave a gain of 0.2 to 0.1 there).
  for (size_t w : {size_t(5), size_t(18)}) {
    // Window 5 compares the level well before the end and window 18 near it. A faded window 18
    // would hold about 0.15 of the reference, far outside the tolerance.
    const double a = Rms(ours, w * window, (w + 1) * window), b = Rms(ref, w * window, (w + 1) * window);
    EXPECT_NEAR(a, b, 0.1 * b + 2e-3) << "window " << w;
  }
}

}  // namespace
}  // namespace cor
