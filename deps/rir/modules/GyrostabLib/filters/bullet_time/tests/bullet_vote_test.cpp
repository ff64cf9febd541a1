// The bullet-time detector's vote: accelerations of a known shape seen by a
// camera that does not turn (its stored orientation the identity, so the
// camera-frame accelerations are the band-passed ones the detector keeps).
// Each case's votes are counted from those kept columns by the rule the
// detector follows, so a case is what its name says; the detector's answer
// is then held to the rule's: an axis wins only when each other axis has
// fewer than half its votes, and the voted stretch needs 50 columns.
// (The votes are counted here: the detector keeps its averaged columns to itself.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gyrostab/bullet_direction.h"
#include "gyrostab/gyro_stabilizer.h"

namespace cor {
namespace {

using Eigen::Vector3d;
using Stabilizer::GyroStabilizer;

constexpr double kStep = 0.02;

// A raised-cosine pulse of `height` centred at `centre`, `width` seconds wide.
double Pulse(double t, double centre, double width, double height) {
  const double u = (t - centre) / width;
  return std::fabs(u) >= 0.5 ? 0.0 : height * 0.5 * (1.0 + std::cos(2.0 * M_PI * u));
}

struct Votes {
  int t = 0, u = 0, kx = 0, ky = 0, kz = 0;
  int first = 0, end = 0;  // the columns kept by the trim
};

// The votes of the kept band-passed columns: the trailing mean of 25, the
// clip's middle kept when it is longer than 3 s (no window swings here), the
// run above 0.3 around the largest value, one vote a column for its largest
// component.
Votes CountVotes(const Eigen::Matrix3Xd& bandPassed) {
  const int n = static_cast<int>(bandPassed.cols()), w = 25;
  Eigen::Matrix3Xd a = Eigen::Matrix3Xd::Zero(3, n);
  Vector3d sum = Vector3d::Zero();  // running, as the detector sums
  for (int i = 0; i < n; ++i) {
    if (i >= w) sum -= bandPassed.col(i - w);
    sum += bandPassed.col(i);
    if (i >= w) a.col(i) = (sum / w).cwiseAbs();
  }
  Votes v;
  v.first = 0;
  v.end = n;
  if (n > 150) {
    v.first = n / 5;
    v.end = n - (n - n / 5) / 5;
  }
  for (int i = 0; i < n; ++i)
    if (i < v.first || i >= v.end) a.col(i).setZero();
  int r = 0, c = 0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < 3; ++i)
      if (a(i, j) > a(r, c)) {
        r = i;
        c = j;
      }
  int lo = c, hi = c;
  while (lo > 0 && a(r, lo - 1) > 0.3) --lo;
  while (hi < n - 1 && a(r, hi + 1) > 0.3) ++hi;
  v.t = lo;
  v.u = hi;
  for (int j = v.t; j < v.u; ++j) {
    const double x = a(0, j), y = a(1, j), z = a(2, j);
    if (x > y && x > z)
      ++v.kx;
    else if (y > x && y > z)
      ++v.ky;
    else if (z > x && z > y)
      ++v.kz;
  }
  return v;
}

// Samples every 5 ms over `seconds` of the accelerations `accel` gives, and
// the detector's answer on them with the identity as every orientation.
struct Answer {
  int result = -2;
  Vector3d direction{0, 0, 0};
  Votes votes;
};

Answer Detect(double seconds, const std::function<Vector3d(double)>& accel) {
  std::vector<GyroSample> samples;
  for (int i = 0; i * 0.005 <= seconds + 1e-9; ++i) {
    GyroSample s;
    s.timestamp = i * 0.005;
    s.accel = accel(s.timestamp);
    s.gyro = Vector3d::Zero();
    samples.push_back(s);
  }
  GyroStabilizer still(-1, Stabilizer::COR_AKF_FILTER, 1);
  BulletDirection detector(std::shared_ptr<GyroStabilizer>(&still, [](GyroStabilizer*) {}));
  Answer run;
  if (detector.AlignAccelerations(samples) != 0) return run;
  for (const auto& q : detector.orientations())
    EXPECT_EQ(q.coeffs(), Eigen::Quaterniond::Identity().coeffs()) << "the camera must not turn";
  run.result = detector.Detect(run.direction);
  run.votes = CountVotes(detector.alignedAccelerations());
  return run;
}

TEST(BulletDirectionVote, AnAxisWinsOnlyWithMoreThanTwiceEachOthersVotes) {
  // x: a pulse 2.4 s wide over most of a 3 s clip; y: a lower one on its
  // later flank, whose place, width and height set how many columns vote y.
  const auto pulses = [](double yCentre, double yWidth, double yHeight) {
    return [=](double t) { return Vector3d(Pulse(t, 1.4, 2.4, 3.0), Pulse(t, yCentre, yWidth, yHeight), 0.0); };
  };
  struct Case {
    const char* name;
    std::function<Vector3d(double)> accel;
    double minRatio, maxRatio;  // of y's votes to x's
    int result;
    Vector3d direction;
  } cases[] = {
      {"about 80 against 20", pulses(1.9, 0.9, 2.25), 0.2, 0.3, 0, {1, 0, 0}},
      {"about 60 against 40", pulses(1.7, 1.4, 2.4), 0.55, 0.7, -1, {0, 0, 0}},
      {"x alone, pulling the other way", [](double t) { return Vector3d(-Pulse(t, 1.4, 2.4, 3.0), 0, 0); }, 0.0,
       0.0, 0, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer run = Detect(3.0, c.accel);
    ASSERT_GT(run.votes.kx, 0);
    const double ratio = static_cast<double>(run.votes.ky) / run.votes.kx;
    EXPECT_GE(ratio, c.minRatio) << run.votes.kx << " against " << run.votes.ky;
    EXPECT_LE(ratio, c.maxRatio) << run.votes.kx << " against " << run.votes.ky;
    EXPECT_EQ(run.votes.kz, 0);
    EXPECT_EQ(run.result, c.result);
    if (c.result == 0) {
      EXPECT_EQ(run.direction, c.direction);
    }
  }
}

TEST(BulletDirectionVote, AVotedStretchNeedsFiftyColumns) {
  // The pulse's height sets the stretch above 0.3: found by halving, the
  // lowest height whose stretch is 50 columns and one just below it.
  const auto stretch = [](double height) {
    return Detect(3.0, [=](double t) { return Vector3d(0, 0, Pulse(t, 1.5, 2.0, height)); });
  };
  double low = 0.2, high = 3.0;
  ASSERT_LT(stretch(low).votes.u - stretch(low).votes.t, 50);
  ASSERT_GE(stretch(high).votes.u - stretch(high).votes.t, 50);
  for (int i = 0; i < 40; ++i) {
    const double mid = 0.5 * (low + high);
    (stretch(mid).votes.u - stretch(mid).votes.t >= 50 ? high : low) = mid;
  }
  const Answer fifty = stretch(high), fewer = stretch(low);
  EXPECT_EQ(fifty.votes.u - fifty.votes.t, 50);
  EXPECT_EQ(fifty.result, 0);
  EXPECT_EQ(fifty.direction, Vector3d(0, 0, 1));
  EXPECT_EQ(fewer.votes.u - fewer.votes.t, 49);
  EXPECT_EQ(fewer.result, -1);
}

TEST(BulletDirectionVote, ColumnsWhoseTwoLargestComponentsAreEqualVoteForNoAxis) {
  const Answer run = Detect(3.0, [](double t) {
    const double p = Pulse(t, 1.4, 2.4, 3.0);
    return Vector3d(p, p, 0.0);
  });
  EXPECT_GE(run.votes.u - run.votes.t, 50);
  EXPECT_EQ(run.votes.kx + run.votes.ky + run.votes.kz, 0) << run.votes.kx << " " << run.votes.ky << " " << run.votes.kz;
  EXPECT_EQ(run.result, -1);
}

TEST(BulletDirectionVote, AClipLongerThanThreeSecondsVotesOnItsMiddleOnly) {
  // A strong short x pulse early in the clip, its stretch too short to vote,
  // and a weaker long y pulse in the middle. A 4 s clip keeps columns 40 to
  // 167, dropping x's largest values, and y wins; a 3 s clip is not trimmed,
  // x's short stretch holds the largest value, and no axis wins.
  const auto pulses = [](double yCentre) {
    return [=](double t) { return Vector3d(Pulse(t, 0.3, 0.3, 4.0), Pulse(t, yCentre, 2.0, 2.0), 0); };
  };
  const Answer trimmed = Detect(4.0, pulses(2.0));
  EXPECT_EQ(trimmed.votes.first, 40);
  EXPECT_EQ(trimmed.votes.end, 168);
  EXPECT_GE(trimmed.votes.t, trimmed.votes.first);
  EXPECT_EQ(trimmed.result, 0);
  EXPECT_EQ(trimmed.direction, Vector3d(0, 1, 0));
  const Answer whole = Detect(3.0, pulses(1.5));
  EXPECT_EQ(whole.votes.first, 0);
  EXPECT_GT(whole.votes.kx, 0);
  EXPECT_LT(whole.votes.u - whole.votes.t, 50);
  EXPECT_EQ(whole.result, -1);
}

}  // namespace
}  // namespace cor
