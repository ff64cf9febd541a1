// The stabiliser made from an asset: the camera rules over trailers written by
// the tests, the orientation truth of sample and synthetic camera files, and
// the probe program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "Source/ExtraInfoAsset.h"
#include "Source/tests/log_lines.h"
#include "Source/tests/offset_builder.h"
#include "Source/tests/trailer_fixtures.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Stabilization/tests/stabilizer_fixtures.h"
#include "gyrostab/gyro_sample.h"
#include "gyrostab/gyro_stabilizer.h"
#include "sample_writer.h"
#include "synthcam/synth_camera.h"

namespace {

using namespace orxrender;
using namespace orxrender_test;
using extra_info::MetadataValue;

// Gyro data whose walk fails (as a file-backed copy whose file went away).
class FailingWalk : public GyroRawData {
 public:
  // Copies the type, first timestamp and count once and keeps no hold on the source, so GetCount
  // still reports samples that the walk can't deliver.
  explicit FailingWalk(const std::shared_ptr<GyroRawData>& from)
      : GyroRawData(from->GetGyroType(), from->GetFirstFrameTimestamp()), count_(from->GetCount()) {}
  // Fails before the callback runs even once, so the loader gets no sample at all rather than a
  // part of them.
  bool ForEachBatch(uint64_t, const BatchCallback&) override { return false; }
  uint64_t GetCount() override { return count_; }
  void Release() override {}
  bool IsFileBacked() const override { return true; }

 private:
  uint64_t count_;
};

// The trailer asset of a file, answering as a video when asked to.
class TrailerAsset : public ExtraInfoAsset {
 public:
  TrailerAsset(const std::string& path, bool video, std::string hiddenKey = "")
      : ExtraInfoAsset(path, kNoNetworkId), video_(video), hidden_(std::move(hiddenKey)) {}
  bool IsVideo() const override { return video_; }
  // A metadata key hidden as in metadata written without it.
  bool HasExtraMetadata(const std::string& key, int32_t options) const override {
    // Hides the key from this query alone; the parsed metadata still holds its value.
    return key != hidden_ && ExtraInfoAsset::HasExtraMetadata(key, options);
  }
  // Reads failingWalk on each call, so a test can parse the asset first and switch the failure on
  // later. A null copy from the base is passed on, not wrapped.
  std::shared_ptr<GyroRawData> CopyGyroRawData(bool cache) const override {
    auto gyro = ExtraInfoAsset::CopyGyroRawData(cache);
    return failingWalk && gyro ? std::make_shared<FailingWalk>(gyro) : gyro;
  }
  bool failingWalk = false;

