// Footage units and the services under them: the stabiliser cache on camera
// files of our sample writer, the render models by category, the stereo
// layouts, the highlight records of a camera video and the speed-ramp split.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QString>
#include <glm/gtc/quaternion.hpp>
#include <QDir>
#include <QFileInfo>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <filesystem>
#include <set>
#include <thread>

#include "RenderModel/PlaneRenderModels.h"
#include "RenderModel/SphereRenderModel.h"
#include "Source/ImageAsset.h"
#include "Source/VideoAsset.h"
#include "Source/RawDataBuffer.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Stabilization/SingleGyroStabilizer.h"
#include "Stabilization/Stabilizer.h"
#include "atelier_testing/test_support.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/project_settings.h"
#include "models/source_file_group.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "models/timeline/play_rate_track.h"
#include "models/timeline/video_play_rate.h"
#include "models/workspace_settings.h"
#include "project/project_items.h"
#include "project/render_model_builders.h"
#include "Source/ExtraInfoAsset.h"
#include "utilities/path_resolver.h"
#include "utilities/raw_image_utils.h"

extern "C" {
#include <libavutil/frame.h>
}
#include "project/stabilizer_cache.h"
#include "sample_writer.h"
#include "utilities/highlight_points.h"

namespace atelier {
namespace {

namespace fs = std::filesystem;

// The tests of this fixture share one directory, named after the process id so that parallel runs
// stay apart. It is removed only after the last of them, so files pile up during the run and each
// test has to choose names that no other test uses.
class GroupFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = (fs::temp_directory_path() / ("atelier_groups_" + std::to_string(getpid()))).string();
    fs::create_directories(dir_);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static std::string Path(const std::string& name) { return dir_ + "/" + name; }

  // ASSERT_EQ needs a function returning void and leaves only this helper: after a failed write
  // the calling test goes on and meets the missing file in its own checks.
  static void Video(const std::string& path, const std::string& camera, int fps, double sweepMs = 0,
                    int lensSize = 64, const std::string& offset = {}) {
    corv_sample::SampleOptions o;
    o.offset = offset;
    o.camera = camera;
    o.fps = fps;
    o.lens_size = lensSize;
    o.sweep_time_ms = sweepMs;
    std::string error;
    ASSERT_EQ(corv_sample::MakeVideo(path, o, error), 0) << error;
  }
  // Uses EXPECT_TRUE because ASSERT macros cannot be used in a function that returns a value. A
  // file that does not parse therefore still comes back as an asset, with the failure recorded
  // against its path.
  static std::shared_ptr<orxrender::Asset> OpenVideo(const std::string& path) {
    auto asset = std::make_shared<orxrender::VideoAsset>(path, orxrender::kNoNetworkId);
    EXPECT_TRUE(asset->Parse(0x1021D)) << path;
    return asset;
  }

