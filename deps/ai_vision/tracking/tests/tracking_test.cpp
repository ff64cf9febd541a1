// Box predictors against OpenCV's Kalman filter, tracks through the cases of
// their life, and the direction smoother.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <opencv2/calib3d.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/video/tracking.hpp>

#include "bva/tracking/box_kalman.h"
#include "bva/tracking/position_smoother.h"
#include "bva/tracking/track_sequence.h"

namespace {

// A 2:1 panorama: the width spans 2 pi of azimuth and the height pi of polar angle, which the
// direction tests rely on.
constexpr int W = 1920, H = 960;

// Returns a matrix with its own storage, so OpenCV's filter can change it without touching the
// tracker under test.
template <int R, int C>
cv::Mat ToMat(const cv::Matx<double, R, C>& m) {
  return cv::Mat(m).clone();
}

// Builds an OpenCV filter with 7 states, 4 measurements and no control input that starts where kf
// stands. Call it after Reset. The matrices are copied once, so the two stay comparable only while
// the tracker leaves its noise unchanged.
cv::KalmanFilter Reference(const bva::BoxKalmanState& kf) {
  cv::KalmanFilter ref(7, 4, 0, CV_64F);
  ref.transitionMatrix = ToMat(kf.F);
  ref.measurementMatrix = ToMat(kf.H);
  ref.processNoiseCov = ToMat(kf.Q);
  ref.measurementNoiseCov = ToMat(kf.R);
  ref.errorCovPost = ToMat(kf.P);
  ref.statePost = cv::Mat(kf.x).clone();
  return ref;
}

// Largest element difference relative to b's largest element. The floor of 1 turns it into an
// absolute difference for small values and avoids dividing by zero.
double Relative(const cv::Mat& a, const cv::Mat& b) {
  return cv::norm(a, b, cv::NORM_INF) / std::max(1.0, cv::norm(b, cv::NORM_INF));
}

TEST(BoxKalman, ImagePlaneFilterEqualsOpenCVsKalmanFilter) {
  bva::BoxKFTrackerPNM tracker({W, H}, false, false, false);
  bva::Box box(300, 200, 60, 120);
  tracker.Reset(box);
  cv::KalmanFilter ref = Reference(tracker.Kalman());
  // A fixed seed keeps the noisy boxes the same on every run.
  cv::RNG rng(3);
  for (int i = 1; i < 30; i++) {
    tracker.Propagate();
    ref.predict();
    box = bva::Box(300 + 4 * i + rng.gaussian(2), 200 + rng.gaussian(2), 60 + rng.gaussian(1), 120 + rng.gaussian(1));
    tracker.Update(box);
    // The measurement is centre x, centre y, area and aspect ratio; the box given to Reset would
    // be (330, 260, 7200, 0.5).
    const cv::Mat z = (cv::Mat_<double>(4, 1) << box.x + box.width / 2, box.y + box.height / 2,
                       box.width * box.height, box.width / box.height);
    ref.correct(z);
    ASSERT_LT(Relative(cv::Mat(tracker.Kalman().x), ref.statePost), 1e-9) << i;
    // The covariance is compared as well as the state, since an error in it would reach the state
    // only through later gains.
    ASSERT_LT(Relative(ToMat(tracker.Kalman().P), ref.errorCovPost), 1e-9) << i;
  }
}

TEST(BoxKalman, SphereFilterEqualsOpenCVsKalmanFilterWhileSlow) {
  bva::BoxKFTracker3D tracker({W, H});
  bva::Box box(900, 400, 40, 120);
  tracker.Reset(box);
  cv::KalmanFilter ref = Reference(tracker.Kalman());
  for (int i = 1; i < 20; i++) {
    tracker.Propagate();
    ref.predict();
    box.x += 0.5;  // slow enough that no velocity reaches the limit
    tracker.Update(box);
    // The reference is fed the tracker's own Measure, so this checks the filter's arithmetic; the
    // limits inside Measure have a test of their own.
    ref.correct(cv::Mat(tracker.Measure(box)));
    ASSERT_LT(Relative(cv::Mat(tracker.Kalman().x), ref.statePost), 1e-9) << i;
  }
  // One entry for each of the 19 updates; Reset adds none.
  EXPECT_EQ(tracker.MeasurementHistory().size(), 19u);
  EXPECT_EQ(tracker.EstimateHistory().size(), 19u);
}

TEST(BoxKalman, SphereFilterLimits) {
  const bva::BoxKFTracker3D tracker({W, H});
  // A box whose top is at 0 is measured with its top at 0.1 H, height kept.
  const bva::Box top = tracker.BoxOf(tracker.Measure({500, 0, 40, 100}));
  // 0.1 H is 96, so the box is expected to run from 96 to 196.
  EXPECT_NEAR(top.y, 0.1 * H, 0.5);
  EXPECT_NEAR(top.height, 100, 0.5);
  // ...unless its bottom would pass 0.95 H.
  const bva::Box low = tracker.BoxOf(tracker.Measure({500, 700, 40, 400}));
  EXPECT_NEAR(low.y, 700, 0.5);
  // 0.95 H is 912, so the bottom moves from 1100 to 912 while the top stays at 700.
  EXPECT_NEAR(low.y + low.height, 0.95 * H, 0.5);
  // A very tall box is no nearer than 0.3.
  const cv::Vec4d near = tracker.Measure({500, 100, 40, 810});
  // The first two components are the horizontal position, so their hypotenuse is the distance from
  // the viewer.
  EXPECT_NEAR(std::hypot(near[0], near[1]), 0.3, 1e-9);
  // Wider than 0.9 pi of azimuth: measured 0.9 pi wide.
  const cv::Vec4d wide = tracker.Measure({0, 400, 0.95 * W, 100});
  const double d = std::hypot(wide[0], wide[1]);
  // A width seen under azimuth w at distance d is 2 d tan(w / 2). Here 0.95 W would span 1.9 pi;
  // the cap of 0.9 pi gives the half angle 0.45 pi.
  EXPECT_NEAR(wide[3], 2 * d * std::tan(0.45 * CV_PI), 1e-6 * wide[3]);
  // Velocities are held at 0.3 a step.
  bva::BoxKFTracker3D jumpy({W, H});
  jumpy.Reset({900, 400, 40, 120});
  for (int i = 0; i < 5; i++) {
    jumpy.Propagate();
    // Jumps of 200 pixels a step, 37.5 degrees of azimuth, are meant to drive a velocity into the
    // limit.
    jumpy.Update({900.0 + 200 * (i + 1), 400, 40, 120});
    for (int v = 4; v < 7; v++) EXPECT_LE(std::abs(jumpy.Kalman().x[v]), 0.3 + 1e-12);
  }
  double largest = 0;
  for (int v = 4; v < 7; v++) largest = std::max(largest, std::abs(jumpy.Kalman().x[v]));
  // Shows that the limit was really reached; without this, the checks in the loop would also pass
  // for velocities that stayed small.
  EXPECT_DOUBLE_EQ(largest, 0.3);
}

TEST(BoxKalman, ImagePlaneWrapAndAreaVelocity) {
  bva::BoxKFTrackerPNM wrap({3840, 1920}, false, false, true);
  wrap.Reset({3850 - 10, 500, 20, 40});
  // The box is centred at 3850, which wraps to 3850 - 3840 = 10.
  EXPECT_NEAR(wrap.Kalman().x[0], 10.0, 1e-9);
  cv::Vec<double, 7> x = wrap.Kalman().x;
  // Places the estimate 5 pixels before the right edge, so that the shortest way to the next
  // detection crosses the seam.
  x[0] = 3835;
  wrap.SetState(x);
  // A detection centred at 5: the innovation is +10, not -3830.
  wrap.Update({5 - 10, 500, 20, 40});
  const double cx = wrap.Kalman().x[0];
  // The corrected centre must lie between 3835 and 3845 before wrapping, so after it either above
  // 3835 or below 5.
  EXPECT_TRUE(cx > 3835 || cx < 5.0) << cx;
  // s + vs below 0 stops the area's velocity; exactly 0 keeps it.
  bva::BoxKFTrackerPNM area({W, H}, false, false, false);
  area.Reset({100, 100, 10, 10});
  x = area.Kalman().x;
  // The area is 100, so the next step would give -50; the velocity is dropped and the area stays
  // at 100.
  x[6] = -150;
  area.SetState(x);
  area.Propagate();
  EXPECT_DOUBLE_EQ(area.Kalman().x[2], 100.0);
  x = area.Kalman().x;
  x[2] = 100;
  // Here 100 - 100 is exactly 0, the boundary case, so the area does become 0 and the velocity
  // survives.
  x[6] = -100;
  area.SetState(x);
  area.Propagate();
  EXPECT_DOUBLE_EQ(area.Kalman().x[6], -100.0);
  EXPECT_DOUBLE_EQ(area.Kalman().x[2], 0.0);
  // Adaptive noise: a detection equal to the prediction zeroes R's first three.
  bva::BoxKFTrackerPNM adaptive({W, H}, true, true, false);
  adaptive.Reset({100, 100, 20, 40});
  const bva::Box predicted = adaptive.Propagate();
  adaptive.Update(predicted);
  EXPECT_NEAR(adaptive.Kalman().R(0, 0), 0.0, 1e-12);
  EXPECT_NEAR(adaptive.Kalman().R(1, 1), 0.0, 1e-12);
  EXPECT_NEAR(adaptive.Kalman().R(2, 2), 0.0, 1e-6);
  // The fourth diagonal entry, for the aspect ratio, is left out of the adaptation and keeps its
  // value.
  EXPECT_DOUBLE_EQ(adaptive.Kalman().R(3, 3), 10.0);
}

TEST(BoxKalman, FactoryAndMisuse) {
  struct Case {
    int type;
    bool made, sphere;
  };
  // Covers negative and too large types, which give a null pointer, and the types that make a
  // predictor; of those tried, only type 1 yields the spherical one.
  for (const Case c : {Case{-1, false, false}, Case{-2, false, false}, Case{6, false, false}, Case{0, true, false},
                       Case{1, true, true}, Case{2, true, false}, Case{5, true, false}}) {
    const auto p = bva::CreateTrackPredictor({W, H}, {100, 100, 20, 40}, c.type);
    EXPECT_EQ(bool(p), c.made) << c.type;
    if (p) { EXPECT_EQ(dynamic_cast<bva::BoxKFTracker3D*>(p.get()) != nullptr, c.sphere) << c.type; }
  }
  const auto wrapping = std::dynamic_pointer_cast<bva::BoxKFTrackerPNM>(bva::CreateTrackPredictor({W, H}, {0, 0, 5, 5}, 0));
  // Type 0 wraps horizontally at the frame width.
  EXPECT_EQ(wrapping->WrapWidth(), W);
  // Update before Reset acts as Reset, with a warning.
  const auto saved = cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_WARNING);
  bva::BoxKFTrackerPNM fresh({W, H}, false, false, false), other({W, H}, false, false, false);
  testing::internal::CaptureStderr();
  const bva::Box a = fresh.Update({100, 100, 20, 40});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("BoxKFTrackerPNM::Update: you must call BoxKFTrackerPNM::Reset() at the first frame."),
            std::string::npos);
  // A second, untouched tracker that is properly Reset supplies the expected box.
  EXPECT_EQ(a, other.Reset({100, 100, 20, 40}));
  cv::utils::logging::setLogLevel(saved);
}

