// The export's cut-scene cache: units through disk and back, in both orders,
// with their positions and metadata; its failures; its files.
#include "exporter/cutscene/cutsceneCacheMgr.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "av_toolbox/frame_util.h"
#include "exporter_testing/LogCapture.h"
#include "exporter_testing/MediaFiles.h"
#include "knifebase/Path.h"

namespace cor {
namespace {

namespace fs = std::filesystem;
using testing_support::LogCapture;
using testing_support::ScratchDir;

// Both sides are even, so the half-size chroma planes are exactly 80 by 48.
constexpr int kW = 160, kH = 96;

// A planar 4:2:0 frame whose picture depends on seed.
std::shared_ptr<AVFrame> Picture(int seed) {
  // Rows are addressed through linesize below, because a row in memory may be wider than the
  // picture.
  auto f = NewVideoFrame(kW, kH, AV_PIX_FMT_YUV420P, 32);
  // A checkerboard of 8 by 8 blocks. The seed shifts its parity and sets the dark level: the
  // top-left block is 40 for seed 0, 200 for seed 1 and 60 for seed 2.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>(((x / 8 + y / 8 + seed) % 2) ? 200 : 40 + seed * 10);
  // The chroma planes are flat and half-size; seed 1 gives 121 in plane 1 and 141 in plane 2.
  for (int p = 1; p < 3; ++p)
    for (int y = 0; y < kH / 2; ++y)
      for (int x = 0; x < kW / 2; ++x) f->data[p][y * f->linesize[p] + x] = static_cast<uint8_t>(100 + 20 * p + seed);
  return f;
}

// The matrix built on the frame only borrows its memory; clone makes the result own its pixels, so
// it stays valid after the frame is gone.
cv::Mat Luma(const AVFrame& f) {
  return cv::Mat(f.height, f.width, CV_8UC1, f.data[0], f.linesize[0]).clone();
}

// Everything follows from the index, so a second call with the same index rebuilds an equal unit.
// Index 2 gives media time 1066, clip time 66 and output time 5066; the differing offsets make
// swapped time fields show up.
std::shared_ptr<SuperMediaUnit> Unit(int index) {
  auto sample = NewMediaSampleWithFrame(Picture(index));
  sample->GetMeta()->srcTime = 1000.0 + index * 33;
  sample->GetMeta()->clipIndex = 2;
  sample->GetMeta()->extras["tag"] = any(std::string("unit ") + std::to_string(index));
  auto super = std::make_shared<SuperMediaUnit>();
  super->unit = std::make_shared<MediaUnit>(kMediaUnitVideo, 1000 + index * 33);
  super->unit->samples.push_back(sample);
  super->position = std::make_shared<MediaPosition>(2, 1000 + index * 33, index * 33, 5000 + index * 33);
  return super;
}

// GoogleTest constructs this fixture anew for every test, while all caches within one test share
// dir_.
class CutsceneCache : public testing::Test {
 protected:
  ScratchDir dir_{"exporter_cutscene"};
};

// Both reading orders run in the same folder, one cache after the other, so the Reset that ends
// the first pass also clears the way for the second.
TEST_F(CutsceneCache, UnitsComeBackInBothOrdersWithPositionMetadataAndPicture) {
  struct Case {
    bool newest;
    std::vector<int> order;
  };
  for (const Case& c : {Case{false, {0, 1, 2}}, Case{true, {2, 1, 0}}}) {
    CutsceneCacheMgr cache(dir_.path().string());
    for (int i = 0; i < 3; ++i) ASSERT_EQ(cache.PushUnit(Unit(i)), nullptr);
    EXPECT_EQ(cache.Size(), 3);
    // Front and Back only look: the three units are still there to be pulled afterwards.
    EXPECT_EQ(cache.Front()->position->mediaTimeMs, 1000);
    EXPECT_EQ(cache.Back()->position->mediaTimeMs, 1066);
    EXPECT_EQ(cache.CacheFiles().size(), 3u);
    for (int expected : c.order) {
      std::shared_ptr<SuperMediaUnit> out;
      // NextUnit takes the oldest unit and NextUnitReserve the newest; one pass uses just one of
      // them for its three units.
      ASSERT_EQ(c.newest ? cache.NextUnitReserve(out) : cache.NextUnit(out), nullptr);
      ASSERT_NE(out, nullptr);
      // Built again instead of kept from the push, so the comparison cannot be with an object the
      // cache has touched.
      const auto source = Unit(expected);
      EXPECT_EQ(out->unit->type, kMediaUnitVideo);
      EXPECT_EQ(out->unit->timeMs, 1000 + expected * 33);
      EXPECT_EQ(out->position->mediaTimeMs, 1000 + expected * 33);
      EXPECT_EQ(out->position->clipTimeMs, expected * 33);
      EXPECT_EQ(out->position->outputTimeMs, 5000 + expected * 33);
      ASSERT_EQ(out->unit->samples.size(), 1u);
      const auto& meta = *out->unit->samples[0]->GetMeta();
      EXPECT_DOUBLE_EQ(meta.srcTime, 1000.0 + expected * 33);
      EXPECT_EQ(meta.clipIndex, 2);
      ASSERT_TRUE(meta.extras.count("tag"));
      // The cast must name the exact stored type, which is why Unit stores a std::string and not a
      // character literal.
      EXPECT_EQ(any_cast<std::string>(meta.extras.at("tag")), "unit " + std::to_string(expected));
      // Motion JPEG at quality scale 2 keeps the picture well.
      const AVFrame& frame = *out->unit->samples[0]->GetFrame();
      ASSERT_EQ(frame.width, kW);
      ASSERT_EQ(frame.height, kH);
      // 35 dB allows a mean squared error of about 20. Units 0 and 2 share their checkerboard and
      // differ by 20 in half of the pixels, an error of 200 or about 25 dB, so even these two
      // cannot be mistaken for each other.
      EXPECT_GT(cv::PSNR(Luma(frame), Luma(*source->unit->samples[0]->GetFrame())), 35.0);
    }
    // The end is a null error with a null unit, so a caller has to test both. NextUnit reports it
    // here even when the units were taken newest first.
    std::shared_ptr<SuperMediaUnit> none;
    EXPECT_EQ(cache.NextUnit(none), nullptr);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(cache.Empty());
    // The list is copied before Reset, since the paths are needed afterwards. Pulling leaves the
    // files on disk; Reset deletes them but keeps the folder.
    const auto files = cache.CacheFiles();
    for (const auto& f : files) EXPECT_TRUE(fs::exists(f));
    cache.Reset();
    for (const auto& f : files) EXPECT_FALSE(fs::exists(f)) << f;
    EXPECT_TRUE(cache.Empty());
    EXPECT_EQ(cache.Size(), 0);
    EXPECT_TRUE(fs::is_directory(cache.StoreDir()));
  }
}

// Walks one cache through empty, push, pull, push again and empty again, to show that reaching the
// end does not close it to new units.
TEST_F(CutsceneCache, PushesAfterPullsAndEmptyPulls) {
  CutsceneCacheMgr cache(dir_.path().string());
  std::shared_ptr<SuperMediaUnit> out;
  // An empty cache: no error and no unit, twice (the end is sent once).
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(cache.NextUnit(out), nullptr);
    EXPECT_EQ(out, nullptr);
  }
  ASSERT_EQ(cache.PushUnit(Unit(0)), nullptr);
  ASSERT_EQ(cache.NextUnit(out), nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->position->mediaTimeMs, 1000);
  // A push after pulls starts afresh; the new reader is drained at its end.
  ASSERT_EQ(cache.PushUnit(Unit(1)), nullptr);
  // Cleared first, or the unit of the earlier pull would satisfy the non-null check below.
  out.reset();
  ASSERT_EQ(cache.NextUnit(out), nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->position->mediaTimeMs, 1033);
  out.reset();
  EXPECT_EQ(cache.NextUnit(out), nullptr);
  EXPECT_EQ(out, nullptr);
  EXPECT_TRUE(cache.Empty());
  cache.Reset();
}

// One cache goes through three failures in turn. The Reset after the second is what lets the third
// start empty, because a failed entry blocks the cache until then.
TEST_F(CutsceneCache, Failures) {
  CutsceneCacheMgr cache(dir_.path().string());
  // A unit without media: 230, and nothing is added.
  ASSERT_EQ(cache.PushUnit(Unit(0)), nullptr);
  // It has a position, so the absent media is the one thing that can be refused.
  auto empty = std::make_shared<SuperMediaUnit>();
  empty->position = std::make_shared<MediaPosition>(0, 0, 0, 0);
  const auto err = cache.PushUnit(empty);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->code, 230);
  EXPECT_STREQ(err->domain, "renderExporter");
  EXPECT_EQ(err->desc, "videotool_box to yuv input is null");
  EXPECT_EQ(cache.Size(), 1);

