// The decoder-info hook on readers of ffmpeg-made H.264 and HEVC files: a
// reader that asked for hardware decoding and fell back reports one notice
// with the codec's code; one that asked for software decoding reports none.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exporter/renderExporterRules.h"
#include "exporter/video/VideoReader.h"
#include "exporter_testing/LogCapture.h"
#include "exporter_testing/MediaFiles.h"

namespace cor {
namespace {

using testing_support::Ffmpeg;
using testing_support::LogCapture;
using testing_support::ScratchDir;

// Stands in for a real job: the overrides do nothing, and the tests use only its state callback to
// collect notices.
class NoticeJob : public Exporter {
 public:
  void Start() override {}
  void Cancel() override {}
  void Release() override {}
  int64_t GetEstimatedFileSize() override { return 0; }
};

// Decodes a generated clip per case and compares both the notice codes and the log line. The
// expected code is 0 for H.264 and 1 for HEVC; the software case expects an empty list, which
// shows that a requested software decoder is not taken for a fallback.
TEST(DecoderNoticeHook, HardwareFallBackGivesOneMessagePerReader) {
  ScratchDir dir("exporter_decoder_notice");
  struct Case {
    const char* encoder;
    bool software;
    std::vector<int32_t> codes;
    const char* line;
  };
  const Case cases[] = {
      {"libx264", false, {0}, "exporter message : switchToSoftwareDecodeH264"},
      {"libx265", false, {1}, "exporter message : switchToSoftwareDecodeH265"},
      {"libx265", true, {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.encoder) + (c.software ? " software" : " hardware"));
    const std::string file = dir.File(std::string(c.encoder) + ".mp4");
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x96:rate=30", "-t", "0.5", "-c:v", c.encoder,
                        "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-x265-params", "log-level=none", file}));
    auto job = std::make_shared<NoticeJob>();
    std::mutex mutex;
    std::vector<int32_t> codes;
    job->stateCallback = [&](Exporter::State state, int32_t code, const std::shared_ptr<Error>& error) {
      // The callback may come from a thread other than the test's, so the list is guarded here and
      // again where it is compared.
      std::lock_guard<std::mutex> lock(mutex);
      EXPECT_EQ(state, Exporter::kStateMessage);
      EXPECT_EQ(error, nullptr);
      codes.push_back(code);
    };
    LogCapture log;
    auto reader = std::make_shared<SingleVideoReader>(file, nullptr, false);
    reader->SetDecoderInfoCallback(MakeDecoderNoticeHook(job));
    VideoReaderOptions options;
    options.softwareDecoder = c.software;
    ASSERT_EQ(reader->Init(&options), nullptr);
    int units = 0;
    // The bound ends the test even if the reader never signals its end with an empty unit.
    for (int guard = 0; guard < 1000; ++guard) {
      std::shared_ptr<MediaUnit> unit;  // stays empty at the end
      ASSERT_EQ(reader->ReadNextUnit(unit), nullptr);
      if (!unit) break;
      ++units;
    }
    // Half a second at 30 frames per second makes 15 units, so the fallback lost no frame.
    EXPECT_EQ(units, 15);
    // The reader goes before the codes are compared, so a notice sent during its teardown would
    // count as well.
    reader.reset();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(codes, c.codes);
    if (c.line) {
      EXPECT_NE(log.text().find(c.line), std::string::npos);
    } else {
      EXPECT_EQ(log.text().find("switchToSoftwareDecode"), std::string::npos);
    }
  }
}

// The hook must not keep the job alive. The first call proves that this info does produce a
// notice; without it, the unchanged count after the reset would prove nothing.
TEST(DecoderNoticeHook, ReportsNothingOnceTheJobIsGone) {
  auto job = std::make_shared<NoticeJob>();
  int calls = 0;
  job->stateCallback = [&](Exporter::State, int32_t, const std::shared_ptr<Error>&) { ++calls; };
  auto hook = MakeDecoderNoticeHook(job);
  VideoDecoderInfo info;
  // No hardware acceleration on an HEVC stream is the fallback the hook reports.
  info.hwaccelEnabled = false;
  info.codecID = AV_CODEC_ID_HEVC;
  hook(info);
  EXPECT_EQ(calls, 1);
  job.reset();
  hook(info);  // a reader outliving the job must not reach it
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace cor
