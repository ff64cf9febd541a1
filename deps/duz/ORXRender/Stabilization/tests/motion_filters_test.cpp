// The motion filters over an orientation store planted with closed-form camera
// paths: destination views, sampling grids, rest, recovery, the Kalman
// mapping, and a shaky pan whose smoothed path must follow the pan.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Source/tests/log_lines.h"
#include "Stabilization/CircularQueue.h"
#include "Stabilization/FileMotionFilter.h"
#include "Stabilization/RealTimeKFFilter.h"
#include "Stabilization/RealTimeSlidingWindowFilter.h"
#include "Stabilization/Stabilizer.h"
#include "camera_path.h"
#include "gyrostab/footage/footage_filters.h"
#include "gyrostab/geometry/project_boundary.h"
#include "gyrostab/gyro_process.h"
#include "gyrostab/gyro_stabilizer.h"
#include "gyrostab/kalman/footage_kf.h"
#include "gyrostab/online/sliding_window_filter.h"
#include "gyrostab/view_direction.h"

namespace {

using namespace orxrender;
using cor::Stabilizer::GyroStabilizer;
using orxrender_test::LogLines;
using orxrender_test::Only;

// Two 3040 x 3040 fisheye lenses side by side in a 6080 x 3040 frame.
const char* kDualFisheyeOffset =
    "2_1500.000_1520.000_1520.000_0.000_0.000_0.000_1500.000_4560.000_1520.000_0.000_0.000_180.000_6080_3040_2819";

// A store holding the path's orientations at times[i], restored from its byte form.
std::unique_ptr<GyroStabilizer> PlantedStore(const std::vector<double>& times,
                                             const std::function<Eigen::Quaterniond(double)>& path) {
  const uint64_t n = times.size();
  // The byte form is a 44-byte header, then all orientations at 32 bytes each (four doubles), then
  // all times at 8 bytes each. For 301 entries that makes 44 + 40 * 301 = 12084 bytes.
  std::vector<unsigned char> bytes(44 + 40 * n);
  cor::StabilizerBuffer head{cor::kStabilizerBufferMagic, bytes.size(), n, n, 0, 1, 0};
  std::memcpy(bytes.data(), &head, 44);
  for (uint64_t i = 0; i < n; ++i) {
    const Eigen::Quaterniond q = path(times[i]);
    // Eigen stores the coefficients as x, y, z, w, and they are copied in that order.
    std::memcpy(bytes.data() + 44 + 32 * i, q.coeffs().data(), 32);
    std::memcpy(bytes.data() + 44 + 32 * n + 8 * i, &times[i], 8);
  }
  auto store = std::make_unique<GyroStabilizer>(0, 0, 1);
  auto* buffer = reinterpret_cast<cor::StabilizerBuffer*>(bytes.data());
  // EXPECT is used because ASSERT returns without a value and so does not compile in a function
  // that returns one.
  EXPECT_EQ(store->LoadSerializedBuffer(&buffer, bytes.size()), static_cast<int>(bytes.size()));
  EXPECT_EQ(store->GetOrientationCount(), static_cast<int>(n));
  return store;
}

std::vector<double> Grid(double t0, double t1, double dt) {
  std::vector<double> out;
  // Each time is computed from its index, so rounding errors do not add up, and the small margin
  // keeps the end point: 0 to 3 in steps of 0.01 gives 301 times.
  for (int i = 0; t0 + i * dt <= t1 + 1e-12; ++i) out.push_back(t0 + i * dt);
  return out;
}

std::unique_ptr<GyroStabilizer> RestingStore() {
  return PlantedStore(Grid(0.0, 3.0, 0.01), [](double) { return Eigen::Quaterniond::Identity(); });
}

// The expected values are given as x, y, z, w, whereas Eigen's four-number constructor takes w
// first.
void ExpectCoeffs(const Eigen::Quaterniond& q, double x, double y, double z, double w, double tol = 1e-9) {
  EXPECT_NEAR(q.x(), x, tol);
  EXPECT_NEAR(q.y(), y, tol);
  EXPECT_NEAR(q.z(), z, tol);
  EXPECT_NEAR(q.w(), w, tol);
}

// The angular distance ignores the sign of a quaternion, so q and -q are zero apart.
double Angle(const Eigen::Quaterniond& a, const Eigen::Quaterniond& b) { return a.angularDistance(b); }

// --- destination views ---

void ExpectView(const cor::ProjectBoundry& boundary, double xi, double a) {
  // A cast to a reference throws when the boundary has another type, which fails the test at once.
  const auto& view = dynamic_cast<const cor::StereoscopicProjectBoundry&>(boundary);
  EXPECT_NEAR(view.distance, xi, 1e-12);
  const Eigen::Vector2d size = view.GetViewSize();
  EXPECT_NEAR(size.x(), 1920.0, 1e-9);
  EXPECT_NEAR(size.y(), 960.0, 1e-9);
  // At distance 0 this reduces to cx / tan(a / 2), the focal length of a plain perspective view; a
  // larger xi gives a longer focal length for the same angle.
  EXPECT_NEAR(view.fx, view.cx * (std::cos(a / 2) + xi) / std::sin(a / 2), 1e-6);
}

TEST(MotionFilterViews, TheRenderViewReachesTheBoundary) {
  // This turns the vertical field of 1 rad into the horizontal one at ratio 0.5: tan(0.5) =
  // 0.5463, divided by 0.5 is 1.0926, whose arctangent 0.8296 doubles to 1.6592.
  const double h = 2.0 * std::atan(std::tan(0.5) / 0.5);
  EXPECT_NEAR(h, 1.6592, 1e-4);
  EXPECT_NEAR(cor::Stabilizer::CalcRenderFovAdjust(0.5, h, 1.0), 2.4148, 1e-4);
  struct Case {
    double distance;
    double a;
  } cases[] = {{0.0, h}, {0.5, cor::Stabilizer::CalcRenderFovAdjust(0.5, h, 1.0)}};
  // At distance 0 the boundary must get the horizontal field itself; at 0.5 it must get the
  // adjusted one, 2.4148. The file filter and the sliding window are held to the same view.
  for (const Case& c : cases) {
    MotionFilter file;
    file.Init(0, kFreeFootage, 0.05, {}, 3);
    file.SetGyroFilterSourceLensOffset(kDualFisheyeOffset);
    file.SetGyroFilterRenderFovAdjust(1.0, c.distance, 1.0, 0.5, 1.0, 1.0);
    ExpectView(*file.GetInnerFilter()->boundary, c.distance, c.a);
    EXPECT_EQ(file.GetDistance(), c.distance);
    EXPECT_EQ(file.GetRatio(), 0.5);

    RealTimeSlidingWindowFilter window;
    window.Init(0, kFreeFootage, 0.05, {}, 6);
    window.SetGyroFilterSourceLensOffset(kDualFisheyeOffset);
    window.SetGyroFilterRenderFovAdjust(1.0, c.distance, 1.0, 0.5, 1.0, 1.0);
    ExpectView(*window.GetInnerFilter()->boundary, c.distance, c.a);
  }
}

TEST(MotionFilterViews, ZDirectionalTakesTheFixedFieldOfView) {
  MotionFilter file;
  file.Init(0, kZDirectional, 0.05, {}, 3);
  file.SetGyroFilterSourceLensOffset(kDualFisheyeOffset);
  LogLines log;
  // The vertical field of 1.0 passed here must not reach the boundary: for this type the expected
  // view is computed from 30.0 instead, and the warning is part of the checked behaviour.
  file.SetGyroFilterRenderFovAdjust(1.0, 0.0, 1.0, 0.5, 1.0, 1.0);
  const auto warnings = Only(log.Take(), 'W');
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "W FIXME: why force set destination fov value 30.0 to filter?");
  ExpectView(*file.GetInnerFilter()->boundary, 0.0, cor::Stabilizer::CalcRenderFovAdjust(0.0, 30.0, 1.0));
}