  // A cache file gone between push and pull: 231.
  ASSERT_EQ(cache.PushUnit(Unit(1)), nullptr);
  // Two files for two accepted units: the refused push left none behind. They are listed in push
  // order, so files[1] belongs to unit 1.
  const auto files = cache.CacheFiles();
  ASSERT_EQ(files.size(), 2u);
  std::shared_ptr<SuperMediaUnit> out;
  ASSERT_EQ(cache.NextUnit(out), nullptr);  // unit 0; the writer is closed
  // Removed only after the first pull, when writing is over and unit 1 has not been read yet.
  fs::remove(files[1]);
  out.reset();
  // Capture starts right before the failing pull, and the text is taken before any check can add
  // output of its own.
  LogCapture log;
  const auto missing = cache.NextUnit(out);
  const std::string text = log.text();
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->code, 231);
  EXPECT_STREQ(missing->domain, "CutsceneCache");
  EXPECT_EQ(missing->desc, "read file to vector error");
  EXPECT_NE(text.find("maybe no cache at path:" + files[1]), std::string::npos) << text;
  EXPECT_FALSE(cache.Empty());  // the failed entry stays until Reset
  cache.Reset();
  EXPECT_TRUE(cache.Empty());

  // Units are rendered frames, one sample each; a unit of two samples
  // decodes to a frame that no cached unit is left for: 231, not a read of
  // an empty list.
  auto pair = Unit(3);
  pair->unit->samples.push_back(Unit(4)->unit->samples[0]);
  ASSERT_EQ(cache.PushUnit(pair), nullptr);
  out.reset();
  // Two samples make two frames but only one unit waits, so the second frame finds none. The error
  // already comes from this first pull.
  const auto orphan = cache.NextUnit(out);
  ASSERT_NE(orphan, nullptr);
  EXPECT_EQ(orphan->code, 231);
  EXPECT_EQ(orphan->desc, "decoded frame without a cached unit");
  cache.Reset();
}

