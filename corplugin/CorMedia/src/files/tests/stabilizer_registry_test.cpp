// The stabiliser registry over camera files made here (ffmpeg, our trailer
// writer and synthcam): one object per path, the default rolling-shutter
// timing, the empty answers, a photo's single-gyro stabiliser, and the
// library's own stabilisation back end inside what it hands out (its gyro
// stabiliser and footage filter, the bullet-time view, a synthcam turn at
// its known rate, a cached buffer that loads nothing).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Base/CorvanaCamera.h"
#include "Source/ImageAsset.h"
#include "Source/RawDataBuffer.h"
#include "Source/VideoAsset.h"
#include "Stabilization/FileMotionFilter.h"
#include "Stabilization/GyroLibraryBackend.h"
#include "gyrostab/batch_lookup.h"
#include "gyrostab/gyro_stabilizer.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Stabilization/SingleGyroStabilizer.h"
#include "cormedia_gyro/footage_filters.h"
#include "cormedia_gyro/gyro_stabilizer.h"
#include "cormedia_gyro/orientation_routines.h"
#include "files/MediaStabilizerBackend.h"
#include "Stabilization/RollingShutterDefaults.h"
#include "files/StabilizerRegistry.h"
#include "llog_testing/log_capture.h"
#include "sample_writer.h"
#include "synthcam/synth_camera.h"