  // Static because SetUpTestSuite fills it before any fixture object exists, and because each test
  // runs on a new object of the fixture.
  static std::string dir_;
};
std::string GroupFiles::dir_;

// Rolling-shutter defaults of files that carry neither key, by camera and
// frame rate; a file with its own values keeps them; a Quill above 90 fps
// gets no stabiliser.
TEST_F(GroupFiles, StabilisersTakeTheCamerasDelayAndSweep) {
  struct Case {
    const char* camera;
    int fps;
    double sweep;  // written into the file when not 0 (with a delay of 0)
    bool made;
    float delayMs, sweepMs;
  };
  // The Heron2 rows without a written sweep show both values falling as the frame rate rises: 34.0
  // and 23.51 at 30 fps, 23.0 and 16.88 at 57, 14.0 and 7.27 at 100. Heron keeps its delay of 3.0
  // while the sweep halves from 31.0 to 15.5. The row with 12.5 must come back with a delay of 0,
  // not the 34.0 that its camera and rate would otherwise give.
  const Case cases[] = {{"Corvana Heron2", 100, 0, true, 14.0f, 7.27f}, {"Corvana Heron2", 57, 0, true, 23.0f, 16.88f},
                        {"Corvana Heron2", 30, 0, true, 34.0f, 23.51f}, {"Corvana ZEPHYR", 60, 0, true, 7.0f, 16.33f},
                        {"Corvana Heron", 30, 0, true, 3.0f, 31.0f},    {"Corvana Heron", 50, 0, true, 3.0f, 15.5f},
                        {"Corvana Heron2", 30, 12.5, true, 0.0f, 12.5f}, {"Corvana Quill", 120, 0, false, 0, 0},
                        {"Corvana Quill", 60, 0, true, 0.0f, 0.0f}};
  int n = 0;
  for (const Case& c : cases) {
    // Numbered by a counter, as camera and frame rate do not identify a case: Heron2 at 30 fps
    // occurs twice, once with a sweep of its own.
    const std::string path = Path("stab_" + std::to_string(n++) + ".corv");
    SCOPED_TRACE(std::string(c.camera) + " " + std::to_string(c.fps));
    Video(path, c.camera, c.fps, c.sweep);
    const auto asset = OpenVideo(path);
    const auto stabilizer = StabilizerCache::createStabilizer(asset.get());
    // Checks both directions, a missing stabiliser as well as an unexpected one. The case that
    // expects none has to leave the loop here, because the lines below dereference the pointer.
    ASSERT_EQ(stabilizer != nullptr, c.made);
    if (!c.made) continue;
    auto* sequence = stabilizer->AsSequenceStabilizer();
    ASSERT_NE(sequence, nullptr);
    EXPECT_FLOAT_EQ(sequence->GetDelayTimeMs(), c.delayMs);
    EXPECT_FLOAT_EQ(sequence->GetSweepTimeMs(), c.sweepMs);
  }
}

// A camera photo with a gyro stream gets its sequence stabiliser as it is.
TEST_F(GroupFiles, PhotosGetTheirStabiliser) {
  const std::string path = Path("photo.corp");
  corv_sample::SampleOptions o;
  o.camera = "Corvana Heron2";
  o.lens_size = 64;
  std::string error;
  ASSERT_EQ(corv_sample::MakePhoto(path, o, error), 0) << error;
  auto asset = std::make_shared<orxrender::ImageAsset>(path, orxrender::kNoNetworkId);
  ASSERT_TRUE(asset->Parse(0x11D));
  const auto stabilizer = StabilizerCache::createStabilizer(asset.get());
  ASSERT_NE(stabilizer, nullptr);
  EXPECT_NE(stabilizer->AsSequenceStabilizer(), nullptr);
  EXPECT_EQ(StabilizerCache::createStabilizer(nullptr), nullptr);
}

// A camera photo without a gyro stream but with one motion-sensor sample in
// its metadata ("gyro") gets the single-gyro stabiliser; a zero sample gives
// none. Two samples 30 degrees apart give orientations at least 30 degrees
// apart (the turn between them carries one reading onto the other).
TEST_F(GroupFiles, APhotoWithOneSensorSampleGetsTheSingleGyroStabiliser) {
  // Writes and parses one photo per reading. The lambda returns the asset, so its checks are
  // EXPECT ones and a failure does not stop the test here.
  auto photo = [&](const std::string& name, std::array<double, 3> g) {
    orxrender::RawGyroItem item;
    // The reading fills values 0 to 2 and again 3 to 5, so both halves of the item hold the same
    // three numbers.
    for (int i = 0; i < 3; ++i) item.values[i] = item.values[i + 3] = g[i];
    corv_sample::SampleOptions o;
    o.camera = "Corvana Heron2";
    o.lens_size = 64;
    // Without this the photo could get a sequence stabiliser, which createStabilizer prefers, and
    // the single-gyro branch would not be reached.
    o.write_gyro = false;
    // A lens kind the tables know, so that the sensor's axes resolve.
    o.offset = "2_32.000_32.000_32.000_0.000_0.000_0.000_96.000_32.000_32.000_180.000_0.000_0.000_128_64_528";
    // The metadata value is the item's raw memory. The length is passed explicitly because the
    // bytes contain zeros, which would end a string built from the pointer alone.
    o.extra_metadata["gyro"] = std::string(reinterpret_cast<const char*>(&item), sizeof(item));
    std::string error;
    EXPECT_EQ(corv_sample::MakePhoto(Path(name), o, error), 0) << error;
    auto asset = std::make_shared<orxrender::ImageAsset>(Path(name), orxrender::kNoNetworkId);
    EXPECT_TRUE(asset->Parse(0x11D));
    return asset;
  };
  const double a = 30.0 * M_PI / 180.0;
  const auto level = photo("single_level.corp", {0.0, 0.0, -1.0});
  // Both readings have length 1: this one is (0, 0.5, -0.866), which is (0, 0, -1) turned by 30
  // degrees about the first axis.
  const auto tilted = photo("single_tilted.corp", {0.0, std::sin(a), -std::cos(a)});
  const auto zero = photo("single_zero.corp", {0.0, 0.0, 0.0});
  const auto first = StabilizerCache::createStabilizer(level.get());
  const auto second = StabilizerCache::createStabilizer(tilted.get());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The two As... calls tell the kinds apart: a single-gyro stabiliser answers for its own kind
  // and gives null for the sequence kind.
  EXPECT_NE(first->AsSingleGyroStabilizer(), nullptr);
  EXPECT_EQ(first->AsSequenceStabilizer(), nullptr);
  ASSERT_NE(second->AsSingleGyroStabilizer(), nullptr);
  const glm::quat q1 = first->GetStabilizedQuaternion(0.0);
  const glm::quat q2 = second->GetStabilizedQuaternion(0.0);
  // The inverse of the first orientation times the second is the turn between them. The
  // quaternions q and -q mean the same rotation, so the angle can come out as 330 degrees where 30
  // is meant; taking the smaller of turn and 360 - turn below folds that back.
  const double turn = glm::angle(glm::normalize(glm::inverse(q1) * q2)) * 180.0 / M_PI;
  // A lower bound, not an equality: a rotation that carries one direction onto another 30 degrees
  // away cannot be smaller than 30 degrees, but it may also turn about that direction and be
  // larger. The half degree leaves room for rounding.
  EXPECT_GE(std::min(turn, 360.0 - turn), 30.0 - 0.5);
  EXPECT_EQ(StabilizerCache::createStabilizer(zero.get()), nullptr);
}

// A failed creation is stored: the path stays without a stabiliser, even
// once the file could give one, until remove clears the entry. Eight threads
// asking at once for a new path get one stabiliser.
TEST_F(GroupFiles, TheCacheKeepsOneAnswerPerPath) {
  StabilizerCache& cache = StabilizerCache::instance();
  const std::string path = Path("changing.corv");
  Video(path, "Corvana Heron2", 30);
  // A camera file whose camera no descriptor knows, by its name or by its
  // lens type (1, which no lens table has): nothing can be made.
  corv_sample::SampleOptions unknown;
  unknown.lens_size = 64;
  unknown.offset = "2_32.000_32.000_32.000_0.000_0.000_0.000_32.000_96.000_32.000_0.000_0.000_180.000_128_64_1";
  std::string error;
  ASSERT_EQ(corv_sample::MakeVideo(path, unknown, error), 0) << error;
  // This call stores the null under the path, which the next steps depend on. The asset is a
  // temporary that lives until the end of the statement, so the cache has to answer without
  // keeping the pointer.
  EXPECT_EQ(cache.getStabilizer(OpenVideo(path).get(), true), nullptr);
  Video(path, "Corvana Heron2", 30);
  const auto asset = OpenVideo(path);
  // Calling createStabilizer directly bypasses the cache and proves that the rewritten file can
  // now give a stabiliser. The null on the next line can then come only from the stored entry.
  EXPECT_NE(StabilizerCache::createStabilizer(asset.get()), nullptr);
  EXPECT_EQ(cache.getStabilizer(asset.get(), true), nullptr);
  cache.remove(path);
  const auto made = cache.getStabilizer(asset.get(), true);
  ASSERT_NE(made, nullptr);
  // A different asset object with the same path gets the stored stabiliser, as the key is the
  // path. Passing false for store affects only new answers; an existing entry is still found and
  // returned.
  EXPECT_EQ(cache.getStabilizer(OpenVideo(path).get(), false), made);
  EXPECT_EQ(cache.getStabilizer(nullptr, true), nullptr);
  // Removing a path that was not stored does nothing.
  cache.remove(Path("never.corv"));

  const std::string shared = Path("shared.corv");
  Video(shared, "Corvana Heron2", 30);
  std::vector<std::shared_ptr<orxrender::Asset>> assets;
  // The files are opened before the threads start, one asset for each thread, so the threads
  // contend only for the cache and not for parsing or for a shared asset.
  for (int i = 0; i < 8; ++i) assets.push_back(OpenVideo(shared));
  std::vector<std::shared_ptr<orxrender::Stabilizer>> got(8);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      // Each thread reports in and then waits until all eight have done so. Without this barrier
      // the first thread could finish before the last one starts, and the calls would hardly
      // overlap.
      ++ready;
      while (ready.load() < 8) std::this_thread::yield();
      // Each thread writes only its own slot of a vector that already has its full size, so no
      // lock is needed; the slots are read after the joins.
      got[i] = cache.getStabilizer(assets[i].get(), true);
    });
  for (auto& t : threads) t.join();
  ASSERT_NE(got[0], nullptr);
  for (const auto& s : got) EXPECT_EQ(s, got[0]);
  cache.clear();
  // The vector still owns the old stabiliser here, so a newly made one cannot reuse its address.
  // Different pointers therefore prove that clear dropped the entry and that the cache built the
  // answer again.
  EXPECT_NE(cache.getStabilizer(assets[0].get(), true), got[0]);
}