// Files that would make the reader run past its buffer are refused.
TEST_F(CutsceneCache, DamagedFilesAreRefused) {
  // 0 and INT32_MIN mean "leave alone", so neither can serve as a damaged value itself.
  struct Case {
    const char* what;
    size_t keep;               // bytes kept of the file (0: all)
    int32_t extradataLength;   // written at offset 1041 (INT32_MIN: as it is)
  };
  // The length field covers bytes 1041 to 1044. The two shortened files end before it and must
  // keep INT32_MIN, or the patch would write past the end of the buffer.
  const Case cases[] = {
      {"shorter than its header", 100, INT32_MIN},
      {"header only, cut in the extradata", 1040, INT32_MIN},
      {"extradata longer than its room", 0, 1025},
      {"extradata length far out", 0, 0x7fffffff},
      {"negative extradata length", 0, -4},
  };
  for (const Case& c : cases) {
    // All cases share the same checks, so a failure message needs this text to tell which case
    // broke.
    SCOPED_TRACE(c.what);
    CutsceneCacheMgr cache(dir_.path().string());
    ASSERT_EQ(cache.PushUnit(Unit(0)), nullptr);
    ASSERT_EQ(cache.PushUnit(Unit(1)), nullptr);
    // The first pull closes the writer (every file is complete) and decodes
    // only the first unit; the second unit's file is damaged before its turn.
    std::shared_ptr<SuperMediaUnit> out;
    ASSERT_EQ(cache.NextUnit(out), nullptr);
    ASSERT_NE(out, nullptr);
    const std::string path = cache.CacheFiles()[1];
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // 1041 + 4 = 1045, so the whole length field lies inside the file before it is patched.
    ASSERT_GT(bytes.size(), 1045u);
    if (c.keep) bytes.resize(c.keep);
    // The offset is odd, so the value is copied bytewise instead of being stored through an
    // int32_t pointer.
    if (c.extradataLength != INT32_MIN) std::memcpy(bytes.data() + 1041, &c.extradataLength, 4);
    // The temporary stream closes at the end of this statement, so the damaged bytes are written
    // out before the next pull opens the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
    out.reset();
    const auto err = cache.NextUnit(out);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->code, 231);
    EXPECT_STREQ(err->domain, "CutsceneCache");
    EXPECT_EQ(err->desc, "damaged cache file");
    cache.Reset();
  }
}

