// The frame extractor over files made here with ffmpeg: a two-file recording
// (the halves of one clip) decoded on two threads, the options without a
// hardware context, the audio path, stopping, a failing reader thread, and
// the check on clips that are not file clips.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

extern "C" {
#include <libavutil/frame.h>
}

#include "av_toolbox/media_sample.h"
#include "knifebase/Process.h"
#include "llog_testing/log_capture.h"
#include "player/Clip.h"
#include "readers/FrameExtractor.h"
#include "readers/SingleFrameReader.h"

namespace fs = std::filesystem;
using cormedia::FrameExtractor;
using cormedia::SingleFrameReader;

namespace {

// The suite encodes its three clips once, before the first test, and every test reads them through
// the static paths, so tests must leave the files alone. Each test wraps some paths in a clip,
// builds an extractor over it and checks both the answers and how failure shows: a null group, an
// empty group, -1 or a log line. ThrowingReader replaces a real reader where a decode has to fail
// on demand.
class Extractor : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    dir = fs::temp_directory_path() / ("cormedia_extractor_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    whole = (dir / "whole.mp4").string();
    left = (dir / "VID_20260101_000000_00_001.mp4").string();
    right = (dir / "VID_20260101_000000_10_001.mp4").string();
    Run({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=320x160:rate=30:duration=2",
         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "libx264", "-pix_fmt",
         "yuv420p", "-c:a", "aac", "-shortest", whole});
    // Both halves are cut from the finished whole clip, so this must follow its encode. Only the
    // left half keeps the sound; the right one is written with none.
    Run({"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", whole, "-vf", "crop=160:160:0:0", "-c:v", "libx264",
         "-c:a", "copy", left});
    Run({"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", whole, "-vf", "crop=160:160:160:0", "-c:v", "libx264",
         "-an", right});
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }
  // A failed ffmpeg run is recorded but does not stop the setup, so later failures to open a clip
  // may start here.
  static void Run(const std::vector<std::string>& args) { EXPECT_TRUE(knife::RunProcess(args).Succeeded()); }
  static std::shared_ptr<cor::FileClip> Clip(std::vector<std::string> urls) {
    return std::make_shared<cor::FileClip>(std::move(urls), 0.0, 2000.0, 2000.0, cor::AVType::VIDEO,
                                           std::vector<cor::TimeScale>{}, 0.0, 1.0, 1.0, 0.0, 0.0, false, 0.0, 0.0,
                                           false, 30.0);
  }
  static inline fs::path dir;
  static inline std::string whole, left, right;
};

// A reader whose decode fails by throwing on a chosen time.
class ThrowingReader : public SingleFrameReader {
 public:
  using SingleFrameReader::SingleFrameReader;
  // Overrides the virtual millisecond overload, so calls through a SingleFrameReader pointer land
  // here too.
  int Extract(std::shared_ptr<cor::MediaSample>& out, int64_t timeMs) override {
    if (timeMs == 500) throw std::runtime_error("decoder exploded");
    return SingleFrameReader::Extract(out, timeMs);
  }
};

}  // namespace

TEST_F(Extractor, TwoFileRecordingGroups) {
  // Capture has to begin before the extractor is built, as the line looked for could be logged
  // during construction.
  llog_testing::LogCapture log;
  FrameExtractor extractor(Clip({left, right}), 0, nullptr);
  ASSERT_EQ(extractor.ReaderCount(), 2u);
  EXPECT_EQ(log.text().find("use external hardware context: "), std::string::npos);
  // At 30 frames a second pictures lie at 0, 33.3, 66.7 and 1000 ms, so 33 and 66 are answered by
  // the second and third picture. The step from 66 to 1000 stays under a second and so decodes
  // forward without a seek.
  for (int64_t t : {0, 33, 66, 1000}) {
    auto group = extractor.Extract(t);
    ASSERT_NE(group, nullptr) << t;
    ASSERT_EQ(group->samples.size(), 2u);
    for (int i = 0; i < 2; ++i) {
      auto meta = group->samples[i]->GetMeta();
      EXPECT_EQ(meta->clipIndex, 0);
      // Samples must come in the order of the clip's files, whichever reader finishes first.
      EXPECT_EQ(meta->urlIndex, i);
      EXPECT_EQ(meta->urlCount, 2);
      EXPECT_EQ(meta->sampleTime, meta->srcTime);
      EXPECT_EQ(group->samples[i]->GetFrame()->width, 160);
    }
    EXPECT_EQ(group->samples[0]->GetMeta()->srcTime, group->samples[1]->GetMeta()->srcTime);
  }
  // Audio comes from the first file, on this thread.
  std::vector<float> a(1024), b(1024);
  float* buffers[2] = {a.data(), b.data()};
  EXPECT_EQ(extractor.ExtractAudio(0, 1024, buffers), -1);  // a video extractor's reader is no audio reader
  extractor.stopReaders();
  // Stopping twice must be harmless.
  extractor.stopReaders();
  EXPECT_EQ(extractor.ReaderCount(), 0u);
  // A stopped extractor answers with an empty group, not with the null that marks a failed
  // request.
  auto empty = extractor.Extract(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->samples.empty());
}

TEST_F(Extractor, AudioExtractor) {
  FrameExtractor audio(Clip({whole}), 1, nullptr);
  EXPECT_EQ(audio.Extract(0), nullptr);
  std::vector<float> a(1024, 1.0f), b(1024, 1.0f);
  float* buffers[2] = {a.data(), b.data()};
  // Sample 48000 at 48 kHz is one second in, well inside the two-second track.
  EXPECT_EQ(audio.ExtractAudio(48000, 1024, buffers), 0);
  FrameExtractor none(Clip({(dir / "missing.mp4").string()}), 1, nullptr);
  EXPECT_EQ(none.ReaderCount(), 0u);
  EXPECT_EQ(none.ExtractAudio(0, 1024, buffers), -1) << "nothing delivered is no success";
}

TEST_F(Extractor, FailingReaderThreadFailsTheRequestOnly) {
  auto clip = Clip({whole});
  auto reader = std::make_shared<ThrowingReader>(clip, 0, 0);
  // A reader handed in ready-made is prepared by the test itself before the extractor gets it.
  ASSERT_TRUE(reader->Prepare({}));
  FrameExtractor extractor(clip, 0, std::vector<std::shared_ptr<SingleFrameReader>>{reader});
  ASSERT_NE(extractor.Extract(0), nullptr);
  llog_testing::LogCapture log;
  EXPECT_EQ(extractor.Extract(500), nullptr);
  EXPECT_NE(log.text().find("Failed to get sample from FrameExtractor future: decoder exploded"), std::string::npos)
      << log.text();
  // The same reader must still deliver after its exception; 533 is answered by the picture at
  // 533.3 ms.
  auto next = extractor.Extract(533);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->samples.size(), 1u);
}

TEST_F(Extractor, NonFileClipIsAProgrammingError) {
  auto image = std::make_shared<cor::EmptyClip>(1000.0, 0.0);
  // The statement runs in a child process, and the empty pattern accepts whatever message it dies
  // with.
  EXPECT_DEATH(FrameExtractor(image, 0, nullptr), "");
}