TEST_F(GroupFiles, RenderModelsByCategory) {
  // Lens images of the size the sample's offset states: a stitchable pair.
  const std::string camera = Path("model.corv");
  // The sweep of 0 is passed only to reach the lens size and the offset behind it in the parameter
  // list.
  Video(camera, "Corvana Heron2", 30, 0, 320,
        "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_528");
  const auto asset = OpenVideo(camera);
  using orxrender::RenderModelType;
  const auto sphere = createRenderModel(RenderModelType::SPHERE_STITCHING, asset);
  // The cast gives null both for a missing model and for one of another class, so this one check
  // covers creation and the chosen category.
  EXPECT_NE(std::dynamic_pointer_cast<orxrender::SphereRenderModel>(sphere), nullptr);
  const auto plane = createRenderModel(RenderModelType::PLANE_STITCHING, asset);
  EXPECT_NE(std::dynamic_pointer_cast<orxrender::PlaneStitchingRenderModel>(plane), nullptr);
  const auto flat = createRenderModel(RenderModelType::PLANE, asset);
  EXPECT_NE(std::dynamic_pointer_cast<orxrender::PlaneRenderModel>(flat), nullptr);
  // The type is valid here, so the null result comes from the missing asset, which is tested
  // before Source is asked to resolve anything.
  EXPECT_EQ(createRenderModel(RenderModelType::SPHERE_STITCHING, nullptr), nullptr);
}

TEST(StereoLayouts, BitsSelectLayoutProjectionAndEyes) {
  struct Case {
    int bit, layout, equi;
    bool swap;
  };
  // The expected layout is 7 for the LEFT_RIGHT rows and 8 for the TOP_BOTTOM rows of the table,
  // and in each pair of bits the second one swaps the eyes. The last two values, 64 and 0, have no
  // row and must give the same result as bit 1.
  for (const Case& c : {Case{1, 7, 1, false}, Case{2, 7, 1, true}, Case{4, 8, 1, false}, Case{8, 8, 1, true},
                        Case{16, 8, 0, false}, Case{32, 8, 0, true}, Case{64, 7, 1, false}, Case{0, 7, 1, false}}) {
    const StereoLayout layout = stereoLayoutFor(c.bit);
    EXPECT_EQ(layout.imageLayout.Value(), c.layout) << c.bit;
    EXPECT_EQ(layout.outputEquiType, c.equi) << c.bit;
    EXPECT_EQ(layout.eyeSwap, c.swap) << c.bit;
  }
}

// ---- highlights

std::vector<char> Record(uint8_t kind, const std::vector<int64_t>& times) {
  std::vector<char> out;
  out.push_back(static_cast<char>(kind));
  const uint32_t count = static_cast<uint32_t>(kind == 2 ? times.size() / 2 : times.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(count >> (8 * i)));
  for (int64_t t : times)
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(static_cast<uint64_t>(t) >> (8 * i)));
  return out;
}

// Stands in for the receiver of speed segments and notes the calls in the order they come, so that
// a test can compare ranges, rates and order at once.
class Segments : public TimeScaleCreator {
 public:
  void addSegment(const std::pair<int64_t, int64_t>& range, double rate) override { got.push_back({range, rate}); }
  std::vector<std::pair<std::pair<int64_t, int64_t>, double>> got;
};

TEST(Highlights, RecordsEndToEndAndTheLastByte) {
  std::vector<char> block = Record(1, {1100, 1200, 1300});
  const std::vector<char> ranges = Record(2, {3000, 4000, 7000, 8000});
  block.insert(block.end(), ranges.begin(), ranges.end());
  // The last record ends exactly at the block's last byte: it is read.
  const auto points = parseHighlightPoints(block, 1000);
  ASSERT_EQ(points.size(), 2u);
  const auto* instants = dynamic_cast<const SinglePointData*>(points[0].get());
  ASSERT_NE(instants, nullptr);
  // The second argument of the parser is subtracted from each time: with 1000 the instant 1100
  // becomes 100, and the range from 3000 to 4000 becomes 2000 to 3000.
  EXPECT_EQ(instants->times, (std::vector<int64_t>{100, 200, 300}));
  const auto* pairs = dynamic_cast<const DoublePointData*>(points[1].get());
  ASSERT_NE(pairs, nullptr);
  EXPECT_EQ(pairs->ranges, (std::vector<std::pair<int64_t, int64_t>>{{2000, 3000}, {6000, 7000}}));
  Segments none;
  // Single instants have no length, so they add no speed segment, not even one at the base rate
  // for the whole clip.
  instants->addSegments(none, {0, 10000}, PacewarpFrameRate(120));
  EXPECT_TRUE(none.got.empty());
  // A truncated block loses only its partial record.
  for (size_t cut : {size_t(1), size_t(5), size_t(16)}) {
    // All cuts fall inside the second record of 37 bytes, so the first one stays whole. Cutting 16
    // bytes removes exactly one pair and leaves the other complete, but the count still says 2 and
    // the record is dropped as a whole.
    const std::vector<char> truncated(block.begin(), block.end() - cut);
    EXPECT_EQ(parseHighlightPoints(truncated, 1000).size(), 1u) << cut;
  }
  // A count that would reach far past the block.
  std::vector<char> huge = Record(2, {});
  // Bytes 1 to 4 are the count behind the kind byte. Set to 0xFF they announce 4294967295 pairs
  // with not one byte following, so the parser has to compare the count with what is left before
  // it reads or reserves anything.
  huge[1] = huge[2] = huge[3] = huge[4] = static_cast<char>(0xFF);
  EXPECT_TRUE(parseHighlightPoints(huge, 0).empty());
  EXPECT_TRUE(parseHighlightPoints({}, 0).empty());
}

