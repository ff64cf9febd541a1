// A save that stops at any step (a kill, a failing write, a full disk)
// leaves a file whose trailer holds either the old or the new blocks.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "extra_info/io_tool.h"
#include "test_util.h"

using namespace extra_info;
using namespace eit_test;

namespace {

// Forwards to a memory source and fails the k-th write or truncation.
class FaultySource : public IOSource {
 public:
  // After kKill every later call fails, as if the process had ended at that step. With kDiskFull a
  // single step fails and the source goes on working, so the tool can still clean up.
  enum Mode { kKill, kDiskFull };
  FaultySource(MemorySource& inner, int fail_at, Mode mode) : inner_(inner), fail_at_(fail_at), mode_(mode) {}
  int Open(int64_t& n) override { return dead_ ? 1 : inner_.Open(n); }
  int Read(void* b, int32_t c, int64_t o) override { return dead_ ? 1 : inner_.Read(b, c, o); }
  int Write(const void* d, int32_t c, int64_t o) override {
    if (dead_) return 1;
    // Writes and truncations share one count starting at 1, so fail_at picks a step of the save
    // whatever its kind. Calls on a dead source return earlier and are not counted.
    if (++ops_ == fail_at_) {
      tripped_ = true;
      if (mode_ == kKill) {
        dead_ = true;
        return 1;
      }
      // Half of the bytes do reach the inner source before the error is reported, so a save has to
      // cope with a partly overwritten area.
      inner_.Write(d, c / 2, o);  // the disk filled up half-way
      return 1;
    }
    return inner_.Write(d, c, o);
  }
  int Truncate(int64_t n) override {
    if (dead_) return -1;
    if (++ops_ == fail_at_) {
      tripped_ = true;
      if (mode_ == kKill) dead_ = true;
      return -1;
    }
    return inner_.Truncate(n);
  }
  bool tripped() const { return tripped_; }

 private:
  MemorySource& inner_;
  int fail_at_;
  Mode mode_;
  int ops_ = 0;
  bool dead_ = false;
  bool tripped_ = false;
};

using BlockMap = std::multimap<uint8_t, Bytes>;

// Reads a file from scratch and collects its blocks by type. A file that cannot be opened gives an
// empty map, and an unreadable block is left out, so damage shows up as a difference between maps.
// A multimap is used because several blocks may have the same type.
BlockMap Blocks(const Bytes& file, int* version = nullptr) {
  MemorySource src(file.data(), int32_t(file.size()));
  IOTool tool(&src);
  BlockMap out;
  if (tool.Open() != 0) return out;
  if (version) *version = tool.GetVersion();
  for (const auto& f : tool.AllFrames()) {
    Bytes b;
    if (tool.ReadFrame(f, b) == 0) out.emplace(f.type, b);
  }
  return out;
}

// One edit to be interrupted: a label for messages, the starting file, and a callback that returns
// 0 on success.
struct Case {
  const char* name;
  Bytes file;
  std::function<int(IOTool&)> edit;
};

// First runs the edit undisturbed to learn the final blocks. Then, for both modes, it repeats the
// edit on a fresh copy with step 1 failing, then step 2 and so on, and reopens what is left each
// time.
void CheckEveryStep(const Case& c) {
  // Expected outcome of an undisturbed save.
  Bytes done;
  {
    MemorySource src(c.file.data(), int32_t(c.file.size()));
    IOTool tool(&src);
    ASSERT_EQ(tool.Open(), 0) << c.name;
    ASSERT_EQ(c.edit(tool), 0) << c.name;
    done.assign(src.data(), src.data() + src.length());
  }
  const BlockMap before = Blocks(c.file), after = Blocks(done);
  // Without this check an unreadable result would make an empty map count as a valid outcome
  // below.
  ASSERT_FALSE(after.empty()) << c.name;
  for (auto mode : {FaultySource::kKill, FaultySource::kDiskFull}) {
    for (int k = 1;; ++k) {
      MemorySource inner(c.file.data(), int32_t(c.file.size()));
      FaultySource faulty(inner, k, mode);
      IOTool tool(&faulty);
      ASSERT_EQ(tool.Open(), 0);
      int rc = c.edit(tool);
      // The edit finished in fewer than k steps, so all its steps have been tried and the loop
      // ends. Reaching this at k = 4 means the save took three steps.
      if (!faulty.tripped()) {
        EXPECT_EQ(rc, 0) << c.name;
        EXPECT_GT(k, 3) << c.name << ": the save should take several steps";
        break;
      }
      EXPECT_NE(rc, 0) << c.name << " step " << k << " reported success";
      Bytes now(inner.data(), inner.data() + inner.length());
      const BlockMap blocks = Blocks(now);
      // Judged by the readable blocks and not by the bytes, because an interrupted save may leave
      // other bytes behind.
      EXPECT_TRUE(blocks == before || blocks == after)
          << c.name << ": the save stopped at step " << k << " (mode " << mode << ") left "
          << blocks.size() << " readable blocks";
      if (mode == FaultySource::kDiskFull) {
        // A write that fails on a full disk leaves the old file as it was.
        EXPECT_TRUE(now == c.file || blocks == after) << c.name << " step " << k;
      }
      // Stops the test if an edit never finishes without hitting the failing step.
      ASSERT_LT(k, 50);
    }
  }
}

}  // namespace

