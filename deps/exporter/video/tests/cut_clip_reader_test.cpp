// Clips cut by another tool with a stream copy: the cut keeps the samples
// before it (back to the key frame the cut needs) and hides them with an
// edit list. The reader gives every frame the file shows, as ffprobe's
// decoder does, and still refuses the same cuts damaged.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exporter/video/VideoReader.h"
#include "exporter_testing/MediaFiles.h"
#include "knifebase/Process.h"

namespace cor {
namespace {

using testing_support::Ffmpeg;
using testing_support::Ffprobe;
using testing_support::ProbeFrameTimesMs;
using testing_support::ScratchDir;

class CutClipReader : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<ScratchDir>("cut_clip_reader");
    // Three seconds of H.264 (the encoder's own groups of pictures and
    // B-frames: one key frame) with AAC beside it.
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x96:rate=30", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=48000", "-t", "3", "-c:v", "libx264", "-pix_fmt",
                        "yuv420p", "-c:a", "aac", dir_->File("a.mp4")}));
  }
  static void TearDownTestSuite() { dir_.reset(); }

  // The source cut by stream copy with these arguments before and after the input.
  static std::string Cut(const std::string& name, const std::vector<std::string>& before,
                         const std::vector<std::string>& after) {
    std::vector<std::string> args = before;
    args.push_back("-i");
    args.push_back(dir_->File("a.mp4"));
    args.insert(args.end(), after.begin(), after.end());
    for (const char* a : {"-c", "copy"}) args.push_back(a);
    args.push_back(dir_->File(name));
    EXPECT_TRUE(Ffmpeg(args)) << name;
    return dir_->File(name);
  }

  // The file with a damage of damage_media.py's kinds.
  static std::string Damaged(const std::string& file, const std::string& kind) {
    const std::string out = file + "." + kind + ".mp4";
    EXPECT_TRUE(knife::RunProcess({"/usr/bin/python3", COR_DAMAGE_MEDIA, kind, file, out}).Succeeded()) << kind;
    return out;
  }

  // Every video frame of the file through the reader (a range of
  // [startMs, endMs] when endMs >= 0): their times, and the error that ended
  // the read.
  static std::vector<int64_t> Read(const std::string& file, std::shared_ptr<Error>& error, int64_t startMs = 0,
                                   int64_t endMs = -1) {
    std::unique_ptr<SingleVideoReader> reader =
        endMs < 0 ? std::make_unique<SingleVideoReader>(file, nullptr, true)
                  : std::make_unique<SingleVideoReader>(file, startMs, endMs, nullptr, true);
    VideoReaderOptions options;
    options.softwareDecoder = true;
    std::vector<int64_t> times;
    error = reader->Init(&options);
    if (error) return times;
    for (int guard = 0; guard < 100000; ++guard) {
      std::shared_ptr<MediaUnit> unit;
      error = reader->ReadNextUnit(unit);
      if (error || !unit) break;
      if (unit->type == kMediaUnitVideo) times.push_back(unit->timeMs);
    }
    return times;
  }

  static std::unique_ptr<ScratchDir> dir_;
};

std::unique_ptr<ScratchDir> CutClipReader::dir_;

TEST_F(CutClipReader, StreamCopiedCutsGiveEveryFrameTheyShow) {
  struct Case {
    const char* name;
    std::vector<std::string> before, after;
  } cases[] = {
      {"ss1.0.mp4", {"-ss", "1.0"}, {}},
      {"ss1.3.mp4", {"-ss", "1.3"}, {}},
      {"ss0.5.mp4", {"-ss", "0.5"}, {}},
      {"end.mp4", {}, {"-t", "2.0"}},
      {"middle.mp4", {"-ss", "0.7"}, {"-t", "1.6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Cut(c.name, c.before, c.after);
    const auto probe = Ffprobe({"-select_streams", "v:0", "-show_entries", "stream=nb_frames"}, file);
    ASSERT_FALSE(probe.is_null());
    const std::vector<int64_t> shown = ProbeFrameTimesMs(file, "v");
    ASSERT_FALSE(shown.empty());
    std::shared_ptr<Error> error;
    const std::vector<int64_t> times = Read(file, error);
    EXPECT_EQ(error, nullptr) << (error ? error->desc : "") << " (stored samples "
                              << probe["streams"][0]["nb_frames"].get<std::string>() << ", shown "
                              << shown.size() << ")";
    EXPECT_EQ(times, shown);
    // A range to the clip's end reads to its last frame too.
    std::shared_ptr<Error> rangeError;
    const std::vector<int64_t> ranged = Read(file, rangeError, 200, shown.back());
    EXPECT_EQ(rangeError, nullptr) << (rangeError ? rangeError->desc : "");
    ASSERT_FALSE(ranged.empty());
    EXPECT_EQ(ranged.back(), shown.back());
  }
}

TEST_F(CutClipReader, TheSameCutsDamagedAreRefused) {
  // (A cut whose time-to-sample table starts at 0 shows no frame at all:
  // the caller's own message, not this rule's.)
  struct Case {
    const char* name;
    std::vector<std::string> before, after;
    const char* damage;
  } cases[] = {
      {"d1.0.mp4", {"-ss", "1.0"}, {}, "far-stco"},
      {"d1.3.mp4", {"-ss", "1.3"}, {}, "cut-mdat"},
      {"d0.5.mp4", {"-ss", "0.5"}, {}, "far-stco"},
      {"dend.mp4", {}, {"-t", "2.0"}, "zero-stts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.damage);
    const std::string file = Damaged(Cut(c.name, c.before, c.after), c.damage);
    std::shared_ptr<Error> error;
    Read(file, error);
    ASSERT_NE(error, nullptr) << "a damaged cut read as a whole one";
    // Media data cut away may end the read in the decoder first.
    const std::string damage = c.damage;
    const std::string text = damage == "zero-stts" ? "does not advance" : damage == "far-stco" ? "the input ended after " : "";
    EXPECT_NE(error->desc.find(text), std::string::npos) << error->desc;
  }
  // Cut short behind its index: its last 40 % of bytes gone.
  const std::string whole = Cut("short.mp4", {"-ss", "1.0"}, {});
  std::ifstream in(whole, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(whole + ".cut.mp4", std::ios::binary) << bytes.substr(0, bytes.size() * 6 / 10);
  std::shared_ptr<Error> error;
  Read(whole + ".cut.mp4", error);
  EXPECT_NE(error, nullptr) << "a cut file that lost its end read as a whole one";
}

}  // namespace
}  // namespace cor