TEST(Highlights, RangesSplitIntoSpeedSegments) {
  const DoublePointData pairs({{2000, 3000}, {6000, 7000}});
  using Got = std::vector<std::pair<std::pair<int64_t, int64_t>, double>>;
  Segments pacewarp;
  // The two ranges cut the clip into five pieces in rising order, gaps included: 0 to 2000, 2000
  // to 3000, 3000 to 6000, 6000 to 7000 and 7000 to 10000. At 120 fps the gaps run at 16 and the
  // highlights at 0.25.
  pairs.addSegments(pacewarp, {0, 10000}, PacewarpFrameRate(120));
  EXPECT_EQ(pacewarp.got, (Got{{{0, 2000}, 16}, {{2000, 3000}, 0.25}, {{3000, 6000}, 16}, {{6000, 7000}, 0.25},
                               {{7000, 10000}, 16}}));
  Segments normal;
  // The range is given backwards, from 10000 to 0, and the segments still come out rising. With
  // the normal policy at 30 fps the clip is split in the same places although both rates are 1.
  pairs.addSegments(normal, {10000, 0}, NormalFrameRate(30));
  EXPECT_EQ(normal.got, (Got{{{0, 2000}, 1}, {{2000, 3000}, 1}, {{3000, 6000}, 1}, {{6000, 7000}, 1},
                             {{7000, 10000}, 1}}));
  // A range past the clip's end: one highlight segment up to the end.
  Segments cut;
  // The highlight is cut from 12000 to the clip's end at 10000, and no segment of zero or negative
  // length follows it.
  DoublePointData({{2000, 12000}}).addSegments(cut, {0, 10000}, PacewarpFrameRate(120));
  EXPECT_EQ(cut.got, (Got{{{0, 2000}, 16}, {{2000, 10000}, 0.25}}));
  // No ranges: the whole range unchanged at the base speed.
  Segments whole;
  // Unlike the reversed range above, this one keeps its order of 500 before 100, since with no
  // highlights nothing is split.
  DoublePointData({}).addSegments(whole, {500, 100}, PacewarpFrameRate(100));
  EXPECT_EQ(whole.got, (Got{{{500, 100}, 16}}));
}

// ---- footage units

// An offset of the sample's lens pair whose lens type says the accessory.
std::string OffsetOfLens(int lensType) {
  // Only the last number varies. The rest fits samples written with a lens size of 320, which the
  // tests using this offset set.
  return "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_" +
         std::to_string(lensType);
}