TEST(SafeSave, InterruptedSavesKeepTheBlocks) {
  const Bytes media = Pattern(500);
  const Bytes meta = Pattern(40, 1), gyro = Pattern(560, 2), expo = Pattern(30, 3);
  const Bytes v3 = Concat(media, HandV3Trailer({{1, 1, meta}, {3, 0, gyro}, {4, 0, expo}}));
  const Bytes v2 = Concat(media, HandV2Trailer(meta, &gyro));
  const Bytes big = Pattern(2000, 4), small = Pattern(5, 5);
  auto replace = [](uint8_t type, uint8_t format, Bytes data) {
    // Captures by copy, because the callback runs after replace has returned and its data
    // parameter is gone.
    return [=](IOTool& t) {
      FrameEntry e{type, format, 0, 0};
      return t.ReplaceFrame(e, data.data(), int32_t(data.size()));
    };
  };
  // The blocks both grow and shrink, since new data may reach past the old trailer or end before
  // it.
  const Case cases[] = {
      {"v3 grow metadata", v3, replace(1, 1, big)},
      {"v3 shrink metadata", v3, replace(1, 1, small)},
      {"v3 remove gyro", v3, [](IOTool& t) { return t.RemoveFrames(3); }},
      {"v2 grow metadata", v2, replace(1, 2, big)},
      {"v2 shrink metadata", v2, replace(1, 2, small)},
      {"v2 replace gyro", v2, replace(3, 1, small)},
      {"v2 remove gyro", v2, [](IOTool& t) { return t.RemoveFrames(3); }},
  };
  for (const auto& c : cases) CheckEveryStep(c);
}

TEST(SafeSave, V2KeepsItsEndRecordWithoutMetadata) {
  const Bytes media = Pattern(500);
  const Bytes meta = Pattern(40, 1), gyro = Pattern(560, 2);
  Bytes file = Concat(media, HandV2Trailer(meta, &gyro));
  MemorySource src(file.data(), int32_t(file.size()));
  IOTool tool(&src);
  ASSERT_EQ(tool.Open(), 0);
  ASSERT_EQ(tool.RemoveFrames(1), 0);
  Bytes now(src.data(), src.data() + src.length());
  Bytes empty;
  // The expected file keeps the version 2 end with metadata of length zero in front of it; without
  // that end the gyro block could not be found again.
  EXPECT_EQ(now, Concat(media, HandV2Trailer(empty, &gyro)));
  // A second tool reads the trailer anew, so the result cannot come from what the first one
  // remembered.
  IOTool again(&src);
  ASSERT_EQ(again.Open(), 0);
  Bytes out;
  ASSERT_EQ(again.ReadFrame(uint8_t(3), out), 0);
  EXPECT_EQ(out, gyro);
}

TEST(SafeSave, WriteOnReadOnlySourceChangesNothing) {
  Bytes file = Concat(Pattern(100), HandV3Trailer({{1, 1, Pattern(10)}}));
  MemorySource inner(file.data(), int32_t(file.size()));
  // Just the first step fails. If that step is a write, half of its bytes land in the source, and
  // the comparison at the end demands that the tool has undone them.
  FaultySource faulty(inner, 1, FaultySource::kDiskFull);
  IOTool tool(&faulty);
  ASSERT_EQ(tool.Open(), 0);
  Bytes data = Pattern(3);
  FrameEntry e{1, 1, 0, 0};
  EXPECT_NE(tool.ReplaceFrame(e, data.data(), 3), 0);
  EXPECT_EQ(Bytes(inner.data(), inner.data() + inner.length()), file);
}