TEST(MotionFilterViews, RealTimeFiltersRefuseScalesOtherThanOne) {
  RealTimeSlidingWindowFilter window;
  window.Init(0, kFreeFootage, 0.05, {}, 6);
  // EXPECT_DEATH runs the call in a child process, so the same filter can be used again for the
  // next check.
  EXPECT_DEATH(window.SetGyroFilterRenderFovAdjust(1.0, 0.0, 1.0, 0.5, 2.0, 1.0),
               "online filter xScale not implement yet: 2");
  EXPECT_DEATH(window.SetGyroFilterRenderFovAdjust(1.0, 0.0, 1.0, 0.5, 1.0, 0.5),
               "online filter yScale not implement yet: 0.5");
  RealTimeKFFilter kalman;
  kalman.Init(0, kFreeFootage, 0.05, {}, 2);
  EXPECT_DEATH(kalman.SetGyroFilterRenderFovAdjust(1.0, 0.0, 1.0, 0.5, 3.0, 1.0),
               "online filter xScale not implement yet: 3");
}

// --- rest and missing inner filters ---

TEST(MotionFilterRest, ACameraAtRestGivesTheInnerAnswerWithTheHalfTurn) {
  // Eigen's constructor takes w first, so this is z = 1, a turn of 180 degrees about z.
  const Eigen::Quaterniond halfTurn(0.0, 0.0, 0.0, 1.0);  // (0, 0, 1, 0)
  auto store = RestingStore();
  MotionFilter file;
  file.Init(0, kFreeFootage, 0.05, {}, 3);
  file.SetGyroFilterSourceLensOffset(kDualFisheyeOffset);
  file.Feed(*store, 0.0, 3.0);
  Eigen::Quaterniond inner = Eigen::Quaterniond::Identity();
  file.GetInnerFilter()->GetFilteredQuaternion(1.5, inner, kFreeFootage);
  const Eigen::Quaterniond fromFile = file.GetSmoothedFootageOrient(*store, 1.5);
  // The product applies the half turn first and the inner answer second. The tolerance is near
  // rounding level because the wrapper should do exactly this multiplication.
  EXPECT_TRUE(fromFile.coeffs().isApprox((inner * halfTurn).coeffs(), 1e-15));
  // The footage filter's free-footage answer at rest is itself the half turn
  // about z, so the two turns cancel.
  EXPECT_LT(Angle(inner, halfTurn), 1e-3);
  EXPECT_LT(Angle(fromFile, Eigen::Quaterniond::Identity()), 1e-3);

  // The queue-fed window, with gyro data well ahead of the frame.
  CircularQueue queue("Q", 1000);
  // Queue entries are stamped in milliseconds, while the filters are fed and asked in seconds: the
  // frame at 1.0 lies at entry 1000.
  for (int64_t ms = 0; ms <= 3000; ms += 10) queue.Push({ms, glm::quat(1, 0, 0, 0), glm::quat(1, 0, 0, 0)});
  RealTimeSlidingWindowFilter window;
  window.Init(0, kFreeFootage, 0.05, {}, 1);
  window.SetGyroFilterSourceLensOffset(kDualFisheyeOffset);
  window.Feed(*store, 0.0, 1.3);
  const Eigen::Quaterniond fromWindow = window.GetSmoothedFootageOrient(queue, 1.0);
  Eigen::Quaterniond innerWindow = Eigen::Quaterniond::Identity();
  // The wrapper is asked first because its call is the one that gets the queue. The inner filter
  // then answers for the same frame, and its answer counts only with status 0.
  ASSERT_EQ(window.GetInnerFilter()->getSmoothedFootageQuaternion(1.0, innerWindow, kFreeFootage), 0);
  EXPECT_TRUE(fromWindow.coeffs().isApprox((innerWindow * halfTurn).coeffs(), 1e-15));
  // The online filter's answer carries its boundary's view correction, the
  // same half turn: again the two cancel.
  EXPECT_LT(Angle(innerWindow, halfTurn), 1e-3);
  EXPECT_LT(Angle(fromWindow, Eigen::Quaterniond::Identity()), 1e-3);

  // The Kalman filter's answer comes back unchanged: its own free-footage half turn.
  RealTimeKFFilter kalman;
  kalman.Init(0, kFreeFootage, 0.05, {}, 2);
  kalman.SetGyroFilterSourceLensOffset(kDualFisheyeOffset);
  Eigen::Quaterniond last;
  // The filter is run through successive frames at 30 per second, and only the last answer is
  // checked, once it has had a second of rest.
  for (double t = 0.0; t <= 1.0; t += 1.0 / 30) last = kalman.GetSmoothedFootageOrient(*store, t);
  EXPECT_LT(Angle(last, halfTurn), 1e-3);
  // For kStill it answers the identity.
  RealTimeKFFilter still;
  still.Init(0, kStill, 0.05, {}, 2);
  ExpectCoeffs(still.GetSmoothedFootageOrient(*store, 0.5), 0, 0, 0, 1);
}