// The four bytes of the value as they lie in memory, the form in which the samples carry numeric
// metadata. The explicit length keeps zero bytes: 1 has three of them.
std::string Word(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// A record with one instant comes before the ranges, so a reader has to step over it to find them.
// The times are written as given, in the camera's clock and not relative to the clip.
std::vector<uint8_t> HighlightBytes(const std::vector<std::pair<int64_t, int64_t>>& ranges) {
  std::vector<char> block = Record(1, {0});
  std::vector<int64_t> times;
  for (const auto& [a, b] : ranges) {
    times.push_back(a);
    times.push_back(b);
  }
  const std::vector<char> r = Record(2, times);
  block.insert(block.end(), r.begin(), r.end());
  return std::vector<uint8_t>(block.begin(), block.end());
}

// The defaults a new project takes from its first file's camera metadata.
TEST_F(GroupFiles, ProjectDefaultsFromTheCameraMetadata) {
  // One sample file and the defaults expected from it. setUp runs after the common options are
  // set, so a case may change any of them.
  struct Case {
    const char* name;
    std::function<void(corv_sample::SampleOptions&)> setUp;
    bool stabilization, directionalLock;
    int accessory;
    uint32_t projection;
    size_t rampItems;
    bool motionBlur;
  };
  // The first row is the baseline: stabilisation on, accessory 100, projection 64, no speed ramp.
  // ZEPHYR adds the directional lock, and with the other lens type and the status word set the
  // projection becomes 1. The three numbered cases differ from the baseline only in the last
  // number of the offset: 27, 24 and 29 give the accessories 1, 3 and 2.
  const Case cases[] = {
      {"heron2.corv", [](corv_sample::SampleOptions& o) { o.camera = "Corvana Heron2"; }, true, false, 100, 64, 0,
       false},
      {"zephyr.corv", [](corv_sample::SampleOptions& o) { o.camera = "Corvana ZEPHYR"; }, true, true, 100, 64, 0,
       false},
      {"zephyr_stereo.corv",
       [](corv_sample::SampleOptions& o) {
         o.camera = "Corvana ZEPHYR";
         o.offset = OffsetOfLens(3);
         o.extra_metadata["zephyr_status_mode"] = Word(1);
       },
       true, true, 100, 1, 0, false},
      {"case2.corv",
       [](corv_sample::SampleOptions& o) {
         o.camera = "Corvana Heron2";
         o.offset = OffsetOfLens(27);
       },
       true, false, 1, 64, 0, false},
      {"case3.corv",
       [](corv_sample::SampleOptions& o) {
         o.camera = "Corvana Heron2";
         o.offset = OffsetOfLens(24);
       },
       true, false, 3, 64, 0, false},
      {"case4.corv",
       [](corv_sample::SampleOptions& o) {
         o.camera = "Corvana Heron2";
         o.offset = OffsetOfLens(29);
       },
       true, false, 2, 64, 0, false},
      {"pacewarp.corv",
       [](corv_sample::SampleOptions& o) {
         o.camera = "Corvana Heron2";
         o.extra_metadata["sub_media_type"] = Word(9);
         // Highlights in the camera's clock, whose first frame is at 5000.
         const int64_t base = 5000;
         o.extra_metadata["first_frame_timestamp"] = std::string(reinterpret_cast<const char*>(&base), 8);
         // With the first frame at 5000 the ranges become 200 to 400 and 600 to 800 in the clip.
         // Together with the gaps around them, up to the clip's end at 1000, they make the five
         // ramp items this row expects.
         o.extra_blocks.emplace_back(10, HighlightBytes({{5200, 5400}, {5600, 5800}}));
       },
       true, false, 100, 64, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    corv_sample::SampleOptions o;
    o.lens_size = 320;
    c.setUp(o);
    std::string error;
    ASSERT_EQ(corv_sample::MakeVideo(Path(c.name), o, error), 0) << error;
    ProjectSettings project;
    auto files = std::make_shared<SourceFileGroup>();
    // The folder has no slash at its end here, while the plain MP4 further down adds one: both
    // forms must lead to the file.
    files->folder = QString::fromStdString(dir_);
    files->fileNames = QStringList{c.name};
    project.setSourceFileGroup(files);
    // Has to follow setSourceFileGroup, since the defaults are read from the file that the group
    // names.
    project.initDefaultsFromSource();
    const auto prefs = project.stitchingPrefs();
    EXPECT_EQ(prefs->stabilization, c.stabilization);
    EXPECT_EQ(prefs->directional_lock, c.directionalLock);
    EXPECT_EQ(prefs->accessory, c.accessory);
    EXPECT_EQ(prefs->projection, c.projection);
    EXPECT_EQ(prefs->motion_blur, c.motionBlur);
    EXPECT_FALSE(prefs->ai_raw);
    ASSERT_NE(prefs->dewarpType(), nullptr);
    // An ASSERT, because the track is dereferenced in the next check and a null pointer would
    // crash the test run instead of failing one test.
    ASSERT_NE(prefs->playRateTrack(), nullptr);
    ASSERT_EQ(prefs->playRateTrack()->itemCount(), c.rampItems);
    if (c.rampItems) {
      // 16 times outside the highlights, as recorded inside (30 fps).
      const std::vector<std::pair<int64_t, int64_t>> ranges = {{0, 200}, {200, 400}, {400, 600}, {600, 800},
                                                               {800, 1000}};
      for (size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_EQ(prefs->playRateTrack()->getItemRange(i), ranges[i]) << i;
        // Gaps and highlights alternate, beginning with a gap: items 0, 2 and 4 run at 16, items 1
        // and 3 at 1.
        EXPECT_DOUBLE_EQ(prefs->playRateTrack()->getItemRate(i).rate, i % 2 ? 1.0 : 16.0) << i;
      }
    }
  }
  // A plain MP4: no stabiliser, nothing switched on; a plane starts at 2:1.
  const std::string plain = Path("plain.mp4");
  bool ok = false;
  atelier::testing::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30",
                             "-t", "1", "-pix_fmt", "yuv420p", plain},
                            ok);
  ASSERT_TRUE(ok);
  ProjectSettings project;
  auto files = std::make_shared<SourceFileGroup>();
  files->folder = QString::fromStdString(dir_) + "/";
  files->fileNames = QStringList{"plain.mp4"};
  project.setSourceFileGroup(files);
  project.initDefaultsFromSource();
  EXPECT_FALSE(project.stitchingPrefs()->stabilization);
  EXPECT_EQ(project.stitchingPrefs()->accessory, 100);
  EXPECT_EQ(project.timelineSettings()->aspect_type, 3);
  // The clip lasts one second and the trim end is in milliseconds, so an untouched timeline covers
  // all of it.
  EXPECT_EQ(project.timelineSettings()->trim_end, 1000);
}

// The speed-ramp policy by frame rate (strictly above 60 and 199, the
// fractional rates just above them included) and by recording mode (bullet
// time first; 2 and 8 allow no slow rates at any frame rate).
TEST_F(GroupFiles, RatePoliciesByFrameRateAndMode) {
  struct Case {
    int fps;
    int den;  // the rate is fps / den
    uint32_t mode;
    const char* policy;
  };
  // Halves are written as fractions: 121 / 2 is 60.5 and 399 / 2 is 199.5. In mode 0 the exact
  // limits 60 and 199 stay in the lower class while 60.5 and 199.5 reach the next. The other modes
  // repeat these rates to show that the mode wins, and 240 in mode 2 does so well above the upper
  // limit.
  const Case cases[] = {
      {60, 1, 0, "low"},       {121, 2, 0, "middle"},   {199, 1, 0, "middle"},   {399, 2, 0, "high"},
      {200, 1, 0, "high"},     {60, 1, 1, "bullet"},    {121, 2, 1, "bullet"},   {199, 1, 1, "bullet"},
      {399, 2, 1, "bullet"},   {60, 1, 2, "no-low"},    {121, 2, 2, "no-low"},   {199, 1, 2, "no-low"},
      {399, 2, 2, "no-low"},   {240, 1, 2, "no-low"},   {60, 1, 8, "no-low"},    {121, 2, 8, "no-low"},
      {199, 1, 8, "no-low"},   {399, 2, 8, "no-low"},   {30, 1, 8, "no-low"},
  };
  for (const Case& c : cases) {
    // Frame rate, divisor and mode all go into the name, as the same rate returns under several
    // modes and MetadataCache is asked by path.
    const std::string name =
        "rate_" + std::to_string(c.fps) + "_" + std::to_string(c.den) + "_" + std::to_string(c.mode) + ".corv";
    corv_sample::SampleOptions o;
    o.camera = "Corvana Heron2";
    o.fps = c.fps;
    o.fps_den = c.den;
    o.lens_size = 32;
    o.extra_metadata["sub_media_type"] = Word(c.mode);
    std::string error;
    ASSERT_EQ(corv_sample::MakeVideo(Path(name), o, error), 0) << error;
    const auto metadata = MetadataCache::instance().getMetadata(QString::fromStdString(Path(name)), true);
    ASSERT_NE(metadata, nullptr) << name;
    // The frame rate is compared for the other modes only. For mode 8 the test relies on the
    // policy alone, which is the same at each rate in the table.
    if (c.mode != 8) { EXPECT_FLOAT_EQ(metadata->GetFrameRate(), float(c.fps) / float(c.den)) << name; }
    StitchingPrefs prefs;
    prefs.choosePlayRatePolicy(*metadata);
    const auto* policy = prefs.playRatePolicy().get();
    // The first cast that succeeds names the policy, so the order would matter if one of these
    // classes were derived from another. Names make a failed comparison readable, and an
    // unexpected class or a null policy shows up as "other".
    const std::string got = dynamic_cast<const play_rate::HighFpsVideoPlayRate*>(policy)     ? "high"
                            : dynamic_cast<const play_rate::MiddleFpsVideoPlayRate*>(policy) ? "middle"
                            : dynamic_cast<const play_rate::LowFpsVideoPlayRate*>(policy)    ? "low"
                            : dynamic_cast<const play_rate::BulletVideoPlayRate*>(policy)    ? "bullet"
                            : dynamic_cast<const play_rate::NoLowRateVideoPlayRate*>(policy) ? "no-low"
                                                                                             : "other";
    EXPECT_EQ(got, c.policy) << name;
  }
}

