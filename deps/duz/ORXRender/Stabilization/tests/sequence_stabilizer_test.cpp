// The sequence stabiliser over raw data built in memory: its time base, its
// queries in each mode, loading, settings, the serialized buffer and its
// diagnostics; and the single-photo stabiliser.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Base/CorvanaCamera.h"
#include "Source/LensPredefine.h"
#include "Source/tests/log_lines.h"
#include "Source/tests/offset_builder.h"
#include "Stabilization/FileMotionFilter.h"
#include "Stabilization/RealTimeKFFilter.h"
#include "Stabilization/RealTimeSlidingWindowFilter.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Stabilization/SingleGyroStabilizer.h"
#include "Stabilization/tests/stabilizer_fixtures.h"
#include "gyrostab/footage/footage_filters.h"
#include "gyrostab/gyro_sample.h"
#include "gyrostab/gyro_stabilizer.h"
#include "gyrostab/lens_axis.h"
#include "gyrostab/view_direction.h"

namespace {

using namespace orxrender;
using namespace orxrender_test;
using cor::Stabilizer::GyroStabilizer;

// The glm constructor takes w first, so this is no rotation. Tests that compare with == rely on
// these exact values.
const glm::quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool HasPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// A stabiliser over n turning records, loaded unless asked otherwise.
std::shared_ptr<SequenceStabilizer> Loaded(size_t n = 400, int stabType = 0, int motionFilterType = 0,
                                           bool load = true) {
  // The third argument, 10, is the filter type, which PrintInfo names COR_BRUTE_INTEGRATE. Motion
  // filter type 0 gives the file filter, 1 the sliding window, 2 a Kalman filter and 9 none; the
  // tests below depend on these four.
  auto s = std::make_shared<SequenceStabilizer>(Gyro(TurningRecords(n)), stabType, 10, motionFilterType);
  if (load) { EXPECT_TRUE(s->LoadData()); }
  return s;
}

// The store's orientation at t seconds in the render frame, inverted: what a
// stabiliser query answers for a file source.
glm::quat ExpectedStabilizer(GyroStabilizer& store, double t) {
  // An Eigen quaternion is uninitialised by default and the return code is ignored here, so q
  // starts as the identity. The time t is absolute, with the first frame at 1.0 s, unlike the
  // queries, which take milliseconds from the first frame.
  Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
  store.GetQuaternion(q, t);
  return glm::inverse(ToRenderFrame(ToGlm(q)));
}

// ---- Time base -------------------------------------------------------------------

TEST(SequenceStabilizerTimeBase, FrameTimesBecomeGyroTimes) {
  // Exposure 1/100 s from the first frame on, a second set of 1/50 s.
  const std::vector<RawExposureItem> first = {{1000, 0.01}, {1033, 0.01}, {1066, 0.01}, {5000, 0.01}};
  const std::vector<RawExposureItem> second = {{1000, 0.02}, {5000, 0.02}};
  // Captures are 2000 ms apart while the video plays at 30 fps, so 66.7 ms of video maps to record
  // 2 at 5000, which is 4000 after the first frame; an exposure of 0.01 s then takes off 5.
  const std::vector<int64_t> lapse = {1000, 3000, 5000, 7000, 9000};
  struct Case {
    const char* name;
    bool exposure, secondExposure, timelapse;
    float delay;
    double frame;
    double primary, secondary;
  };
  // The expected value is the frame time plus the delay minus half the exposure, in milliseconds.
  // With 0.01 s and a delay of 2 that is 40 + 2 - 5 = 37; the second set of 0.02 s gives 40 + 2 -
  // 10 = 32. Without a second set the secondary time equals the primary one.
  const Case cases[] = {
      {"no exposure", false, false, false, 0.0f, 40.0, 40.0, 40.0},
      {"no exposure, delay", false, false, false, 3.0f, 40.0, 43.0, 43.0},
      {"one exposure set: the middle of the exposure", true, false, false, 2.0f, 40.0, 37.0, 37.0},
      {"two exposure sets", true, true, false, 2.0f, 40.0, 37.0, 32.0},
      // Frame 2 at 30 fps was captured 4000 ms after the first frame.
      {"time-lapse", false, false, true, 0.0f, 66.7, 4000.0, 4000.0},
      {"time-lapse with exposure", true, false, true, 0.0f, 66.7, 3995.0, 3995.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SequenceStabilizer s(Gyro(TurningRecords(10)), c.exposure ? Exposure(first) : nullptr,
                         c.secondExposure ? Exposure(second) : nullptr, c.timelapse ? Timelapse(lapse) : nullptr,
                         0, 10, 0);
    s.SetDelayTimeMs(c.delay);
    EXPECT_NEAR(s.GetGyroTimestamp(c.frame), c.primary, 1e-9);
    EXPECT_NEAR(s.GetSecondaryGyroTimestamp(c.frame), c.secondary, 1e-9);
    EXPECT_NEAR(s.GetAbsoluteGyroTimestamp(c.frame), c.primary + 1000.0, 1e-9);
  }
}

// ---- Queries ---------------------------------------------------------------------

TEST(SequenceStabilizerQueries, StabOffAnswersFixedRotations) {
  const std::string offset = DualOffset(16, 960);
  Eigen::Quaterniond offsetRotation;
  cor::Stabilizer::CalcSourceOffsetQuaternion(offsetRotation, offset);
  // With a rotation near the identity the cases could not be told apart and would pass whichever
  // quaternion is returned; the same holds for the main rotation below.
  ASSERT_GT(offsetRotation.vec().norm(), 1e-3) << "the offset must turn the view";
  struct Case {
    int subType;
    bool directionalIsOffset;
    bool stabilizerIsMain;
  };
  // Sub type 2 answers the identity to both queries, 0 the offset rotation and the inverted main
  // rotation, 1 the offset rotation and the identity. Several times are asked because none of
  // these answers may depend on time.
  for (const Case c : {Case{2, false, false}, Case{0, true, true}, Case{1, true, false}}) {
    SCOPED_TRACE(c.subType);
    auto s = Loaded(400, kStabOff);
    s->SetStabSubType(c.subType);
    s->SetOffsetRotation(offset);
    const glm::quat main = glm::inverse(ToRenderFrame(ToGlm(s->GetMainRotation())));
    ASSERT_GT(AngleBetween(main, kIdentity), 1e-3) << "the main rotation must not be the identity";
    for (double t : {0.0, 250.0, 1500.0}) {
      EXPECT_SAME_ROTATION(s->GetDirectionalQuaternion(t),
                           c.directionalIsOffset ? ToRenderFrame(ToGlm(offsetRotation)) : kIdentity, 1e-6);
      EXPECT_SAME_ROTATION(s->GetStabilizerQuaternion(t), c.stabilizerIsMain ? main : kIdentity, 1e-6);
    }
  }
}

TEST(SequenceStabilizerQueries, FileSourceAnswersTheStoreAndItsFilter) {
  auto s = Loaded(400, kFullDirectional);
  GyroStabilizer& store = *s->GetGyroStabilizer();
  const std::vector<double> times = {10.0, 20.5, 333.3, 1200.0};
  const std::vector<glm::quat> batch = s->GetMultipleStabilizerQuaternions(times);
  ASSERT_EQ(batch.size(), times.size());
  for (size_t i = 0; i < times.size(); ++i) {
    // A query time counts from the first frame in milliseconds, while the store is keyed in
    // absolute seconds: 333.3 becomes 1333.3 ms, or 1.3333 s.
    const glm::quat expected = ExpectedStabilizer(store, (1000.0 + times[i]) / 1000.0);
    EXPECT_SAME_ROTATION(batch[i], expected, 1e-6) << times[i];
    EXPECT_SAME_ROTATION(s->GetStabilizerQuaternion(times[i]), expected, 1e-6);
    const glm::quat directional =
        ToRenderFrame(ToGlm(s->GetMotionFilter()->GetSmoothedFootageOrient(store, (1000.0 + times[i]) / 1000.0)));
    EXPECT_SAME_ROTATION(s->GetDirectionalQuaternion(times[i]), directional, 1e-6);
    // Order matters: the stabiliser quaternion is applied first and the directional one after it.
    // The tolerance is wider than for the single factors, since the float errors of both add up.
    EXPECT_SAME_ROTATION(s->GetStabilizedQuaternion(times[i]), directional * expected, 1e-5);
    const glm::mat4 m = s->GetStabilizedMatrix(times[i]), e = glm::mat4_cast(directional * expected);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(m[k / 4][k % 4], e[k / 4][k % 4], 1e-5);
  }
  EXPECT_TRUE(s->GetMultipleStabilizerQuaternions({}).empty());
}

TEST(SequenceStabilizerQueries, AnEmptyStoreAnswersIdentities) {
  // Nothing is loaded, so the store has no orientation to give. The batch query still returns one
  // entry per time and logs the failed time in absolute seconds: 5 ms after a first frame at 1000
  // is 1.005s.
  auto s = Loaded(400, 0, 0, /*load=*/false);
  LogLines log;
  const std::vector<glm::quat> q = s->GetMultipleStabilizerQuaternions({5.0, 10.0, 15.0});
  const auto lines = log.Take();
  ASSERT_EQ(q.size(), 3u);
  for (const glm::quat& e : q) EXPECT_EQ(e, kIdentity);
  EXPECT_TRUE(Has(lines, "E failed get quaternions, timestamp: 1.005s")) << testing::PrintToString(lines);
}

// Gyro samples of a static time-lapse: one burst per frame, each after a
// marker sample (negative time, the frame number in its first value).
std::vector<RawGyroItem> FrameBursts(int frames, int perFrame) {
  // Sample k of frame f lies at 1000 + (f - 1) * 500 + 5k, so frame 3 starts at 2000 and its
  // twelfth sample is at 2055. The tilt is 0.05 rad times the frame number: the middle frame, 3 of
  // 7, has 0.15 rad and cannot be mistaken for its neighbours.
  std::vector<RawGyroItem> out;
  for (int f = 1; f <= frames; ++f) {
    RawGyroItem marker;
    marker.timestamp = -1000;
    marker.values[0] = f;
    out.push_back(marker);
    for (int k = 0; k < perFrame; ++k) {
      RawGyroItem s;
      s.timestamp = 1000 + (f - 1) * 500 + k * 5;
      // Each frame tilted by its own angle about x.
      s.values[1] = std::sin(0.05 * f);
      s.values[2] = -std::cos(0.05 * f);
      s.values[3] = 0.5 * f;
      out.push_back(s);
    }
  }
  return out;
}

TEST(SequenceStabilizerQueries, MultiBatchAnswersTheMiddleFrameAndLeavesTheFilterUnfed) {
  const int frames = 7;
  std::vector<int64_t> lapse;
  // Each capture time falls 20 ms into the 55 ms burst of its frame.
  for (int f = 0; f < frames; ++f) lapse.push_back(1000 + f * 500 + 20);
  SequenceStabilizer s(Gyro(FrameBursts(frames, 12)), nullptr, nullptr, Timelapse(lapse), kFullDirectional, 6, 0);
  // The switch is set before loading, because loading then builds one orientation per frame
  // instead of one per sample. It is accepted here because the stabiliser has a time-lapse table;
  // without one it is refused.
  s.SetMultiBatch(true);
  ASSERT_TRUE(s.IsMultiBatch());
  ASSERT_TRUE(s.LoadData());
  GyroStabilizer& store = *s.GetGyroStabilizer();
  ASSERT_EQ(store.GetOrientationCount(), frames);
  // The store is keyed by frame number; the middle one is frames / 2.
  const glm::quat middle = ExpectedStabilizer(store, static_cast<double>(frames / 2));
  Eigen::Quaterniond stored;
  EXPECT_EQ(store.GetQuaternion(stored, frames / 2), 0) << "an orientation of its own, not the store's end";
  const std::vector<glm::quat> q = s.GetMultipleStabilizerQuaternions({0.0, 700.0, 2900.0});
  for (const glm::quat& e : q) EXPECT_SAME_ROTATION(e, middle, 1e-6);
  EXPECT_SAME_ROTATION(s.GetDirectionalQuaternion(700.0), kIdentity, 1e-6);
  auto* filter = dynamic_cast<MotionFilter*>(s.GetMotionFilter().get());
  ASSERT_TRUE(filter && filter->GetInnerFilter());
  EXPECT_TRUE(filter->GetInnerFilter()->times.empty()) << "the filter was fed";
}

TEST(SequenceStabilizerQueries, BulletTimeLooksAlongItsDirectionWithAHalfTurn) {
  auto s = Loaded(600, kBulletTime);
  GyroStabilizer& store = *s->GetGyroStabilizer();
  const Eigen::Vector3d d = s->GetBulletTimeDirection();
  for (double t : {100.0, 1400.0}) {
    Eigen::Quaterniond o = Eigen::Quaterniond::Identity(), look;
    store.GetQuaternion(o, (1000.0 + t) / 1000.0);
    cor::Stabilizer::GetDirectionalQuaternion(o, look, d);
    const glm::quat halfTurn(0.0f, 0.0f, 0.0f, 1.0f);  // about z
    // Multiplying on the right applies the half turn in the view's own axes, before the look
    // rotation; the product is taken to the render frame afterwards.
    EXPECT_SAME_ROTATION(s->GetDirectionalQuaternion(t), ToRenderFrame(ToGlm(look) * halfTurn), 1e-5) << t;
    EXPECT_GT(AngleBetween(s->GetDirectionalQuaternion(t), ToRenderFrame(ToGlm(look))), 3.1);
  }
}

TEST(SequenceStabilizerQueries, ALiveSourceAnswersThroughTheQueue) {
  const std::vector<RawGyroItem> items = TurningRecords(300);
  auto live = std::make_shared<LiveGyroRawData>(0, 1000, std::make_shared<MemoryBuffer<RawGyroItem>>(items));
  // Motion filter 2: the orientation Kalman filter; the queue holds both orientations.
  SequenceStabilizer s(live, kFullDirectional, 10, 2);
  // A live source is fed by UpdateGyroData, not by LoadData. Each query below uses a sample's time
  // minus the first frame's 1000, so it falls exactly on a sample. The test allows a few of the
  // 300 samples to yield no orientation, hence a bound of 290 instead of equality.
  ASSERT_TRUE(s.UpdateGyroData());
  GyroStabilizer& store = *s.GetGyroStabilizer();
  ASSERT_GT(store.GetOrientationCount(), 290);
  for (size_t i : {size_t(10), size_t(150), size_t(290)}) {
    const double frame = static_cast<double>(items[i].timestamp - 1000);
    EXPECT_SAME_ROTATION(s.GetStabilizerQuaternion(frame),
                         ExpectedStabilizer(store, static_cast<double>(items[i].timestamp) / 1000.0), 1e-5)
        << i;
  }
  // Guards against a queue that answers one constant orientation: 900 ms of turning must change
  // the answer by more than 0.3 rad.
  EXPECT_GT(AngleBetween(s.GetStabilizerQuaternion(1000.0), s.GetStabilizerQuaternion(100.0)), 0.3);
}

TEST(SequenceStabilizerQueries, TheRollFixNeedsALensRotation) {
  auto s = Loaded(400, kFullDirectional);
  {
    LogLines log;
    // Without a lens rotation the call logs an error and returns a matrix of size 0, which callers
    // must check for before using it.
    EXPECT_EQ(s->Get2DImageRotationFixMatrix(500.0, 640, 480).size(), 0);
    EXPECT_TRUE(Has(log.Take(), "E get 2d image rotation fix matrix needs set fisheye rotation"));
  }
  s->SetLensRotation(glm::mat4(1.0f));
  const Eigen::MatrixXd m = s->Get2DImageRotationFixMatrix(500.0, 640, 480);
  Eigen::Quaterniond o;
  s->GetGyroStabilizer()->GetQuaternion(o, 1.5);
  Eigen::MatrixXd expected;
  cor::Stabilizer::Get2DImageRotationFixMatrix(expected, o, 640, 480);
  ASSERT_EQ(m.rows(), expected.rows());
  ASSERT_EQ(m.cols(), expected.cols());
  EXPECT_LT((m - expected).norm(), 1e-9);
}

// ---- Loading ---------------------------------------------------------------------

TEST(SequenceStabilizerLoading, ZeroSamplesLogBothLinesAndSucceed) {
  SequenceStabilizer s(Gyro({}), 0, 10, 0);
  LogLines log;
  // Missing samples are logged as errors, yet loading counts as done, so a caller cannot tell an
  // empty clip by the return value.
  EXPECT_TRUE(s.LoadData());
  const auto errors = Only(log.Take(), 'E');
  EXPECT_EQ(errors, (std::vector<std::string>{"E gyroRawData_->Size() is 0, something error!", "E GyroData is empty"}));
}

// The store a gyro stabiliser builds from samples fed by hand in batches of
// `batch`: forwards in order, then each batch backwards from its last sample.
void FeedByHand(GyroStabilizer& g, const std::vector<RawGyroItem>& items, size_t batch, size_t limit) {
  std::vector<cor::GyroSample> samples;
  AppendGyroSamples(items.data(), std::min(limit, items.size()), samples);
  for (size_t b = 0; b < samples.size(); b += batch) {
    const size_t e = std::min(samples.size(), b + batch);
    for (size_t i = b; i < e; ++i) g.FeedSample(samples[i]);
    // The unsigned index is compared before it is decremented, so the loop also ends when b is 0.
    // For b = 4 and e = 8 it visits 7, 6, 5, 4.
    for (size_t i = e; i-- > b;) g.FeedSampleBackward(samples[i]);
  }
}

// Orientations and times are compared without tolerance: both stores must have seen the same
// samples in the same order through the same arithmetic. A failed ASSERT only leaves this helper,
// not the calling test.
void ExpectSameStore(GyroStabilizer& a, GyroStabilizer& b) {
  std::vector<Eigen::Quaterniond> qa, qb;
  std::vector<double> ta, tb;
  a.CopyStore(qa, ta);
  b.CopyStore(qb, tb);
  ASSERT_EQ(qa.size(), qb.size());
  ASSERT_EQ(ta, tb);
  for (size_t i = 0; i < qa.size(); ++i) ASSERT_EQ(qa[i].coeffs(), qb[i].coeffs()) << i;
}

TEST(SequenceStabilizerLoading, BatchesFeedForwardsThenBackwardsAndReportProgress) {
  const std::vector<RawGyroItem> items = TurningRecords(30);
  SequenceStabilizer s(Gyro(items), kFullDirectional, 6, 0);
  s.SetBatchConsumeCount(4);
  std::vector<std::pair<int64_t, int64_t>> progress;
  s.SetLoadProgressCallback([&](int64_t total, int64_t loaded) { progress.emplace_back(total, loaded); });
  ASSERT_TRUE(s.LoadData());
  // The constructor arguments and the capacity must mirror what the stabiliser uses itself, or the
  // stores could differ for reasons other than the feeding order.
  GyroStabilizer hand(0, 6, 1);
  hand.SetStoreCapacity(30);
  FeedByHand(hand, items, 4, items.size());
  ExpectSameStore(*s.GetGyroStabilizer(), hand);
  // Each entry holds the running total after a batch, not the size of the batch: seven full
  // batches make 28 and the remaining 2 make 30.
  const std::vector<std::pair<int64_t, int64_t>> expected = {{30, 4},  {30, 8},  {30, 12}, {30, 16},
                                                             {30, 20}, {30, 24}, {30, 28}, {30, 30}};
  EXPECT_EQ(progress, expected);
}

TEST(SequenceStabilizerLoading, StopLoadingKeepsWhatWasFed) {
  const std::vector<RawGyroItem> items = TurningRecords(40);
  SequenceStabilizer s(Gyro(items), kFullDirectional, 6, 0);
  s.SetBatchConsumeCount(4);
  std::vector<int64_t> loaded;
  s.SetLoadProgressCallback([&](int64_t, int64_t n) {
    loaded.push_back(n);
    // The callback comes after a batch has been fed, so a stop at 8 keeps both batches, no third
    // callback follows, and LoadData still returns true.
    if (n == 8) s.StopLoading();
  });
  ASSERT_TRUE(s.LoadData());
  EXPECT_EQ(loaded, (std::vector<int64_t>{4, 8}));
  GyroStabilizer hand(0, 6, 1);
  hand.SetStoreCapacity(40);
  FeedByHand(hand, items, 4, 8);
  ExpectSameStore(*s.GetGyroStabilizer(), hand);
}

// Gyro data that records when it is released: during its walk or after.
class ReleaseRecorder : public FixedGyroRawData {
 public:
  using FixedGyroRawData::FixedGyroRawData;
  // The flag brackets the base class walk so that Release can tell whether it runs inside it. A
  // plain bool is enough: the test starts and joins its stopper thread within the callback, which
  // orders the accesses.
  bool ForEachBatch(uint64_t batchSize, const BatchCallback& callback) override {
    walking_ = true;
    const bool ok = FixedGyroRawData::ForEachBatch(batchSize, callback);
    walking_ = false;
    return ok;
  }
  void Release() override {
    ++releases;
    if (walking_) ++releasesDuringWalk;
    FixedGyroRawData::Release();
  }
  int releases = 0, releasesDuringWalk = 0;

 private:
  bool walking_ = false;
};

TEST(SequenceStabilizerLoading, AStopFromAnotherThreadReleasesTheDataAfterTheWalk) {
  const std::vector<RawGyroItem> items = TurningRecords(40);
  auto gyro = std::make_shared<ReleaseRecorder>(0, 1000, std::make_shared<MemoryBuffer<RawGyroItem>>(items));
  SequenceStabilizer s(gyro, kFullDirectional, 6, 0);
  s.SetBatchConsumeCount(4);
  s.SetLoadProgressCallback([&](int64_t, int64_t n) {
    if (n != 8) return;
    // Joining inside the callback makes StopLoading return while the walk is still in progress. It
    // must therefore only ask for the stop: waiting for the load to end would hang here, and
    // releasing at once would drop records under the walk. The one release comes after the walk,
    // before LoadData returns.
    std::thread stopper([&] { s.StopLoading(); });
    stopper.join();
    EXPECT_EQ(gyro->releases, 0) << "released under the walk";
  });
  ASSERT_TRUE(s.LoadData());
  EXPECT_EQ(gyro->releases, 1);
  EXPECT_EQ(gyro->releasesDuringWalk, 0);
  GyroStabilizer hand(0, 6, 1);
  hand.SetStoreCapacity(40);
  FeedByHand(hand, items, 4, 8);
  ExpectSameStore(*s.GetGyroStabilizer(), hand);

  // Without a running load the data goes at once.
  auto idle = std::make_shared<ReleaseRecorder>(0, 1000, std::make_shared<MemoryBuffer<RawGyroItem>>(items));
  SequenceStabilizer t(idle, kFullDirectional, 6, 0);
  t.StopLoading();
  EXPECT_EQ(idle->releases, 1);
}

TEST(SequenceStabilizerLoading, ADirectLoadProcessesTheWholeClipOnce) {
  const std::vector<RawGyroItem> items = TurningRecords(200);
  auto s = Loaded(200, kFullDirectional);
  GyroStabilizer whole(0, 10, 1);
  whole.SetStoreCapacity(200);
  std::vector<cor::GyroSample> samples;
  AppendGyroSamples(items.data(), items.size(), samples);
  // No batch count is set for the loaded stabiliser, so its store must match one that got all
  // samples in a single Process call.
  whole.Process(samples, 1, false);
  ExpectSameStore(*s->GetGyroStabilizer(), whole);
  // The fixed rotations come from the same samples.
  EXPECT_LT(s->GetMainRotation().angularDistance(whole.calcMainRotation(samples, 0)), 1e-12);
  EXPECT_NE(s->GetPostureCode(), 0);
}

// ---- Settings --------------------------------------------------------------------

TEST(SequenceStabilizerSettings, StabTypeChanges) {
  const std::string offset = DualOffset(16, 960);
  struct Case {
    const char* name;
    int motionFilterType;
    bool load;
    int newType;
    bool counterMoves;
    bool filterReplaced;
    const char* line;  // expected log line ("" none)
  };
  // The filter is replaced only when data has been loaded and the current filter is a file filter
  // or missing. Before loading only the type changes; a Kalman filter stays and an error is
  // logged. The counter moves in each of these cases, while setting the same type again neither
  // counts nor logs.
  const Case cases[] = {
      {"the same type", 0, true, kFullDirectional, false, false, ""},
      {"processed: a new file filter", 0, true, kFreeFootage, true, true, "I set stab type: kFreeFootage"},
      {"not processed: only the type", 0, false, kFreeFootage, true, false, "I set stab type: kFreeFootage"},
      {"a Kalman filter is kept", 2, true, kFreeFootage, true, false,
       "E Filter is not MotionFilter. Its not supported except MotinFilter currently."},
      {"no filter: one is made", 9, true, kFreeFootage, true, true,
       "I Previous MotionFilter is empty!, Note: RealTime GyroData must be File."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = Loaded(400, kFullDirectional, c.motionFilterType, c.load);
    // Holding the old filter keeps its address occupied, so a different pointer afterwards really
    // means a new object.
    std::shared_ptr<MotionFilterBase> before = s->GetMotionFilter();
    if (before) {
      // SetSourceOffset raises the change counter itself, so the baseline is read only after it.
      // The values set here are the ones that a replacement filter must carry over.
      s->SetSourceOffset(offset);
      s->SetGyroFilterRenderFovAdjust(1.0, 0.5, 1.2, 0.5625, 1.0, 1.0);
    }
    int counter = 0;
    // Asking against -1 serves to read the current counter through the second argument.
    s->HasChangedSince(-1, counter);
    LogLines log;
    s->SetStabType(c.newType);
    const auto lines = log.Take();
    int now = 0;
    EXPECT_EQ(s->HasChangedSince(counter, now), c.counterMoves);
    EXPECT_EQ(s->GetStabType(), c.newType);
    if (*c.line) { EXPECT_TRUE(Has(lines, c.line)) << testing::PrintToString(lines); }
    if (!c.counterMoves) { EXPECT_TRUE(lines.empty()) << testing::PrintToString(lines); }
    std::shared_ptr<MotionFilterBase> after = s->GetMotionFilter();
    EXPECT_EQ(after != before, c.filterReplaced);
    if (c.filterReplaced) {
      auto* file = dynamic_cast<MotionFilter*>(after.get());
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(file->GetStabType(), c.newType);
      ASSERT_TRUE(file->GetInnerFilter());
      EXPECT_FALSE(file->GetInnerFilter()->times.empty()) << "the new filter is fed";
      if (before) {
        EXPECT_EQ(file->GetSourceLensOffset(), offset);
        EXPECT_EQ(file->GetSphereRadius(), 1.0);
        EXPECT_EQ(file->GetDistance(), 0.5);
        EXPECT_EQ(file->GetVerticalFov(), 1.2);
        EXPECT_EQ(file->GetRatio(), 0.5625);
        // A replacement keeps the instance type of its predecessor; where there was none it falls
        // back to 3.
        EXPECT_EQ(file->GetFilterInstanceType(), before->GetFilterInstanceType());
      } else {
        EXPECT_EQ(file->GetFilterInstanceType(), 3);
      }
    }
  }
}

TEST(SequenceStabilizerSettings, SettersLogAndCountAsDocumented) {
  auto s = Loaded(400, kFullDirectional);
  int c0 = 0;
  s->HasChangedSince(-1, c0);
  {
    LogLines log;
    // An offset that is not valid is logged and must not move the counter; a valid one moves it by
    // exactly one.
    s->SetSourceOffset("1_2_3");
    EXPECT_TRUE(HasPrefix(log.Take(), "E Invalid offset. offset:1_2_3"));
  }
  int c1 = 0;
  EXPECT_FALSE(s->HasChangedSince(c0, c1));
  s->SetSourceOffset(DualOffset(16, 960));
  EXPECT_TRUE(s->HasChangedSince(c0, c1));
  EXPECT_EQ(c1, c0 + 1);
  {
    LogLines log;
    s->SetMultiBatch(true);
    EXPECT_TRUE(Has(log.Take(), "E only work with still timelapse video"));
    EXPECT_FALSE(s->IsMultiBatch());
  }
  {
    LogLines log;
    // Each of the next two setters belongs to another kind of filter than the file filter in use,
    // so the mismatch is only logged.
    s->SetDurationForSlidingWindowFilter(5, 30.0);
    s->SetOnlineKFCenterViewportAndSmoothFactor(0, 0, 1, 2.0, 3.0);
    s->CheckLookUpRate(1.0, 0, 0, 1);
    const auto lines = log.Take();
    EXPECT_TRUE(Has(lines, "E SlidingWindowFilter type error."));
    EXPECT_TRUE(Has(lines, "E RealTimeKFFilter is empty."));
    EXPECT_FALSE(Has(lines, "E MotionFilter is empty!")) << "a file filter answers the look-up rate";
  }
  auto window = Loaded(400, kFullDirectional, 1);
  window->SetDurationForSlidingWindowFilter(7, 25.0);
  auto* sw = dynamic_cast<SlidingWindowFilterBase*>(window->GetMotionFilter().get());
  ASSERT_NE(sw, nullptr);
  EXPECT_EQ(sw->GetWindowSize(), 7);
  EXPECT_DOUBLE_EQ(sw->GetFrameDuration(), 40.0);
  {
    LogLines log;
    // A sliding window filter answers no look-up rate and takes no frame times, so the results are
    // 0.0 and false. The log line about an empty MotionFilter means here that there is no file
    // filter, not that there is no filter at all.
    EXPECT_EQ(window->CheckLookUpRate(1.0, 0, 0, 1), 0.0);
    EXPECT_FALSE(window->FeedFrameTimestamps(std::vector<double>{1.0, 2.0}, true));
    EXPECT_TRUE(Has(log.Take(), "E MotionFilter is empty!"));
  }
  EXPECT_TRUE(s->FeedFrameTimestamps(std::vector<int64_t>{0, 33, 66, 100}, true));
  auto* file = dynamic_cast<MotionFilter*>(s->GetMotionFilter().get());
  ASSERT_TRUE(file && file->GetInnerFilter());
  EXPECT_EQ(file->GetInnerFilter()->times.size(), 4u);
}

TEST(SequenceStabilizerSettings, ACloneKeepsTheSourceSettingsAndIsNotFed) {
  auto s = Loaded(400, kFullDirectional);
  auto source = std::make_shared<MotionFilter>();
  // The source has another stab type than the stabiliser, which shows where each value comes from:
  // the instance type 5, offset, distance and ratio are the source's, the stab type is the
  // stabiliser's own. The clone holds no frame times, so its user has to feed it.
  source->Init(0, kFreeFootage, 0.05, {}, 5);
  source->SetGyroFilterSourceLensOffset(DualOffset(16, 960));
  source->SetGyroFilterRenderFovAdjust(1.0, 0.25, 1.0, 0.75, 1.0, 1.0);
  auto clone = s->CloneMotinFilter(source);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetFilterInstanceType(), 5);
  EXPECT_EQ(clone->GetStabType(), kFullDirectional);
  EXPECT_EQ(clone->GetSourceLensOffset(), source->GetSourceLensOffset());
  EXPECT_EQ(clone->GetDistance(), 0.25);
  EXPECT_EQ(clone->GetRatio(), 0.75);
  ASSERT_TRUE(clone->GetInnerFilter());
  EXPECT_TRUE(clone->GetInnerFilter()->times.empty());
  LogLines log;
  EXPECT_EQ(s->CloneMotinFilter(nullptr), nullptr);
  EXPECT_EQ(Only(log.Take(), 'E'),
            (std::vector<std::string>{"E -------------", "E src MotionFilter is empty!", "E -------------"}));
}

// Readers of the motion filter run while another thread replaces it.
TEST(SequenceStabilizerSettings, FilterReadersRaceWithStabTypeChanges) {
  // No query result is compared: the test passes when nothing crashes or hangs, and a data race
  // shows when it runs under a race detector.
  auto s = Loaded(400, kFullDirectional);
  s->SetSourceOffset(DualOffset(16, 960));
  s->SetSweepTimeMs(10.0f);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    // The stabiliser starts as kFullDirectional and i = 0 sets kFreeFootage, so each of the 40
    // calls is a real change and not an ignored repeat.
    for (int i = 0; i < 40; ++i) s->SetStabType(i % 2 ? kFullDirectional : kFreeFootage);
    done = true;
  });
  int rounds = 0;
  LogLines log;
  while (!done || rounds < 5) {
    s->CheckSweepBoundary(100.0 + rounds, false);
    s->CheckLookUpRate(1.2, 0.0f, 0.0f, 1.0f);
    s->FeedFrameTimestamps(std::vector<double>{0.0, 33.0, 66.0}, true);
    s->SetDurationForSlidingWindowFilter(3, 30.0);
    s->SetOnlineKFCenterViewportAndSmoothFactor(0, 0, 1, 1.0, 1.0);
    s->GetDirectionalQuaternion(200.0);
    s->GetMultipleStabilizerQuaternions({100.0, 200.0});
    s->PrintInfo();
    ++rounds;
  }
  writer.join();
  log.Take();
  EXPECT_GE(rounds, 5);
}