 private:
  bool video_;
  std::string hidden_;
};

// One test file's contents. The defaults describe a two-lens Heron2 with 400 gyro records, which
// at 200 Hz is two seconds, so a case states only what differs from that.
struct Clip {
  std::string camera = "Corvana Heron2";
  std::string offset = DualOffset(16, 960);
  Metadata extra;
  std::vector<RawGyroItem> gyro = TurningRecords(400);
  std::vector<RawTimelapseItem> timelapse;
  std::string hiddenKey;  // a metadata key the asset does not report
};

// Writes the clip as a trailer file and returns its path; the caller removes the file. The three
// fixed keys are set after extra is copied, so they win over entries of the same name in it. The
// first frame is at 1000 ms, the origin from which ranges are counted.
std::string WriteClip(const std::string& name, const Clip& clip) {
  TrailerSpec trailer;
  trailer.metadata = clip.extra;
  trailer.metadata["camera_type"] = MetadataValue(clip.camera);
  trailer.metadata["offset"] = MetadataValue(clip.offset);
  trailer.metadata["first_frame_timestamp"] = MetadataValue(int64_t(1000));
  trailer.blocks.push_back({3, 0, AsBytes(clip.gyro)});
  // An empty list leaves the block out altogether, so an ordinary clip has no time-lapse block
  // rather than one of zero length.
  if (!clip.timelapse.empty()) trailer.blocks.push_back({6, 0, AsBytes(clip.timelapse)});
  const std::string path = TempPath("stab_" + name + ".corv");
  WriteTrailerFile(path, trailer);
  return path;
}

MetadataValue Int(int32_t v) { return MetadataValue(v); }
MetadataValue Double(double v) { return MetadataValue(v); }

// ---- Camera rules ----------------------------------------------------------------

TEST(StabilizerResolve, CameraRules) {
  struct Case {
    const char* name;
    Clip clip;
    bool video;
    int requested;
    int stabType, filterKind, subType;
    // The trailing fields have defaults, so a row without a delay stops at the sub-type and
    // expects a delay of 0 and a single batch.
    float delay = 0.0f;
    bool multiBatch = false;
  };
  Clip quill;
  quill.camera = "Corvana Quill";
  Clip quillLapse = quill;
  quillLapse.extra = {{"sub_media_type", Int(2)}};
  Clip x2One;
  x2One.camera = "Corvana Heron X2";
  x2One.offset = SingleOffset(16, 3040, 3040);
  Clip x2Two = x2One;
  x2Two.offset = DualOffset(16, 960);
  Clip bullet;
  bullet.camera = "Corvana ZEPHYR";
  bullet.extra = {{"sub_media_type", Int(1)}};
  Clip bullet180 = bullet;
  bullet180.extra["zephyr_status_mode"] = Int(1);
  Clip heronR;
  heronR.camera = "Corvana HeronR";
  heronR.offset = SingleOffset(34, 3040, 3040);
  Clip heron2Bullet;
  heron2Bullet.extra = {{"sub_media_type", Int(1)}};
  Clip delayOne;
  delayOne.extra = {{"gyro_delay_time", Double(5.0)}, {"sweep_time", Double(10.0)}, {"gyro_filter_type", Int(1)}};
  // Variants are copied from a working clip and differ in one key, so a changed result points to
  // that key.
  Clip delayOther = delayOne;
  delayOther.extra["gyro_filter_type"] = Int(0);
  Clip noSweep = delayOne;
  noSweep.extra.erase("sweep_time");
  Clip heronRDelay = heronR;
  heronRDelay.extra = {{"gyro_delay_time", Double(5.0)}, {"sweep_time", Double(10.0)}};
  heronRDelay.hiddenKey = "gyro_filter_type";  // protobuf metadata always holds it

  // After the clip come the video flag and the requested type, then the expected type, filter
  // kind, sub-type and delay. In the row for gyro_filter_type 1, the file says 5.0 ms and 4.0 ms
  // is expected.
  const Case cases[] = {
      {"Quill keeps -1", quill, true, -1, -1, 10, 0},
      {"Quill turns 0 into 2", quill, true, 0, 2, 10, 0},
      {"Quill photo: no sub-type", quill, false, 0, 2, 10, 2},
      {"Quill time-lapse takes kind 6", quillLapse, true, 0, 2, 6, 0},
      {"Heron X2 with one lens gives 2", x2One, true, -1, 2, 10, 2},
      {"Heron X2 with two lenses keeps -1", x2Two, true, -1, -1, 10, 2},
      {"bullet time gives 5", bullet, true, 0, 5, 10, 2},
      {"bullet time in the 180 mode gives 1", bullet180, true, 0, 1, 10, 2},
      {"a bullet-time photo keeps its type", bullet, false, 0, 0, 10, 2},
      {"HeronR video with lens type 34 gives 4", heronR, true, 0, 4, 10, 1},
      {"HeronR keeps -1", heronR, true, -1, -1, 10, 1},
      {"HeronR photo keeps its type", heronR, false, 0, 0, 10, 2},
      {"Heron2 takes kind 6", Clip{}, true, 0, 0, 6, 2},
      {"Heron2 in bullet time keeps kind 10", heron2Bullet, true, 0, 5, 10, 2},
      {"gyro_filter_type 1 lowers the delay by 1 ms", delayOne, true, 0, 0, 6, 2, 4.0f},
      {"another gyro_filter_type keeps it", delayOther, true, 0, 0, 6, 2, 5.0f},
      {"no sweep time: no delay", noSweep, true, 0, 0, 6, 2, 0.0f},
      {"HeronR lowers the delay without gyro_filter_type", heronRDelay, true, 0, 4, 10, 1, 4.0f},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The running number gives each case its own file, since the case names hold spaces and
    // punctuation.
    const std::string path = WriteClip("rule" + std::to_string(i++), c.clip);
    TrailerAsset asset(path, c.video, c.clip.hiddenKey);
    ASSERT_TRUE(asset.Parse(ExtraMetadata));
    ResolveGyroOptions o;
    o.stabType = c.requested;
    auto s = Stabilizer::ResolveSequenceStabilizer(&asset, o);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetStabType(), c.stabType);
    EXPECT_EQ(s->GetFilterKind(), c.filterKind);
    EXPECT_EQ(s->GetStabSubType(), c.subType);
    EXPECT_FLOAT_EQ(s->GetDelayTimeMs(), c.delay);
    // The sweep time follows the delay: without a delay it is expected as 0, and in the other rows
    // it is the 10.0 ms written in the clip.
    EXPECT_FLOAT_EQ(s->GetSweepTimeMs(), c.delay == 0.0f ? 0.0f : 10.0f);
    EXPECT_EQ(s->IsMultiBatch(), c.multiBatch);
    EXPECT_TRUE(s->HasLensRotation());
    // All clips here have 400 records. The bound lies a little lower because the integration
    // doesn't give an orientation for the very first samples.
    EXPECT_GT(s->GetGyroStabilizer()->GetOrientationCount(), 390) << "loaded";
    std::remove(path.c_str());
  }
}

