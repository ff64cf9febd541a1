// The plane rotation's quarter turns, and the resolver over a camera file
// made here (ffmpeg and our trailer writer).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "Source/AssetInfo.h"
#include "Source/ImageAsset.h"
#include "Source/VideoAsset.h"
#include "cormedia_gyro/gyro_type_tables.h"
#include "cormedia_gyro/plane_rotation.h"
#include "llog_testing/log_capture.h"
#include "sample_writer.h"

namespace fs = std::filesystem;
using cormedia::Stabilizer::PlaneRotationQuarterTurnRadians;

namespace {
constexpr double kPi = 3.141592653589793;
}

TEST(PlaneRotation, QuarterTurnsAtTheSectorBoundaries) {
  const float half = static_cast<float>(kPi / 2), whole = static_cast<float>(kPi);
  struct Case {
    double angle;
    float radians;
    bool valid;
  };
  // Stays just off each boundary, so the exact tie between two sectors is left untested.
  const double e = 1e-6;
  // The sector around 3π/2 is expected as -π/2, not 3π/2. The input 2π + π/2 is still valid and
  // gives π/2, while -π/2 and NaN are refused and answer 0.
  const Case cases[] = {
      {0.0, 0.0f, true},           {kPi / 4 - e, 0.0f, true},      {kPi / 4 + e, half, true},
      {3 * kPi / 4 - e, half, true}, {3 * kPi / 4 + e, whole, true}, {5 * kPi / 4 - e, whole, true},
      {5 * kPi / 4 + e, -half, true}, {7 * kPi / 4 - e, -half, true}, {7 * kPi / 4 + e, 0.0f, true},
      {2 * kPi - e, 0.0f, true},   {-kPi / 4 + e, 0.0f, true},     {2 * kPi + kPi / 2, half, true},
      {-kPi / 2, 0.0f, false},     {std::nan(""), 0.0f, false},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps an earlier case's lines out of this one's searches.
    llog_testing::LogCapture capture;
    EXPECT_EQ(PlaneRotationQuarterTurnRadians(c.angle), c.radians) << c.angle;
    const std::string& log = capture.text();
    // Compares two truths: a valid angle must not log the phrase and an invalid one must. Checking
    // the return value alone would not tell a refused angle from a real 0.
    EXPECT_EQ(log.find("invalid radians:") == std::string::npos, c.valid) << c.angle;
    EXPECT_NE(log.find("Plane Video, rotation angle:"), std::string::npos);
  }
}

TEST(PlaneRotation, ResolverOverACameraFile) {
  // The process id in the name keeps test runs at the same time out of each other's folders.
  const fs::path dir = fs::temp_directory_path() / ("cormedia_plane_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The first gyro record's accelerometer reading, in the sensor axes of
  // gyro type 7, picks the tilt; four readings, one per quarter.
  const std::array<double, 3> readings[] = {{0.0, 0.0, -1.0}, {0.0, -1.0, 0.0}, {0.0, 0.0, 1.0}, {0.0, 1.0, 0.0}};
  std::set<float> seen;
  int index = 0;
  for (const auto& reading : readings) {
    corv_sample::SampleOptions options;
    options.camera = "Corvana Quill";
    // Zero rates and one reading repeated in the 20 records leave the accelerometer direction as
    // the one thing that differs between the files.
    options.gyro_rates = std::vector<std::array<double, 3>>(20, {0.0, 0.0, 0.0});
    options.gyro_accels = std::vector<std::array<double, 3>>(20, reading);
    const std::string path = (dir / ("quill" + std::to_string(index++) + ".corv")).string();
    std::string error;
    ASSERT_EQ(corv_sample::MakeVideo(path, options, error), 0) << error;
    auto asset = std::make_shared<orxrender::VideoAsset>(path, orxrender::kNoNetworkId);
    ASSERT_TRUE(asset->Parse(orxrender::ExtraMetadata | orxrender::MediaInfo));
    orxrender::AssetInfo info;
    asset->GetAssetInfo(info);
    ASSERT_EQ(info.cameraName.value_or(""), "Corvana Quill");
    cor::GyroSample first;
    first.accel = Eigen::Vector3d(reading[0], reading[1], reading[2]);
    // The expected value comes from the same angle functions, fed the reading directly, so this
    // checks that the resolver gets the reading out of the file and uses gyro type 7 for it.
    const float expected =
        PlaneRotationQuarterTurnRadians(cormedia::Stabilizer::CalcPlaneRotationAngle({first}, 7));
    const float got = orxrender::ResolveQUILLCameraSlotMotionVideoPlaneRotationRadians(asset, info, 20);
    EXPECT_EQ(got, expected) << index;
    seen.insert(got);
    // Another model type, or another camera: no turn.
    EXPECT_EQ(orxrender::ResolveQUILLCameraSlotMotionVideoPlaneRotationRadians(asset, info, 19), 0.0f);
    orxrender::AssetInfo other = info;
    other.cameraName = "Corvana Heron2";
    EXPECT_EQ(orxrender::ResolveQUILLCameraSlotMotionVideoPlaneRotationRadians(asset, other, 20), 0.0f);
  }
  std::printf("quarter turns seen: %zu\n", seen.size());
  // Without this the loop would also pass if the four readings led to one and the same turn.
  EXPECT_GE(seen.size(), 2u);
  EXPECT_EQ(orxrender::ResolveQUILLCameraSlotMotionVideoPlaneRotationRadians(nullptr, orxrender::AssetInfo{}, 20),
            0.0f);
  fs::remove_all(dir);
}