TEST(MotionFilterRest, WithoutAnInnerFilterEveryAnswerIsNeutral) {
  auto store = RestingStore();
  // This is a half turn about x, clearly not neutral, so the false results below cannot come from
  // an identity orientation.
  const auto anything = [](double) { return Eigen::Quaterniond(0.0, 1.0, 0.0, 0.0); };
  for (int stabType : {kStill, kBulletTime, kBulletTime_Offline, kBulletTimeZDirectional}) {
    MotionFilter file;
    file.Init(0, stabType, 0.05, {}, 3);
    EXPECT_FALSE(file.HasInnerFilter());
    // Feeding a filter that has no inner filter must simply do nothing; the calls after it then
    // check the neutral answers: identity, false and 0.
    file.Feed(*store, 0.0, 1.0);
    ExpectCoeffs(file.GetSmoothedFootageOrient(*store, 0.5), 0, 0, 0, 1);
    EXPECT_FALSE(file.IsOutOfBoundary(0.5, 0.01, false, anything));
    EXPECT_FALSE(file.FeedTimestamps(*store, {100.0}));
    EXPECT_EQ(file.CheckLookUpRate(0.5, 0, 0, 1), 0.0);
  }
  // Skipping Init leaves the inner filter empty. The answer is neutral as well, but here the query
  // logs an error.
  RealTimeKFFilter kalman;  // never initialised
  LogLines log;
  ExpectCoeffs(kalman.GetSmoothedFootageOrient(*store, 0.5), 0, 0, 0, 1);
  const auto errors = Only(log.Take(), 'E');
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "E FootageFilterBase_KF is empty.");
  EXPECT_FALSE(kalman.IsOutOfBoundary(0.5, 0.01, true, anything));
}