TEST(SequenceStabilizerDeathTest, UnsupportedOperationsStop) {
  // The threadsafe style starts the test binary anew for each death statement instead of going on
  // in a forked copy of a process that may have had threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The patterns are regular expressions, hence the escaped parentheses. The FOV setter with four
  // arguments fails on a constant false; the one with six is the usable form, but refuses a scale
  // of 0.0 in either direction.
  const std::pair<const char*, std::function<void(SequenceStabilizer&)>> cases[] = {
      {"Check failed \\(false", [](SequenceStabilizer& s) { s.IsPreparedForRealtimeAntiShake(); }},
      {"Check failed \\(false", [](SequenceStabilizer& s) { s.SetDurationForSlidingWindowSize(3); }},
      {"Check failed \\(false", [](SequenceStabilizer& s) { s.SetGyroFilterRenderFovAdjust(1, 1, 1, 1); }},
      {"ASSERT: false", [](SequenceStabilizer& s) { s.SetSourceInfo(1, 1, 1); }},
      {"ASSERT: false", [](SequenceStabilizer& s) { s.SetSourceFisheyeType(1); }},
      {"Check failed \\(xScale != 0.0",
       [](SequenceStabilizer& s) { s.SetGyroFilterRenderFovAdjust(1, 1, 1, 1, 0.0, 1.0); }},
      {"Check failed \\(yScale != 0.0",
       [](SequenceStabilizer& s) { s.SetGyroFilterRenderFovAdjust(1, 1, 1, 1, 1.0, 0.0); }},
  };
  for (const auto& [pattern, call] : cases) {
    SCOPED_TRACE(pattern);
    // EXPECT_DEATH matches only what the child writes to standard error, so standard output is
    // redirected there first. The stabiliser is built inside the statement, so each case starts
    // from a new one.
    EXPECT_DEATH(
        {
          SequenceStabilizer s(Gyro(TurningRecords(10)), 0, 10, 0);
          dup2(STDERR_FILENO, STDOUT_FILENO);  // the engine assertion writes to standard output
          call(s);
        },
        pattern);
  }
  EXPECT_DEATH(SequenceStabilizer(nullptr, 0, 10, 0), "Check failed");
}

