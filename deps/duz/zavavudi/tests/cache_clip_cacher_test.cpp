// Clip frame cacher: windows of a source made into cut-scene cache files,
// found again in the index, and read back as decoded frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
}

#include "../src/editor2/preview2/cutscenes/CutscenesCacher.h"
#include "cache_clip_fixtures.h"
#include "cache_test_util.h"
#include "editor2/preview2/SourceManager.h"
#include "media_fixtures.h"
#include "player/ClipFrameCacher.h"
#include "player_test_util.h"

namespace {

namespace fs = std::filesystem;
using cor::ClipFrameCacher;
using cor::MediaSample;

// Distance between two frames in the source's 1/15360 time base. At 30 frames a second it is 512,
// so frame 30 has pts 15360, which is 1000 ms.
constexpr int64_t kTicks = cliptest::kFrameTicks;

// A private base folder for each test, so that files and index entries of one test can't be found
// by another. Declare it before the cachers that use it: they are then destroyed before the folder
// is deleted.
struct Folder {
  std::string base = cachetest::MakeTempDir("cacher");
  ~Folder() { fs::remove_all(base); }
  std::string Cache() const { return base + "/cscache"; }
  // The frame files in the cache folder.
  size_t FrameFiles() const {
    size_t n = 0;
    // The iterator throws when the folder does not exist, so call this only after a cache has been
    // prepared.
    for (const auto& e : fs::directory_iterator(Cache()))
      if (e.path().filename() != "database.json") ++n;
    return n;
  }
};

// Start and end are in milliseconds. The object is only built here; a test must call PrepareCache
// before it reads samples.
std::shared_ptr<ClipFrameCacher> Cacher(const std::string& url, double start, double end,
                                        bool toKey, const std::string& base) {
  return std::make_shared<ClipFrameCacher>(url, start, end, toKey, base,
                                           std::make_shared<cor::Interrupter>(), "cache_clip[0:0]",
                                           std::map<int, cor::any>{});
}

// Every sample until the end.
std::vector<std::shared_ptr<MediaSample>> ReadAll(ClipFrameCacher& cacher) {
  std::vector<std::shared_ptr<MediaSample>> out;
  for (;;) {
    std::shared_ptr<MediaSample> s;
    auto err = cacher.NextSample(s);
    if (err) {
      // ADD_FAILURE is used because the ASSERT macros can't return from a function with a result.
      // The samples read before the error are still handed back.
      ADD_FAILURE() << *err;
      break;
    }
    // No error together with no sample marks the end of the window.
    if (!s) break;
    out.push_back(s);
  }
  return out;
}

struct WindowCase {
  const char* name;
  double start, end;
  bool toKey;
  // Counted from 0 in a source of 60 frames at 30 a second, so the frame number is the time in ms
  // times 30 / 1000. A start of 510 ms gives 15.3, and the window begins with frame 16.
  int first, last;  // frame numbers of the window; -1 for none
};

class CacherWindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(CacherWindowTest, HoldsTheWindowsFramesOneFileEach) {
  const auto& c = GetParam();
  Folder folder;
  const std::string url = cliptest::Files().video;
  auto cacher = Cacher(url, c.start, c.end, c.toKey, folder.base);
  ASSERT_EQ(cacher->PrepareCache(nullptr), nullptr);
  auto item = cacher->GetCacheItem();
  const auto probed = cliptest::ProbeFrames(url);
  ASSERT_EQ(probed.size(), 60u);
  std::vector<cliptest::ProbedFrame> expected;
  // With first at -1 the loop does not run and the expected list stays empty.
  for (int i = c.first; i >= 0 && i <= c.last; ++i) expected.push_back(probed[i]);
  // A key-frame window ends on a key frame unless the file ends first.
  if (c.toKey && !expected.empty() && c.last < 59) {
    EXPECT_TRUE(expected.back().key);
  }
  ASSERT_EQ(item->sampleGroupList.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(item->sampleGroupList[i].srcTime, expected[i].pts) << i;
    EXPECT_EQ(item->sampleGroupList[i].isKeyframe, expected[i].key) << i;
    // One source url gives one stored file for each frame.
    ASSERT_EQ(item->sampleGroupList[i].pathList.size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(item->sampleGroupList[i].pathList[0]));
  }
  EXPECT_EQ(folder.FrameFiles(), expected.size());
  EXPECT_EQ(cacher->GetTimeBase().den, 15360);
  EXPECT_EQ(av_cmp_q(cacher->GetFramerate(), AVRational{30, 1}), 0);
  if (expected.empty()) {
    EXPECT_EQ(cacher->GetStartFramePts(), AV_NOPTS_VALUE);
    EXPECT_EQ(cacher->GetEndFramePts(), AV_NOPTS_VALUE);
    // Only the key-frame form is checked here: with no frame found there is no end to record.
    if (c.toKey) {
      EXPECT_EQ(item->srcEndTime, AV_NOPTS_VALUE);
    }
    std::shared_ptr<MediaSample> s;
    EXPECT_EQ(cacher->NextSample(s), nullptr);
    EXPECT_EQ(s, nullptr);
  } else {
    EXPECT_EQ(cacher->GetStartFramePts(), expected.front().pts);
    EXPECT_EQ(cacher->GetEndFramePts(), expected.back().pts);
    // A key-frame window records the pts of its last frame, a tail window the requested end. For
    // 1790 ms that is 27494 ticks, although its last frame, number 53, lies at 27136.
    EXPECT_EQ(item->srcEndTime, c.toKey ? expected.back().pts
                                        : static_cast<int64_t>(c.end * 15360 / 1000));
  }
  // The index holds the window and its database is written.
  auto index = cor::CutscenesCacher::Instance(folder.base);
  auto items = index->Items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].uriGroup, std::vector<std::string>{url});
  EXPECT_EQ(items[0].sampleGroupList.size(), expected.size());
  EXPECT_TRUE(fs::is_regular_file(folder.Cache() + "/database.json"));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, CacherWindowTest,
    ::testing::Values(
        // Key-frame windows run on to the first key frame after their end.
        WindowCase{"KeyEndBetweenKeys", 500, 800, true, 15, 30},
        WindowCase{"KeyEndOnAKeyFrame", 500, 1000, true, 15, 45},
        WindowCase{"KeyEndAfterTheLastKey", 1600, 1900, true, 48, 59},
        WindowCase{"StartBetweenFrames", 510, 800, true, 16, 30},
        // Tail windows stop at the last frame at or before their end.
        WindowCase{"TailEndOnAFrame", 1200, 1800, false, 36, 54},
        WindowCase{"TailEndBetweenFrames", 1200, 1790, false, 36, 53},
        WindowCase{"NoFrameAfterTheStartKey", 2500, 2800, true, -1, -1},
        WindowCase{"NoFrameAfterTheStartTail", 2500, 2800, false, -1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Made once; a second preparation with the source renamed away reads the
// stored frames from the index.
TEST(ClipFrameCacherTest, SecondPrepareLoadsFromTheIndex) {
  Folder folder;
  // Works on a copy, because the test renames the source and the shared fixture file must stay in
  // place. The copy lies beside the cache folder, so FrameFiles does not count it.
  const std::string url = folder.base + "/source.mp4";
  fs::copy_file(cliptest::Files().video, url);
  struct Case {
    double start, end;
    bool toKey;
    // Texts expected in the log. The key-frame form names the end that was found, 1000 ms for a
    // request of 800, while the tail form repeats the requested end. Spelling and double spaces
    // must match exactly.
    std::string make, load;
  } cases[] = {
      {500, 800, true,
       "make disk cache for url: " + url +
           ", start time: 500.000000 ms, to key frame, end sampe time: 1000.000000 ms(pts:15360)",
       "load disk cache for url: " + url +
           ", start time: 500.000000 ms, to key frame, end sampe time: 1000.000000 ms(pts:15360)"},
      {1200, 1790, false,
       "make disk cache for url: " + url +
           ", start time: 1200.000000 ms, to  sampe time: 1790.000000 ms",
       "load disk cache for url: " + url +
           ", start time: 1200.000000 ms, to  sampe time: 1790.000000 ms"},
  };
  std::vector<std::vector<int64_t>> made;
  for (const auto& c : cases) {
    auto cacher = Cacher(url, c.start, c.end, c.toKey, folder.base);
    // The assertion inside the lambda leaves only the lambda; the test goes on and checks the log.
    std::string log = playertest::CaptureLog([&] { ASSERT_EQ(cacher->PrepareCache(nullptr), nullptr); });
    EXPECT_TRUE(playertest::Has(log, c.make)) << log;
    std::vector<int64_t> pts;
    for (const auto& s : ReadAll(*cacher)) pts.push_back(s->GetFrame()->pts);
    made.push_back(pts);
  }
  // Counted after both windows are made, so the same number at the end shows that loading wrote no
  // further frame files.
  const size_t files = folder.FrameFiles();
  // From here on nothing can be decoded from this url, so success can come only from the stored
  // files.
  fs::rename(url, url + ".away");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    auto cacher = Cacher(url, c.start, c.end, c.toKey, folder.base);
    std::string log = playertest::CaptureLog([&] { ASSERT_EQ(cacher->PrepareCache(nullptr), nullptr); });
    EXPECT_TRUE(playertest::Has(log, c.load)) << log;
    std::vector<int64_t> pts;
    for (const auto& s : ReadAll(*cacher)) pts.push_back(s->GetFrame()->pts);
    EXPECT_EQ(pts, made[i]);
  }
  EXPECT_EQ(folder.FrameFiles(), files);
  // A window inside a made one is found too; one that is not covered has no
  // source to be made from.
  auto inside = Cacher(url, 550, 700, true, folder.base);
  EXPECT_EQ(inside->PrepareCache(nullptr), nullptr);
  EXPECT_EQ(inside->GetStartFramePts(), 17 * kTicks);
  EXPECT_EQ(inside->GetEndFramePts(), 30 * kTicks);
  // Covers frames 3 to 9, which neither stored window holds, so the cacher needs the source and
  // must return an error.
  auto outside = Cacher(url, 100, 300, false, folder.base);
  EXPECT_NE(outside->PrepareCache(nullptr), nullptr);
}

// The cached frames are those of a direct decode of the source: same pts,
// and pictures within the motion-JPEG loss.
TEST(ClipFrameCacherTest, FramesMatchADirectDecode) {
  // A higher value means closer pictures. Lossy storage rules out comparing the bytes for
  // equality.
  constexpr double kPsnrFloorY = 30.0;  // dB, luma; chroma likewise
  Folder folder;
  const std::string url = cliptest::Files().video;
  auto cacher = Cacher(url, 500, 800, true, folder.base);
  ASSERT_EQ(cacher->PrepareCache(nullptr), nullptr);
  auto samples = ReadAll(*cacher);
  auto reference = cachetest::DecodeFile(url, 60);
  ASSERT_EQ(reference.size(), 60u);
  ASSERT_EQ(samples.size(), 16u);  // frames 15 to 30
  for (size_t i = 0; i < samples.size(); ++i) {
    const AVFrame* got = samples[i]->GetFrame().get();
    // The window starts at frame 15 while the reference starts at 0, hence the shift.
    const AVFrame* want = reference[15 + i].get();
    EXPECT_EQ(got->pts, want->pts) << i;
    ASSERT_EQ(got->width, 640);
    ASSERT_EQ(got->height, 320);
    // Motion JPEG commonly carries full-range pictures, so format and range are both pinned: the
    // cached frames must come back as limited-range 4:2:0, like the decode they are compared with.
    EXPECT_EQ(got->format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(got->color_range, AVCOL_RANGE_MPEG);
    const double y = cachetest::PlanePsnr(got->data[0], got->linesize[0], want->data[0],
                                          want->linesize[0], 640, 320);
    // In 4:2:0 the chroma planes have half the width and height, 320 by 160 here.
    const double u = cachetest::PlanePsnr(got->data[1], got->linesize[1], want->data[1],
                                          want->linesize[1], 320, 160);
    EXPECT_GE(y, kPsnrFloorY) << i;
    EXPECT_GE(u, kPsnrFloorY) << i;
  }
  // In another time base the same frames come with rescaled pts.
  cacher->SetTimeBase({1, 1000});
  // ReadAll has left the cacher at its end, so it must go back to the start before the frames can
  // be read again in milliseconds. Frame 16, pts 8192, then becomes 533.
  cacher->Reset();
  auto ms = ReadAll(*cacher);
  ASSERT_EQ(ms.size(), samples.size());
  for (size_t i = 0; i < ms.size(); ++i)
    EXPECT_EQ(ms[i]->GetFrame()->pts, av_rescale_q(samples[i]->GetFrame()->pts, {1, 15360}, {1, 1000}));
}

TEST(ClipFrameCacherTest, SeekResetAndTheEnd) {
  Folder folder;
  auto cacher = Cacher(cliptest::Files().video, 500, 800, true, folder.base);
  ASSERT_EQ(cacher->PrepareCache(nullptr), nullptr);
  // Each call consumes one sample and returns its pts, or AV_NOPTS_VALUE at the end, so checking a
  // position also moves it on by one frame.
  auto first = [&] {
    std::shared_ptr<MediaSample> s;
    EXPECT_EQ(cacher->NextSample(s), nullptr);
    return s ? s->GetFrame()->pts : AV_NOPTS_VALUE;
  };
  // The steps share one cacher and run in order, each starting where the last read stopped. A seek
  // goes to the first entry at or after its target: one tick past frame 20 gives 21. Releasing the
  // decoder leaves nothing to read, even right after a Reset, until Reset is called again.
  struct Step {
    const char* what;
    std::function<void()> act;
    int64_t next;
  } steps[] = {
      {"from the start", [] {}, 15 * kTicks},
      {"seek onto an entry", [&] { cacher->Seek(20 * kTicks); }, 20 * kTicks},
      {"seek between entries", [&] { cacher->Seek(20 * kTicks + 1); }, 21 * kTicks},
      {"seek before the first", [&] { cacher->Seek(0); }, 15 * kTicks},
      {"read on", [] {}, 16 * kTicks},
      {"seek past the last keeps the position",
       [&] {
         // Sets a known position first. Tick 31 * kTicks lies behind the last entry, frame 30, so
         // the second seek must leave the position at 25.
         cacher->Seek(25 * kTicks);
         cacher->Seek(31 * kTicks);
       },
       25 * kTicks},
      {"reset", [&] { cacher->Reset(); }, 15 * kTicks},
      {"seek onto the last", [&] { cacher->Seek(30 * kTicks); }, 30 * kTicks},
      {"after the end", [] {}, AV_NOPTS_VALUE},
      {"and again", [] {}, AV_NOPTS_VALUE},
      {"released decoder", [&] { cacher->Reset(); cacher->ReleaseDecoder(); }, AV_NOPTS_VALUE},
      {"reset after release", [&] { cacher->Reset(); }, 15 * kTicks},
  };
  for (const auto& step : steps) {
    step.act();
    EXPECT_EQ(first(), step.next) << step.what;
  }
}

// Damaged cache files give -5 and end the reading; the next call gives no
// sample and no error.
struct BadFileCase {
  const char* name;
  // Runs after the cache is written and before the first read, and changes one stored file on
  // disk.
  std::function<void(const std::string& path)> damage;
  // Builds the exact error text from the path and the size the file had before the damage.
  std::function<std::string(const std::string& path, size_t size)> text;
};

class CacherBadFileTest : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(CacherBadFileTest, IsMinusFiveWithItsText) {
  const auto& c = GetParam();
  Folder folder;
  auto cacher = Cacher(cliptest::Files().video, 500, 800, true, folder.base);
  ASSERT_EQ(cacher->PrepareCache(nullptr), nullptr);
  // The first entry is the one damaged, so the very first NextSample call has to meet it.
  const std::string path = cacher->GetCacheItem()->sampleGroupList[0].pathList[0];
  // Must be taken before the damage, since the expected texts compare against the size as written.
  const size_t size = fs::file_size(path);
  c.damage(path);
  std::shared_ptr<MediaSample> s;
  auto err = cacher->NextSample(s);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->code, -5);
  EXPECT_STREQ(err->domain, "com.corvana.duz.preview2");
  EXPECT_EQ(err->desc, c.text(path, size));
  // Asked twice to show that the end lasts: the cacher neither repeats the error nor goes on with
  // the undamaged frames behind it.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(cacher->NextSample(s), nullptr);
    EXPECT_EQ(s, nullptr);
  }
}