TEST(BoxKalman, BoxesThatAreNoMeasurementAreNotTaken) {
  const auto saved = cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Zero height, negative height, a NaN coordinate and an infinite height.
  const bva::Box bad[] = {{100, 100, 20, 0}, {100, 100, 20, -5}, {nan, 100, 20, 40}, {100, 100, 20, INFINITY}};
  for (const bva::Box& b : bad) {
    bva::BoxKFTrackerPNM pnm({W, H}, false, false, false);
    pnm.Reset(b);
    // A refused box must leave the tracker uninitialised, so that a later good box can still start
    // it.
    EXPECT_FALSE(pnm.Initialised());
    bva::BoxKFTracker3D sphere({W, H});
    sphere.Reset(b);
    EXPECT_FALSE(sphere.Initialised());
    pnm.Reset({100, 100, 20, 40});
    const bva::Box predicted = pnm.Propagate();
    // Once running, a refused box must return the prediction unchanged and leave no NaN or
    // infinity in the state.
    EXPECT_EQ(pnm.Update(b), predicted);
    for (int i = 0; i < 7; i++) EXPECT_TRUE(std::isfinite(pnm.Kalman().x[i]));
    sphere.Reset({900, 400, 40, 120});
    const bva::Box spherePredicted = sphere.Propagate();
    EXPECT_EQ(sphere.Update(b), spherePredicted);
    for (int i = 0; i < 7; i++) EXPECT_TRUE(std::isfinite(sphere.Kalman().x[i]));
  }
  // The image-plane filter also needs a width.
  bva::BoxKFTrackerPNM pnm({W, H}, false, false, false);
  pnm.Reset({100, 100, 0, 40});
  EXPECT_FALSE(pnm.Initialised());
  cv::utils::logging::setLogLevel(saved);
}