// ---- Serialized buffer -----------------------------------------------------------

std::shared_ptr<std::vector<uint8_t>> Header(uint64_t length, uint64_t a, uint64_t b, size_t bytes) {
  // The head is four 64-bit words (32 bytes) and three 32-bit codes (12 bytes), 44 in all. The
  // length is only written into the head, while bytes is the real size, so a test can make the two
  // disagree. A size below 44 would let the copies run past the end.
  auto out = std::make_shared<std::vector<uint8_t>>(bytes, 0);
  const uint64_t head[4] = {20300, length, a, b};
  const int32_t codes[3] = {0, 1, 10};
  std::memcpy(out->data(), head, sizeof(head));
  std::memcpy(out->data() + 32, codes, sizeof(codes));
  return out;
}

TEST(SequenceStabilizerBuffer, ARoundTripRestoresTheStore) {
  auto a = Loaded(400, kFullDirectional);
  std::shared_ptr<std::vector<uint8_t>> bytes;
  ASSERT_TRUE(a->GetSerializedStabilizerBuffer(bytes));
  const size_t n = static_cast<size_t>(a->GetGyroStabilizer()->GetOrientationCount());
  ASSERT_GT(n, 390u);
  // After the head of 44, an orientation takes 32 bytes for its four doubles and its time takes 8:
  // n = 400 would give 44 + 12800 + 3200 = 16044.
  EXPECT_EQ(bytes->size(), 44 + 32 * n + 8 * n);

  // This stabiliser has another stab type and filter type than the first. The log line reports its
  // own, so the buffer restores the store but not these settings.
  SequenceStabilizer b(Gyro(TurningRecords(400)), kFreeFootage, 6, 0);
  EXPECT_TRUE(b.IsSerializedBufferAccepted(bytes));
  b.SetSerializedStabilizerBuffer(bytes);
  LogLines log;
  ASSERT_TRUE(b.LoadData());
  const auto lines = log.Take();
  EXPECT_TRUE(b.IsLoaded());
  EXPECT_TRUE(HasPrefix(lines, "I loaded from serialized stabilizer buffer, size: " + std::to_string(bytes->size()) +
                                   ", stab type: kFreeFootage, filter type: COR_AKF_FILTER"))
      << testing::PrintToString(lines);
  ExpectSameStore(*a->GetGyroStabilizer(), *b.GetGyroStabilizer());
  for (double t : {50.0, 900.0}) EXPECT_EQ(a->GetStabilizerQuaternion(t), b.GetStabilizerQuaternion(t));
}