TEST(MotionFilterRest, AReversedSpanFeedsNothing) {
  auto store = RestingStore();
  MotionFilter file;
  file.Init(0, kFreeFootage, 0.05, {}, 3);
  LogLines log;
  // The begin and end times are logged before the span is checked, so the four information lines
  // come first and the error last.
  file.Feed(*store, 2.0, 1.0);
  const auto lines = log.Take();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "I ------------------ MotionFilter Feed Begin ------------------");
  EXPECT_EQ(lines[1], "I beginTimestamp:2");
  EXPECT_EQ(lines[2], "I endTimestamp:1");
  EXPECT_EQ(lines[3], "I ------------------ MotionFilter Feed End ------------------");
  EXPECT_EQ(lines[4], "E gyro data invalid! begin/end time error!");
  EXPECT_TRUE(file.GetInnerFilter()->times.empty());
}

// --- sampling ---

TEST(MotionFilterSampling, TheFileFilterSamplesItsGridOrTheTimelapseFrames) {
  auto store = RestingStore();
  MotionFilter file;
  file.Init(0, kFreeFootage, 0.05, {}, 3);
  file.Feed(*store, 0.0, 0.1);
  // The grid includes both ends, so a span of 0.1 at an interval of 0.05 gives three samples.
  EXPECT_EQ(file.GetInnerFilter()->times, (std::vector<double>{0.0, 0.05, 0.1}));

  // Time-lapse frames replace the grid: the stamps 1000 and 2000 ms become 1 and 2 s whatever span
  // is fed, even one that lies beyond the store's 3 seconds.
  for (auto span : {std::pair<double, double>{0.0, 0.1}, {5.0, 9.0}}) {
    MotionFilter lapse;
    lapse.Init(0, kFreeFootage, 0.05, {1000, 2000}, 3);
    lapse.Feed(*store, span.first, span.second);
    EXPECT_EQ(lapse.GetInnerFilter()->times, (std::vector<double>{1.0, 2.0}));
  }
  MotionFilter stamps;
  stamps.Init(0, kFreeFootage, 0.05, {}, 5);
  // The stamps come in milliseconds and are stored in seconds, so 250 becomes 0.25. The result is
  // true because there is an inner filter to take them.
  EXPECT_TRUE(stamps.FeedTimestamps(*store, {250.0, 500.0}));
  EXPECT_EQ(stamps.GetInnerFilter()->times, (std::vector<double>{0.25, 0.5}));
}

