/*
 * Smooths orientation over a short window and emits an entry once windowLength newer ones have
 * arrived. Both filters here share one push path: predict an entry from the window, append it
 * beside its raw sample and time, smooth the interior, then emit the oldest. One filter
 * extrapolates the last smoothed step and blends in raw motion near the limits; the other eases
 * the last entry towards the sample at a rate that a counter raises. Predicting also adapts the
 * entries already in the window.
 */
#include "gyrostab/online/nonlinear_window_filters.h"

#include <algorithm>
#include <cmath>

#include "window_ops.h"

namespace cor {

using Eigen::Quaterniond;
using online::Limits;
using online::Normalised;

namespace {

// One push through the window: the candidate entry (the raw sample itself
// for an empty window), the smoothing, then the oldest entry out to the history.
template <typename Filter, typename MakeEntry>
int PushThroughWindow(Filter& f, const Quaterniond& q, double t, double coneKey, online::ConeDeviation coneForm,
                      MakeEntry makeEntry) {
  if (!f.HasLensModel()) return -2;
  f.SelectCone(coneKey);
  const Quaterniond s = q.conjugate();
  const Quaterniond e = f.window.empty() ? s : makeEntry(s);
  // makeEntry runs before these pushes, so inside it back() is still the previous sample's entry.
  // The three deques must grow and shrink together to stay aligned.
  f.rawWindow.push_back(s);
  f.window.push_back(e);
  f.windowTimes.push_back(t);
  online::SmoothWindow(f.window, f.rawWindow, Limits{*f.boundary, f.coneCos}, f.smoothingPasses, coneForm);
  // With windowLength 5, the sixth push emits the first sample's entry.
  if (static_cast<int>(f.window.size()) > f.windowLength) {
    f.EmitOutput(f.window.front(), f.windowTimes.front());
    f.window.pop_front();
    f.rawWindow.pop_front();
    f.windowTimes.pop_front();
  }
  return 0;
}

}  // namespace

// ---- Non-linear sliding window ----

void OrientNonLinearSlidingWindowFilter::Reset() {
  SlidingWindowFilterBase::Reset();
  rawWindow.clear();
}

int OrientNonLinearSlidingWindowFilter::PushQuaternion(const Quaterniond& q, double t, double coneKey) {
  return PushThroughWindow(*this, q, t, coneKey, online::ConeDeviation::kSmoothedFirst,
                           [this](const Quaterniond& s) { return Predict(s); });
}

Quaterniond OrientNonLinearSlidingWindowFilter::Predict(const Quaterniond& s) {
  const Limits limits{*boundary, coneCos};
  const auto inside = [&limits](const Quaterniond& d) { return limits.Inside(d); };
  const auto proximity = [&inside](const Quaterniond& d) { return online::Proximity(d, inside, inside); };

  const size_t n = window.size();
  const Quaterniond L = window.back();
  // The last smoothed turn, applied on the left, is carried one step further; a single entry gives
  // no turn, so p stays at L.
  Quaterniond k = n == 1 ? Quaterniond::Identity() : Normalised(L * window[n - 2].conjugate());
  Quaterniond p = k * L;
  const Quaterniond d = Normalised(s.conjugate() * p);

  // Blend: follow the raw motion more as the view nears its limits.
  const double b = inside(d) ? proximity(d) : 1.0;
  if (b < 0.7) {
    k = k.slerp(0.3, Quaterniond::Identity());
    p = k * L;
  } else {
    const Quaterniond g = Normalised(s * rawWindow.back().conjugate());
    const Quaterniond f = Normalised(g * L);
    // Weight of the raw-driven pose f: b = 0.8 gives 0.5 squared = 0.25, and from b = 0.9 on f
    // replaces p entirely.
    const double u = std::pow((std::min(b, 0.9) - 0.7) / (0.9 - 0.7), 2);
    p = p.slerp(u, f);
  }

  // Adapt: pull the candidate and the window towards the raw samples.
  const double rate = online::AdaptWindow(window, rawWindow, limits, windowLength, proximity, 1.0);
  return p.slerp(rate, s);
}

// ---- Path planning ----

void OrientPathPlanSlidingWindowFilter::Reset() {
  SlidingWindowFilterBase::Reset();
  rawWindow.clear();
  planCounter = 0;
}

double OrientPathPlanSlidingWindowFilter::CandidateRate(double u, int counter) {
  // Continuous at u = 0.4, where 0.02 * 0.05 = 0.001; at u = 1 it reaches 0.051, and a counter of
  // 3 multiplies that by 1.3.
  double rate = u <= 0.4 ? 0.001 : (std::sqrt((u - 0.4) / 0.6) + 0.02) * 0.05;
  if (counter != 0) rate *= 1 + 0.1 * counter;
  return rate;
}

int OrientPathPlanSlidingWindowFilter::PushQuaternion(const Quaterniond& q, double t, double coneKey) {
  return PushThroughWindow(*this, q, t, coneKey, online::ConeDeviation::kRawFirst,
                           [this](const Quaterniond& s) { return Candidate(s); });
}

Quaterniond OrientPathPlanSlidingWindowFilter::Candidate(const Quaterniond& s) {
  const Limits limits{*boundary, coneCos};
  const auto inside = [&limits](const Quaterniond& d) { return limits.Inside(d); };
  const auto inCone = [&limits](const Quaterniond& d) { return limits.InCone(d); };
  const auto proximity = [&](const Quaterniond& d) { return online::Proximity(d, inside, inCone); };

  const Quaterniond L = window.back();
  const Quaterniond D = s.conjugate() * L;
  const double u = inside(D) ? proximity(D) : 1.0;
  if (u >= 0.6)
    ++planCounter;
  else if (planCounter != 0)
    --planCounter;

  Quaterniond e = L.slerp(CandidateRate(u, planCounter), s);
  if (std::abs(Normalised(s.conjugate() * e).w()) < coneCos) {
    e = online::ClampTowards(s, e, [&](const Quaterniond& c) { return limits.InCone(s.conjugate() * c); });
    e = e.slerp(0.001, s);
  }
  // The trigger is a negative margin, but the clamp asks for 0.01, which leaves some room inside
  // the boundary.
  if (boundary->Margins(Normalised(s.conjugate() * e)).minCoeff() < 0) {
    e = online::ClampTowards(s, e, [&](const Quaterniond& c) { return limits.InBoundary(s.conjugate() * c, 0.01); });
    e = e.slerp(0.001, s);
  }

  const double gain = planCounter != 0 ? 1 + 0.05 * planCounter : 1.0;
  online::AdaptWindow(window, rawWindow, limits, windowLength, proximity, gain);
  return e;
}

}  // namespace cor
