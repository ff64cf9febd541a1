// The stabiliser registry over camera files made here (ffmpeg and our
// trailer writer): one object per path, the default rolling-shutter timing,
// the empty answers, and a photo's single-gyro stabiliser.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "Base/CorvanaCamera.h"
#include "Source/ImageAsset.h"
#include "Source/RawDataBuffer.h"
#include "Source/VideoAsset.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Stabilization/SingleGyroStabilizer.h"
#include "files/StabilizerRegistry.h"
#include "llog_testing/log_capture.h"
#include "sample_writer.h"

namespace fs = std::filesystem;
using cormedia::StabilizerRegistry;

namespace {

class RegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("cormedia_registry_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::shared_ptr<orxrender::VideoAsset> Video(const std::string& name, corv_sample::SampleOptions o) {
    o.lens_size = 64;
    const std::string path = (dir / name).string();
    std::string error;
    EXPECT_EQ(corv_sample::MakeVideo(path, o, error), 0) << error;
    auto asset = std::make_shared<orxrender::VideoAsset>(path, orxrender::kNoNetworkId);
    EXPECT_TRUE(asset->Parse(orxrender::ExtraMetadata | orxrender::MediaInfo));
    return asset;
  }

  static corv_sample::SampleOptions Camera(const std::string& camera, int fps, int den = 1) {
    corv_sample::SampleOptions o;
    o.camera = camera;
    o.fps = fps;
    o.fps_den = den;
    return o;
  }

  fs::path dir;
};

}  // namespace

TEST_F(RegistryTest, DefaultTimingTable) {
  struct Row {
    std::string camera;
    int fps, den;
    float delay, sweep;
  } rows[] = {{"Corvana Heron2", 60000, 1001, 7.0f, 16.33f},
              {"Corvana Heron2", 50, 1, 23.0f, 16.88f},
              {"Corvana Heron2", 30000, 1001, 34.0f, 23.51f},
              {"Corvana Heron", 30, 1, 3.0f, 31.0f}};
  int index = 0;
  for (const Row& row : rows) {
    auto asset = Video("timing" + std::to_string(index++) + ".corv", Camera(row.camera, row.fps, row.den));
    auto stabilizer = StabilizerRegistry::instance().stabilizerFor(asset);
    ASSERT_NE(stabilizer, nullptr) << row.camera << " " << row.fps;
    auto* sequence = stabilizer->AsSequenceStabilizer();
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->GetDelayTimeMs(), row.delay) << row.fps;
    EXPECT_EQ(sequence->GetSweepTimeMs(), row.sweep) << row.fps;
  }
  // The table itself at its edges and for other cameras.
  using cormedia::DefaultRollingShutterTiming;
  EXPECT_EQ(DefaultRollingShutterTiming(&orxrender::kZephyrCamera, 120).sweepTime, 7.27f);
  EXPECT_EQ(DefaultRollingShutterTiming(&orxrender::kZephyrCamera, 97).sweepTime, 16.33f);
  EXPECT_EQ(DefaultRollingShutterTiming(&orxrender::kHeron2Camera, 57).sweepTime, 16.88f);
  EXPECT_EQ(DefaultRollingShutterTiming(&orxrender::kHeron2Camera, 48).sweepTime, 23.51f);
  EXPECT_EQ(DefaultRollingShutterTiming(&orxrender::kHeronCamera, 40.5).sweepTime, 15.5f);
  EXPECT_EQ(DefaultRollingShutterTiming(&orxrender::kQuillCamera, 30).sweepTime, 0.0f);
  EXPECT_EQ(DefaultRollingShutterTiming(nullptr, 30).gyroDelayTime, 0.0f);
}