// Cuts the file, or lengthens it with zero bytes; the bytes before the new end keep their values.
void Resize(const std::string& path, size_t size) { fs::resize_file(path, size); }

INSTANTIATE_TEST_SUITE_P(
    Files, CacherBadFileTest,
    ::testing::Values(
        BadFileCase{"OtherVersion",
                    [](const std::string& p) {
                      auto bytes = zvtest::ReadFileBytes(p);
                      // The version is read from the start of the file. The length stays as it
                      // was, so it is the version check that answers and not the size check.
                      bytes[0] = 2;
                      zvtest::WriteFileBytes(p, bytes);
                    },
                    [](const std::string& p, size_t) {
                      return "bad version cutsenes cache file: " + p + " ver: 2";
                    }},
        BadFileCase{"OneByteShort",
                    [](const std::string& p) { Resize(p, fs::file_size(p) - 1); },
                    [](const std::string& p, size_t n) {
                      // For a file written with 5000 bytes the text says that 5000 were expected
                      // and 4999 found.
                      return "bad cutscens cache size: " + p + " expect size: " +
                             std::to_string(n) + ", got: " + std::to_string(n - 1);
                    }},
        BadFileCase{"OneByteLong",
                    [](const std::string& p) { Resize(p, fs::file_size(p) + 1); },
                    [](const std::string& p, size_t n) {
                      return "bad cutscens cache size: " + p + " expect size: " +
                             std::to_string(n) + ", got: " + std::to_string(n + 1);
                    }},
        BadFileCase{"ShorterThanTheHeader", [](const std::string& p) { Resize(p, 16); },
                    [](const std::string& p, size_t) {
                      // With 16 bytes the header itself is incomplete, so the error has a text of
                      // its own instead of the comparison of expected and found size.
                      return "cutscenes cache file shorter than its header: " + p + " size: 16";
                    }},
        BadFileCase{"Missing", [](const std::string& p) { fs::remove(p); },
                    [](const std::string& p, size_t) { return "read sample cache: " + p; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