namespace fs = std::filesystem;
using cormedia::MediaGyroStore;
using cormedia::MediaStabilizerBackend;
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

  static std::string Int32Bytes(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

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
  using orxrender::DefaultRollingShutterTiming;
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

// A delay without a sweep time (the sweep time taken off the asset before
// the registry sees it): the table's values.
TEST_F(RegistryTest, DelayWithoutSweepTakesTheTable) {
  auto o = Camera("Corvana Heron2", 50);
  const float delay = 99.0f;
  o.extra_metadata["gyro_delay_time"] = std::string(reinterpret_cast<const char*>(&delay), sizeof delay);
  auto asset = Video("delaynosweep.corv", o);
  asset->RemoveExtraMetadata("sweep_time", 0x1031D);
  ASSERT_TRUE(asset->HasExtraMetadata("gyro_delay_time", 0x1031D));
  ASSERT_FALSE(asset->HasExtraMetadata("sweep_time", 0x1031D));
  auto stabilizer = StabilizerRegistry::instance().stabilizerFor(asset);
  ASSERT_NE(stabilizer, nullptr);
  EXPECT_EQ(stabilizer->AsSequenceStabilizer()->GetDelayTimeMs(), 23.0f);
  EXPECT_EQ(stabilizer->AsSequenceStabilizer()->GetSweepTimeMs(), 16.88f);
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
  ASSERT_NE(stabilizer->AsSingleGyroStabilizer(), nullptr);
  EXPECT_EQ(stabilizer->AsSingleGyroStabilizer()->GetBackend(), MediaStabilizerBackend::instance());
}


// ---- The library's back end inside the registry's stabilisers ------------------

namespace {

MediaGyroStore* MediaStore(orxrender::SequenceStabilizer& s) {
  return dynamic_cast<MediaGyroStore*>(s.GetGyroStore().get());
}

double AngleBetween(const glm::quat& a, const glm::quat& b) {
  const double d = std::min(1.0, std::abs(static_cast<double>(glm::dot(a, b))));
  return 2.0 * std::acos(d);
}

}  // namespace

// The render engine asks a frame's vertex times as one ascending batch. The
// library's store answers it as the exporter's gyro library answers it from
// the same orientations: within the record by interpolation, its last
// interval too (as a lookup of one time on its own does), and outside it
// with the motion of its first or last interval carried on, at most a
// twenty-fourth of a second. So the plug-in turns a clip's last frame, whose
// read-out may end past the record, as the export does.
TEST(GyroStoreBatch, TheLibrarysStoreAnswersABatchAsTheExportersDoes) {
  const std::vector<double> times = {0.0, 0.1, 0.2, 0.3, 0.4};
  const std::vector<double> angles = {0.0, 0.1, 0.3, 0.35, 0.6};
  std::vector<Eigen::Quaterniond> stored;
  for (double a : angles) stored.emplace_back(Eigen::AngleAxisd(a, Eigen::Vector3d::UnitZ()));
  // One buffer layout serves both (a 44-byte header, the orientations, the
  // times); the library's is magic 20100, the gyro library's 20300.
  auto buffer = [&](std::uint64_t magic) {
    const std::uint64_t a = stored.size(), b = times.size(), total = (b + 4 * a) * 8 + 44;
    std::vector<std::uint8_t> v(total, 0);
    const int32_t gyroType = 0, option = 1, filterType = 6;
    std::memcpy(&v[0], &magic, 8);
    std::memcpy(&v[8], &total, 8);
    std::memcpy(&v[16], &a, 8);
    std::memcpy(&v[24], &b, 8);
    std::memcpy(&v[32], &gyroType, 4);
    std::memcpy(&v[36], &option, 4);
    std::memcpy(&v[40], &filterType, 4);
    std::size_t at = 44;
    for (const Eigen::Quaterniond& q : stored)
      for (double c : {q.x(), q.y(), q.z(), q.w()}) std::memcpy(&v[at], &c, 8), at += 8;
    for (double t : times) std::memcpy(&v[at], &t, 8), at += 8;
    return v;
  };
  MediaGyroStore ours(0, 6);
  const std::vector<std::uint8_t> ourBuffer = buffer(20100);
  ASSERT_EQ(ours.LoadSerializedBuffer(ourBuffer.data(), ourBuffer.size()), static_cast<int>(ourBuffer.size()));
  orxrender::GyroLibraryStore theirs(std::make_shared<cor::Stabilizer::GyroStabilizer>(0, 6, 1));
  const std::vector<std::uint8_t> theirBuffer = buffer(20300);
  ASSERT_GT(theirs.LoadSerializedBuffer(theirBuffer.data(), theirBuffer.size()), 0);
  ASSERT_EQ(theirs.GetOrientationCount(), 5);

  const std::vector<double> batch = {-0.05, 0.0, 0.05, 0.15, 0.29, 0.3, 0.31, 0.35, 0.39, 0.41, 2.0};
  std::vector<Eigen::Quaterniond> a, b;
  ASSERT_EQ(ours.GetQuaternions(batch, a), 0);
  ASSERT_EQ(theirs.GetQuaternions(batch, b), 0);
  ASSERT_EQ(a.size(), batch.size());
  ASSERT_EQ(b.size(), batch.size());
  for (std::size_t i = 0; i < batch.size(); ++i)
    EXPECT_LT(a[i].angularDistance(b[i]), 1e-9) << "at " << batch[i] << " s";
  // Inside the last interval the batch interpolates as a single lookup does.
  Eigen::Quaterniond alone;
  ours.GetQuaternion(alone, 0.35);
  EXPECT_LT(a[7].angularDistance(alone), 1e-9);
  EXPECT_NEAR(a[7].angularDistance(Eigen::Quaterniond(Eigen::AngleAxisd(0.475, Eigen::Vector3d::UnitZ()))), 0.0, 1e-9);
  // Past the record the last interval's turn (2.5 radians a second) goes on,
  // as far as the bound; before it, the first interval's (1 a second).
  const double most = cor::Stabilizer::kFurthestExtrapolation;
  const struct {
    std::size_t at;
    double angle;
  } outside[] = {{0, -most}, {9, 0.6 + 0.025}, {10, 0.6 + 2.5 * most}};
  for (const auto& o : outside)
    EXPECT_NEAR(a[o.at].angularDistance(Eigen::Quaterniond(Eigen::AngleAxisd(o.angle, Eigen::Vector3d::UnitZ()))), 0.0,
                1e-9)
        << "at " << batch[o.at] << " s";

  // An empty store answers every time with the clip's main rotation.
  MediaGyroStore empty(0, 6);
  ASSERT_EQ(empty.GetQuaternions({0.1, 0.2}, a), 0);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_TRUE(a[0].coeffs().isApprox(Eigen::Quaterniond::Identity().coeffs()));
}

// Filter type 8 (the Plus variant) for ordinary clips, 6 (the plain
// implementation) for bullet time; the footage filters and the photo's remap
// are the library's too, and the gyro library's stabiliser is not there.
TEST_F(RegistryTest, TheStabiliserIsTheLibrarys) {
  auto plain = Video("backend_plain.corv", Camera("Corvana Heron2", 30));
  auto bulletOptions = Camera("Corvana Heron2", 30);
  bulletOptions.extra_metadata["sub_media_type"] = Int32Bytes(1);
  auto bullet = Video("backend_bullet.corv", bulletOptions);
  ASSERT_TRUE(bullet->IsBulletTime());
  struct Case {
    std::shared_ptr<orxrender::VideoAsset> asset;
    int filterType;
    bool plus;
  } cases[] = {{plain, 8, true}, {bullet, 6, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asset->GetPath());
    auto stabilizer = StabilizerRegistry::instance().stabilizerFor(c.asset);
    ASSERT_NE(stabilizer, nullptr);
    auto* sequence = stabilizer->AsSequenceStabilizer();
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->GetBackend(), MediaStabilizerBackend::instance());
    EXPECT_EQ(sequence->GetGyroStabilizer(), nullptr);
    MediaGyroStore* store = MediaStore(*sequence);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetFilterType(), c.filterType);
    const auto* impl = store->facade().Implementation();
    EXPECT_EQ(dynamic_cast<const cormedia::Stabilizer::GyroStabilizerPlusImpl*>(impl) != nullptr, c.plus);
    EXPECT_EQ(impl->GetFilterType(), 6);
    EXPECT_EQ(impl->GetOption(), 1);
    EXPECT_GT(store->GetOrientationCount(), 10) << "loaded from the file's gyro data";
  }
  // A directional type's file motion filter smooths with one of the
  // library's footage filters, by gyro type.
  auto* sequence = StabilizerRegistry::instance().stabilizerFor(plain)->AsSequenceStabilizer();
  sequence->SetStabType(orxrender::kFullDirectional);
  auto* motion = dynamic_cast<orxrender::MotionFilter*>(sequence->GetMotionFilter().get());
  ASSERT_NE(motion, nullptr);
  auto* footage = dynamic_cast<cormedia::MediaFootageFilter*>(motion->GetFootageFilter().get());
  ASSERT_NE(footage, nullptr);
  EXPECT_EQ(motion->GetInnerFilter(), nullptr) << "no gyro library filter";
  if (MediaStabilizerBackend::FootageFilterCodeFor(sequence->GyroType()) == 0) {
    auto* inner = dynamic_cast<cormedia::FootageMotionFilter_FIR*>(footage->inner().get());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->mode, orxrender::kFullDirectional);
    EXPECT_FALSE(inner->directions.empty()) << "fed from the store";
  } else {
    auto* inner = dynamic_cast<cormedia::FootageMotionOrientFilter_FIR*>(footage->inner().get());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->mode, orxrender::kFullDirectional);
    EXPECT_FALSE(inner->raw.empty()) << "fed from the store";
  }
  // The render view reaches it as UpdateViewPort in degrees with the aspect
  // width / height (the rendering context passes height / width).
  const double vertical = 1.2;
  cormedia::FootageMotionFilter_FIR reference;
  reference.UpdateViewPort(1.0, 0.5, vertical * 180.0 / M_PI, 16.0 / 9.0);
  sequence->SetGyroFilterRenderFovAdjust(1.0, 0.5, vertical, 9.0 / 16.0, 1.0, 1.0);
  EXPECT_DOUBLE_EQ(footage->inner()->verticalExtent, reference.verticalExtent);
  EXPECT_DOUBLE_EQ(footage->inner()->horizontalExtent, reference.horizontalExtent);
  EXPECT_NE(footage->inner()->horizontalExtent, 125.0) << "the default extent";
  // The code table of the footage filters.
  for (int gyroType : {7, 9}) EXPECT_EQ(MediaStabilizerBackend::FootageFilterCodeFor(gyroType), 1);
  for (int gyroType : {-1, 0, 1, 8, 16}) EXPECT_EQ(MediaStabilizerBackend::FootageFilterCodeFor(gyroType), 0);
}

