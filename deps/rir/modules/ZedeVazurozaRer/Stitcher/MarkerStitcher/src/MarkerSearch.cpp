// Cost of a whole parameter set over the marker matches, and the greedy
// coordinate search that lowers it.
#include <exception>
#include <limits>

#include "MarkerStitcher/MarkerGeometry.h"
#include "llog/llog.h"

namespace cor {
namespace {

using Lists2 = CalculateParams::Lists2;

// The first kind measures how far matched points lie apart on the marker's patch, the second how
// far their viewing directions differ.
constexpr int kPatchDistance = 2;
constexpr int kDirectionDistance = 3;

// Sum of squared distances over the points both lists have; an empty list costs nothing.
double patchDistance(const CalculateParams::Points2& a, const CalculateParams::Points2& b) {
  double sum = 0.0;
  const size_t n = std::min(a.size(), b.size());
  for (size_t k = 0; k < n; ++k) {
    const float dx = a[k].x - b[k].x, dy = a[k].y - b[k].y;
    sum += static_cast<double>(dx * dx + dy * dy);
  }
  return sum;
}

// The cost of one marker; turns of the lenses for the patch distance.
double markerDistance(const CalculateParams::Points2& a, const CalculateParams::Points2& b,
                      const std::vector<DewarpLens>& lenses, const std::vector<DewarpAngles>& angles,
                      const Marker& m, int kind, float turnA, float turnB) {
  // The checked access turns a bad lens index into an exception, which distanceOver reports as an
  // infinite cost.
  const DewarpLens& g = lenses.at(static_cast<size_t>(m.lensA));
  const DewarpLens& l = lenses.at(static_cast<size_t>(m.lensB));
  const DewarpAngles& ga = angles.at(static_cast<size_t>(m.lensA));
  const DewarpAngles& la = angles.at(static_cast<size_t>(m.lensB));
  if (kind == kPatchDistance) {
    const auto pa = CalculateParams::fisheyeToPatchOfLens(a, g, ga, m.rotation, m.patchWidth, m.patchHeight,
                                                          m.patchFov, turnA);
    const auto pb = CalculateParams::fisheyeToPatchOfLens(b, l, la, m.rotation, m.patchWidth, m.patchHeight,
                                                          m.patchFov, turnB);
    return patchDistance(pa, pb);
  }
  // Directions are compared without a turn; turnA and turnB matter for the patch distance alone.
  const auto da = CalculateParams::fisheyeToWorld(a, g, ga, 0.0f);
  const auto db = CalculateParams::fisheyeToWorld(b, l, la, 0.0f);
  return CalculateParams::squaredDistanceSum(da, db);
}

// Sums the cost over all markers when lens is negative, otherwise over those that concern that
// lens. A missing marker or B list throws through at() and ends as infinity.
double distanceOver(const Lists2& listsA, const Lists2& listsB, const std::vector<DewarpLens>& lenses,
                    const std::vector<DewarpAngles>& angles, const std::vector<Marker>& markers, int kind,
                    int lens) {
  if (kind != kPatchDistance && kind != kDirectionDistance) return 0.0;
  try {
    double total = 0.0;
    for (size_t m = 0; m < listsA.size(); ++m) {
      const Marker& marker = markers.at(m);
      // Half a turn per lens index: 0 degrees for lens 0, 180 for lens 1.
      float turnA = 180.0f * static_cast<float>(marker.lensA);
      float turnB = 180.0f * static_cast<float>(marker.lensB);
      if (lens >= 0) {
        const bool first = marker.lensA == lens;
        const bool either = first || marker.lensB == lens;
        // By patch a marker counts for its lensA only, by direction for either lens. A marker
        // joining 0 and 1, asked for lens 1, is skipped in the first case and counted in the
        // second.
        if (kind == kPatchDistance ? !first : !either) continue;
        turnA = turnB = 0.0f;
      }
      total += markerDistance(listsA[m], listsB.at(m), lenses, angles, marker, kind, turnA, turnB);
    }
    return total;
  } catch (const std::exception&) {
    LLOG(ERROR) << "error";
  } catch (...) {
    LLOG(ERROR) << "error";
  }
  // A cost that cannot be computed must never look like a perfect one.
  return std::numeric_limits<double>::infinity();
}

}  // namespace

double CalculateParams::getDistance(const Lists2& listsA, const Lists2& listsB, std::vector<DewarpLens> lenses,
                                    const std::vector<DewarpAngles>& angles, const std::vector<Marker>& markers,
                                    int kind) {
  return distanceOver(listsA, listsB, lenses, angles, markers, kind, -1);
}

double CalculateParams::getDistanceOfLens(const Lists2& listsA, const Lists2& listsB, std::vector<DewarpLens> lenses,
                                          const std::vector<DewarpAngles>& angles,
                                          const std::vector<Marker>& markers, int kind, int lens) {
  // A negative index would select all markers in distanceOver, so it is raised to lens 0.
  return distanceOver(listsA, listsB, lenses, angles, markers, kind, lens < 0 ? 0 : lens);
}

// Each pass tries every single-value step from the same starting point and takes the cheapest,
// even if it is worse than the start. The lowest-cost set seen is kept aside and returned at the
// end. Costs are measured on a random subset of the matches, chosen once before the search.
void CalculateParams::searchParams(const Lists2& listsA, const Lists2& listsB, std::vector<DewarpLens>& lenses,
                                   std::vector<DewarpAngles>& angles, const std::vector<Marker>& markers, int kind,
                                   uint32_t seed) {
  Lists2 a = listsA, b = listsB;
  // Gives every A list a B list; an added one is empty, so no matches are requested for that
  // marker.
  b.resize(a.size());
  for (size_t m = 0; m < a.size(); ++m) {
    // A separate generator per marker keeps its draw independent of how many numbers the other
    // markers used.
    std::mt19937 random = markerGenerator(seed, static_cast<int>(m));
    const size_t c = std::min(a[m].size(), b[m].size());
    // Takes two thirds of the matches, at most 30: 12 give 8, 60 would give 40 and are cut to 30,
    // and a single match gives 0.
    subsampleMatches(a[m], b[m], std::min<size_t>(2 * c / 3, 30), random);
  }
  const size_t n = std::min(lenses.size(), angles.size());
  double best = getDistance(a, b, lenses, angles, markers, kind);
  int unchanged = 0;
  double lowest = best;
  int stale = 0;
  std::vector<DewarpLens> lowestLenses = lenses;
  std::vector<DewarpAngles> lowestAngles = angles;
  for (;;) {
    const std::vector<DewarpLens> startLenses = lenses;
    const std::vector<DewarpAngles> startAngles = angles;
    std::vector<DewarpLens> passLenses = lenses;
    std::vector<DewarpAngles> passAngles = angles;
    // Starts at infinity rather than at best, so that a pass can also go uphill and leave a
    // shallow dip.
    double passBest = std::numeric_limits<double>::infinity();
    auto trial = [&](auto change) {
      // Works on fresh copies of the pass's start, so trials don't build on one another.
      std::vector<DewarpLens> l = startLenses;
      std::vector<DewarpAngles> g = startAngles;
      change(l, g);
      const double cost = getDistance(a, b, l, g, markers, kind);
      // Among equal costs the later trial wins; a NaN cost fails the comparison and is not taken.
      if (cost <= passBest) {
        passBest = cost;
        passLenses = std::move(l);
        passAngles = std::move(g);
      }
    };
    for (const float sign : {1.0f, -1.0f}) {
      const float angleStep = 0.2f * sign, pixelStep = 0.5f * sign;
      // Starts at 1 because the angles of lens 0 are the fixed reference; its centre and radius do
      // take part in the loop below. Two lenses make 3 + 6 trials per sign, 18 in a pass.
      for (size_t i = 1; i < n; ++i) {
        trial([&](auto&, auto& g) { g[i].third += angleStep; });
        trial([&](auto&, auto& g) { g[i].second += angleStep; });
        trial([&](auto&, auto& g) { g[i].first += angleStep; });
      }
      for (size_t i = 0; i < n; ++i) {
        trial([&](auto& l, auto&) { l[i].centerX += pixelStep; });
        trial([&](auto& l, auto&) { l[i].centerY += pixelStep; });
        trial([&](auto& l, auto&) { l[i].radius += pixelStep; });
      }
    }
    // Every pass moves one value, so at the lowest cost the search would step
    // back and forth for ever: it also ends after three passes in a row that
    // do not lower the lowest cost, with the lowest-cost parameters (the
    // later of equal ones).
    if (passBest == best) {
      // Ends at the third pass in a row whose cost equals that of the pass before.
      if (++unchanged > 2) break;
    } else {
      unchanged = 0;
    }
    if (passBest <= lowest) {
      // A tie adopts the newer parameters but still counts as stale. With a lowest cost of 10,
      // passes of 10.5, 10 and 10.5 bring stale to 3 and end the search with the parameters of the
      // second.
      stale = passBest < lowest ? 0 : stale + 1;
      lowest = passBest;
      // Copied here because passLenses and passAngles are moved from just below.
      lowestLenses = passLenses;
      lowestAngles = passAngles;
    } else {
      ++stale;
    }
    // Follows the last pass, not the lowest one, so it can rise.
    best = passBest;
    lenses = std::move(passLenses);
    angles = std::move(passAngles);
    if (stale > 2) break;
  }
  lenses = std::move(lowestLenses);
  angles = std::move(lowestAngles);
}

void CalculateParams::searchParamsByPatch(const Lists2& listsA, const Lists2& listsB, std::vector<DewarpLens>& lenses,
                                          std::vector<DewarpAngles>& angles, const std::vector<Marker>& markers,
                                          uint32_t seed) {
  // The patch cost is in squared patch pixels and uses the turns of both lenses.
  searchParams(listsA, listsB, lenses, angles, markers, kPatchDistance, seed);
}

}  // namespace cor