TEST_F(CutsceneCache, Folders) {
  const std::string plain = dir_.path().string();
  CutsceneCacheMgr a(plain);
  CutsceneCacheMgr b("file://" + plain);
  EXPECT_EQ(a.StoreDir(), plain + "/cscache");
  EXPECT_EQ(b.StoreDir(), a.StoreDir());
  EXPECT_TRUE(fs::is_directory(a.StoreDir()));
  // The current directory belongs to the whole process: it is moved so that the empty path
  // resolves inside the scratch folder, and put back for the tests that follow.
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_.path());
  {
    CutsceneCacheMgr here("");
    EXPECT_EQ(here.StoreDir(), knife::JoinPath(knife::GetCurrentDir(), "cscache"));
  }
  fs::current_path(cwd);
}

// Bad parameters surface as exceptions, not as an Error: a wrong type as std::bad_cast, a missing
// key as std::out_of_range.
TEST_F(CutsceneCache, WronglyTypedParameterIsACallerFault) {
  CutsceneReader reader;
  auto sample = NewMediaSampleWithFrame(Picture(0));
  auto& extras = sample->GetMeta()->extras;
  // Text where a number is expected; the cast does not convert it, even though it reads as 160.
  extras["width"] = any(std::string("160"));
  extras["height"] = any(kH);
  extras["isFullRange"] = any(true);
  extras["extradata"] = any(std::make_shared<std::vector<uint8_t>>());
  std::vector<std::shared_ptr<MediaSample>> out;
  LogCapture log;
  EXPECT_THROW(reader.Read(sample, out), std::bad_cast);
  const std::string text = log.text();
  EXPECT_NE(text.find("any_cast badcast. name: "), std::string::npos) << text;
  // With the width valid again, the missing height is what the second Read trips over.
  extras["width"] = any(kW);
  extras.erase("height");
  EXPECT_THROW(reader.Read(sample, out), std::out_of_range);
}

// The two YUV conversions hand back the very same frame, so a caller that wants to change pixels
// independently needs CopyFrame.
TEST_F(CutsceneCache, SoftwareConverterCopiesDeeply) {
  auto converter = FrameConverterOrDefault(nullptr);
  const auto frame = Picture(3);
  // A recognisable value, to show that the copy carries the frame's timing and not just its
  // pixels.
  frame->pts = 77;
  EXPECT_EQ(converter->ToYuvFrame(frame), frame);
  EXPECT_EQ(converter->FromYuvFrame(frame), frame);
  const auto copy = converter->CopyFrame(frame);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->data[0], frame->data[0]);
  EXPECT_EQ(copy->pts, 77);
  // NORM_INF is the largest single difference, so 0 means that every luma pixel is equal.
  EXPECT_EQ(cv::norm(Luma(*copy), Luma(*frame), cv::NORM_INF), 0.0);
}

}  // namespace
}  // namespace cor