TEST(MotionFilterSampling, ASpanFarLongerThanTheStoreIsRefused) {
  auto store = RestingStore();  // 301 orientations
  MotionFilter file;
  file.Init(0, kFreeFootage, 0.05, {}, 3);
  struct Case {
    double begin, end;
  } refused[] = {{0.0, 1e8}, {0.0, 65.1}, {0.0, std::nan("")}, {-std::numeric_limits<double>::infinity(), 1.0}};
  // The limit is the store's count plus 1000, here 1301 samples. A span of 65.1 s at 0.05 s needs
  // 1303 and is refused. NaN and infinite ends must be refused too, before a sample count is
  // derived from them.
  for (const Case& c : refused) {
    LogLines log;
    file.Feed(*store, c.begin, c.end);
    EXPECT_EQ(Only(log.Take(), 'E').size(), 1u) << c.end;
    EXPECT_TRUE(file.GetInnerFilter()->times.empty()) << c.end;
  }
  // The same filter is used after the refusals, so a count of exactly 1201 (60 / 0.05 + 1) also
  // shows that they left no samples behind.
  file.Feed(*store, 0.0, 60.0);  // 1201 samples: within 301 + 1000
  EXPECT_EQ(file.GetInnerFilter()->times.size(), 1201u);
}

TEST(MotionFilterSampling, TheQueueFedWindowConsumesWholeFrameSteps) {
  auto store = RestingStore();
  CircularQueue queue("Q", 1000);
  for (int64_t ms = 0; ms <= 1000; ms += 10) queue.Push({ms, glm::quat(1, 0, 0, 0), glm::quat(1, 0, 0, 0)});
  RealTimeSlidingWindowFilter window;
  window.Init(0, kFreeFootage, 0.05, {}, 1);
  window.SetGyroFilterSourceLensOffset(kDualFisheyeOffset);
  // The default frame duration is in milliseconds and equals 1000 / 29.97.
  EXPECT_DOUBLE_EQ(window.GetFrameDuration(), 33.366700033366705);
  window.Feed(*store, 0.0, 1.0);
  EXPECT_EQ(window.GetLastFedGyroTime(), 1000.0);
  window.GetSmoothedFootageOrient(queue, 0.9);
  // Starting from the asked frame at 0.9, steps of 0.0333667 s give 0.93337 and 0.96673. The next
  // step would be 1.0001, past the last fed gyro time of 1.0, so it is left for later.
  const auto& times = window.GetInnerFilter()->windowTimes;
  ASSERT_EQ(times.size(), 3u);
  EXPECT_NEAR(times[0], 0.9, 1e-12);
  EXPECT_NEAR(times[1], 0.93337, 1e-5);
  EXPECT_NEAR(times[2], 0.96673, 1e-5);
  EXPECT_NEAR(window.GetLastFedFrameTime(), 966.7334, 1e-3);
}