TEST(SequenceStabilizerBuffer, BuffersAreCheckedAgainstTheirLength) {
  struct Case {
    const char* name;
    std::shared_ptr<std::vector<uint8_t>> bytes;
    bool accepted;
  };
  // One record takes 44 + 32 + 8 = 84 bytes, with the orientation at 44 and the time at 76.
  // Dropping the last 8 leaves 76 bytes under a head that still claims 84.
  auto full = Header(44 + 32 + 8, 1, 1, 44 + 32 + 8);
  const double one[4] = {0, 0, 0, 1}, time = 1.0;
  std::memcpy(full->data() + 44, one, sizeof(one));
  std::memcpy(full->data() + 76, &time, sizeof(time));
  auto truncated = std::make_shared<std::vector<uint8_t>>(full->begin(), full->end() - 8);
  const Case cases[] = {
      {"44 empty bytes", Header(44, 0, 0, 44), true},
      {"one record", full, true},
      {"a length field 8 too large", Header(52, 0, 0, 44), false},
      {"a truncated vector", truncated, false},
      {"no bytes", std::make_shared<std::vector<uint8_t>>(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SequenceStabilizer s(Gyro(TurningRecords(10)), kFullDirectional, 10, 0);
    EXPECT_EQ(s.IsSerializedBufferAccepted(c.bytes), c.accepted);
    if (c.bytes->empty()) continue;
    s.SetSerializedStabilizerBuffer(c.bytes);
    LogLines log;
    // A rejected buffer makes loading fail although ten gyro records are there: loading does not
    // fall back to them.
    EXPECT_EQ(s.LoadData(), c.accepted);
    const auto lines = log.Take();
    if (!c.accepted) {
      EXPECT_TRUE(Has(lines, "E failed load from serialized buffer"));
      auto* file = dynamic_cast<MotionFilter*>(s.GetMotionFilter().get());
      ASSERT_TRUE(file && file->GetInnerFilter());
      EXPECT_TRUE(file->GetInnerFilter()->times.empty()) << "the filter was touched";
    } else {
      // A head alone is valid and restores a store with no orientations; the other accepted buffer
      // restores its one record.
      EXPECT_EQ(s.GetGyroStabilizer()->GetOrientationCount(), c.bytes->size() == 44 ? 0 : 1);
    }
  }
}

// ---- Diagnostics -----------------------------------------------------------------

TEST(SequenceStabilizerPrintInfo, LinesFollowTheStabiliser) {
  struct Case {
    const char* name;
    int stabType;
    int motionFilterType;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"no filter", kFullDirectional, 9, {"I filter is empty? :empty"}, {"I Distance:", "I SlidingWindow"}},
      {"stab type 6", kBulletTime_Offline, 0, {"I StabilizerType:kBulletTime_Offline", "I BulletTime Direction x:"},
       {}},
      {"stab type 9", kBulletTimeQuill, 0, {"I StabilizerType:kBulletTimeQuill"}, {"I BulletTime Direction"}},
      {"file filter",
       kFullDirectional,
       0,
       {"I filter is empty? :not empty", "I InnerType:2", "I FilterInstanceType:3"},
       {"I SlidingWindow"}},
      {"sliding window",
       kFullDirectional,
       1,
       {"I InnerType:1", "I FilterInstanceType:1", "I SlidingWindow CacheSize:27", "I SlidingWindow WindowSize:3",
        "I SlidingWindow FrameDuration:"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SequenceStabilizer s(Gyro(TurningRecords(10)), c.stabType, 10, c.motionFilterType);
    LogLines log;
    s.PrintInfo();
    const auto lines = log.Take();
    ASSERT_GE(lines.size(), 16u);
    EXPECT_EQ(lines.front(), "I ------------------ SequenceStabilizer Paramater ------------------");
    EXPECT_EQ(lines.back(), "I ------------------ SequenceStabilizer Paramater end ------------------");
    // Fixed positions tie the test to the order of the general lines; a line added before any of
    // them shifts these indices.
    EXPECT_EQ(lines[2], "I filterType:COR_BRUTE_INTEGRATE");
    EXPECT_EQ(lines[10], "I GyroType:COR_KESTREL2_GYRO");
    EXPECT_EQ(lines[11], "I GyroSourceType:file");
    EXPECT_EQ(lines[12], "I QueueSize:1000");
    for (const std::string& p : c.present) EXPECT_TRUE(HasPrefix(lines, p)) << p;
    for (const std::string& a : c.absent) EXPECT_FALSE(HasPrefix(lines, a)) << a;
    if (c.motionFilterType == 9) { EXPECT_EQ(lines.size(), 16u); }
  }
}

// ---- Single photo ----------------------------------------------------------------

// The unit axis whose remap for the gyro type is v.
Eigen::Vector3d Unmapped(const Eigen::Vector3d& v, int gyroType) {
  // Tries the six signed unit axes and keeps the one that RemapAxes turns into v. This works for a
  // remap that only swaps and negates axes and for a v that is itself a signed unit axis; with any
  // other v the search ends in a recorded failure and v comes back unchanged.
  for (int axis = 0; axis < 3; ++axis) {
    for (double sign : {1.0, -1.0}) {
      cor::GyroSample s;
      s.accel = sign * Eigen::Vector3d::Unit(axis);
      s.RemapAxes(gyroType);
      if ((s.accel - v).norm() < 1e-12) return sign * Eigen::Vector3d::Unit(axis);
    }
  }
  ADD_FAILURE() << "no axis maps to the vector";
  return v;
}

RawGyroItem Gravity(const Eigen::Vector3d& v) {
  RawGyroItem item;
  for (int k = 0; k < 3; ++k) item.values[k] = v[k];
  return item;
}

TEST(SingleGyroStabilizer, LevelsThePhotoFromGravity) {
  struct Case {
    const char* name;
    const CorvanaCamera* camera;
    Eigen::Vector3d remapped;  // the sample's first vector after the axis remap
    double angle;              // of the orientation
  };
  // The angle is the one between the camera's target axis, (0, 0, -1) for Heron2 and (0, 0, 1) for
  // Plover, and the remapped sample: opposite vectors give pi and perpendicular ones pi / 2.
  const Case cases[] = {
      {"Heron2 along its target", &kHeron2Camera, {0, 0, -1}, 0.0},
      {"Plover along its target", &kPloverCamera, {0, 0, 1}, 0.0},
      {"Plover looking down: a half turn", &kPloverCamera, {0, 0, -1}, M_PI},
      {"Heron2 on its side", &kHeron2Camera, {1, 0, 0}, M_PI / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int gyroType = ZedeVazurozaRer::Func::ResolveGyroTypeByCameraName("", c.camera->GetName());
    ASSERT_NE(gyroType, -1);
    SingleGyroStabilizer s(Gravity(Unmapped(c.remapped, gyroType)), c.camera, "");
    EXPECT_EQ(s.GetStabilizedQuaternion(0), kIdentity) << "before loading";
    EXPECT_EQ(s.GetStabilizerMatrix(0), glm::mat4(1.0f));
    ASSERT_TRUE(s.LoadData());
    const glm::quat q = s.GetStabilizerQuaternion(123.0);
    EXPECT_NEAR(AngleBetween(q, kIdentity), c.angle, 1e-5);
    // The directional part is the identity, so the stabilised rotation is the stabiliser's alone,
    // and it is the same whatever time is asked.
    EXPECT_EQ(s.GetStabilizedQuaternion(5.0), q);
    EXPECT_EQ(s.GetDirectionalQuaternion(5.0), kIdentity);
    EXPECT_EQ(s.GetDirectionalMatrix(5.0), glm::mat4(1.0f));
    EXPECT_EQ(s.GetStabilizedMatrix(5.0), glm::mat4_cast(q));
    // In the gyro frame the orientation turns the target into the sample.
    const Eigen::Vector3d target(0, 0, c.camera == &kPloverCamera ? 1.0 : -1.0);
    const glm::quat g = ToGyroFrame(q);
    // For opposite vectors the axis of the half turn is not determined, so the test checks where
    // the target ends up and not the components of the quaternion.
    const glm::vec3 turned = g * glm::vec3(target.x(), target.y(), target.z());
    EXPECT_NEAR(turned.x, c.remapped.x(), 1e-5);
    EXPECT_NEAR(turned.y, c.remapped.y(), 1e-5);
    EXPECT_NEAR(turned.z, c.remapped.z(), 1e-5);
    EXPECT_EQ(s.GetGyroTimestamp(42.5), 42.5);
    EXPECT_EQ(s.GetSecondaryGyroTimestamp(42.5), 42.5);
    int current = -1;
    // A photo has one orientation: even after loading the change counter stays at 0, and
    // UpdateGyroData reports nothing new.
    EXPECT_FALSE(s.HasChangedSince(0, current));
    EXPECT_EQ(current, 0);
    EXPECT_FALSE(s.UpdateGyroData());
    EXPECT_EQ(s.AsSingleGyroStabilizer(), &s);
    EXPECT_EQ(s.AsSequenceStabilizer(), nullptr);
    EXPECT_EQ(s.GetStabSubType(), 2);
  }
}

TEST(SingleGyroStabilizer, APhotoWithoutGyroTypeStaysUnlevelled) {
  for (const CorvanaCamera* camera : {static_cast<const CorvanaCamera*>(nullptr), &kTernCamera}) {
    // The second camera only counts if its name has no gyro type; otherwise the case does not
    // apply and is skipped.
    if (camera && ZedeVazurozaRer::Func::ResolveGyroTypeByCameraName("", camera->GetName()) != -1) continue;
    SingleGyroStabilizer s(Gravity({1, 0, 0}), camera, "");
    LogLines log;
    EXPECT_FALSE(s.LoadData());
    EXPECT_EQ(Only(log.Take(), 'E').size(), 1u);
    EXPECT_EQ(s.GetStabilizerQuaternion(0), kIdentity);
  }
  // A sample without direction.
  SingleGyroStabilizer zero(Gravity({0, 0, 0}), &kHeron2Camera, "");
  LogLines log;
  // A zero vector gives no direction to level by, so loading fails with one error line and the
  // answer stays the identity, as with an unknown gyro type.
  EXPECT_FALSE(zero.LoadData());
  EXPECT_EQ(Only(log.Take(), 'E').size(), 1u);
  EXPECT_EQ(zero.GetStabilizerQuaternion(0), kIdentity);
}

}  // namespace