// Four threads register, look up, save and remove under one path each and
// one shared path: the first group of a path stays, nothing is lost.
TEST(Registry, FourThreads) {
  SourceGroupManager registry;
  auto shared = std::make_shared<SourceGroup>();
  std::vector<std::shared_ptr<SourceGroup>> own(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // The vector has its four slots before the threads start and each thread writes only its
      // own, so it needs no lock.
      own[t] = std::make_shared<SourceGroup>();
      const QString path = QString("/footage/%1.corv").arg(t);
      for (int i = 0; i < 200; ++i) {
        // Thread 0 offers the named group in its first round; each other call brings a new one.
        // Which of them is registered first depends on timing, so the end of the test can ask only
        // that some group is there.
        registry.addSourceGroup("/footage/shared.corv", i == 0 && t == 0 ? shared : std::make_shared<SourceGroup>());
        registry.addSourceGroup(path, own[t]);
        // No other thread uses this path, so the lookup must find the group just added, whatever
        // the others do to the registry meanwhile.
        EXPECT_EQ(registry.getSourceGroup(path), own[t]);
        // Saving for a path without a group counts as success, as there is nothing to save.
        EXPECT_TRUE(registry.saveProjectSettings("/footage/unknown.corv"));
        registry.removeSourceGroup(path);
      }
      // The last round of the loop removed the path, so it is registered once more for the check
      // after the joins.
      registry.addSourceGroup(path, own[t]);
    });
  for (auto& t : threads) t.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(registry.getSourceGroup(QString("/footage/%1.corv").arg(t)), own[t]);
  EXPECT_NE(registry.getSourceGroup("/footage/shared.corv"), nullptr);
  registry.clear();
  EXPECT_EQ(registry.getSourceGroup("/footage/0.corv"), nullptr);
}

// A new group writes its project (listing its files) where the path
// resolver puts it, a second group of the path loads it, and a file that
// does not load leaves the group without a project; with automatic accessory
// detection the detected case is stored.
TEST_F(GroupFiles, InitWritesOrLoadsTheProject) {
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  // Set before any project path is asked for, because the resolver's answer depends on it. The
  // settings object is shared by the whole process and outlives this test, which is why detection
  // is switched off again at the end.
  settings.setProjectLocation(QString::fromStdString(Path("projects")));
  settings.setAccessoryAutoDetection(false);
  const std::string first = Path("VID_20240404_101010_00_004.corv");
  Video(first, "Corvana Heron2", 30, 0, 320);
  const QString key = QString::fromStdString(first);
  auto made = std::make_shared<SourceGroup>();
  made->addPath(key);
  made->setFootageType(0);
  made->setGroupPath(key);
  // The paths, the footage type and the group path are set first, as init works from them: it
  // settles the project file, the stabiliser and the link from the file's metadata back to the
  // group.
  made->init();
  const QString file = util::PathResolver::getProjectFileFor(key);
  ASSERT_TRUE(QFileInfo::exists(file));
  ASSERT_NE(made->projectSettings(), nullptr);
  EXPECT_NE(made->stabilizer(), nullptr);
  EXPECT_EQ(MetadataCache::instance().getMetadata(key, true)->GetSourceGroup(), made);
  atelier::testing::expectXml(file, {{"string(/project/file_group/@type)", "video_normal"},
                                     {"string(/project/file_group/@count)", "1"},
                                     {"string(/project/file_group/file[1]/@name)", "VID_20240404_101010_00_004.corv"},
                                     {"string(/project/file_group/@folder)", dir_.c_str()},
                                     {"string(/project/preference/rendering/@accessory)", "100"}});
  // The registry finds the group through the file's metadata, and registers
  // nothing for it.
  SourceGroupManager registry;
  EXPECT_EQ(registry.getSourceGroup(key), made);
  EXPECT_EQ(registry.saveProjectSettings(key), true);
  EXPECT_EQ(registry.getSourceGroup(QString::fromStdString(Path("absent.corv"))), nullptr);

  // The value 3 differs from the 100 written at first, so finding it in the second group proves
  // that init read the saved file and did not create the defaults anew.
  made->projectSettings()->stitchingPrefs()->setAccessory(3);
  ASSERT_TRUE(made->saveProjectSettings());
  auto loaded = std::make_shared<SourceGroup>();
  loaded->addPath(key);
  loaded->setFootageType(0);
  loaded->setGroupPath(key);
  loaded->init();
  ASSERT_NE(loaded->projectSettings(), nullptr);
  EXPECT_EQ(loaded->projectSettings()->stitchingPrefs()->accessory, 3);

  // An existing project file that does not load.
  const std::string other = Path("VID_20240404_111111_00_005.corv");
  Video(other, "Corvana Heron2", 30, 0, 320);
  const QString otherKey = QString::fromStdString(other);
  const QString otherFile = util::PathResolver::getProjectFileFor(otherKey);
  // The project file is written by hand before init has run for this footage, so its folder may
  // not exist yet.
  QDir().mkpath(QFileInfo(otherFile).absolutePath());
  ASSERT_TRUE(atelier::testing::writeFile(otherFile, "<project><preference>"));
  auto broken = std::make_shared<SourceGroup>();
  broken->addPath(otherKey);
  broken->setFootageType(0);
  broken->setGroupPath(otherKey);
  broken->init();
  EXPECT_EQ(broken->projectSettings(), nullptr);
  // A group that failed to load has to refuse saving, or it would replace the user's file with an
  // empty project. The comparison below checks that the file still has its original bytes.
  EXPECT_FALSE(broken->saveProjectSettings());
  EXPECT_EQ(atelier::testing::readFile(otherFile), QByteArray("<project><preference>"));

  // Automatic detection: the detected accessory (a bare sample: 0) is stored.
  settings.setAccessoryAutoDetection(true);
  const std::string third = Path("VID_20240404_121212_00_006.corv");
  // The offset carries the lens type 528. Detection then gives 0, which can be told from the
  // default of 100 that the first group had with detection off.
  Video(third, "Corvana Heron2", 30, 0, 320, OffsetOfLens(528));
  const QString thirdKey = QString::fromStdString(third);
  auto detected = std::make_shared<SourceGroup>();
  detected->addPath(thirdKey);
  detected->setFootageType(0);
  detected->setGroupPath(thirdKey);
  detected->init();
  ASSERT_NE(detected->projectSettings(), nullptr);
  EXPECT_EQ(detected->projectSettings()->stitchingPrefs()->accessory, 0);
  // Reads the file again without a save by the test, so the detected value must have been written
  // during init.
  atelier::testing::expectXml(util::PathResolver::getProjectFileFor(thirdKey),
                              {{"string(/project/preference/rendering/@accessory)", "0"}});
  settings.setAccessoryAutoDetection(false);
}