TEST(MotionFilterSampling, RecoveryReturnsTheLastGoodOrientation) {
  auto store = RestingStore();
  RealTimeSlidingWindowFilter window;
  window.Init(0, kFreeFootage, 0.05, {}, 1);
  window.SetGyroFilterSourceLensOffset(kDualFisheyeOffset);
  CircularQueue queue("Q", 100);
  LogLines log;
  // Both the queue and the filter are empty, so there is no earlier good orientation either, and
  // the recovery falls back to the identity.
  const Eigen::Quaterniond r = window.GetSmoothedFootageOrient(queue, 0.05);  // nothing fed yet
  const auto errors = Only(log.Take(), 'E');
  ExpectCoeffs(r, 0, 0, 0, 1);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("getSmoothedFootageQuaternion error. ErrorStatus:"), std::string::npos);
  EXPECT_NE(errors[0].find("Previous Frame Timestamp is:0(S)"), std::string::npos);
  // Searching backwards from position 0 and finding 0 means that the line starts with this text;
  // what follows it is left open.
  EXPECT_EQ(errors[1].rfind("E Gyro data Should be Feeded more faster...", 0), 0u);
}

// --- instance types ---

TEST(MotionFilterTypes, EachWrapperPicksItsInnerFilter) {
  struct FileCase {
    int type;
    bool motion;
    bool logs;
  } fileCases[] = {{3, false, false}, {5, true, false}, {0, false, true}, {1, false, true}, {7, false, true}};
  // Types 3 and 5 are the ones this wrapper serves, with the orientation and the motion filter.
  // Another type logs one error and still gets the orientation filter, so an inner filter is
  // always there for free footage.
  for (const FileCase& c : fileCases) {
    MotionFilter f;
    LogLines log;
    f.Init(0, kFreeFootage, 0.05, {}, c.type);
    EXPECT_EQ(Only(log.Take(), 'E').size(), c.logs ? 1u : 0u) << c.type;
    const bool motion = dynamic_cast<cor::FootageMotionFilter_FIR*>(f.GetInnerFilter().get()) != nullptr;
    const bool orient = dynamic_cast<cor::FootageMotionOrientFilter_FIR*>(f.GetInnerFilter().get()) != nullptr;
    EXPECT_EQ(motion, c.motion) << c.type;
    EXPECT_EQ(orient, !c.motion) << c.type;
    EXPECT_EQ(f.GetInnerType(), 2);
  }
  struct KalmanCase {
    int type;
    bool motion;
    bool logs;
  } kalmanCases[] = {{2, false, false}, {3, false, false}, {4, true, false},
                     {5, true, false},  {0, false, true},  {6, false, true}};
  // Types 2 and 3 give the orientation filter and 4 and 5 the motion filter. The unserved types 0
  // and 6 log an error and fall back to the orientation filter.
  for (const KalmanCase& c : kalmanCases) {
    RealTimeKFFilter f;
    LogLines log;
    f.Init(0, kFreeFootage, 0.05, {}, c.type);
    EXPECT_EQ(Only(log.Take(), 'E').size(), c.logs ? 1u : 0u) << c.type;
    EXPECT_EQ(dynamic_cast<cor::FootageMotionFilter*>(f.GetInnerFilter().get()) != nullptr, c.motion) << c.type;
    EXPECT_EQ(dynamic_cast<cor::FootageOrientFilter_KF*>(f.GetInnerFilter().get()) != nullptr, !c.motion)
        << c.type;
    EXPECT_EQ(f.GetInnerType(), 4);
  }
  struct WindowCase {
    int type;
    bool logs;
  } windowCases[] = {{1, false}, {6, false}, {0, true}, {3, true}};
  // An unserved type logs here too but still yields a window filter with the same history of 27,
  // and the wrapper's cache size must agree with that history.
  for (const WindowCase& c : windowCases) {
    RealTimeSlidingWindowFilter f;
    LogLines log;
    f.Init(0, kFreeFootage, 0.05, {}, c.type);
    EXPECT_EQ(Only(log.Take(), 'E').size(), c.logs ? 1u : 0u) << c.type;
    EXPECT_TRUE(f.HasInnerFilter());
    EXPECT_EQ(f.GetCacheSize(), 27);
    EXPECT_EQ(f.GetInnerFilter()->historyLength, 27);
    EXPECT_EQ(f.GetInnerType(), 1);
  }
  // The queries check the type they serve.
  auto store = RestingStore();
  CircularQueue queue("Q", 10);
  RealTimeSlidingWindowFilter one;
  one.Init(0, kFreeFootage, 0.05, {}, 1);
  // Type 1 answers from the queue and type 6 from the store. Asking either one through the other
  // overload ends the process, with the expected type named in the message.
  EXPECT_DEATH(one.GetSmoothedFootageOrient(*store, 0.5), "ONLINE_SLIDINGWINDOW_ORIENT");
  RealTimeSlidingWindowFilter six;
  six.Init(0, kFreeFootage, 0.05, {}, 6);
  EXPECT_DEATH(six.GetSmoothedFootageOrient(queue, 0.5), "ONLINE_SLIDINGWINDOW_NONLINEAR");
  // SetFrameRate returns the new frame duration in milliseconds: 1000 / 25 = 40.
  EXPECT_DOUBLE_EQ(six.SetFrameRate(25.0), 40.0);
}