// The trailer keeps the delay and the sweep time in one record, so a file
// that carries the delay carries a sweep time too (0 here): the file's own
// timing is kept and the table is not used.
TEST_F(RegistryTest, FileWithDelayKeepsItsOwnTiming) {
  auto o = Camera("Corvana Heron2", 50);
  const float delay = 99.0f;
  o.extra_metadata["gyro_delay_time"] = std::string(reinterpret_cast<const char*>(&delay), sizeof delay);
  auto asset = Video("delay.corv", o);
  ASSERT_TRUE(asset->HasExtraMetadata("gyro_delay_time", 0x1031D));
  ASSERT_TRUE(asset->HasExtraMetadata("sweep_time", 0x1031D));
  auto stabilizer = StabilizerRegistry::instance().stabilizerFor(asset);
  ASSERT_NE(stabilizer, nullptr);
  EXPECT_EQ(stabilizer->AsSequenceStabilizer()->GetSweepTimeMs(), 0.0f);
}

TEST_F(RegistryTest, OneObjectPerPath) {
  auto asset = Video("same.corv", Camera("Corvana Heron2", 30));
  auto first = StabilizerRegistry::instance().stabilizerFor(asset);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(StabilizerRegistry::instance().contains(asset->GetPath()));
  // A second asset of the same path: the stored object, not rebuilt.
  auto again = std::make_shared<orxrender::VideoAsset>(asset->GetPath(), orxrender::kNoNetworkId);
  again->Parse(orxrender::ExtraMetadata | orxrender::MediaInfo);
  EXPECT_EQ(StabilizerRegistry::instance().stabilizerFor(again), first);
  EXPECT_EQ(StabilizerRegistry::instance().stabilizerFor(nullptr), nullptr);
}

TEST_F(RegistryTest, EmptyAnswers) {
  // Quill at 100 frames per second: empty, and remembered.
  auto quill = Video("quill100.corv", Camera("Corvana Quill", 100));
  EXPECT_EQ(StabilizerRegistry::instance().stabilizerFor(quill), nullptr);
  EXPECT_TRUE(StabilizerRegistry::instance().contains(quill->GetPath()));
  EXPECT_EQ(StabilizerRegistry::instance().stabilizerFor(quill), nullptr);
  // Quill at 30 keeps its stabiliser.
  auto quill30 = Video("quill30.corv", Camera("Corvana Quill", 30));
  EXPECT_NE(StabilizerRegistry::instance().stabilizerFor(quill30), nullptr);
  // No camera record: empty and not stored.
  auto none = Camera("No Such Camera", 30);
  none.write_offset = false;
  auto unknown = Video("unknown.corv", none);
  ASSERT_EQ(unknown->GetCamera(), nullptr);
  EXPECT_EQ(StabilizerRegistry::instance().stabilizerFor(unknown), nullptr);
  EXPECT_FALSE(StabilizerRegistry::instance().contains(unknown->GetPath()));
  // No gyro data: a video without a stabiliser.
  auto o = Camera("Corvana Heron2", 30);
  o.write_gyro = false;
  auto still = Video("nogyro.corv", o);
  EXPECT_EQ(StabilizerRegistry::instance().stabilizerFor(still), nullptr);
}

TEST_F(RegistryTest, PhotoGetsSingleGyroStabilizer) {
  corv_sample::SampleOptions o;
  o.camera = "Corvana Heron2";
  o.lens_size = 64;
  o.write_gyro = false;
  orxrender::RawGyroItem item;
  item.values[0] = 0.1;
  item.values[1] = 0.2;
  item.values[2] = -0.97;
  o.extra_metadata["gyro"] = std::string(reinterpret_cast<const char*>(&item), sizeof item);
  const std::string path = (dir / "photo.corp").string();
  std::string error;
  ASSERT_EQ(corv_sample::MakePhoto(path, o, error), 0) << error;
  auto photo = std::make_shared<orxrender::ImageAsset>(path, orxrender::kNoNetworkId);
  ASSERT_TRUE(photo->Parse(orxrender::ExtraMetadata | orxrender::MediaInfo));
  auto stabilizer = StabilizerRegistry::instance().stabilizerFor(photo);
  ASSERT_NE(stabilizer, nullptr);
  EXPECT_NE(stabilizer->AsSingleGyroStabilizer(), nullptr);
}