// With the automatic choices off, the caller's values must come back unchanged. Filter kind 3 is
// telling here, since CameraRules expects 10 or 6 for this camera.
TEST(StabilizerResolve, OptionsWithoutAutomaticChoices) {
  Clip quill;
  quill.camera = "Corvana Quill";
  const std::string path = WriteClip("manual", quill);
  TrailerAsset asset(path, true);
  ASSERT_TRUE(asset.Parse(ExtraMetadata));
  ResolveGyroOptions o;
  o.autoStabType = false;
  o.autoFilterKind = false;
  o.stabType = 4;
  o.filterKind = 3;
  // Without loading, the stabiliser is still made and its rules applied, but its store stays
  // empty.
  o.loadData = false;
  // Type 9 gives no motion filter, and the call must still succeed.
  o.motionFilterType = 9;
  auto s = Stabilizer::ResolveSequenceStabilizer(&asset, o);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetStabType(), 4);
  EXPECT_EQ(s->GetFilterKind(), 3);
  EXPECT_EQ(s->GetMotionFilter(), nullptr);
  EXPECT_EQ(s->GetGyroStabilizer()->GetOrientationCount(), 0) << "not loaded";
  // A range copies only its samples: 0.5 s of 200 Hz from the first frame.
  ResolveGyroOptions ranged;
  // The range is in seconds from the first frame, while the store's timestamps are absolute. With
  // the first frame at 1.0 s, 0.25 to 0.75 becomes 1.25 to 1.75, with the end left out.
  ranged.rangeStart = 0.25;
  ranged.rangeEnd = 0.75;
  auto r = Stabilizer::ResolveSequenceStabilizer(&asset, ranged);
  ASSERT_NE(r, nullptr);
  const int count = r->GetGyroStabilizer()->GetOrientationCount();
  // Half a second at 200 Hz is 100 samples at most; the lower bound leaves room for the few lost
  // where the integration starts.
  EXPECT_GT(count, 95);
  EXPECT_LE(count, 100);
  EXPECT_GE(r->GetGyroStabilizer()->GetFirstTimestamp(), 1.25);
  EXPECT_LT(r->GetGyroStabilizer()->GetLastTimestamp(), 1.75);
  std::remove(path.c_str());
}

// Builds six groups, each a marker record followed by ten samples, and expects one orientation per
// group. The range and streaming options are set on purpose to show that they don't cut the file
// down.
TEST(StabilizerResolve, AStaticTimeLapseIsOneBatchOfTheWholeFile) {
  const int frames = 6;
  Clip lapse;
  lapse.extra = {{"sub_media_type", Int(8)}};
  lapse.gyro.clear();
  for (int f = 1; f <= frames; ++f) {
    RawGyroItem marker;
    // The negative timestamp sets the marker apart from samples, and its first value carries the
    // frame number, counted from 1.
    marker.timestamp = -1000;
    marker.values[0] = f;
    lapse.gyro.push_back(marker);
    for (int k = 0; k < 10; ++k) {
      RawGyroItem s;
      // Groups start 500 ms apart with samples every 5 ms, so frame 3 runs from 2000 to 2045 ms
      // and its time-lapse entry, 20 ms in, is 2020.
      s.timestamp = 1000 + (f - 1) * 500 + k * 5;
      s.values[2] = -1.0;
      // The value grows with the frame number, from 0.2 to 1.2, so no two groups are alike.
      s.values[5] = 0.2 * f;
      lapse.gyro.push_back(s);
    }
    lapse.timelapse.push_back(RawTimelapseItem{1000 + (f - 1) * 500 + 20});
  }
  const std::string path = WriteClip("lapse", lapse);
  TrailerAsset asset(path, true);
  ASSERT_TRUE(asset.Parse(ExtraMetadata));
  ResolveGyroOptions o;
  // Counted from 1000 ms, this range is 2000 to 2500 ms and covers the samples of frame 3 only.
  // Six orientations below therefore mean that the range was not applied.
  o.rangeStart = 1.0;
  o.rangeEnd = 1.5;
  o.streamGyroData = true;
  auto s = Stabilizer::ResolveSequenceStabilizer(&asset, o);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetFilterKind(), 6);
  EXPECT_TRUE(s->IsMultiBatch());
  EXPECT_EQ(s->GetGyroStabilizer()->GetOrientationCount(), frames) << "every frame of the file";
  std::remove(path.c_str());
}