TEST(MotionFilterTypes, KalmanSettingsReachTheInnerFilter) {
  RealTimeKFFilter f;
  f.Init(0, kFreeFootage, 0.05, {}, 2);
  // The capture starts after Init, so the single line expected comes from the setter.
  LogLines log;
  f.SetCenterViewPort(0.0f, 0.0f, 1.0f);
  const auto lines = log.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "I CenterViewpoort x:0 y:0 z:1");
  const auto* inner = dynamic_cast<cor::FootageOrientFilter_KF*>(f.GetInnerFilter().get());
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->centerViewPort, Eigen::Vector3d(0.0, 0.0, 1.0));
  auto store = RestingStore();
  LogLines quiet;
  // The span is reversed, yet no line is logged, unlike the file filter, which logs five lines for
  // such a span. The rest test likewise gets answers from this filter without feeding it.
  f.Feed(*store, 2.0, 1.0);
  EXPECT_TRUE(quiet.Take().empty());
}

// --- known truth: a shaky pan ---

// Body rate of an orientation path sampled every dt: log(q[i+1] q[i]^-1) / dt.
std::vector<Eigen::Vector3d> Rates(const std::vector<Eigen::Quaterniond>& q, double dt) {
  std::vector<Eigen::Vector3d> out;
  // Each rate needs two neighbours, so n orientations give n - 1 rates; the bound is written as i
  // + 1 so that an empty path does not wrap around.
  for (size_t i = 0; i + 1 < q.size(); ++i) {
    Eigen::AngleAxisd d(q[i + 1] * q[i].conjugate());
    double a = d.angle();
    // An angle above half a turn is taken the short way round: 350 degrees becomes -10, so a sign
    // change between neighbouring quaternions does not look like a sudden spin.
    if (a > M_PI) a -= 2 * M_PI;
    out.push_back(d.axis() * a / dt);
  }
  return out;
}