// Class 0 is labelled "person" and any other class "car", so label checks can tell sources apart.
bva::ObjectDetection Detection(int classId, bva::Box box) {
  bva::ObjectDetection d;
  d.class_id = classId;
  d.label = classId == 0 ? "person" : "car";
  d.score = 0.9f;
  d.box = box;
  return d;
}

// Builds a track that holds the same square box in each given frame. Type -1 makes no predictor,
// so each Update appends exactly its own frame and box, and gaps in the list stay gaps. The list
// must not be empty.
std::shared_ptr<bva::TrackSequence> Seen(int64_t id, int classId, std::vector<int64_t> frames, double x, double size) {
  const double y = H / 2.0 - size / 2;  // centred on the horizon
  auto t = std::make_shared<bva::TrackSequence>(id, frames.front(), Detection(classId, {x, y, size, size}),
                                                cv::Size(W, H), true, -1);
  for (size_t i = 1; i < frames.size(); i++) t->Update(Detection(classId, {x, y, size, size}), frames[i]);
  return t;
}

TEST(TrackSequence, DirectionsBetweenTheFramesSeen) {
  auto t = std::make_shared<bva::TrackSequence>(1, 10, Detection(0, {100, 400, 40, 40}), cv::Size(W, H), true, -1);
  t->Update(Detection(0, {500, 300, 40, 40}), 20);
  const bva::Direction a = t->ruler->CenterDirection({100, 400, 40, 40});
  const bva::Direction b = t->ruler->CenterDirection({500, 300, 40, 40});
  struct Case {
    int64_t frame;
    bool found;
    double t;
  };
  // Frame 12 lies 2 of 10 frames after the first, so t is 0.2. Frames 10 and 20 test the ends, and
  // 9 and 21 lie just outside.
  for (const Case c : {Case{15, true, 0.5}, Case{12, true, 0.2}, Case{10, true, 0.0}, Case{20, true, 1.0},
                       Case{9, false, 0}, Case{21, false, 0}}) {
    bva::Direction d(9, 9, 9);
    EXPECT_EQ(t->DirectionAt(c.frame, d), c.found) << c.frame;
    // Compared with the spherical interpolation of the two end directions, not with the direction
    // of an averaged box.
    if (c.found) { EXPECT_LT(cv::norm(d - bva::SlerpDirection(a, b, c.t)), 1e-6) << c.frame; }
  }
  double azimuth = 0, polar = 0;
  ASSERT_TRUE(t->AnglesAt(10, azimuth, polar));
  // The box centre is (120, 420): azimuth 120 / 1920 of a full turn, polar angle 420 / 960 of pi.
  EXPECT_NEAR(azimuth, 120.0 / W * 2 * CV_PI, 1e-9);
  EXPECT_NEAR(polar, 420.0 / H * CV_PI, 1e-9);
  bva::Quaternion q;
  EXPECT_TRUE(t->OrientationAt(15, q));
  EXPECT_FALSE(t->OrientationAt(30, q));
  // One box: its own frame only.
  auto one = Seen(2, 0, {7}, 100, 40);
  bva::Direction d;
  EXPECT_TRUE(one->DirectionAt(7, d));
  EXPECT_FALSE(one->DirectionAt(8, d));
}