// Bullet time views the stored orientation q as q ⊗ LookAtWorldUp(R(q)),
// then the fixed half turn about z, for types 5 to 7.
TEST_F(RegistryTest, BulletTimeLooksAtWorldUp) {
  auto o = Camera("Corvana Heron2", 30);
  o.extra_metadata["sub_media_type"] = Int32Bytes(1);
  auto asset = Video("bullet_view.corv", o);
  auto* sequence = StabilizerRegistry::instance().stabilizerFor(asset)->AsSequenceStabilizer();
  ASSERT_NE(sequence, nullptr);
  const Eigen::Quaterniond halfTurnZ(0.0, 0.0, 0.0, 1.0);
  for (int type : {orxrender::kBulletTime, orxrender::kBulletTime_Offline, orxrender::kBulletTimeZDirectional}) {
    sequence->SetStabType(type);
    for (double ms : {100.0, 500.0}) {
      Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
      sequence->GetGyroStore()->GetQuaternion(q, (static_cast<double>(sequence->GetFirstFrameTimestamp()) + ms) / 1000.0);
      const Eigen::Quaterniond view = q * Eigen::Quaterniond(cormedia::LookAtWorldUp(q.toRotationMatrix())) * halfTurnZ;
      const glm::quat expected = orxrender::ToRenderFrame(glm::quat(static_cast<float>(view.w()), static_cast<float>(view.x()),
                                                                    static_cast<float>(view.y()), static_cast<float>(view.z())));
      EXPECT_LT(AngleBetween(sequence->GetDirectionalQuaternion(ms), expected), 1e-3) << type << " at " << ms;
    }
  }
}