TEST_F(GroupFiles, InitRunsOnce) {
  auto group = std::make_shared<SourceGroup>();
  group->setGroupPath(QString::fromStdString(Path("nothing.jpg")));
  WorkspaceSettings::instance().setProjectLocation(QString::fromStdString(Path("projects_once")));
  group->init();
  // The statement runs in a child process, which has to die with this text on its error output.
  // The test itself goes on, and its own group is not initialised a second time.
  EXPECT_DEATH(group->init(), "a source group is prepared once");
}

// A raw photo's merged picture is its converted DNG, kept; HDR brackets and
// night series whose files do not read have none.
TEST_F(GroupFiles, ProcessedFrames) {
  const std::string dng = Path("raw.dng");
  bool ok = false;
  atelier::testing::runTool({"/usr/bin/python3", MAKE_LINEAR_DNG, dng}, ok);
  ASSERT_TRUE(ok);
  auto raw = std::make_shared<SourceGroup>();
  raw->addPath(QString::fromStdString(dng));
  raw->setFootageType(1000);
  const std::shared_ptr<AVFrame> frame = raw->processedFrame();
  // Stops here on null, since the format and the width are read through the pointer next.
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->format, AV_PIX_FMT_RGB24);
  EXPECT_EQ(frame->width, 64);
  // Compares pointers, not pixels: the second call must return the very frame made by the first
  // and not convert the file again.
  EXPECT_EQ(raw->processedFrame(), frame);
  // Brackets and night series that do not read merge to nothing, tried
  // again on the next call (the merges themselves: the photo group tests).
  auto hdr = std::make_shared<SourceGroup>();
  hdr->addPaths({"a.jpg", "b.jpg", "c.jpg"});
  hdr->setFootageType(4);
  auto night = std::make_shared<SourceGroup>();
  night->addPaths({"n.jpg"});
  night->setFootageType(10);
  // Created before the calls, so that it catches their messages. The counts below depend on it:
  // two HDR attempts leave two messages, which shows that a failure is not remembered, while the
  // one night attempt leaves one.
  atelier::testing::LogCapture log;
  EXPECT_EQ(hdr->processedFrame(), nullptr);
  EXPECT_EQ(hdr->processedFrame(), nullptr);
  EXPECT_EQ(night->processedFrame(), nullptr);
  EXPECT_EQ(atelier::testing::occurrences(log.text(), "failed to load jpeg sequence for HDR"), 2u) << log.text();
  EXPECT_EQ(atelier::testing::occurrences(log.text(), "failed to load jpeg sequence for super night"), 1u)
      << log.text();
  // This footage type has no merged picture, so null is the regular answer here and not a failed
  // load; the group does not even have a path.
  auto plain = std::make_shared<SourceGroup>();
  plain->setFootageType(3);
  EXPECT_EQ(plain->processedFrame(), nullptr);
}

// ---- project items