TEST(TrackSequence, LossEndingAndFinish) {
  // The threshold is static and shared by all tracks, so it is saved here and put back at the end
  // for the other tests.
  const uint32_t saved = bva::TrackSequence::LostThreshold();
  bva::TrackSequence::SetLostThreshold(10);
  bva::TrackSequence t(1, 0, Detection(0, {100, 400, 40, 80}), cv::Size(W, H), true, 0);
  ASSERT_TRUE(t.predictor);
  int64_t frame = 1;
  for (int i = 0; i < 3; i++, frame++) {
    // Predict comes first because, with a predictor, Update overwrites the entry that Predict
    // appended.
    t.Predict(frame);
    t.Update(Detection(0, {100.0 + 2 * frame, 400, 40, 80}), frame);
  }
  for (int i = 0; i < 10; i++, frame++) t.MarkMissed(frame);
  // Ten misses equal the threshold and are still tolerated; the next one exceeds it.
  EXPECT_EQ(t.state, 2);
  EXPECT_EQ(t.lost_count, 10);
  t.MarkMissed(frame++);
  EXPECT_EQ(t.state, 3);
  t.MarkMissed(frame++);  // no effect once ending
  EXPECT_EQ(t.lost_count, 11);
  // An update in between resets the count.
  bva::TrackSequence u(2, 0, Detection(0, {100, 400, 40, 80}), cv::Size(W, H), true, 0);
  for (int64_t f = 1; f <= 4; f++) u.MarkMissed(f);
  EXPECT_EQ(u.frame_indexes.size(), 5u);
  // Five entries are stored, but the four unconfirmed predictions do not count towards the length.
  EXPECT_EQ(u.Length(), 1u);
  u.Finish();  // drops the four predicted entries
  EXPECT_EQ(u.frame_indexes.size(), 1u);
  EXPECT_EQ(u.boxes.size(), 1u);
  EXPECT_EQ(u.state, 4);
  bva::TrackSequence v(3, 0, Detection(0, {100, 400, 40, 80}), cv::Size(W, H), true, 0);
  // One miss, then a prediction and a detection: the track must return to state 1 with its count
  // cleared.
  v.MarkMissed(1);
  v.Predict(2);
  v.Update(Detection(0, {104, 400, 40, 80}), 2);
  EXPECT_EQ(v.state, 1);
  EXPECT_EQ(v.lost_count, 0);
  bva::TrackSequence::SetLostThreshold(saved);
}

