/*
 * Turns timed pointer positions into a velocity estimate. VelocityTracker keeps the current ids
 * and the active pointer, drops the strategy's memory after a pause, and hands each movement to
 * the one strategy built by createStrategy. The least-squares and legacy strategies store
 * movements in a ring and do their work when getEstimator walks it; the integrating one updates a
 * filtered state per pointer as movements arrive. The result is a polynomial in seconds around the
 * estimate's time: coefficient 0 is the position, coefficient 1 the velocity that getVelocity
 * reads. Positions go by slot: positions[i] belongs to the id in slot i.
 */
#include "Input/private/VelocityTracker.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Core/Assertion.h"
#include "Input/InputEvent.h"

namespace Oryol {
namespace _priv {

namespace {
// Pointers whose last movement is this old are taken to have stopped.
constexpr int64 kAssumePointerStoppedTime = 40000;
// Least squares: samples older than this are not fitted.
constexpr int64 kLsqHorizon = 300000;
// Legacy: history window and the shortest duration used.
constexpr int64 kLegacyHorizon = 200000;
constexpr int64 kLegacyMinDuration = 10000;
// Integrating: movements closer than this to the last one are ignored.
constexpr int64 kIntegratingMinDelta = 2000;
// In seconds. A sample 0.010 s after the last one gets alpha 0.010 / 0.020 = 0.5; longer gaps push
// alpha towards 1, so old values fade by elapsed time and not by sample count.
constexpr float32 kIntegratingFilterTimeConstant = 0.010f;
}  // namespace

// ---------------------------------------------------------------- pointerIdSet

void pointerIdSet::clear() {
  // nextOrder_ is not rewound: only the relative size of the orders matters.
  for (slot& s : slots_) s = slot();
  count_ = 0;
}

int32 pointerIdSet::slotOf(int64 id) const {
  for (int32 i = 0; i < MaxIds; i++) {
    if (slots_[i].used && slots_[i].id == id) return i;
  }
  return -1;
}

// Takes the first free slot, so a slot number says nothing about age; order does. Adding 5 and 6,
// removing 5 and adding 7 leaves 7 in slot 0 and 6 in slot 1, while idsInOrder yields 6, 7.
// Present ids keep their slot, which positions stored by slot depend on.
void pointerIdSet::add(int64 id) {
  if (contains(id)) return;
  for (slot& s : slots_) {
    if (!s.used) {
      s.used = true;
      s.id = id;
      s.order = nextOrder_++;
      count_++;
      return;
    }
  }
  o_error("failed add id: %lld, id set full\n", static_cast<long long>(id));
}

void pointerIdSet::remove(int64 id) {
  const int32 i = slotOf(id);
  if (i < 0) return;
  slots_[i] = slot();
  count_--;
}

int32 pointerIdSet::indexOf(int64 id) const {
  const int32 i = slotOf(id);
  if (i < 0) o_error("id: %lld not found in set\n", static_cast<long long>(id));
  return i;
}

int64 pointerIdSet::first() const {
  int32 best = -1;
  for (int32 i = 0; i < MaxIds; i++) {
    if (slots_[i].used && (best < 0 || slots_[i].order < slots_[best].order)) best = i;
  }
  if (best < 0) o_error("no id in set\n");
  return slots_[best].id;
}

int64 pointerIdSet::last() const {
  int32 best = -1;
  for (int32 i = 0; i < MaxIds; i++) {
    if (slots_[i].used && (best < 0 || slots_[i].order > slots_[best].order)) best = i;
  }
  if (best < 0) o_error("no id in set\n");
  return slots_[best].id;
}

int32 pointerIdSet::idsInOrder(int64* out) const {
  int32 n = 0;
  // Orders start at 1, so 0 lies below every used slot. Each round picks the smallest order above
  // the previous pick; out needs room for count() ids.
  uint64 after = 0;
  for (int32 k = 0; k < count_; k++) {
    int32 best = -1;
    for (int32 i = 0; i < MaxIds; i++) {
      if (slots_[i].used && slots_[i].order > after &&
          (best < 0 || slots_[i].order < slots_[best].order)) {
        best = i;
      }
    }
    if (best < 0) break;
    out[n++] = slots_[best].id;
    after = slots_[best].order;
  }
  return n;
}

// ----------------------------------------------------------- movementHistory

void movementHistory::clear() {
  // Emptying one set is enough: the next add writes movement 1, and a walk backwards stops at
  // movement 0 because it holds no ids. The others keep old data that is out of reach until
  // overwritten.
  index = 0;
  movements[0].ids.clear();
}

// The ring strategies stop at the first movement that lacks the id, so removing it from the newest
// one hides all its earlier samples too. If the pointer returns, its history starts after this
// movement.
void movementHistory::clearPointers(const pointerIdSet& ids) {
  int64 list[pointerIdSet::MaxIds];
  const int32 n = ids.idsInOrder(list);
  for (int32 i = 0; i < n; i++) movements[index].ids.remove(list[i]);
}

void movementHistory::add(int64 eventTime, const pointerIdSet& ids, const glm::vec2* positions) {
  // Advances before writing, so index stays on the newest movement; from 19 it wraps to 0 and
  // overwrites the oldest.
  if (++index == HistorySize) index = 0;
  movement& m = movements[index];
  m.eventTime = eventTime;
  m.ids = ids;
  for (int32 i = 0; i < pointerIdSet::MaxIds; i++) {
    // The caller need only fill the used slots; the others are not read.
    m.positions[i] = ids.slotUsed(i) ? positions[i] : glm::vec2(0.0f);
  }
}

// ------------------------------------------------------------- least squares

namespace {

float32 vectorDot(const float32* a, const float32* b, int32 m) {
  float32 r = 0;
  for (int32 i = 0; i < m; i++) r += a[i] * b[i];
  return r;
}

float32 vectorNorm(const float32* a, int32 m) {
  float32 r = 0;
  for (int32 i = 0; i < m; i++) r += a[i] * a[i];
  return std::sqrt(r);
}

// Weighted least-squares fit of y(x) with n coefficients over m samples,
// through a QR decomposition by Gram-Schmidt. False when the samples do not
// span n dimensions.
bool solveLeastSquares(const float32* x, const float32* y, const float32* w, int32 m, int32 n,
                       float32* outB, float32* outDet) {
  // a and q are stored column by column, m values each; column i of a is w * x^i. Weighting both a
  // and y makes the fit minimise the sum of (w * error)^2, so weight 0.5 counts an error a quarter
  // as much as weight 1.
  std::vector<float32> a(n * m), q(n * m), r(n * n);
  for (int32 h = 0; h < m; h++) {
    a[h] = w[h];
    for (int32 i = 1; i < n; i++) a[i * m + h] = a[(i - 1) * m + h] * x[h];
  }
  for (int32 j = 0; j < n; j++) {
    for (int32 h = 0; h < m; h++) q[j * m + h] = a[j * m + h];
    // Removes the part of column j that lies along the finished unit columns, leaving only its new
    // direction.
    for (int32 i = 0; i < j; i++) {
      const float32 dot = vectorDot(&q[j * m], &q[i * m], m);
      for (int32 h = 0; h < m; h++) q[j * m + h] -= dot * q[i * m + h];
    }
    const float32 norm = vectorNorm(&q[j * m], m);
    // A remainder near zero means the column adds no new direction, as when all samples share one
    // time. Stopping here also keeps the divisions by norm and by the diagonal of r away from
    // zero.
    if (norm < 0.000001f) return false;
    const float32 invNorm = 1.0f / norm;
    for (int32 h = 0; h < m; h++) q[j * m + h] *= invNorm;
    for (int32 i = 0; i < n; i++) r[j * n + i] = i < j ? 0.0f : vectorDot(&q[j * m], &a[i * m], m);
  }
  std::vector<float32> wy(m);
  for (int32 h = 0; h < m; h++) wy[h] = y[h] * w[h];
  // r is upper triangular, so the highest coefficient comes out first and each lower one subtracts
  // those already solved.
  for (int32 i = n - 1; i >= 0; i--) {
    outB[i] = vectorDot(&q[i * m], wy.data(), m);
    for (int32 j = n - 1; j > i; j--) outB[i] -= r[i * n + j] * outB[j];
    outB[i] /= r[i * n + i];
  }
  // outDet is the weighted share of the variation in y that the fit explains: 1 for an exact fit,
  // lower as the residuals grow. When y hardly varies, as for a resting pointer, the ratio would
  // mean nothing and 1 is used.
  float32 ymean = 0;
  for (int32 h = 0; h < m; h++) ymean += y[h];
  ymean /= static_cast<float32>(m);
  float32 sserr = 0, sstot = 0;
  for (int32 h = 0; h < m; h++) {
    float32 err = y[h] - outB[0];
    float32 term = 1;
    for (int32 i = 1; i < n; i++) {
      term *= x[h];
      err -= term * outB[i];
    }
    sserr += w[h] * w[h] * err * err;
    const float32 var = y[h] - ymean;
    sstot += w[h] * w[h] * var * var;
  }
  *outDet = sstot > 0.000001f ? 1.0f - (sserr / sstot) : 1.0f;
  return true;
}

}  // namespace

LeastSquaresVelocityTrackerStrategy::LeastSquaresVelocityTrackerStrategy(int32 degree, int32 weighting)
    : degree_(degree), weighting_(weighting) {}

// Weights lie between 0.5 and 1 and depend on times in milliseconds. index is a position in the
// ring, not an age.
float32 LeastSquaresVelocityTrackerStrategy::chooseWeight(int32 index) const {
  switch (weighting_) {
    case WeightingDelta: {
      // The newest movement has no successor to measure against. Others gain weight with the time
      // until the next movement, so dense bursts count less: 4 ms gives 0.5 + 4 * 0.05 = 0.7, 10
      // ms or more gives 1.
      if (index == history_.index) return 1.0f;
      const int32 next = (index + 1) % HistorySize;
      const float32 d = static_cast<float32>(history_.movements[next].eventTime - history_.movements[index].eventTime) * 0.001f;
      if (d < 0) return 0.5f;
      if (d < 10) return 0.5f + d * 0.05f;
      return 1.0f;
    }
    case WeightingCentral: {
      // Favours samples 10 to 50 ms old and ramps down on both sides: an age of 4 ms gives 0.7, 55
      // ms gives 0.5 + 5 * 0.05 = 0.75.
      const float32 a = static_cast<float32>(history_.movements[history_.index].eventTime - history_.movements[index].eventTime) * 0.001f;
      if (a < 0) return 0.5f;
      if (a < 10) return 0.5f + a * 0.05f;
      if (a < 50) return 1.0f;
      if (a < 60) return 0.5f + (60 - a) * 0.05f;
      return 0.5f;
    }
    case WeightingRecent: {
      // Full weight below 50 ms, then a slower ramp: 80 ms gives 0.5 + 20 * 0.01 = 0.7.
      const float32 a = static_cast<float32>(history_.movements[history_.index].eventTime - history_.movements[index].eventTime) * 0.001f;
      if (a < 50) return 1.0f;
      if (a < 100) return 0.5f + (100 - a) * 0.01f;
      return 0.5f;
    }
    default:
      return 1.0f;
  }
}

// Fits x and y separately against time. Two samples 10 ms apart, at x 90 and then 100, give t =
// -0.01 and 0, hence a line with position 100 and velocity 1000 pixels per second. The result is
// false only when the newest movement lacks the id.
bool LeastSquaresVelocityTrackerStrategy::getEstimator(int64 id, VelocityEstimator* out) const {
  *out = VelocityEstimator();
  float32 x[HistorySize], y[HistorySize], w[HistorySize], t[HistorySize];
  int32 m = 0;
  int32 index = history_.index;
  const movementHistory::movement& newest = history_.movements[history_.index];
  // Ends at the first movement without the id or beyond the horizon, so samples behind a gap are
  // left out even if recent. The count limit stops a full ring from being walked twice.
  do {
    const movementHistory::movement& mv = history_.movements[index];
    if (!mv.ids.contains(id)) break;
    const int64 age = newest.eventTime - mv.eventTime;
    if (age > kLsqHorizon) break;
    const glm::vec2& p = mv.position(id);
    x[m] = p.x;
    y[m] = p.y;
    w[m] = chooseWeight(index);
    // The age is taken in int64 before the conversion, since a large raw timestamp would lose its
    // microseconds in float32. An age of 8000 becomes -0.008.
    t[m] = -static_cast<float32>(age) * 0.000001f;
    index = (index == 0 ? HistorySize : index) - 1;
  } while (++m < HistorySize);
  if (m == 0) return false;

  int32 degree = degree_;
  // A polynomial of degree d needs d + 1 samples: with two samples, degree 2 drops to a line.
  if (degree > m - 1) degree = m - 1;
  if (degree >= 1) {
    float32 xdet = 0, ydet = 0;
    const int32 n = degree + 1;
    if (solveLeastSquares(t, x, w, m, n, out->xCoeff, &xdet) &&
        solveLeastSquares(t, y, w, m, n, out->yCoeff, &ydet)) {
      out->time = newest.eventTime;
      out->degree = static_cast<uint32>(degree);
      // Both axes must fit well for a high value: 0.9 and 0.8 give 0.72.
      out->confidence = xdet * ydet;
      return true;
    }
  }
  *out = VelocityEstimator();
  // Reached with a single sample or when either fit fails. The reset above drops coefficients that
  // a successful x fit may have left; x[0] and y[0] are the newest position.
  out->xCoeff[0] = x[0];
  out->yCoeff[0] = y[0];
  out->time = newest.eventTime;
  out->degree = 0;
  out->confidence = 1;
  return true;
}

// --------------------------------------------------------------- integrating

IntegratingVelocityTrackerStrategy::IntegratingVelocityTrackerStrategy(int32 degree) : degree_(degree) {}

// Entries stay in states_: addMovement initialises a state again whenever its id is missing from
// ids_, and getEstimator looks at ids_ first.
void IntegratingVelocityTrackerStrategy::clear() { ids_.clear(); }

void IntegratingVelocityTrackerStrategy::clearPointers(const pointerIdSet& ids) {
  int64 list[pointerIdSet::MaxIds];
  const int32 n = ids.idsInOrder(list);
  for (int32 i = 0; i < n; i++) ids_.remove(list[i]);
}

void IntegratingVelocityTrackerStrategy::initState(state& s, int64 time, float32 x, float32 y) const {
  s = state();
  s.updateTime = time;
  s.xpos = x;
  s.ypos = y;
}

void IntegratingVelocityTrackerStrategy::updateState(state& s, int64 time, float32 x, float32 y) const {
  // An ignored sample changes neither position nor time, so the next step is measured from the
  // last accepted one. With updateTime 10000, a sample at 12000 is dropped and one at 12001 is
  // used. This also keeps dt above zero for the divisions.
  if (time <= s.updateTime + kIntegratingMinDelta) return;
  const float32 dt = static_cast<float32>(time - s.updateTime) * 0.000001f;
  s.updateTime = time;
  const float32 xvel = (x - s.xpos) / dt;
  const float32 yvel = (y - s.ypos) / dt;
  // The first step has no earlier velocity to blend with, so it is taken unfiltered.
  if (s.degree == 0) {
    s.xvel = xvel;
    s.yvel = yvel;
    s.degree = 1;
  } else {
    const float32 alpha = dt / (kIntegratingFilterTimeConstant + dt);
    if (degree_ == 1) {
      s.xvel += (xvel - s.xvel) * alpha;
      s.yvel += (yvel - s.yvel) * alpha;
    } else {
      const float32 xaccel = (xvel - s.xvel) / dt;
      const float32 yaccel = (yvel - s.yvel) / dt;
      if (s.degree == 1) {
        s.xaccel = xaccel;
        s.yaccel = yaccel;
        s.degree = 2;
      } else {
        s.xaccel += (xaccel - s.xaccel) * alpha;
        s.yaccel += (yaccel - s.yaccel) * alpha;
      }
      // Runs after the acceleration update, which needs the old velocity. On the first
      // acceleration step xaccel * dt is just the velocity difference, so the result equals the
      // degree 1 blend; later steps use the smoothed acceleration.
      s.xvel += (s.xaccel * dt) * alpha;
      s.yvel += (s.yaccel * dt) * alpha;
    }
  }
  s.xpos = x;
  s.ypos = y;
}

void IntegratingVelocityTrackerStrategy::addMovement(int64 eventTime, const pointerIdSet& ids,
                                                     const glm::vec2* positions) {
  int64 list[pointerIdSet::MaxIds];
  const int32 n = ids.idsInOrder(list);
  for (int32 i = 0; i < n; i++) {
    const glm::vec2& p = positions[ids.indexOf(list[i])];
    state& s = states_[list[i]];
    // ids_ still holds the previous movement's set here, so it may be replaced only after the
    // loop. A pointer that is new or back after a break starts afresh instead of turning its jump
    // into a velocity.
    if (!ids_.contains(list[i])) {
      initState(s, eventTime, p.x, p.y);
    } else {
      updateState(s, eventTime, p.x, p.y);
    }
  }
  ids_ = ids;
}

bool IntegratingVelocityTrackerStrategy::getEstimator(int64 id, VelocityEstimator* out) const {
  *out = VelocityEstimator();
  if (!ids_.contains(id)) return false;
  const auto it = states_.find(id);
  if (it == states_.end()) return false;
  const state& s = it->second;
  out->time = s.updateTime;
  out->confidence = 1.0f;
  out->degree = static_cast<uint32>(s.degree);
  out->xCoeff[0] = s.xpos;
  out->xCoeff[1] = s.xvel;
  // The quadratic term is half the acceleration, as in x + v * t + a * t^2 / 2.
  out->xCoeff[2] = s.xaccel / 2;
  out->yCoeff[0] = s.ypos;
  out->yCoeff[1] = s.yvel;
  out->yCoeff[2] = s.yaccel / 2;
  return true;
}

// -------------------------------------------------------------------- legacy

bool LegacyVelocityTrackerStrategy::getEstimator(int64 id, VelocityEstimator* out) const {
  *out = VelocityEstimator();
  // Velocities are measured from the oldest usable sample to each later one, not between
  // neighbours, and then averaged, which damps jitter.
  const movementHistory::movement& newest = history_.movements[history_.index];
  if (!newest.ids.contains(id)) return false;
  const int64 minTime = newest.eventTime - kLegacyHorizon;
  int32 oldestIndex = history_.index;
  int32 numTouches = 1;
  do {
    // Adding HistorySize keeps the index from going negative: 0 becomes 19.
    const int32 nextOldestIndex = (oldestIndex + HistorySize - 1) % HistorySize;
    const movementHistory::movement& nextOldest = history_.movements[nextOldestIndex];
    if (!nextOldest.ids.contains(id) || nextOldest.eventTime < minTime) break;
    oldestIndex = nextOldestIndex;
  } while (++numTouches < HistorySize);

  float32 accumVx = 0, accumVy = 0;
  int32 index = oldestIndex;
  int32 samplesUsed = 0;
  const movementHistory::movement& oldest = history_.movements[oldestIndex];
  const glm::vec2 oldestPos = oldest.position(id);
  int64 lastDuration = 0;
  // numTouches includes the oldest movement, which is only the reference, so the loop runs one
  // time fewer.
  while (numTouches-- > 1) {
    if (++index == HistorySize) index = 0;
    const movementHistory::movement& mv = history_.movements[index];
    const int64 duration = mv.eventTime - oldest.eventTime;
    // Short durations magnify position noise: 1 pixel over 1 ms would read as 1000 pixels per
    // second.
    if (duration >= kLegacyMinDuration) {
      const glm::vec2& p = mv.position(id);
      const float32 scale = 1000000.0f / static_cast<float32>(duration);
      const float32 vx = (p.x - oldestPos.x) * scale;
      const float32 vy = (p.y - oldestPos.y) * scale;
      const float32 d = static_cast<float32>(duration), ld = static_cast<float32>(lastDuration);
      // Weighted by this duration and the last one used. 100 over 10 ms, then 200 over 20 ms,
      // gives (100 * 10 + 200 * 20) / 30, about 167. The first sample used has ld 0 and sets the
      // value alone.
      accumVx = (accumVx * ld + vx * d) / (d + ld);
      accumVy = (accumVy * ld + vy * d) / (d + ld);
      lastDuration = duration;
      samplesUsed++;
    }
  }
  const glm::vec2& newestPos = newest.position(id);
  out->time = newest.eventTime;
  out->confidence = 1;
  out->xCoeff[0] = newestPos.x;
  out->yCoeff[0] = newestPos.y;
  if (samplesUsed) {
    out->xCoeff[1] = accumVx;
    out->yCoeff[1] = accumVy;
    out->degree = 1;
  } else {
    out->degree = 0;
  }
  return true;
}

// ------------------------------------------------------------------- tracker

std::unique_ptr<VelocityTrackerStrategy> VelocityTracker::createStrategy(const char* name) {
  using LSQ = LeastSquaresVelocityTrackerStrategy;
  if (name == nullptr) return nullptr;
  if (!std::strcmp(name, "lsq1")) return std::make_unique<LSQ>(1);
  if (!std::strcmp(name, "lsq2")) return std::make_unique<LSQ>(2);
  if (!std::strcmp(name, "lsq3")) return std::make_unique<LSQ>(3);
  if (!std::strcmp(name, "wlsq2-delta")) return std::make_unique<LSQ>(2, LSQ::WeightingDelta);
  if (!std::strcmp(name, "wlsq2-central")) return std::make_unique<LSQ>(2, LSQ::WeightingCentral);
  if (!std::strcmp(name, "wlsq2-recent")) return std::make_unique<LSQ>(2, LSQ::WeightingRecent);
  if (!std::strcmp(name, "int1")) return std::make_unique<IntegratingVelocityTrackerStrategy>(1);
  if (!std::strcmp(name, "int2")) return std::make_unique<IntegratingVelocityTrackerStrategy>(2);
  if (!std::strcmp(name, "legacy")) return std::make_unique<LegacyVelocityTrackerStrategy>();
  return nullptr;
}

VelocityTracker::VelocityTracker(const char* strategy) : strategy_(createStrategy(strategy)) {
  if (!strategy_) o_error("configure stragegy failed: %s\n", strategy ? strategy : "(null)");
}

VelocityTracker::~VelocityTracker() = default;

bool VelocityTracker::configureStrategy(const char* strategy) {
  auto s = createStrategy(strategy);
  if (!s) return false;
  // The new strategy starts without samples, while the current ids and the active pointer carry
  // over.
  strategy_ = std::move(s);
  return true;
}

// lastEventTime_ can stay: with no current ids, the next addMovement finds none shared and skips
// the pause test.
void VelocityTracker::clear() {
  currentPointerIds_.clear();
  activePointerId_ = -1;
  strategy_->clear();
}

void VelocityTracker::clearPointers(const pointerIdSet& ids) {
  int64 list[pointerIdSet::MaxIds];
  const int32 n = ids.idsInOrder(list);
  bool activeRemoved = false;
  for (int32 i = 0; i < n; i++) {
    if (list[i] == activePointerId_) activeRemoved = true;
    currentPointerIds_.remove(list[i]);
  }
  // Chosen after the loop, since a choice inside it could fall on an id that is still to be
  // removed.
  if (activeRemoved) {
    activePointerId_ = currentPointerIds_.isEmpty() ? -1 : currentPointerIds_.first();
  }
  strategy_->clearPointers(ids);
}

void VelocityTracker::addMovement(int64 eventTime, const pointerIdSet& ids, const glm::vec2* positions) {
  bool shared = false;
  int64 list[pointerIdSet::MaxIds];
  const int32 n = ids.idsInOrder(list);
  // The pause test applies only if some pointer carries on from the previous movement. With the
  // last event at 100000, one at 139999 continues the history and one at 140000 clears it.
  for (int32 i = 0; i < n && !shared; i++) shared = currentPointerIds_.contains(list[i]);
  if (shared && eventTime >= lastEventTime_ + kAssumePointerStoppedTime) {
    // The pointers have not moved for a while: start over.
    strategy_->clear();
  }
  lastEventTime_ = eventTime;
  currentPointerIds_ = ids;
  // The active pointer is kept while it is present; otherwise the earliest inserted id takes over.
  if (!ids.contains(activePointerId_)) activePointerId_ = ids.isEmpty() ? -1 : ids.first();
  strategy_->addMovement(eventTime, ids, positions);
}

void VelocityTracker::addMovement(const InputEvent& event) {
  switch (event.Type) {
    case InputEvent::PanningStarted:
      clear();
      [[fallthrough]];
    case InputEvent::Panning:
    case InputEvent::PanningEnded: {
      pointerIdSet ids;
      ids.add(0);
      glm::vec2 positions[pointerIdSet::MaxIds];
      positions[ids.indexOf(0)] = event.TouchPosition[0];
      addMovement(event.Timestamp, ids, positions);
      break;
    }
    default:
      break;
  }
}

bool VelocityTracker::getVelocity(int64 id, float32* vx, float32* vy) const {
  VelocityEstimator e;
  // Degree 0 means a position without a velocity, so it is reported as false with zeros.
  if (strategy_->getEstimator(id, &e) && e.degree >= 1) {
    *vx = e.xCoeff[1];
    *vy = e.yCoeff[1];
    return true;
  }
  *vx = 0;
  *vy = 0;
  return false;
}

bool VelocityTracker::getEstimator(int64 id, VelocityEstimator* out) const {
  return strategy_->getEstimator(id, out);
}

}  // namespace _priv
}  // namespace Oryol