// Follows the ways in which the data may be too small or a saved buffer unusable. A refused buffer
// leads back to the gyro samples, so the outcome then depends on whether those are enough.
TEST(StabilizerResolve, SparseGyroAndBuffers) {
  Clip one;
  one.gyro = TurningRecords(1);
  const std::string sparse = WriteClip("sparse", one);
  {
    TrailerAsset asset(sparse, true);
    ASSERT_TRUE(asset.Parse(ExtraMetadata));
    LogLines log;
    EXPECT_EQ(Stabilizer::ResolveSequenceStabilizer(&asset, ResolveGyroOptions{}), nullptr);
    // Compares the whole list of error lines, so a second error would fail the test too, and the
    // text has to match letter for letter.
    EXPECT_EQ(Only(log.Take(), 'E'), std::vector<std::string>{"E Craete GyroRawData failed."});
    ResolveGyroOptions allow;
    allow.allowSparseGyroData = true;
    EXPECT_NE(Stabilizer::ResolveSequenceStabilizer(&asset, allow), nullptr);
    // A buffer of the wrong magic falls back to the one sample: nothing.
    ResolveGyroOptions wrong;
    wrong.serializedBuffer = std::make_shared<std::vector<uint8_t>>(44, 0);
    EXPECT_EQ(Stabilizer::ResolveSequenceStabilizer(&asset, wrong), nullptr);
  }
  std::remove(sparse.c_str());

  Clip quill;
  quill.camera = "Corvana Quill";
  const std::string path = WriteClip("cached", quill);
  TrailerAsset asset(path, true);
  ASSERT_TRUE(asset.Parse(ExtraMetadata));
  // Built from the samples; it supplies the buffer and is also the reference for the two
  // stabilisers made below.
  auto first = Stabilizer::ResolveSequenceStabilizer(&asset, ResolveGyroOptions{});
  ASSERT_NE(first, nullptr);
  ResolveGyroOptions cached;
  ASSERT_TRUE(first->GetSerializedStabilizerBuffer(cached.serializedBuffer));
  // Capture starts only now, so the lines checked belong to the second call and not to the first.
  LogLines log;
  auto second = Stabilizer::ResolveSequenceStabilizer(&asset, cached);
  const auto lines = log.Take();
  ASSERT_NE(second, nullptr);
  // IsLoaded tells the two ways apart: true when the buffer was restored, false for the third
  // stabiliser, which was built from samples.
  EXPECT_TRUE(second->IsLoaded());
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("I loaded from serialized stabilizer buffer", 0) == 0;
  }));
  // The Quill's main rotation is computed again from the samples.
  EXPECT_LT(second->GetMainRotation().angularDistance(first->GetMainRotation()), 1e-12);
  // Exact equality is intended, since the restored store must hold the same orientations. The
  // times fall at the start, inside and near the end of the two seconds.
  for (double t : {0.0, 400.0, 1900.0}) EXPECT_EQ(second->GetStabilizerQuaternion(t), first->GetStabilizerQuaternion(t));
  // A buffer the gyro stabiliser refuses falls back to the samples.
  ResolveGyroOptions refused;
  // Cutting eight bytes off the end keeps the start of the buffer intact, so it gets past the
  // first check and is refused later by the gyro stabiliser, unlike the all-zero buffer above.
  refused.serializedBuffer = std::make_shared<std::vector<uint8_t>>(cached.serializedBuffer->begin(),
                                                                    cached.serializedBuffer->end() - 8);
  LogLines fallback;
  auto third = Stabilizer::ResolveSequenceStabilizer(&asset, refused);
  const auto fallbackLines = fallback.Take();
  ASSERT_NE(third, nullptr);
  EXPECT_FALSE(third->IsLoaded());
  EXPECT_TRUE(std::find(fallbackLines.begin(), fallbackLines.end(),
                        "I can't load from this serialized buffer(size: " +
                            std::to_string(refused.serializedBuffer->size()) + "), set gyro data for it.") !=
              fallbackLines.end());
  EXPECT_EQ(third->GetStabilizerQuaternion(400.0), first->GetStabilizerQuaternion(400.0));
  std::remove(path.c_str());
}