TEST(TrackSequence, MergingDistancesAndComparisons) {
  // Frames 0..99 with small boxes and 50..149 with larger ones.
  std::vector<int64_t> first, second;
  for (int64_t i = 0; i < 100; i++) first.push_back(i);
  for (int64_t i = 50; i < 150; i++) second.push_back(i);
  // In the 50 shared frames a covers 50 * 400 = 20000 and b covers 50 * 1600 = 80000, so b is
  // dominant although it is passed second.
  auto a = Seen(7, 0, first, 100, 20);
  auto b = Seen(3, 1, second, 110, 40);
  const bva::TrackSequence merged(a, b);
  EXPECT_EQ(merged.state, 4);
  EXPECT_EQ(merged.id, 3);
  // Compares pointers: the merged track shares the dominant track's ruler.
  EXPECT_EQ(merged.ruler, b->ruler);
  ASSERT_EQ(merged.frame_indexes.size(), 150u);
  // The merged frames run from 0 to 149 without a gap, so an index into boxes equals its frame
  // number.
  EXPECT_DOUBLE_EQ(merged.boxes[10].width, 20.0);
  EXPECT_DOUBLE_EQ(merged.boxes[60].width, 40.0);  // 50..99 from the larger track
  EXPECT_EQ(merged.sources.size(), 2u);
  EXPECT_EQ(merged.class_id, 1);  // from the source with the smaller id
  EXPECT_EQ(merged.label, "car");
  // Disjoint in time: the first is dominant, the gap stays empty.
  auto early = Seen(5, 0, {0, 1, 2}, 100, 20), late = Seen(6, 0, {10, 11}, 100, 60);
  const bva::TrackSequence joined(early, late);
  // With no shared frame both areas are 0, so even the larger boxes of the second track do not
  // make it dominant.
  EXPECT_EQ(joined.id, 5);
  EXPECT_EQ(joined.frame_indexes, (std::vector<int64_t>{0, 1, 2, 10, 11}));
  // Another class costs +infinity even on the same box.
  EXPECT_EQ(a->Distance(Detection(1, a->boxes.back())), std::numeric_limits<double>::infinity());
  EXPECT_NEAR(a->Distance(Detection(0, a->boxes.back())), 0.0, 1e-12);
  // Opposite directions in every common frame.
  auto east = Seen(1, 0, {0, 1, 2}, W / 4.0 - 20, 40), west = Seen(2, 0, {1, 2, 3}, 3 * W / 4.0 - 20, 40);
  // Centres at W / 4 and 3 W / 4 on the horizon are half a turn apart, in shared frames 1 and 2.
  // Angles are given in units of pi, hence 1.0; boxes that do not touch have IoU distance 1.
  const auto [mean, largest, iou] = east->CompareOverlap(*west);
  EXPECT_NEAR(mean, 1.0, 1e-9);
  EXPECT_NEAR(largest, 1.0, 1e-9);
  EXPECT_DOUBLE_EQ(iou, 1.0);
  // Frame 9 is in neither end of east's range, so no frame is shared and the result is infinite.
  const auto none = east->CompareOverlap(*Seen(3, 0, {9}, 0, 40));
  EXPECT_EQ(std::get<0>(none), std::numeric_limits<double>::infinity());
  EXPECT_DOUBLE_EQ(a->MeanBoxArea(), 400.0);
  // Absorb takes the other's boxes where this one has none, and its class.
  auto host = Seen(8, 0, {0, 2}, 100, 20);
  host->Absorb(*Seen(9, 1, {1, 2, 3}, 300, 30));
  EXPECT_EQ(host->frame_indexes, (std::vector<int64_t>{0, 1, 2, 3}));
  // Frame 2 is in both tracks, so the host's width of 20 wins over the other's 30.
  EXPECT_DOUBLE_EQ(host->boxes[2].width, 20.0);
  EXPECT_EQ(host->class_id, 1);
  // Absorb changes the class but not the identity.
  EXPECT_EQ(host->id, 8);
  // Patches keep the first and the newest; the list constructor is finished.
  host->AddPatch(Detection(0, {1, 1, 1, 1}), cv::Mat());
  host->AddPatch(Detection(0, {2, 2, 2, 2}), cv::Mat());
  host->AddPatch(Detection(0, {3, 3, 3, 3}), cv::Mat());
  ASSERT_EQ(host->patches.size(), 2u);
  EXPECT_DOUBLE_EQ(host->patches[0].box.x, 1.0);
  // The third patch replaced the second, not the first.
  EXPECT_DOUBLE_EQ(host->patches[1].box.x, 3.0);
  const bva::TrackSequence listed(4, 2, {1, 2}, {{0, 0, 1, 1}, {1, 1, 1, 1}});
  EXPECT_EQ(listed.state, 4);
  EXPECT_FALSE(listed.ruler);
  bva::Direction d;
  // Frame 1 is in the list, but without a ruler a box cannot be turned into a direction.
  EXPECT_FALSE(listed.DirectionAt(1, d));
}