TEST_F(GroupFiles, VideoClipItemsTrimsSegmentsAndSizes) {
  const std::string first = Path("VID_20240505_101010_00_007.corv");
  const std::string second = Path("VID_20240505_101010_10_007.corv");
  for (const std::string& p : {first, second}) {
    corv_sample::SampleOptions o;
    o.single_lens = true;
    o.camera = "Corvana Heron2";
    o.lens_size = 64;
    o.seconds = 2;
    std::string error;
    ASSERT_EQ(corv_sample::MakeVideo(p, o, error), 0) << error;
  }
  const QStringList pair = {QString::fromStdString(first), QString::fromStdString(second)};
  const auto full = std::dynamic_pointer_cast<orxrender::VideoAsset>(
      MetadataCache::instance().getMetadata(pair[0], true)->GetAsset());
  ASSERT_NE(full, nullptr);
  // Seconds to whole milliseconds, with any fraction cut off. The trim ends expected below are
  // compared with this value.
  const int64_t duration = static_cast<int64_t>(full->GetDuration() * 1000);
  struct Case {
    int64_t start, end, trimStart, trimEnd;
  };
  // An end of 0 or one before the start means the clip's end, as in 300 to 0 and 500 to 400.
  // Values outside the clip are brought back into it: -50 becomes 0 and 99999 the full duration.
  for (const Case& c : {Case{100, 900, 100, 900}, Case{300, 0, 300, duration}, Case{500, 400, 500, duration},
                        Case{-50, 99999, 0, duration}}) {
    PreviewFilePath request;
    request.paths = pair;
    request.name = pair[0];
    request.startMs = c.start;
    request.endMs = c.end;
    const VideoClipItem item(request);
    EXPECT_EQ(item.trimStart(), c.trimStart) << c.start << "-" << c.end;
    EXPECT_EQ(item.trimEnd(), c.trimEnd) << c.start << "-" << c.end;
    EXPECT_EQ(item.duration(), c.trimEnd - c.trimStart);
    EXPECT_FLOAT_EQ(item.frameRate(), 30.0f);
    // Counted over the trimmed part and rounded down: 100 to 900 is 800 ms, which at 30 fps makes
    // 24 frames.
    EXPECT_EQ(item.frameCount(), static_cast<int64_t>((c.trimEnd - c.trimStart) * 0.001 * 30.0));
    // No footage unit with a project: no segment.
    EXPECT_TRUE(item.segments().empty());
  }
  PreviewFilePath request;
  request.paths = pair;
  request.name = pair[0];
  const VideoClipItem item(request);
  EXPECT_EQ(item.filePaths(), (std::vector<std::string>{first, second}));
  // One lens of 64 pixels, because the sample was written with single_lens; the photo item further
  // down has two and is 128 wide.
  EXPECT_EQ(item.width(), 64);
  const std::vector<int64_t> sizes = item.dataSizes();
  ASSERT_EQ(sizes.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const auto asset = MetadataCache::instance().getMetadata(pair[i], true)->GetAsset();
    // The data size is the file without its trailer, one entry per file in the order of the paths.
    EXPECT_EQ(sizes[i], static_cast<int64_t>(fs::file_size(pair[i].toStdString())) -
                            asset->GetExtraInfoAsset()->GetTrailerSize());
    // Strictly smaller, so the trailer is not empty; otherwise the check above would also pass if
    // it were never subtracted.
    EXPECT_LT(sizes[i], static_cast<int64_t>(fs::file_size(pair[i].toStdString())));
  }
  // The export's form: a project stands for the unit's; the item's own list
  // given back changes nothing, another list replaces it.
  VideoClipItem exported({first, second}, std::make_shared<ProjectSettings>(), 0, 1000);
  ASSERT_EQ(exported.segments().size(), 1u);
  // A project without a speed ramp gives one segment at normal speed over the whole length of 1000
  // ms.
  EXPECT_DOUBLE_EQ(exported.segments()[0].factor, 1.0);
  EXPECT_DOUBLE_EQ(exported.segments()[0].scaleEndTimeMs, 1000);
  EXPECT_DOUBLE_EQ(exported.segments()[0].repeatFps, 30.0);
  exported.setSegments(exported.segments());
  EXPECT_EQ(exported.segments().size(), 1u);
  exported.setSegments({cor::TimeScale{0, 500, 2.0, 30.0, false}, cor::TimeScale{500, 1000, 1.0, 30.0, false}});
  EXPECT_EQ(exported.segments().size(), 2u);
  std::shared_ptr<ProjectItem> a, b;
  atelier::testing::LogCapture log;
  exported.Split(500, a, b);
  // Splitting a video item leaves the outputs as they were and only writes a message, so a caller
  // must expect null.
  EXPECT_EQ(a, nullptr);
  EXPECT_NE(log.text().find("NOT IMPLEMENTED~~~"), std::string::npos);
}

TEST_F(GroupFiles, BulletTimeClipsPlayAQuarterAsFast) {
  const std::string path = Path("bullet.corv");
  Video(path, "Corvana Heron", 100);
  PreviewFilePath request;
  request.paths = QStringList{QString::fromStdString(path)};
  request.name = request.paths[0];
  const VideoClipItem item(request);
  ASSERT_EQ(item.segments().size(), 1u);
  // The clip carries 100 fps, and its one segment stretches time by 4 up to the trimmed end.
  EXPECT_DOUBLE_EQ(item.segments()[0].factor, 4.0);
  EXPECT_DOUBLE_EQ(item.segments()[0].scaleEndTimeMs, static_cast<double>(item.trimEnd()));
  // A path without video: no asset, nothing counted.
  PreviewFilePath photo;
  // No name is set and the file does not exist. The item must still be usable: its counts and
  // segments are asked for without an asset behind them.
  photo.paths = QStringList{QString::fromStdString(Path("none.mp4"))};
  const VideoClipItem empty(photo);
  EXPECT_EQ(empty.asset(), nullptr);
  EXPECT_EQ(empty.frameCount(), 0);
  EXPECT_TRUE(empty.segments().empty());
}

TEST_F(GroupFiles, PhotoItems) {
  const std::string path = Path("item_photo.corp");
  corv_sample::SampleOptions o;
  o.camera = "Corvana Heron2";
  o.lens_size = 64;
  std::string error;
  ASSERT_EQ(corv_sample::MakePhoto(path, o, error), 0) << error;
  PreviewFilePath request;
  request.paths = QStringList{QString::fromStdString(path)};
  request.name = request.paths[0];
  const SingleImageItem photo(request, 30000000, 1.0f);
  // At a speed of 1.0 the count is one frame for each 1000 units of duration: 30000000 gives
  // 30000.
  EXPECT_EQ(photo.frameCount(), 30000);
  EXPECT_EQ(photo.duration(), 30000000);
  // Two lens pictures of 64 by 64 lie side by side, hence 128 by 64.
  EXPECT_EQ(photo.width(), 128);
  EXPECT_EQ(photo.height(), 64);
  EXPECT_EQ(photo.filePaths(), std::vector<std::string>{path});
  EXPECT_TRUE(photo.dataSizes().empty());
  std::shared_ptr<ProjectItem> first, second;
  // The split point is measured from the start of the item: 10000000 goes to the first part and
  // the remaining 20000000 to the second. Unlike the video item, both outputs are filled.
  photo.Split(10000000, first, second);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->duration(), 10000000);
  EXPECT_EQ(second->duration(), 20000000);
  EXPECT_EQ(second->asset(), nullptr);
  const VirtualImageItem group(request, 30000000, 1.0f);
  EXPECT_EQ(group.frameCount(), 30000);
  // Both items were made from the same request and must share one asset object, not hold two
  // parsed copies.
  EXPECT_EQ(group.asset(), photo.asset());
  atelier::testing::LogCapture log;
  std::shared_ptr<ProjectItem> none;
  // The same pointer serves as both outputs, which works because this Split writes to neither and
  // only logs.
  group.Split(5, none, none);
  EXPECT_EQ(none, nullptr);
  EXPECT_NE(log.text().find("Split() not implemented."), std::string::npos);
}

}  // namespace
}  // namespace atelier
