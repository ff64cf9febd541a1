// The turn of the flat slow-motion videos of the "Corvana Quill": camera
// files the test writes, each still with gravity in one direction.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "Base/CorvanaCamera.h"
#include "Source/AssetUtil.h"
#include "Source/ImageAsset.h"
#include "Source/VideoAsset.h"
#include "gyrostab/gyro_sample.h"
#include "gyrostab/slow_motion.h"
#include "log_lines.h"
#include "media_fixtures.h"
#include "sample_writer.h"
#include "trailer_fixtures.h"

using namespace orxrender;
using namespace orxrender_test;
namespace fs = std::filesystem;

namespace {

// Two lenses of lens type 30.
constexpr const char* kQuillOffset =
    "2_160.000_160.000_160.000_0.000_0.000_0.000_480.000_160.000_160.000_180.000_0.000_0.000_640_320_30";

// The accelerometer reading whose gravity lies along d in the first lens's
// frame (the camera's mounting, column by column).
Eigen::Vector3d ReadingFor(const Eigen::Vector3d& d) {
  Eigen::Matrix3d t;
  for (int i = 0; i < 3; ++i) {
    cor::GyroSample s;
    s.accel = Eigen::Vector3d::Unit(i);
    Eigen::Vector3d column;
    cor::Stabilizer::GravityInLensFrame(column, {s}, kQuillOffset, 7);
    t.col(i) = column;
  }
  return t.transpose() * d;
}

// A still 120 fps Quill clip whose gravity, seen in the first lens, is
// turned k quarter turns counter-clockwise from straight down the picture.
std::string QuillClip(const std::string& dir, int k, double z = 0.3) {
  const double xy = std::sqrt(1 - z * z), a = -M_PI / 2 - k * M_PI / 2 + 0.2;
  const Eigen::Vector3d r = ReadingFor({xy * std::cos(a), xy * std::sin(a), z});
  corv_sample::SampleOptions o;
  o.seconds = 1;
  o.fps = 120;
  o.lens_size = 64;
  o.offset = kQuillOffset;
  for (int i = 0; i < 201; ++i) {
    o.gyro_rates.push_back({0, 0, 0});
    o.gyro_accels.push_back({r[0], r[1], r[2]});
  }
  const std::string path = dir + "/quill" + std::to_string(k) + ".corv";
  std::string error;
  EXPECT_EQ(corv_sample::MakeVideo(path, o, error), 0) << error;
  return path;
}

}  // namespace

TEST(PlaneRotation, QuillSlowMotionClipsGiveTheirQuarterTurn) {
  const std::string dir = TempPath("quill");
  fs::create_directories(dir);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    auto asset = std::make_shared<VideoAsset>(QuillClip(dir, k), kNoNetworkId);
    ASSERT_TRUE(asset->Parse(ExtraMetadata | MediaInfo));
    ASSERT_EQ(asset->GetCamera(), &kQuillCamera);
    ASSERT_EQ(asset->GetLensType(), 30);
    ASSERT_GE(asset->GetFrameRate(), 90.0);
    ASSERT_TRUE(asset->IsPlaneContent());
    EXPECT_EQ(AssetUtil::ResolveQUILLCameraSlowMotionVideoPlaneRotationDegree(asset.get()), 90 * k);
    AssetInfo info;
    ASSERT_TRUE(asset->GetAssetInfo(info));
    ASSERT_TRUE(info.planeRotationDegree.has_value());
    EXPECT_EQ(*info.planeRotationDegree, 90 * k);
    const float radians[] = {0.0f, 1.5707963705062866f, 3.1415927410125732f, 4.71238899230957f};
    EXPECT_EQ(AssetUtil::ResolveQUILLCameraSlowMotionVideoPlaneRotationRadian(asset.get()), radians[k]);
  }
  fs::remove_all(dir);
}

TEST(PlaneRotation, BoundariesAndOutOfRangeAnglesGiveZeroWithTheirLine) {
  const struct {
    double radians;
    int degree;
    bool invalid;
  } cases[] = {
      {0.7853981633974483, 0, true},  {-1.0, 0, true},
      {-0.5, 0, false},               {1.0, 90, false},
      {3.0, 180, false},              {5.0, 270, false},
      {6.0, 0, false},                {2 * 6.283185307179586 + 1.0, 90, false},
      {std::nan(""), 0, true},        {std::numeric_limits<double>::infinity(), 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radians);
    LogLines log;
    EXPECT_EQ(AssetUtil::ClassifyPlaneRotationRadians(c.radians), c.degree);
    const auto lines = log.Take();
    EXPECT_EQ(Contains(lines, "E invalid radians:", true), c.invalid);
    EXPECT_TRUE(Contains(lines, "I Plane Video, rotation angle:", true));
  }
  LogLines log;
  EXPECT_EQ(AssetUtil::PlaneRotationDegreeToRadian(45), 0.0f);
  EXPECT_TRUE(Contains(log.Take(), "E ERROR! degree:45"));
}

TEST(PlaneRotation, AssetsWithoutAUsableOffsetOrGyroGiveZero) {
  ImageAsset photo("/nowhere/photo.jpg", kNoNetworkId);
  EXPECT_EQ(AssetUtil::ResolveQUILLCameraSlowMotionVideoPlaneRotationDegree(&photo), 0);
  VideoAsset bare("/nowhere/clip.mp4", kNoNetworkId);
  LogLines log;
  EXPECT_EQ(AssetUtil::ResolveQUILLCameraSlowMotionVideoPlaneRotationDegree(&bare), 0);
  EXPECT_TRUE(Contains(log.Take(), "E Invalid Offset:"));
}

TEST(PlaneRotation, GravityAlongTheLensAxisGivesZero) {
  // The gyro library answers infinity; reduced by whole turns that is no
  // angle, and the turn is 0 with the invalid-radians line.
  const std::string dir = TempPath("quill_axis");
  fs::create_directories(dir);
  VideoAsset asset(QuillClip(dir, 1, 0.95), kNoNetworkId);
  ASSERT_TRUE(asset.Parse(ExtraMetadata | MediaInfo));
  LogLines log;
  EXPECT_EQ(AssetUtil::ResolveQUILLCameraSlowMotionVideoPlaneRotationDegree(&asset), 0);
  const auto lines = log.Take();
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  EXPECT_TRUE(Contains(lines, "E invalid radians:", true)) << all;
  fs::remove_all(dir);
}