// Unit vector in the xy plane at the given angle from the x axis; for angles up to pi, that is
// also its angle to Turned(0).
Eigen::Vector3d Turned(double angle) { return {std::cos(angle), std::sin(angle), 0.0}; }

TEST(PositionSmoother, FirstMeasurementsAndNoise) {
  bva::Track3DPositionSmoothEKF f;
  // Before any measurement both the position and a prediction are the zero vector.
  EXPECT_EQ(f.GetPosition(), Eigen::Vector3d::Zero());
  EXPECT_EQ(f.Predict(), Eigen::Vector3d::Zero());
  const Eigen::Vector3d z = Eigen::Vector3d(0.3, 0.4, 0.5).normalized();
  // Exact equality holds because the first measurement is returned as it came, without passing
  // through the filter.
  EXPECT_EQ(f.Filter(z), z);
  EXPECT_EQ(f.Rotation(), Eigen::Matrix3d::Identity());
  // Repeating the same direction gives an innovation of practically zero, so the estimate must not
  // drift.
  for (int i = 0; i < 5; i++) EXPECT_LT((f.Filter(z) - z).norm(), 1e-12);
  f.SetNoise(0.5, 40, 2);
  EXPECT_EQ(f.ProcessNoise(), 0.5 * Eigen::Matrix3d::Identity());
  // The scale acts on x and y only: 40 * 2, 40 * 2, 40.
  EXPECT_EQ(f.MeasurementNoise(), Eigen::Vector3d(80, 80, 40).asDiagonal().toDenseMatrix());
  // The opposite direction: a rotation by pi.
  EXPECT_NEAR(f.Innovation(f.Rotation(), -z).norm(), CV_PI, 1e-9);
}

TEST(PositionSmoother, AdaptiveFactor) {
  struct Case {
    double angle, factor;
  };
  // At pi / 4, twice the scale, the exponent is 1 and the factor 0.02. At pi / 2 the exponent is
  // 2^1.2, about 2.297, giving about 1.25e-4.
  for (const Case c : {Case{CV_PI / 64, 0.869}, Case{CV_PI / 32, 0.724}, Case{CV_PI / 4, 0.02},
                       Case{CV_PI / 2, 1.25e-4}}) {
    bva::Track3DPositionSmoothEKF f;
    // Sets the reference with an identity rotation, so the next innovation has exactly the angle
    // of the case.
    f.Filter(Turned(0));
    const double expected = std::pow(0.02, std::pow(c.angle / (2 * 0.392699081625), 1.2));
    EXPECT_NEAR(f.ComputeNoiseScale(Turned(c.angle)), expected, 1e-9 * expected) << c.angle;
    // Ties the formula to rounded figures within 1 %, so a mistake made both here and in the
    // filter would still show.
    EXPECT_NEAR(expected, c.factor, c.factor * 0.01) << c.angle;
  }
}

