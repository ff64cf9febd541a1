// Footage units and the services under them: the stabiliser cache on camera
// files of our sample writer, the render models by category, the stereo
// layouts, the highlight records of a camera video and the speed-ramp split.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QString>
#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "RenderModel/PlaneRenderModels.h"
#include "RenderModel/SphereRenderModel.h"
#include "Source/ImageAsset.h"
#include "Source/VideoAsset.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Stabilization/Stabilizer.h"
#include "atelier_testing/test_support.h"
#include "project/render_model_builders.h"
#include "project/stabilizer_cache.h"
#include "sample_writer.h"
#include "utilities/highlight_points.h"

namespace atelier {
namespace {

namespace fs = std::filesystem;

class GroupFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = (fs::temp_directory_path() / ("atelier_groups_" + std::to_string(getpid()))).string();
    fs::create_directories(dir_);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static std::string Path(const std::string& name) { return dir_ + "/" + name; }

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
  static std::shared_ptr<orxrender::Asset> OpenVideo(const std::string& path) {
    auto asset = std::make_shared<orxrender::VideoAsset>(path, orxrender::kNoNetworkId);
    EXPECT_TRUE(asset->Parse(0x1021D)) << path;
    return asset;
  }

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
  const Case cases[] = {{"Corvana Heron2", 100, 0, true, 14.0f, 7.27f}, {"Corvana Heron2", 57, 0, true, 23.0f, 16.88f},
                        {"Corvana Heron2", 30, 0, true, 34.0f, 23.51f}, {"Corvana ZEPHYR", 60, 0, true, 7.0f, 16.33f},
                        {"Corvana Heron", 30, 0, true, 3.0f, 31.0f},    {"Corvana Heron", 50, 0, true, 3.0f, 15.5f},
                        {"Corvana Heron2", 30, 12.5, true, 0.0f, 12.5f}, {"Corvana Quill", 120, 0, false, 0, 0},
                        {"Corvana Quill", 60, 0, true, 0.0f, 0.0f}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = Path("stab_" + std::to_string(n++) + ".corv");
    SCOPED_TRACE(std::string(c.camera) + " " + std::to_string(c.fps));
    Video(path, c.camera, c.fps, c.sweep);
    const auto asset = OpenVideo(path);
    const auto stabilizer = StabilizerCache::createStabilizer(asset.get());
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

// A failed creation is stored: the path stays without a stabiliser, even
// once the file could give one, until remove clears the entry. Eight threads
// asking at once for a new path get one stabiliser.
TEST_F(GroupFiles, TheCacheKeepsOneAnswerPerPath) {
  StabilizerCache& cache = StabilizerCache::instance();
  const std::string path = Path("changing.corv");
  Video(path, "Corvana Heron2", 30);
  // A camera file whose camera no descriptor knows: nothing can be made.
  corv_sample::SampleOptions unknown;
  unknown.lens_size = 64;
  std::string error;
  ASSERT_EQ(corv_sample::MakeVideo(path, unknown, error), 0) << error;
  EXPECT_EQ(cache.getStabilizer(OpenVideo(path).get(), true), nullptr);
  Video(path, "Corvana Heron2", 30);
  const auto asset = OpenVideo(path);
  EXPECT_NE(StabilizerCache::createStabilizer(asset.get()), nullptr);
  EXPECT_EQ(cache.getStabilizer(asset.get(), true), nullptr);
  cache.remove(path);
  const auto made = cache.getStabilizer(asset.get(), true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(cache.getStabilizer(OpenVideo(path).get(), false), made);
  EXPECT_EQ(cache.getStabilizer(nullptr, true), nullptr);
  cache.remove(Path("never.corv"));

  const std::string shared = Path("shared.corv");
  Video(shared, "Corvana Heron2", 30);
  std::vector<std::shared_ptr<orxrender::Asset>> assets;
  for (int i = 0; i < 8; ++i) assets.push_back(OpenVideo(shared));
  std::vector<std::shared_ptr<orxrender::Stabilizer>> got(8);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < 8) std::this_thread::yield();
      got[i] = cache.getStabilizer(assets[i].get(), true);
    });
  for (auto& t : threads) t.join();
  ASSERT_NE(got[0], nullptr);
  for (const auto& s : got) EXPECT_EQ(s, got[0]);
  cache.clear();
  EXPECT_NE(cache.getStabilizer(assets[0].get(), true), got[0]);
}

TEST_F(GroupFiles, RenderModelsByCategory) {
  // Lens images of the size the sample's offset states: a stitchable pair.
  const std::string camera = Path("model.corv");
  Video(camera, "Corvana Heron2", 30, 0, 320,
        "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_528");
  const auto asset = OpenVideo(camera);
  using orxrender::RenderModelType;
  const auto sphere = createRenderModel(RenderModelType::SPHERE_STITCHING, asset);
  EXPECT_NE(std::dynamic_pointer_cast<orxrender::SphereRenderModel>(sphere), nullptr);
  const auto plane = createRenderModel(RenderModelType::PLANE_STITCHING, asset);
  EXPECT_NE(std::dynamic_pointer_cast<orxrender::PlaneStitchingRenderModel>(plane), nullptr);
  const auto flat = createRenderModel(RenderModelType::PLANE, asset);
  EXPECT_NE(std::dynamic_pointer_cast<orxrender::PlaneRenderModel>(flat), nullptr);
  EXPECT_EQ(createRenderModel(RenderModelType::SPHERE_STITCHING, nullptr), nullptr);
}

TEST(StereoLayouts, BitsSelectLayoutProjectionAndEyes) {
  struct Case {
    int bit, layout, equi;
    bool swap;
  };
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
  EXPECT_EQ(instants->times, (std::vector<int64_t>{100, 200, 300}));
  const auto* pairs = dynamic_cast<const DoublePointData*>(points[1].get());
  ASSERT_NE(pairs, nullptr);
  EXPECT_EQ(pairs->ranges, (std::vector<std::pair<int64_t, int64_t>>{{2000, 3000}, {6000, 7000}}));
  Segments none;
  instants->addSegments(none, {0, 10000}, PacewarpFrameRate(120));
  EXPECT_TRUE(none.got.empty());
  // A truncated block loses only its partial record.
  for (size_t cut : {size_t(1), size_t(5), size_t(16)}) {
    const std::vector<char> truncated(block.begin(), block.end() - cut);
    EXPECT_EQ(parseHighlightPoints(truncated, 1000).size(), 1u) << cut;
  }
  // A count that would reach far past the block.
  std::vector<char> huge = Record(2, {});
  huge[1] = huge[2] = huge[3] = huge[4] = static_cast<char>(0xFF);
  EXPECT_TRUE(parseHighlightPoints(huge, 0).empty());
  EXPECT_TRUE(parseHighlightPoints({}, 0).empty());
}

TEST(Highlights, RangesSplitIntoSpeedSegments) {
  const DoublePointData pairs({{2000, 3000}, {6000, 7000}});
  using Got = std::vector<std::pair<std::pair<int64_t, int64_t>, double>>;
  Segments pacewarp;
  pairs.addSegments(pacewarp, {0, 10000}, PacewarpFrameRate(120));
  EXPECT_EQ(pacewarp.got, (Got{{{0, 2000}, 16}, {{2000, 3000}, 0.25}, {{3000, 6000}, 16}, {{6000, 7000}, 0.25},
                               {{7000, 10000}, 16}}));
  Segments normal;
  pairs.addSegments(normal, {10000, 0}, NormalFrameRate(30));
  EXPECT_EQ(normal.got, (Got{{{0, 2000}, 1}, {{2000, 3000}, 1}, {{3000, 6000}, 1}, {{6000, 7000}, 1},
                             {{7000, 10000}, 1}}));
  // A range past the clip's end: one highlight segment up to the end.
  Segments cut;
  DoublePointData({{2000, 12000}}).addSegments(cut, {0, 10000}, PacewarpFrameRate(120));
  EXPECT_EQ(cut.got, (Got{{{0, 2000}, 16}, {{2000, 10000}, 0.25}}));
  // No ranges: the whole range unchanged at the base speed.
  Segments whole;
  DoublePointData({}).addSegments(whole, {500, 100}, PacewarpFrameRate(100));
  EXPECT_EQ(whole.got, (Got{{{500, 100}, 16}}));
}

}  // namespace
}  // namespace atelier