TEST(StabilizerResolve, AnOffsetWithoutLensModelLeavesTheLensRotationUnset) {
  Clip clip;
  // A well-formed offset of a lens type without a lens model.
  clip.offset = DualOffset(16, 960);
  // Guards the edit on the next line: only when the text ends in a two-digit lens type does
  // replacing two characters change the type and nothing else.
  ASSERT_EQ(clip.offset.substr(clip.offset.size() - 3), "_16");
  clip.offset.replace(clip.offset.size() - 2, 2, "99");
  const std::string path = WriteClip("nomodel", clip);
  TrailerAsset asset(path, true);
  ASSERT_TRUE(asset.Parse(ExtraMetadata));
  LogLines log;
  auto s = Stabilizer::ResolveSequenceStabilizer(&asset, ResolveGyroOptions{});
  const auto lines = log.Take();
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->HasLensRotation());
  // rfind with position 0 is a prefix test, so the rest of the message may vary.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("E the offset gives no lens model", 0) == 0;
  })) << testing::PrintToString(lines);
  std::remove(path.c_str());
}

TEST(StabilizerResolve, AFailedLoadStillGivesTheStabiliser) {
  const std::string path = WriteClip("failing", Clip{});
  TrailerAsset asset(path, true);
  ASSERT_TRUE(asset.Parse(ExtraMetadata));
  // Must be set before the resolve call, which asks the asset for its gyro copy.
  asset.failingWalk = true;
  LogLines log;
  auto s = Stabilizer::ResolveSequenceStabilizer(&asset, ResolveGyroOptions{});
  const auto errors = Only(log.Take(), 'E');
  ASSERT_NE(s, nullptr);
  // Exactly one such line is required, but other errors may stand beside it. The stabiliser is
  // still returned, with an empty store.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), "E load gyro data error"), 1) << testing::PrintToString(errors);
  EXPECT_EQ(s->GetGyroStabilizer()->GetOrientationCount(), 0);
  std::remove(path.c_str());
}

// Death tests match the child's standard error, so the child first points its standard output
// there; otherwise the assertion text would not be found.
TEST(StabilizerResolveDeathTest, ANullAssetStops) {
  // This style runs the child by executing the test binary again instead of carrying on from a
  // bare fork, which matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The engine assertion writes to standard output.
  EXPECT_DEATH(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        Stabilizer::ResolveSequenceStabilizer(nullptr, ResolveGyroOptions{});
      },
      "nullptr != asset");
}

// ---- Known truth -----------------------------------------------------------------