// Power of the rate components between f0 and f1 Hz (a plain DFT).
double BandPower(const std::vector<Eigen::Vector3d>& rates, double dt, double f0, double f1) {
  const size_t n = rates.size();
  double power = 0.0;
  // Bin 0 is skipped because it is the mean, which a steady pan fills, and the bins stop below
  // half the sampling rate.
  for (size_t k = 1; k < n / 2; ++k) {
    // With 1200 rates at 0.01 s the bins lie 1/12 Hz apart, so a band of 3 to 5 Hz covers roughly
    // k = 36 to 60.
    const double f = static_cast<double>(k) / (n * dt);
    if (f < f0 || f > f1) continue;
    for (int c = 0; c < 3; ++c) {
      std::complex<double> sum = 0.0;
      for (size_t i = 0; i < n; ++i) sum += rates[i][c] * std::polar(1.0, -2.0 * M_PI * k * i / n);
      // The norm of a complex number is its squared magnitude. The sum is not scaled by the
      // length, so only results from series of equal length can be compared.
      power += std::norm(sum);
    }
  }
  return power;
}

TEST(MotionFilterTruth, AShakyPanIsSmoothedToThePan) {
  const double deg = M_PI / 180.0;
  const auto path = cor::test::CameraPath::PanWithShake(10 * deg, 2 * deg, 4.0, Eigen::Vector3d::UnitX());
  // The store is sampled every 5 ms, twice as finely as the filter's interval of 0.01 s, so the 4
  // Hz shake is well resolved.
  auto store = PlantedStore(Grid(0.0, 20.0, 0.005), [&](double t) { return path.Orientation(t); });
  MotionFilter filter;
  filter.Init(0, kFreeFootage, 0.01, {}, 3);
  filter.SetGyroFilterSourceLensOffset(kDualFisheyeOffset);
  const double verticalFov = 60 * deg;
  filter.SetGyroFilterRenderFovAdjust(1.0, 0.0, verticalFov, 9.0 / 16.0, 1.0, 1.0);
  filter.Feed(*store, 0.0, 20.0);

  const double dt = 0.01;
  std::vector<Eigen::Quaterniond> smooth, input;
  double worst = 0.0;
  // The first and last 4 seconds of the path are left out, so the smoothing has data on both sides
  // of each checked time.
  for (double t = 4.0; t <= 16.0 + 1e-9; t += dt) {
    // In free footage the footage filter already ends its answer with a half
    // turn about z; the filter's own half turn takes it off again, so the
    // answer is the smoothed stabilising rotation, the inverse of the camera's.
    const Eigen::Quaterniond s = filter.GetSmoothedFootageOrient(*store, t);
    // The pan alone turns the camera by -10 degrees per second about z, which is -40 degrees at t
    // = 4. The answer is the inverse rotation, so it is compared with the conjugate, +40 degrees.
    const Eigen::Quaterniond pan(Eigen::AngleAxisd(-10 * deg * t, Eigen::Vector3d::UnitZ()));
    worst = std::max(worst, Angle(s, pan.conjugate()));
    // Inverting the answer gives a camera path again, so its rates can be set against those of the
    // input path.
    smooth.push_back(s.conjugate());
    input.push_back(path.Orientation(t));
  }
  // The shake swings by 2 degrees, so a bound of half a degree could not be met by passing the
  // input through.
  EXPECT_LT(worst, 0.5 * deg);
  const double in = BandPower(Rates(input, dt), dt, 3.0, 5.0);
  const double out = BandPower(Rates(smooth, dt), dt, 3.0, 5.0);
  // The input must have power in the band, or the ratio below would mean nothing.
  EXPECT_GT(in, 0.0);
  const double db = 10.0 * std::log10(out / in);
  // -20 dB is a hundredth of the power, or a tenth of the amplitude: a shake of 2 degrees must
  // shrink to less than about 0.2.
  EXPECT_LT(db, -20.0) << "in " << in << " out " << out;
  // The measured figures go into the test report as properties, so they can be read even when the
  // test passes.
  RecordProperty("worst_deviation_deg", std::to_string(worst / deg));
  RecordProperty("shake_band_db", std::to_string(db));
}

}  // namespace
