/*
 * Refines a multi-lens offset from image matches around the lens seams. setOffset comes first: it
 * unpacks the record into per-lens parameters and angles, lays out the markers and builds two
 * remap tables per marker. setImages then cuts a patch from both lenses of a marker, matches the
 * two and appends the hits, in lens pixels, to pointsA and pointsB. checkMarkers judges how the
 * matches are spread, and optimize hands a subsample to a solver that updates the stored offset.
 * Marker work runs on one thread per marker, with listLock guarding the match lists.
 */
#include "MarkerStitcher/MarkerStitcher.h"

#include <exception>
#include <stdexcept>
#include <thread>

#include "MarkerStitcher/MarkerMatcher.h"
#include "MarkerStitcher/MarkerOptimizer.h"
#include "Source/LensTables.h"
#include "llog/llog.h"
#include "maps/map_apply.h"

namespace cor {
namespace {

// Runs fn(i) for i in [0, n) on one thread each and joins them in order.
template <typename Fn>
void runPerMarker(size_t n, Fn fn) {
  std::vector<std::thread> threads;
  threads.reserve(n);
  for (size_t i = 0; i < n; ++i) threads.emplace_back(fn, i);
  for (std::thread& t : threads) t.join();
}

float turnOf(int lens) { return 180.0f * static_cast<float>(lens); }

}  // namespace

bool MarkerStitcher::lensRecords(const LensOffset& record, std::vector<FisheyeParams>& lenses,
                                 std::vector<FisheyeAngles>& angles) {
  lenses.clear();
  angles.clear();
  int n = 0;
  std::vector<int> types, widths, heights;
  std::vector<float> cx, cy, r, roll, pitch, yaw;
  // A getter signals failure with 0. Fewer than two lenses are refused because a marker compares a
  // pair of them.
  if (record.GetLensCount(n) == 0 || n < 2 || record.GetLensTypes(types) == 0 ||
      record.GetImageSizes(widths, heights) == 0 || record.GetCenterAndRadius(cx, cy, r) == 0 ||
      record.GetEulerAngles(roll, pitch, yaw) == 0)
    return false;
  const size_t count = static_cast<size_t>(n);
  // The copy loop indexes all nine lists up to count, so a shorter one is rejected here; surplus
  // entries are ignored.
  for (const size_t size : {types.size(), widths.size(), heights.size(), cx.size(), cy.size(), r.size(),
                            roll.size(), pitch.size(), yaw.size()})
    if (size < count) return false;
  lenses.resize(count);
  angles.resize(count);
  for (size_t i = 0; i < count; ++i) {
    FisheyeParams& p = lenses[i];
    p.fov = static_cast<float>(orxrender::ResolveLensFovDegrees(types[i]));
    p.centerX = cx[i];
    p.centerY = cy[i];
    p.radius = r[i];
    p.width = widths[i];
    p.height = heights[i];
    p.lensType = types[i];
    p.reservedWidth = 4096;
    p.reservedHeight = 2048;
    p.layout = 1;
    angles[i].first = roll[i];
    angles[i].second = pitch[i];
    angles[i].third = yaw[i];
  }
  return true;
}

bool MarkerStitcher::setOffset(const LensOffset& record) {
  offset = record;
  markers.clear();
  if (!lensRecords(offset, lenses, angles)) {
    LLOG(ERROR) << "error";
    lenses.clear();
    angles.clear();
    return false;
  }
  markers = makeMarkers(static_cast<int>(lenses.size()));
  // The threads share lenses and angles read-only and write just their own marker, so no lock is
  // needed.
  runPerMarker(markers.size(), [this](size_t m) { buildMarkerMaps(markers[m]); });
  return true;
}

// The tables depend on the offset and the marker layout, not on image content, so one build serves
// all image sets. Patch size, rotation and turn must equal those in matchMarker, or matched pixels
// would convert back to the wrong place in the lens.
void MarkerStitcher::buildMarkerMaps(Marker& m) const {
  const auto build = [&](int lens) {
    const FisheyeParams& p = lenses[static_cast<size_t>(lens)];
    return std::shared_ptr<float[]>(p.perspectiveMap(angles[static_cast<size_t>(lens)], p.width, p.height,
                                                     m.patchWidth, m.patchHeight, m.patchFov, m.rotation,
                                                     turnOf(lens), 0));
  };
  m.mapA = build(m.lensA);
  m.mapB = build(m.lensB);
}

void MarkerStitcher::matchMarker(size_t index, const std::vector<cv::Mat>& pair) {
  const Marker& m = markers.at(index);
  const auto patchOf = [&](int lens, const float* map) {
    const FisheyeParams& p = lenses[static_cast<size_t>(lens)];
    cv::Mat source = pair.at(static_cast<size_t>(lens));
    // The map was built for a p.width by p.height image. The throw is caught in setImages, which
    // logs it and drops this marker for this image set.
    if (source.empty() || source.depth() != CV_8U || source.cols != p.width || source.rows != p.height)
      throw std::invalid_argument("lens image does not match the offset");
    // No row stride is passed to the remap, so rows must be packed. A view into a wider image is
    // cloned, and the caller's image stays as it is.
    if (!source.isContinuous()) source = source.clone();
    cv::Mat patch = cv::Mat::zeros(m.patchHeight, m.patchWidth, source.type());
    remapBilinear(source.data, patch.data, map, p.width, p.height, m.patchWidth, m.patchHeight, source.channels(),
                  0);
    return patch;
  };
  const cv::Mat patchA = patchOf(m.lensA, m.mapA.get());
  const cv::Mat patchB = patchOf(m.lensB, m.mapB.get());
  Points matchedA, matchedB;
  MarkerMatcher matcher;
  matcher.match(patchA, patchB, matchedA, matchedB);
  // Taken after remapping and matching, so the slow part runs in parallel and just the conversion
  // and the appends are serialized.
  const std::lock_guard<std::mutex> lock(listLock);
  const size_t a = static_cast<size_t>(m.lensA), b = static_cast<size_t>(m.lensB);
  const Points fa = CalculateParams::patchToFisheyeOfLens(matchedA, lenses[a], angles[a], m.rotation, m.patchWidth,
                                                          m.patchHeight, m.patchFov, turnOf(m.lensA));
  const Points fb = CalculateParams::patchToFisheyeOfLens(matchedB, lenses[b], angles[b], m.rotation, m.patchWidth,
                                                          m.patchHeight, m.patchFov, turnOf(m.lensB));
  pointsA[index].insert(pointsA[index].end(), fa.begin(), fa.end());
  pointsB[index].insert(pointsB[index].end(), fb.begin(), fb.end());
}

void MarkerStitcher::setImages(const std::vector<std::vector<cv::Mat>>& images) {
  try {
    // The lists are reset when their number differs from the marker count; otherwise a further
    // call adds to the earlier matches.
    if (pointsA.size() != markers.size() || pointsB.size() != markers.size()) {
      pointsA.assign(markers.size(), {});
      pointsB.assign(markers.size(), {});
    }
    for (const std::vector<cv::Mat>& pair : images) {
      runPerMarker(markers.size(), [&](size_t m) {
        // A marker whose patches cannot be matched adds nothing.
        try {
          // Exceptions have to be caught inside the thread: one that left the thread function
          // would end the process through std::terminate, out of reach of the outer try.
          matchMarker(m, pair);
        } catch (const std::exception& e) {
          LLOG(ERROR) << "error: " << e.what();
        } catch (...) {
          LLOG(ERROR) << "error";
        }
      });
    }
  } catch (const std::exception& e) {
    LLOG(ERROR) << "error: " << e.what();
  }
}

// Fails on kWeakRun markers in a row along the path with at most kWeakMatchCount matches. For 12
// markers the path is 0 to 5, then 11 down to 6, so weak markers 4, 5 and 11 form one run of
// three. An empty list passes.
bool MarkerStitcher::enoughMarkers(const std::vector<size_t>& counts) {
  const size_t n = counts.size(), half = n / 2;
  std::vector<size_t> path;
  for (size_t m = 0; m < half; ++m) path.push_back(m);
  for (size_t m = n; m-- > half;) path.push_back(m);
  int run = 0;
  for (const size_t m : path) {
    run = counts[m] <= kWeakMatchCount ? run + 1 : 0;
    if (run >= kWeakRun) return false;
  }
  return true;
}

bool MarkerStitcher::checkMarkers() const {
  std::vector<size_t> counts(markers.size(), 0);
  for (size_t m = 0; m < counts.size() && m < pointsA.size(); ++m) counts[m] = pointsA[m].size();
  return enoughMarkers(counts);
}

std::vector<MarkerStitcher::Points> MarkerStitcher::subsampledLensPoints() const {
  std::vector<Points> perLens(lenses.size());
  for (size_t m = 0; m < markers.size() && m < pointsA.size() && m < pointsB.size(); ++m) {
    Points a = pointsA[m], b = pointsB[m];
    // Seeding by marker index makes the choice repeatable and independent of how many matches
    // other markers have.
    std::mt19937 random = markerGenerator(randomSeed, static_cast<int>(m));
    subsampleMatches(a, b, keptMatchCount(std::min(a.size(), b.size())), random);
    // With two lenses, markers 6 to 11 have lens 1 as lensA, so points are filed by lens and not
    // by side.
    Points& la = perLens[static_cast<size_t>(markers[m].lensA)];
    Points& lb = perLens[static_cast<size_t>(markers[m].lensB)];
    la.insert(la.end(), a.begin(), a.end());
    lb.insert(lb.end(), b.begin(), b.end());
  }
  return perLens;
}

bool MarkerStitcher::optimize(LensOffset& out) {
  MarkerOptimizerSpace::MarkerOptimizer solver;
  solver.setOffset(offset);
  solver.setPoints(subsampledLensPoints());
  if (useCeres != 0) {
    solver.setFixedMask(fixedMask);
    solver.optimize();
  } else {
    solver.optimizeGaussNewton();
  }
  // The result replaces the stored offset, so a second call starts from the refined values. out is
  // written even when false is returned.
  const int32_t status = solver.getOffset(offset);
  out = offset;
  return status == 1;
}

}  // namespace cor