std::string Scratch(const std::string& name) {
  // All tests of the suite share this directory. Creating it again is harmless, and the suite's
  // teardown removes it with everything inside.
  const std::string dir = TempPath("stab_truth");
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

// The rates the sample maker writes (rad/s) at t seconds from the first frame.
Eigen::Vector3d SampleRates(double t) {
  // Over one full second the first two rates cancel out and a turn of about 0.05 rad about the
  // third axis remains, which is still enough for the check that the rig turns.
  return {0.1 * std::sin(2 * M_PI * t), 0.2 * std::cos(2 * M_PI * t), 0.05};
}

// q' = q (0, w) / 2 from t0 to t1 in steps of h, classic fourth-order Runge-Kutta.
Eigen::Quaterniond IntegrateRk4(int gyroType, double t0, double t1, double h) {
  // Remaps the axes by the gyro type exactly as for real samples, so the reference and the
  // stabiliser integrate in the same axes.
  auto rate = [&](double t) {
    cor::GyroSample s;
    s.gyro = SampleRates(t);
    s.RemapAxes(gyroType);
    return s.gyro;
  };
  auto deriv = [&](const Eigen::Vector4d& q, double t) {
    // The vector holds x, y, z, w, but Eigen's constructor takes w first, hence the shuffled
    // indices here and in the return value.
    const Eigen::Quaterniond a(q[3], q[0], q[1], q[2]);
    const Eigen::Vector3d w = rate(t);
    // The rate stands on the right of the product because it is measured in the turning body's own
    // axes.
    const Eigen::Quaterniond d = a * Eigen::Quaterniond(0.0, w.x(), w.y(), w.z());
    return Eigen::Vector4d(0.5 * d.x(), 0.5 * d.y(), 0.5 * d.z(), 0.5 * d.w());
  };
  Eigen::Vector4d q(0, 0, 0, 1);
  // Rounds to whole steps. One frame of 33.33 ms at h = 0.1 ms takes 333 steps and ends 0.03 ms
  // short, which at 0.2 rad/s is less than 1e-5 rad, far below the tolerance of 1e-3.
  const int steps = static_cast<int>(std::round((t1 - t0) / h));
  for (int i = 0; i < steps; ++i) {
    const double t = t0 + i * h;
    const Eigen::Vector4d k1 = deriv(q, t), k2 = deriv(q + 0.5 * h * k1, t + 0.5 * h),
                          k3 = deriv(q + 0.5 * h * k2, t + 0.5 * h), k4 = deriv(q + h * k3, t + h);
    q += h / 6.0 * (k1 + 2 * k2 + 2 * k3 + k4);
    // The weighted sum leaves the unit sphere slightly at each step; without this the error in
    // length would build up over thousands of steps.
    q.normalize();
  }
  return Eigen::Quaterniond(q[3], q[0], q[1], q[2]);
}

// Makes one two-second sample video for the whole suite. The tests only read it, so they can run
// in any order.
class StabilizerTruth : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    sample_ = new std::string(Scratch("sample.corv"));
    corv_sample::SampleOptions o;
    o.seconds = 2;
    o.lens_size = 160;
    std::string error;
    ASSERT_EQ(corv_sample::MakeVideo(*sample_, o, error), 0) << error;
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(TempPath("stab_truth"));
    delete sample_;
  }
  static std::string* sample_;
};
std::string* StabilizerTruth::sample_ = nullptr;

TEST_F(StabilizerTruth, TheSampleFileTurnsAsItsRatesIntegrate) {
  ExtraInfoAsset asset(*sample_, kNoNetworkId);
  ASSERT_TRUE(asset.Parse(ExtraMetadata));
  auto s = Stabilizer::ResolveSequenceStabilizer(&asset, ResolveGyroOptions{});
  ASSERT_NE(s, nullptr);
  // Preconditions of the comparison: another type or filter kind could give a path that plain
  // integration doesn't describe.
  ASSERT_EQ(s->GetStabType(), 0);
  ASSERT_EQ(s->GetFilterKind(), 10);
  const int gyroType = s->GetGyroStabilizer()->GetGyroType();
  const glm::quat a = GyroToRenderRotation();
  const double frame = 1000.0 / 30.0;
  double worst = 0.0;
  // Frame 0 lies before the store's first orientation (the integration
  // starts a sample late): the pairs start at frame 1.
  for (int f1 : {1, 3, 10, 29}) {
    // Spans of one, fifteen and thirty frames. The last pair ends at frame 59, or 1966.7 ms, just
    // inside the two seconds of data.
    for (int f2 : {f1 + 1, f1 + 15, f1 + 30}) {
      const double x1 = f1 * frame, x2 = f2 * frame;
      const glm::quat s1 = s->GetStabilizerQuaternion(s->GetGyroTimestamp(x1));
      const glm::quat s2 = s->GetStabilizerQuaternion(s->GetGyroTimestamp(x2));
      const glm::quat r = ToGlm(IntegrateRk4(gyroType, x1 / 1000.0, x2 / 1000.0, 1e-4));
      // Conjugating with a expresses the turn in render axes. The outer inverse is there because
      // the pair below is taken from the second frame back to the first.
      const glm::quat expected = glm::inverse(glm::inverse(a) * r * a);
      // In this product a fixed rotation on the left of both orientations cancels, so the unknown
      // starting orientation plays no part.
      const double angle = AngleBetween(glm::inverse(s2) * s1, expected);
      // Keeps the test from passing on a rig at rest. From frame 1 to 2 the rate is about 0.2
      // rad/s for 1/30 s, or some 0.0066 rad.
      ASSERT_GT(AngleBetween(r, glm::quat(1, 0, 0, 0)), 0.005) << "the rig must turn";
      worst = std::max(worst, angle);
      EXPECT_LT(angle, 1e-3) << "frames " << f1 << " to " << f2;
    }
  }
  RecordProperty("worst_angle_rad", std::to_string(worst));
}

