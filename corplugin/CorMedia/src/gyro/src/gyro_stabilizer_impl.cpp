/*
 * Turns gyro samples into orientations stored by time, and reads rotations back from that store. A
 * sample goes through the spike filter, the low-pass filter if it is on, the axis remap and the
 * orientation filter before it is stored. A backward pass then blends a second estimate into the
 * stored ones, so it needs the forward pass first. The smoothed feed joins the same path with
 * averaged samples, while ready-made orientations go straight to the store. The filters and the
 * store carry state from call to call, and the prepared flag keeps samples from being remapped
 * twice.
 */
#include <cmath>
#include <cstddef>

#include "cormedia_gyro/gyro_stabilizer.h"
#include "cormedia_gyro/gyro_type_tables.h"
#include "cormedia_gyro/orientation_filters.h"
#include "gyrostab/gravity.h"
#include "gyrostab/orientation.h"
#include "gyrostab/vector_kernels.h"

namespace cormedia::Stabilizer {
namespace {

constexpr double kSpikeThreshold = 15.0;  // rad/s
constexpr double kSpikeFactor = 3.0;      // bound 3 x 15^2 = 675 (rad/s)^2

// Takes the sample rate before the cut-off, while the library call takes the cut-off first.
std::vector<double> DesignTaps(double fs, double fc, unsigned int n) {
  std::vector<double> taps;
  cor::DesignLowPassFIR(taps, fc, fs, static_cast<int>(n));
  return taps;
}

// Normalised because rounding in the filter's matrix can leave the quaternion slightly off unit
// length.
Eigen::Quaterniond FilterQuaternion(const cor::Stabilizer::IGyroFilterBase& f) {
  return Eigen::Quaterniond(f.R).normalized();
}

// The look-at basis of f about the up axis (0, 0, 1), as a quaternion.
Eigen::Quaterniond LookAtBasis(const Eigen::Vector3d& f) {
  Eigen::Matrix3d l;
  cor::LookAtMatrix(l, f, Eigen::Vector3d::UnitZ());
  return Eigen::Quaterniond(l);
}

// Gyro type 3 gets -30 degrees about z, the others nothing. It is applied when a matrix is read
// and is not in the store, so GetQuaternion's result lacks it.
Eigen::Matrix3d GyroTypeCorrection(int gyroType) {
  if (gyroType != 3) return Eigen::Matrix3d::Identity();
  return Eigen::AngleAxisd(-30.0 * 3.141592653589793 / 180.0, Eigen::Vector3d::UnitZ()).toRotationMatrix();
}

}  // namespace

GyroStabilizerImpl::GyroStabilizerImpl(int gyroType, int filterType, int option)
    : filter(CreateGyroFilter(filterType, option)),
      preFilter(std::make_shared<cor::GyroFilterFIR>(DesignTaps(300.0, 20.0, 13), 13)),
      spikeFilter(std::make_shared<cor::JitterFilter>(kSpikeThreshold, kSpikeFactor)),
      gyroType(gyroType),
      option(option),
      filterType(filterType) {
  // The filter may be null, which the feed methods report with -1.
  if (filter) filter->Reset();
}

GyroStabilizerImpl::~GyroStabilizerImpl() = default;

cor::GyroSample GyroStabilizerImpl::Remapped(cor::GyroSample s, bool prepared) const {
  if (!prepared) RemapSample(s, gyroType);
  return s;
}

// Gives 1 while the spike filter has nothing to hand out, -1 without a filter or while the
// low-pass filter fills, and otherwise the orientation filter's own result. Nothing is stored in
// the first three cases.
int GyroStabilizerImpl::FeedSample(const cor::GyroSample& sample, bool prepared) {
  if (!filter) return -1;
  ++fedCount;
  cor::GyroSample working;
  // The spike filter hands out the sample before this one (its first two
  // calls none): the orientation filtered is that sample's, stored at its
  // own time, as the export's gyro process stores it. (Stored at this
  // sample's time, the path lagged a sample, and led one in the backward
  // pass: on a 200 Hz gyro turning 60 degrees a second the stabilised
  // picture was 0.6 degrees off the export's at a clip's start.)
  if (!spikeFilter->Filter(sample, working)) return 1;
  if (preFilterOn) {
    working = preFilter->Filter(working);
    // The low-pass filter is fed before this test so that it can fill. fedCount includes the two
    // calls the spike filter swallowed: with 13 taps, calls 3 to 12 end here and the 13th is the
    // first to be stored.
    if (fedCount < static_cast<int>(preFilter->coefficients().size())) return -1;
  }
  working = Remapped(working, prepared);
  const int r = filter->ProcessSample(working);
  Store(FilterQuaternion(*filter), working.timestamp);
  lastSampleTime = working.timestamp;
  return r;
}

int GyroStabilizerImpl::FeedSampleBackward(const cor::GyroSample& sample, bool prepared) {
  if (!filter) return -1;
  if (times.empty()) return 0;
  const double first = times.front(), last = times.back();
  const int n = static_cast<int>(times.size());
  // As forward: the spike filter hands out the sample before (in this pass
  // the later one), whose own time places its orientation and weighs the
  // blend.
  cor::GyroSample s = sample;
  if (!spikeFilter->Filter(s, s)) return 0;
  const double t = s.timestamp;
  // Runs from 0 at the last stored time to 1 at the first: with times from 0 to 10, t = 2.5 gives
  // 0.75.
  const double c = (last - t) / (last - first);
  // Puts the cursor on the last entry, from where each later sample moves it down by one. The
  // orientation filter is not run for these samples.
  if (t >= last) {
    lookupCursor = n - 1;
  } else {
    s = Remapped(s, prepared);
    filter->ProcessSample(s);
    const Eigen::Quaterniond q = FilterQuaternion(*filter);
    lookupCursor -= 1;
    // The last entry is left unblended, and a sample earlier than the first stored time has c
    // above 1 and is passed over.
    if (lookupCursor >= 0 && lookupCursor < n - 1 && c <= 1.0) {
      // The cursor assumes one stored entry per sample. Where an entry is missing the times
      // differ, and the bisection finds the place again; the tolerance is so small that in
      // practice the times must be equal.
      if (std::fabs(times[static_cast<std::size_t>(lookupCursor)] - t) > 1e-16) lookupCursor = Bisect(t, 0, n);
      if (lookupCursor >= 0 && static_cast<std::size_t>(lookupCursor) < orientations.size()) {
        Eigen::Quaterniond& o = orientations[static_cast<std::size_t>(lookupCursor)];
        o = Slerp(o, q, c);
      }
    }
  }
  lastSampleTime = t;
  return 0;
}

int GyroStabilizerImpl::Process(const std::vector<cor::GyroSample>& samples, bool bidirectional, bool prepared) {
  storeLimit = static_cast<int>(samples.size());
  for (const cor::GyroSample& s : samples) FeedSample(s, prepared);
  if (bidirectional) {
    // The backward pass's spike filter starts anew from the last sample.
    spikeFilter->Reset();
    // Reverse order gives the falling times that the backward feed's cursor counts on.
    for (auto it = samples.rbegin(); it != samples.rend(); ++it) FeedSampleBackward(*it, prepared);
  }
  calcMainRotation(mainRotation, samples, gyroType, prepared);
  return 0;
}

void GyroStabilizerImpl::calcMainRotation(Eigen::Quaterniond& out, const std::vector<cor::GyroSample>& samples,
                                          int gyroType, bool prepared) {
  std::vector<Eigen::Vector3d> accel;
  accel.reserve(samples.size());
  // Each sample is copied, so the remap does not reach the caller's data.
  for (cor::GyroSample s : samples) {
    if (!prepared) RemapSample(s, gyroType);
    accel.push_back(s.accel);
  }
  Eigen::Vector3d g;
  cor::DominantAxisMean(g, accel, cor::AnglePrecision::kSingle);
  Eigen::Quaterniond q0 = Eigen::Quaterniond::Identity();
  // A zero or non-finite mean has no direction to normalise, so q0 then stays the identity.
  // Otherwise q0 turns (0, 0, -1) onto the mean acceleration.
  if (g.squaredNorm() > 0 && g.allFinite()) q0.setFromTwoVectors(Eigen::Vector3d(0, 0, -1), g.normalized());
  // Brings the fixed direction (-1, 0, 0) into q0's frame, where the look-at basis is built; the
  // product with q0 leads back out. For a mean along (0, 0, -1), q0 is the identity and f stays
  // (-1, 0, 0).
  const Eigen::Vector3d f = q0.conjugate() * Eigen::Vector3d(-1, 0, 0);
  out = q0 * LookAtBasis(f);
}

int GyroStabilizerImpl::ProcessWithDefaults(const std::vector<cor::GyroSample>& samples,
                                            const std::vector<double>& frameTimes, bool directionFlag,
                                            const Eigen::Vector3d& direction) {
  storeLimit = static_cast<int>(samples.size());
  if (!filter) return 0;
  Eigen::Quaterniond p = Eigen::Quaterniond::Identity();
  std::vector<std::size_t> markers;
  // A timestamp of -1e-4 or less marks the start of a block of samples for one frame. Samples
  // ahead of the first marker are not used.
  for (std::size_t i = 0; i < samples.size(); ++i)
    if (samples[i].timestamp <= -1e-4) markers.push_back(i);
  // Closes the last block, so that markers[m + 1] exists for each block.
  markers.push_back(samples.size());
  for (std::size_t m = 0; m + 1 < markers.size(); ++m) {
    filter->Reset();
    spikeFilter->Reset();
    // The marker carries its frame number, counted from 1, in accel.x: 3 selects frameTimes[2].
    // The test below also drops a number that is not finite.
    const double frame = std::round(samples[markers[m]].accel.x());
    if (!(frame >= 1.0 && frame <= static_cast<double>(frameTimes.size()))) continue;
    const int k = static_cast<int>(frame);
    const double T = frameTimes[static_cast<std::size_t>(k - 1)];
    // Stands for no earlier sample in this block. p, by contrast, carries over from the block
    // before and is the result if this block has no samples.
    double l = -1.0;
    bool found = false;
    Eigen::Quaterniond o = p;
    for (std::size_t j = markers[m] + 1; j < markers[m + 1]; ++j) {
      cor::GyroSample s = samples[j];
      spikeFilter->Filter(s, s);
      RemapSample(s, gyroType);
      filter->ProcessSample(s);
      const Eigen::Quaterniond q = FilterQuaternion(*filter);
      const double u = s.timestamp;
      // Looks for the first pair of samples with T in [l, u). If the block's first sample already
      // lies past T, its orientation is taken as it is.
      if (T < u && T >= l) {
        o = l <= -1.0 ? q : Slerp(p, q, 1.0 - (T - l) / (u - l));
        found = true;
        break;
      }
      p = q;
      l = u;
    }
    if (!found) o = p;
    if (directionFlag) o = o * LookAtBasis(o.conjugate() * direction);
    // The key is the frame number and not a time in seconds.
    Store(o, static_cast<double>(k));
  }
  return 0;
}

bool GyroStabilizerImpl::FeedCentred(const std::deque<cor::GyroSample>& window,
                                     const std::deque<Eigen::Quaterniond>& steps) {
  Eigen::Vector3d mean;
  if (!cor::CompensatedDequeAverage(window, steps, mean)) return false;
  // The centre of the window, index 2 of 5, supplies the time and the gyro rate; only its
  // acceleration is replaced by the mean. The window holds remapped samples, hence prepared is
  // true in the feed.
  cor::GyroSample s = window[(window.size() - 1) / 2];
  s.accel = mean;
  FeedSample(s, true);
  return true;
}

int GyroStabilizerImpl::FeedSampleSmoothed(const cor::GyroSample& sample, bool prepared) {
  const cor::GyroSample s = Remapped(sample, prepared);
  if (!smoothingWindow.empty()) {
    const cor::GyroSample& n = smoothingWindow.back();
    // The mean rate of the two samples times the time between them, negated. Rates of 0.2 and 0.4
    // rad/s at 5 ms apart give a turn of 0.0015 rad. Below 1e-10 the axis v / a would be
    // ill-defined, so the identity is used.
    const Eigen::Vector3d v = -(n.gyro + s.gyro) / 2.0 * (s.timestamp - n.timestamp);
    const double a = v.norm();
    smoothingIncrements.push_back(a <= 1e-10 ? Eigen::Quaterniond::Identity()
                                             : Eigen::Quaterniond(Eigen::AngleAxisd(a, v / a)));
  }
  smoothingWindow.push_back(s);
  if (static_cast<long long>(smoothingWindow.size()) > smoothingWindowLength) {
    smoothingWindow.pop_front();
    // Keeps one increment fewer than samples, each joining two neighbours.
    if (!smoothingIncrements.empty()) smoothingIncrements.pop_front();
  }
  // While the window grows, sizes 1, 3 and 5 have samples 0, 1 and 2 at the centre, and an even
  // size would repeat a centre. Once the window is full, each new sample feeds one, half a window
  // late.
  if (smoothingWindow.size() % 2 == 1) FeedCentred(smoothingWindow, smoothingIncrements);
  return 0;
}

int GyroStabilizerImpl::FlushSmoothedSamples() {
  // Dropping two samples from the front moves the centre on by one: a window of 5 shrinks to 3 and
  // then 1, which feeds its fourth and fifth samples.
  while (smoothingIncrements.size() > 1) {
    for (int i = 0; i < 2; ++i) {
      smoothingWindow.pop_front();
      smoothingIncrements.pop_front();
    }
    FeedCentred(smoothingWindow, smoothingIncrements);
  }
  return 0;
}

int GyroStabilizerImpl::FeedOrientationSample(const OrientedGyroSample& record) {
  if (!filter) return -1;
  Eigen::Matrix3d m1, m2;
  m1 << 0, -1, 0, 0, 0, -1, -1, 0, 0;
  m2 = Eigen::Vector3d(1, 1, -1).asDiagonal();
  const Eigen::Matrix3d r = record.orientation.normalized().toRotationMatrix();
  // Bypasses the filters. m1 and m2 each have determinant -1, so the product with the inverse of r
  // is again a rotation; a sign changed in just one of them would make it a reflection, which no
  // quaternion can hold.
  Store(Eigen::Quaterniond(Eigen::Matrix3d(m1 * r.transpose() * m2)), record.sample.timestamp);
  return 0;
}

void GyroStabilizerImpl::PreprocessSamples(std::vector<cor::GyroSample>& samples) const {
  for (cor::GyroSample& s : samples) RemapSample(s, gyroType);
  cor::CompensateSampleVectors(samples, static_cast<int>(static_cast<unsigned int>(smoothingWindowLength - 1) >> 1));
}

int GyroStabilizerImpl::GetRotationMatrix(Eigen::Matrix3d& out, double t) {
  Eigen::Quaterniond q;
  GetQuaternion(q, t);
  out = q.toRotationMatrix() * GyroTypeCorrection(gyroType);
  return 0;
}

int GyroStabilizerImpl::GetFilterRotationMatrix(Eigen::Matrix3d& out, double t) {
  if (!filter) return -1;
  // Asks the orientation filter itself, so the result rests on its present state and not on the
  // store.
  const int r = filter->PredictOrientation(t, out);
  out = out * GyroTypeCorrection(gyroType);
  return r;
}

int GyroStabilizerImpl::SetupPreFilter(double sampleRate, double cutoff, unsigned int taps) {
  // FeedSample waits for as many calls as there are taps, so a longer filter also delays the first
  // stored orientation after a reset.
  preFilter->SetCoefficients(DesignTaps(sampleRate, cutoff, taps), taps);
  return 0;
}

void GyroStabilizerImpl::SetSmoothingHalfWindow(unsigned int n) {
  // 2n + 1 samples, kept within an int.
  const unsigned int limit = (static_cast<unsigned int>(INT32_MAX) - 1) / 2;
  smoothingWindowLength = static_cast<int>(2 * (n > limit ? limit : n) + 1);
}

// The gyro type, the low-pass taps and the smoothing window length survive, while the low-pass
// filter is switched off and has to be enabled again.
int GyroStabilizerImpl::Reset() {
  if (filter) filter->Reset();
  orientations.clear();
  times.clear();
  smoothingWindow.clear();
  smoothingIncrements.clear();
  forwardLookup = 1;
  outputCount = 0;
  lookupCursor = 0;
  fedCount = 0;
  preFilterOn = false;
  return 0;
}

}  // namespace cormedia::Stabilizer
