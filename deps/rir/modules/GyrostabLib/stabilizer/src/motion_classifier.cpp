/*
 * Labels stretches of motion as fast rhythmic, slow rhythmic, quiet or irregular from
 * accelerometer data. Samples are resampled onto an even time grid and turned into the world frame
 * with the stabiliser's orientations, so those must exist before classification. Label then
 * derives a trend and a swing rate for the grid points, makes one bit track per class, cleans the
 * tracks and picks a label by priority. The query methods read only the resulting grid and labels,
 * which each new classification replaces.
 */
#include "gyrostab/motion_classifier.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "gyrostab/gyro_process.h"
#include "gyrostab/gyro_stabilizer.h"

namespace cor {
namespace Stabilizer {
namespace {

// Window clean-up of a bit track: window [i - k + 1, i] written at i - k / 2.
std::vector<uint8_t> WindowOp(const std::vector<uint8_t>& in, int span, bool grow) {
  const int n = static_cast<int>(in.size());
  const int k = span / 2 + 1;
  std::vector<uint8_t> out(n, 0);
  int count = 0;
  for (int i = 0; i < n; ++i) {
    count += in[i];
    if (i - k >= 0) count -= in[i - k];
    if (i < k - 1) continue;
    const int at = i - k / 2;
    if (at < 0 || at >= n) continue;
    out[at] = grow ? (count >= 2) : (count == k);
  }
  return out;
}

// Reports threshold crossings, not levels: p = 0.1 and x = 0.2 give 'u', but the next pair 0.2 and
// 0.3 gives 's'. The trend T matters only for the flat result 0, which needs both a small value
// and a small slope.
char TrendLetter(double x, double p, double T) {
  if (p < 0.15 && 0.15 < x) return 'u';
  if (p > -0.15 && -0.15 > x) return 'b';
  if (std::fabs(x) < 0.05 && std::fabs(T) < 0.0005) return 0;
  return 's';
}

}  // namespace

// The stabiliser must already hold orientations for the times that will be classified.
MotionClassifier::MotionClassifier(std::shared_ptr<GyroStabilizer> stabilizer)
    : stabilizer_(std::move(stabilizer)) {}

MotionClassifier::MotionClassifier(const std::vector<GyroSample>& samples, int gyroType)
    : stabilizer_(std::make_shared<GyroStabilizer>(gyroType, COR_AKF_FILTER, 1)) {
  stabilizer_->Process(samples, 1, false);
}

Eigen::Vector3d MotionClassifier::AccelToWorld(double t, const Eigen::Vector3d& a) {
  GyroSample s;
  s.accel = a;
  s.timestamp = t;
  // The stored orientations were built in remapped axes, so the vector needs the same remap before
  // it is rotated. The orientation takes world to body, hence the conjugate for the way back.
  s.RemapAxes(stabilizer_->GetGyroType());
  Eigen::Quaterniond q;
  stabilizer_->GetQuaternion(q, t);
  return q.conjugate() * s.accel;
}

GyroSample MotionClassifier::SampleToWorld(double t, const GyroSample& in) {
  GyroSample s = in;
  s.timestamp = t;
  s.RemapAxes(stabilizer_->GetGyroType());
  Eigen::Quaterniond q;
  stabilizer_->GetQuaternion(q, t);
  s.accel = q.conjugate() * s.accel;
  s.gyro = q.conjugate() * s.gyro;
  return s;
}

template <class TimeAt, class VectorAt>
void MotionClassifier::BuildGrid(std::size_t count, TimeAt timeAt, VectorAt vectorAt,
                                 std::size_t minPoints) {
  world_.clear();
  labels_.clear();
  trend_.clear();
  gridTimes_.clear();
  rhythm_.clear();
  if (count == 0) return;
  const double a = timeAt(0);
  const double b = timeAt(count - 1);
  // Times come from files: refuse a span the samples cannot fill.
  const double expected = (b - a) / gridStep_;
  // Written as a negated comparison so that a NaN span is refused too. The grid and labels then
  // stay empty, and the queries report unclassified or no segments.
  if (!(expected <= static_cast<double>(kMaxGridPerSample) * count + 64.0)) return;
  std::vector<double> times(count);
  for (std::size_t i = 0; i < count; ++i) times[i] = timeAt(i);
  const int n = static_cast<int>(count);
  // The end time is excluded, so a single sample yields no grid point.
  for (double g = a; g < b; g += gridStep_) {
    const int k = GyroProcessImpl::IndexSearch(times.data(), n, 0, g);
    Eigen::Vector3d v;
    if (k <= 0)
      v = vectorAt(0);
    else if (k + 2 >= n)
      v = vectorAt(count - 1);
    else {
      // Linear weight between neighbours: for times 1.00 and 1.02 and g = 1.005, f is 0.25, giving
      // three quarters of the earlier vector. The first and last intervals do not reach this and
      // hold the end vectors instead.
      const double f = (g - times[k]) / (times[k + 1] - times[k]);
      v = (1.0 - f) * vectorAt(k) + f * vectorAt(k + 1);
    }
    world_.push_back(AccelToWorld(g, v));
    gridTimes_.push_back(g);
  }
  if (world_.size() > minPoints)
    Label();
  else
    labels_.assign(world_.size(), kMotionUnclassified);
}

void MotionClassifier::Classify(const std::vector<GyroSample>& samples) {
  BuildGrid(
      samples.size(), [&](std::size_t i) { return samples[i].timestamp; },
      [&](std::size_t i) { return samples[i].accel; }, 21);
}

void MotionClassifier::ClassifyTrack(const std::vector<double>& times,
                                     const std::vector<Eigen::Vector3d>& accel) {
  BuildGrid(
      std::min(times.size(), accel.size()), [&](std::size_t i) { return times[i]; },
      [&](std::size_t i) { return accel[i]; }, 20);
}

void MotionClassifier::Label() {
  const std::vector<Eigen::Vector3d>& w = world_;
  const int n = static_cast<int>(w.size());
  Eigen::Vector3d num = Eigen::Vector3d::Zero();
  double den = 0.0;
  for (int i = 0; i + 2 < n; ++i) {
    const Eigen::Vector3d d2 = w[i] - 2.0 * w[i + 1] + w[i + 2];
    // A robust mean: points with a sharp bend count little. A squared second difference of 0
    // weighs 1, one of 0.1 weighs about 0.37 and one of 1 almost nothing, so jolts barely shift
    // the resting vector m.
    const double e = std::exp(-d2.squaredNorm() / 0.1);
    num += e * w[i + 1];
    den += e;
  }
  const Eigen::Vector3d m = num / den;
  const int span = slopeSpan_;
  std::vector<Eigen::Vector3d> s(std::max(n - span, 0));
  for (int j = 0; j + span < n; ++j) s[j] = (w[j + span] - w[j]) / span;
  // Points too near the ends for a full average keep 1.0. That is far above the 0.0005 limit in
  // TrendLetter, so they can never count as flat.
  trend_.assign(n, 1.0);
  for (int j = 0; j + 2 * span < n; ++j) {
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    for (int k = 0; k < span; ++k) sum += s[j + k];
    trend_[j + span] = sum.norm() / span;
  }
  std::vector<int> h(n, 1), v(n, 1);
  double hPrev = 0.0, vPrev = 0.0;
  for (int j = 0; j < n; ++j) {
    const Eigen::Vector3d r = w[j] - m;
    const double H = std::sqrt(r.x() * r.x() + r.y() * r.y());
    const double V = r.z();
    if (j >= 1) {
      h[j] = TrendLetter(H, hPrev, trend_[j]) == 0 ? 0 : 1;
      switch (TrendLetter(V, vPrev, trend_[j])) {
        case 'b': v[j] = -2; break;
        case 'u': v[j] = 2; break;
        case 0: v[j] = 0; break;
        // Between crossings the last state is held, so v changes only at a crossing or on becoming
        // flat.
        default: v[j] = v[j - 1]; break;
      }
    }
    hPrev = H;
    vPrev = V;
  }
  std::vector<int> dv(n, 0);
  for (int j = 1; j < n; ++j) dv[j] = v[j] - v[j - 1];
  constexpr int kWindow = 101;
  rhythm_.assign(n, 0.0);
  long long sum = 0;
  for (int l = 0; l < n; ++l) {
    sum += std::abs(dv[l]);
    if (l >= kWindow) sum -= std::abs(dv[l - kWindow]);
    // A swing from 2 to -2 and back adds 4 + 4 = 8 to the sum, so this is full swings per unit of
    // time. With a step of 0.01, two swings in 101 points give 16 / 8.08, about 1.98. The value
    // belongs to the window's centre; 50 points at each end stay 0.
    if (l >= kWindow - 1) rhythm_[l - kWindow / 2] = sum / (kWindow * gridStep_ * 8.0);
  }
  std::vector<uint8_t> fast(n, 0), slow(n, 0), irregular(n, 0), quiet(n, 0);
  for (int l = 0; l < n; ++l) {
    const double F = rhythm_[l];
    const double dF = l == 0 ? 0.0 : std::fabs(rhythm_[l] - rhythm_[l - 1]);
    // The tests run in order and each point sets exactly one track. The limit on dF keeps out
    // points where the rate is changing quickly.
    if (fastLow_ < F && F < 12.0 && dF < 0.3)
      fast[l] = 1;
    else if (slowLow_ < F && F < 4.0 && dF < 0.6)
      slow[l] = 1;
    else if (v[l] != 0 || h[l] != 0)
      irregular[l] = 1;
    else
      quiet[l] = 1;
  }
  const int rhythmSpan = static_cast<int>(10 / gridStep_);
  // Growing before shrinking closes short gaps in the rhythmic tracks. The quiet and irregular
  // tracks below use the opposite order, which removes short isolated runs.
  fast = WindowOp(WindowOp(fast, rhythmSpan, true), rhythmSpan, false);
  slow = WindowOp(WindowOp(slow, rhythmSpan, true), rhythmSpan, false);
  const int quietSpan = static_cast<int>(0.2 / gridStep_);
  quiet = WindowOp(WindowOp(quiet, quietSpan, false), quietSpan, true);
  const int irregularSpan = static_cast<int>(5 / gridStep_);
  irregular = WindowOp(WindowOp(irregular, irregularSpan, false), irregularSpan, true);
  labels_.resize(n);
  // After the clean-up a point may be set in several tracks or in none. The order settles the
  // first case, with fast rhythm winning; the second stays unclassified.
  for (int l = 0; l < n; ++l)
    labels_[l] = fast[l]        ? kMotionFastRhythmic
                 : slow[l]      ? kMotionSlowRhythmic
                 : quiet[l]     ? kMotionQuiet
                 : irregular[l] ? kMotionIrregular
                                : kMotionUnclassified;
}

uint16_t MotionClassifier::MajorityClass() const {
  if (labels_.empty()) return kMotionUnclassified;
  std::array<std::pair<uint16_t, long long>, 5> counts{{{kMotionFastRhythmic, 0},
                                                        {kMotionSlowRhythmic, 0},
                                                        {kMotionQuiet, 0},
                                                        {kMotionIrregular, 0},
                                                        {kMotionUnclassified, 0}}};
  for (uint16_t l : labels_)
    for (auto& c : counts)
      if (c.first == l) ++c.second;
  // The sort is stable, so on a tie the class listed earlier above wins.
  std::stable_sort(counts.begin(), counts.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  // A rhythmic runner-up beats irregular motion if it has more than half its count. Against 100
  // irregular points, 60 slow ones win but 50 do not.
  if (counts[0].first == kMotionIrregular &&
      (counts[1].first == kMotionSlowRhythmic || counts[1].first == kMotionFastRhythmic) &&
      counts[1].second > counts[0].second / 2.0)
    return counts[1].first;
  return counts[0].first;
}

uint16_t MotionClassifier::ClassAt(double t) const {
  if (gridTimes_.empty() || labels_.empty()) return kMotionUnclassified;
  const int n = static_cast<int>(gridTimes_.size());
  const int i = GyroProcessImpl::IndexSearch(gridTimes_.data(), n, 0, t);
  // Joins the labels of both neighbouring grid points, so the result can carry two classes at
  // once; test it with a mask, not for equality.
  if (i + 1 < n && i + 1 < static_cast<int>(labels_.size())) return labels_[i] | labels_[i + 1];
  return labels_.back();
}

std::vector<std::pair<double, double>> MotionClassifier::ClassSegments(uint16_t mask,
                                                                       double x) const {
  std::vector<std::pair<double, double>> out;
  const std::size_t n = std::min(gridTimes_.size(), labels_.size());
  if (n == 0) return out;
  std::vector<double> on(n);
  for (std::size_t i = 0; i < n; ++i) on[i] = (mask & labels_[i] & 0xFF) ? 1.0 : 0.0;
  // Removes flips that last one point: 0 1 0 becomes 0 0 0, so they do not open or split a
  // segment.
  for (std::size_t i = 2; i < n; ++i)
    if (on[i - 1] != on[i - 2] && on[i - 1] != on[i]) on[i - 1] = on[i - 2];
  double start = 0.0;
  bool open = false;
  for (std::size_t i = 1; i < n; ++i) {
    const double d = on[i] - on[i - 1];
    if (d > 0) {
      start = gridTimes_[i];
      open = true;
    } else if (d < 0) {
      out.emplace_back(open ? start : 0.0, gridTimes_[i]);
      open = false;
    }
  }
  // Merging comes before the length test so that close pieces can survive together. With x = 1,
  // segments 2 to 2.6 and 3 to 3.7 become 2 to 3.7 and are kept, though each alone is too short.
  // The index stays put after a merge to test the next gap.
  for (std::size_t i = 0; i + 1 < out.size();) {
    if (out[i + 1].first - out[i].second < x) {
      out[i].second = out[i + 1].second;
      out.erase(out.begin() + static_cast<long>(i) + 1);
    } else {
      ++i;
    }
  }
  out.erase(std::remove_if(out.begin(), out.end(),
                           [x](const auto& s) { return s.second - s.first < x; }),
            out.end());
  return out;
}

// The vectors are in the world frame at grid times, not at the input sample times.
void MotionClassifier::ExportGrid(std::vector<double>& times,
                                  std::vector<Eigen::Vector3d>& vectors) const {
  times = gridTimes_;
  vectors = world_;
}

}  // namespace Stabilizer
}  // namespace cor