TEST_F(StabilizerTruth, TheBatchQueryEqualsSingleQueries) {
  ExtraInfoAsset asset(*sample_, kNoNetworkId);
  ASSERT_TRUE(asset.Parse(ExtraMetadata));
  auto s = Stabilizer::ResolveSequenceStabilizer(&asset, ResolveGyroOptions{});
  ASSERT_NE(s, nullptr);
  std::mt19937 rng(7);
  // Reaches past both ends of the two-second data, so the handling of times outside the store is
  // compared as well. The fixed seed repeats the same times in each run.
  std::uniform_real_distribution<double> time(-50.0, 2100.0);
  std::vector<double> times(500);
  for (double& t : times) t = time(rng);
  // The batch query is given its times in ascending order.
  std::sort(times.begin(), times.end());
  const std::vector<glm::quat> batch = s->GetMultipleStabilizerQuaternions(times);
  ASSERT_EQ(batch.size(), times.size());
  for (size_t i = 0; i < times.size(); ++i) ASSERT_EQ(batch[i], s->GetStabilizerQuaternion(times[i])) << times[i];
}

// The camera's turn, about a world axis a, in the render frame: the render
// frame looks along W d in the camera's world (render y up is world z, render
// -z is world x, render x is world -y), so the stabiliser turns about
// W^-1 a = (-a.y, a.z, -a.x), at the path's rate.
TEST_F(StabilizerTruth, ASynthcamTurnGrowsAtItsRateAboutItsAxis) {
  const cv::Vec3d axes[] = {{0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}, {0.35, -0.2, 1.0}};
  for (const cv::Vec3d& axis : axes) {
    SCOPED_TRACE(testing::Message() << "axis " << axis);
    synthcam::Options o;
    o.offset = "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_528";
    // Sixty frames at 30 per second and 40 degrees per second stay well below half a turn up to
    // frame 58, so the angle from frame 1 is unambiguous.
    o.frames = 60;
    o.rotateAxis = axis;
    o.rotateDegPerSecond = 40.0;
    o.sceneWidth = 256;
    std::string error;
    auto camera = synthcam::SynthCamera::Create(o, error);
    ASSERT_TRUE(camera) << error;
    const std::string dir = Scratch("turn"), file = dir + ".corv";
    ASSERT_EQ(camera->WriteAll(dir, error), 0) << error;
    ASSERT_EQ(camera->WriteCorv(dir, file, error), 0) << error;
    ExtraInfoAsset asset(file, kNoNetworkId);
    ASSERT_TRUE(asset.Parse(ExtraMetadata));
    auto s = Stabilizer::ResolveSequenceStabilizer(&asset, ResolveGyroOptions{});
    ASSERT_NE(s, nullptr);
    const cv::Vec3d a = cv::normalize(axis);
    // For the world axis (0, 0, 1) this gives (0, 1, 0), the render up axis; for (1, 0, 0) it
    // gives (0, 0, -1).
    const glm::dvec3 renderAxis(-a[1], a[2], -a[0]);
    const double frame = 1000.0 / 30.0;
    // Frame 0 lies before the store's first orientation: angles from frame 1.
    const glm::quat q1 = s->GetStabilizerQuaternion(s->GetGyroTimestamp(frame));
    for (int f : {15, 30, 45, 58}) {
      const glm::quat q = s->GetStabilizerQuaternion(s->GetGyroTimestamp(f * frame));
      const double degrees = AngleBetween(q, q1) * 180.0 / M_PI;
      // Frame 58 is 57 frames after the reference: 40 * 57 / 30 = 76 degrees, with a tolerance of
      // 0.38.
      const double expected = 40.0 * (f - 1) * frame / 1000.0;
      EXPECT_NEAR(degrees, expected, 0.005 * expected) << "frame " << f;
      const glm::dvec3 turn = glm::normalize(glm::axis(glm::dquat(glm::inverse(q1) * q)));
      // A quaternion and its negative are the same turn with opposite axes, so the sign of the dot
      // product is dropped. The clamp keeps rounding above 1 from making acos return NaN.
      const double off = std::acos(std::min(1.0, std::abs(glm::dot(turn, renderAxis)))) * 180.0 / M_PI;
      EXPECT_LT(off, 0.5) << "frame " << f << ": turns about " << turn.x << ", " << turn.y << ", " << turn.z;
    }
    // Each axis writes to the same paths, so both are cleared before the next round.
    std::filesystem::remove_all(dir);
    std::filesystem::remove(file);
  }
}

