#include "gyrostab/online/nonlinear_window_filters.h"

#include <algorithm>
#include <cmath>

#include "window_ops.h"

namespace cor {

using Eigen::Quaterniond;
using online::Limits;
using online::Normalised;

namespace {

// Moves the window's oldest entry to the history once the window is over length.
template <typename Filter>
void EmitOldest(Filter& f) {
  if (static_cast<int>(f.window.size()) <= f.windowLength) return;
  const Quaterniond q = f.window.front();
  const double t = f.windowTimes.front();
  f.window.pop_front();
  f.rawWindow.pop_front();
  f.windowTimes.pop_front();
  f.outputs.push_back(q);
  f.outputTimes.push_back(t);
  if (static_cast<int>(f.outputs.size()) > f.historyLength) {
    f.outputs.pop_front();
    f.outputTimes.pop_front();
  }
}

}  // namespace

// ---- Non-linear sliding window ----

void OrientNonLinearSlidingWindowFilter::Reset() {
  SlidingWindowFilterBase::Reset();
  rawWindow.clear();
}

int OrientNonLinearSlidingWindowFilter::PushQuaternion(const Quaterniond& q, double t, double coneKey) {
  if (!HasLensModel()) return -2;
  SelectCone(coneKey);
  const Quaterniond s = q.conjugate();
  const Quaterniond e = window.empty() ? s : Predict(s);
  rawWindow.push_back(s);
  window.push_back(e);
  windowTimes.push_back(t);
  online::SmoothWindow(window, rawWindow, Limits{*boundary, coneCos}, smoothingPasses,
                       online::ConeDeviation::kSmoothedFirst);
  EmitOldest(*this);
  return 0;
}

Quaterniond OrientNonLinearSlidingWindowFilter::Predict(const Quaterniond& s) {
  const Limits limits{*boundary, coneCos};
  const auto inside = [&limits](const Quaterniond& d) { return limits.Inside(d); };
  const auto proximity = [&inside](const Quaterniond& d) { return online::Proximity(d, inside, inside); };

  const size_t n = window.size();
  const Quaterniond L = window.back();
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
  double rate = u <= 0.4 ? 0.001 : (std::sqrt((u - 0.4) / 0.6) + 0.02) * 0.05;
  if (counter != 0) rate *= 1 + 0.1 * counter;
  return rate;
}

int OrientPathPlanSlidingWindowFilter::PushQuaternion(const Quaterniond& q, double t, double coneKey) {
  if (!HasLensModel()) return -2;
  SelectCone(coneKey);
  const Quaterniond s = q.conjugate();
  const Quaterniond e = window.empty() ? s : Candidate(s);
  rawWindow.push_back(s);
  window.push_back(e);
  windowTimes.push_back(t);
  online::SmoothWindow(window, rawWindow, Limits{*boundary, coneCos}, smoothingPasses,
                       online::ConeDeviation::kRawFirst);
  EmitOldest(*this);
  return 0;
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
  if (boundary->Margins(Normalised(s.conjugate() * e)).minCoeff() < 0) {
    e = online::ClampTowards(s, e, [&](const Quaterniond& c) { return limits.InBoundary(s.conjugate() * c, 0.01); });
    e = e.slerp(0.001, s);
  }

  const double gain = planCounter != 0 ? 1 + 0.05 * planCounter : 1.0;
  online::AdaptWindow(window, rawWindow, limits, windowLength, proximity, gain);
  return e;
}

}  // namespace cor