// A synthcam rig turning about its up axis at 40 degrees a second: the
// registry's stabiliser turns by that much between frames.
TEST_F(RegistryTest, SynthcamYawRateComesThrough) {
  synthcam::Options o;
  o.offset = "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_528";
  o.frames = 60;
  o.rotateAxis = cv::Vec3d(0.0, 0.0, 1.0);
  o.rotateDegPerSecond = 40.0;
  o.sceneWidth = 256;
  o.camera = "Corvana Heron2";
  std::string error;
  auto camera = synthcam::SynthCamera::Create(o, error);
  ASSERT_TRUE(camera) << error;
  const std::string frames = (dir / "turn").string(), file = (dir / "turn.corv").string();
  ASSERT_EQ(camera->WriteAll(frames, error), 0) << error;
  ASSERT_EQ(camera->WriteCorv(frames, file, error), 0) << error;
  auto asset = std::make_shared<orxrender::VideoAsset>(file, orxrender::kNoNetworkId);
  ASSERT_TRUE(asset->Parse(orxrender::ExtraMetadata | orxrender::MediaInfo));
  auto stabilizer = StabilizerRegistry::instance().stabilizerFor(asset);
  ASSERT_NE(stabilizer, nullptr);
  auto* sequence = stabilizer->AsSequenceStabilizer();
  ASSERT_NE(sequence, nullptr);
  ASSERT_NE(MediaStore(*sequence), nullptr);
  const double frame = 1000.0 / 30.0;
  const glm::quat q1 = sequence->GetStabilizerQuaternion(sequence->GetGyroTimestamp(frame));
  for (int f : {15, 30, 45, 58}) {
    const glm::quat q = sequence->GetStabilizerQuaternion(sequence->GetGyroTimestamp(f * frame));
    const double degrees = AngleBetween(q, q1) * 180.0 / M_PI;
    const double expected = 40.0 * (f - 1) * frame / 1000.0;
    EXPECT_NEAR(degrees, expected, 0.01 * expected) << "frame " << f;
  }
}

// A cached buffer is used when the library's store takes orientations from
// it; one that leaves the store empty (no orientations, or written for
// another gyro type) counts as not loaded and the gyro data are used.
TEST_F(RegistryTest, CachedBufferThatLoadsNothingFallsBackToGyroData) {
  auto asset = Video("cached.corv", Camera("Corvana Heron2", 30));
  const auto backend = MediaStabilizerBackend::instance();
  orxrender::ResolveGyroOptions options;
  auto first = orxrender::Stabilizer::ResolveSequenceStabilizer(asset.get(), options, backend);
  ASSERT_NE(first, nullptr);
  const int stored = first->GetGyroStore()->GetOrientationCount();
  ASSERT_GT(stored, 10);
  std::shared_ptr<std::vector<uint8_t>> own;
  ASSERT_TRUE(first->GetSerializedStabilizerBuffer(own));
  ASSERT_GT(own->size(), 44u);
  auto empty = std::make_shared<std::vector<uint8_t>>(own->begin(), own->begin() + 44);
  const uint64_t zero = 0, total = 44;
  std::memcpy(empty->data() + 8, &total, 8);
  std::memcpy(empty->data() + 16, &zero, 8);
  std::memcpy(empty->data() + 24, &zero, 8);
  auto otherType = std::make_shared<std::vector<uint8_t>>(*own);
  int32_t gyroType = 0;
  std::memcpy(&gyroType, otherType->data() + 32, 4);
  gyroType += 1;
  std::memcpy(otherType->data() + 32, &gyroType, 4);
  struct Case {
    const char* name;
    std::shared_ptr<std::vector<uint8_t>> bytes;
    bool fromBuffer;
  } cases[] = {{"its own buffer", own, true}, {"no orientations", empty, false}, {"another gyro type", otherType, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orxrender::ResolveGyroOptions cached;
    cached.serializedBuffer = c.bytes;
    auto s = orxrender::Stabilizer::ResolveSequenceStabilizer(asset.get(), cached, backend);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->IsSerializedBufferAccepted(c.bytes)) << "the check alone accepts it";
    EXPECT_EQ(s->IsLoaded(), c.fromBuffer) << "the buffer path marks a load";
    EXPECT_EQ(s->GetGyroStore()->GetOrientationCount(), stored);
    EXPECT_EQ(s->GetGyroStore()->GetGyroType(), first->GetGyroStore()->GetGyroType());
  }
}