TEST(PositionSmoother, RotationVectorsAreRodrigues) {
  cv::RNG rng(5);
  for (int i = 0; i < 20; i++) {
    // Components up to 3 allow lengths up to about 5.2, so rotations beyond pi are covered too.
    const Eigen::Vector3d v(rng.uniform(-3.0, 3.0), rng.uniform(-3.0, 3.0), rng.uniform(-3.0, 3.0));
    cv::Matx33d r;
    cv::Rodrigues(cv::Vec3d(v.x(), v.y(), v.z()), r);
    const Eigen::Matrix3d ours = bva::RotationVectorToMatrix(v);
    for (int a = 0; a < 3; a++) {
      for (int b = 0; b < 3; b++) EXPECT_NEAR(ours(a, b), r(a, b), 1e-12);
    }
  }
  // A zero vector has no axis to divide out and must give the exact identity.
  EXPECT_EQ(bva::RotationVectorToMatrix(Eigen::Vector3d::Zero()), Eigen::Matrix3d::Identity());
}

TEST(PositionSmoother, SmoothsANoisyTurn) {
  bva::Track3DPositionSmoothEKF f;
  f.SetNoise(0.5, 40, 1);
  cv::RNG rng(11);
  double measuredJitter = 0, filteredJitter = 0;
  Eigen::Vector3d lastMeasured = Eigen::Vector3d::Zero(), lastFiltered = Eigen::Vector3d::Zero();
  const int n = 300;
  for (int i = 0; i < n; i++) {
    // The true direction turns 0.01 radians a frame, as much as the noise's standard deviation, so
    // jitter and motion are of like size.
    const double truth = 0.01 * i;
    const Eigen::Vector3d z =
        Eigen::Vector3d(std::cos(truth + rng.gaussian(0.01)), std::sin(truth + rng.gaussian(0.01)),
                        rng.gaussian(0.01))
            .normalized();
    const Eigen::Vector3d out = f.Filter(z);
    // Skips the start, where there is no previous direction yet and the filter is still settling.
    if (i > 20) {
      // Frame-to-frame change beyond the true motion.
      measuredJitter += std::abs(std::acos(std::min(1.0, z.dot(lastMeasured))) - 0.01);
      // The cap at 1 keeps acos from returning NaN when rounding lifts the dot product of two
      // nearly equal unit vectors above it.
      filteredJitter += std::abs(std::acos(std::min(1.0, out.normalized().dot(lastFiltered.normalized()))) - 0.01);
    }
    lastMeasured = z;
    lastFiltered = out;
  }
  // The filtered path must jitter less than a third as much as the measurements.
  EXPECT_LT(filteredJitter, measuredJitter / 3);
}

TEST(PositionSmoother, MeasurementsWithoutADirectionAreIgnored) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  bva::Track3DPositionSmoothEKF f;
  // As the first measurement a zero vector no longer becomes the reference.
  EXPECT_EQ(f.Filter(Eigen::Vector3d::Zero()), Eigen::Vector3d::Zero());
  // The refused vector must not have started the filter; the next valid one becomes the reference.
  EXPECT_FALSE(f.Initialised());
  const Eigen::Vector3d z(1, 0, 0);
  EXPECT_EQ(f.Filter(z), z);
  const Eigen::Vector3d before = f.GetPosition();
  // Filter still runs Predict here, so the uncertainty grows, but the position must stay exactly
  // the same.
  EXPECT_EQ(f.Filter(Eigen::Vector3d::Zero()), before);
  EXPECT_EQ(f.Filter(Eigen::Vector3d(nan, 0, 1)), before);
  // A NaN left in the state by the refused inputs would make this comparison false, so it also
  // shows that the filter can go on.
  EXPECT_LT((f.Filter(Turned(0.1)) - Turned(0.1)).norm(), 0.1);
}

}  // namespace