// ---- The probe -------------------------------------------------------------------

int RunCommand(const std::string& command, std::string& out) {
  out.clear();
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Splits the probe's output into its "# " lines or its data rows, whichever is asked for; empty
// lines are in neither.
std::vector<std::string> Rows(const std::string& out, bool comments) {
  std::vector<std::string> rows;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && (line.rfind("# ", 0) == 0) == comments) rows.push_back(line);
  return rows;
}

TEST_F(StabilizerTruth, TheProbePrintsTheStabilisedPathAndKeepsItsBuffer) {
  const std::string probe = STAB_PROBE;
  const std::string buffer = Scratch("sample.buf");
  std::string plain, saved, loaded;
  ASSERT_EQ(RunCommand(probe + " " + *sample_ + " 2>/dev/null", plain), 0);
  const std::vector<std::string> head = Rows(plain, true);
  // The checks below index into these lines, so a wrong count has to stop the test here.
  ASSERT_EQ(head.size(), 6u) << plain.substr(0, 2000);
  EXPECT_EQ(head[0], "# stab type: kStill (0)");
  EXPECT_EQ(head[1], "# filter kind: COR_BRUTE_INTEGRATE (10)");
  EXPECT_EQ(head[2], "# samples: 400");
  EXPECT_EQ(head[4], "# delay: 0 ms");
  const std::vector<std::string> rows = Rows(plain, false);
  // Frame times from 0 to the store's end (1.995 s after the first frame).
  EXPECT_EQ(rows.size(), 60u);
  EXPECT_EQ(rows.front().rfind("0,", 0), 0u);
  ExtraInfoAsset asset(*sample_, kNoNetworkId);
  ASSERT_TRUE(asset.Parse(ExtraMetadata));
  auto s = Stabilizer::ResolveSequenceStabilizer(&asset, ResolveGyroOptions{});
  {
    std::istringstream row(rows[20]);
    double v[5];
    char comma;
    row >> v[0] >> comma >> v[1] >> comma >> v[2] >> comma >> v[3] >> comma >> v[4];
    // Queries at the time as printed, not at the exact frame time, so the rounding of the time
    // column doesn't add to the error of the quaternion columns.
    const glm::quat q = s->GetStabilizedQuaternion(s->GetGyroTimestamp(v[0]));
    EXPECT_NEAR(v[0], 20 * 1000.0 / 30.0, 1e-5);
    EXPECT_NEAR(v[1], q.x, 1e-6);
    EXPECT_NEAR(v[2], q.y, 1e-6);
    EXPECT_NEAR(v[3], q.z, 1e-6);
    EXPECT_NEAR(v[4], q.w, 1e-6);
  }
  std::string typed;
  ASSERT_EQ(RunCommand(probe + " " + *sample_ + " --stab-type 2 --step 100 2>/dev/null", typed), 0);
  EXPECT_EQ(Rows(typed, true)[0], "# stab type: kFullDirectional (2)");
  // Steps of 100 ms run from 0 to 1900, since 2000 would lie past the store's end at 1995 ms.
  EXPECT_EQ(Rows(typed, false).size(), 20u);
  // Without a smoothed view (type 0) the path is the store's alone, which the
  // buffer carries whole.
  ASSERT_EQ(RunCommand(probe + " " + *sample_ + " --step 100 --save-buffer " + buffer + " 2>/dev/null", saved), 0);
  ASSERT_EQ(RunCommand(probe + " " + *sample_ + " --step 100 --load-buffer " + buffer + " 2>/dev/null", loaded), 0);
  EXPECT_EQ(Rows(saved, false).size(), 20u);
  // Compares the rows as text, so the restored path must agree in each printed digit.
  EXPECT_EQ(Rows(loaded, false), Rows(saved, false));

  Clip one;
  one.gyro = TurningRecords(1);
  const std::string sparse = WriteClip("probe_sparse", one);
  std::string out;
  // Here standard error is merged into the captured output, because the message is searched for
  // there.
  EXPECT_NE(RunCommand(probe + " " + sparse + " 2>&1", out), 0);
  EXPECT_NE(out.find("stab_probe: " + sparse + ": no stabiliser"), std::string::npos) << out;
  std::remove(sparse.c_str());
}

}  // namespace
