/*
 * Builds the lookup maps that join neighbouring lenses along a seam, and updates them as the flow
 * changes. SeamGeometry turns lens count, belt size and angles into rotations and scales, which
 * the calc functions hand to row kernels run in bands on a thread pool. Merging chains two lookups
 * into one belt map and then clears what lies past a jump. For each flow field,
 * FlowActivity::update has to run before the zone form of updateFisheye2SphereMapByFlow, which
 * asks it which runs of blend-zone pixels to rewrite. The runs have to be found again when alpha
 * or the line-to-sphere map changes.
 */
#include "SeamlessBlender/seam_maps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <future>
#include <memory>

#include "SeamlessBlender/seamless_samplers.h"
#include "maps/rotation.h"
#include "maps/row_bands.h"
#include "maps/wrap_samplers.h"

namespace cor {

// ---------------------------------------------------------------------------
// Geometry

float SeamGeometry::degreesPerRow() const {
  // The first row lies at startAngle and the last at endAngle, so the span is divided by the gaps
  // between rows: -10 to 370 over 381 rows gives 1 degree. beltHeight has to be at least 2.
  return (endAngle - startAngle) / static_cast<float>(beltHeight - 1);
}

float SeamGeometry::columnsPerRadian() const { return 360.0f / degreesPerRow() / 6.2831855f; }

float SeamGeometry::halfGap() const {
  return (180.0f - 360.0f / static_cast<float>(lensCount)) / 2.0f;
}

// Lenses are spaced evenly, and layout codes 1 and 2 shift them half a step forwards or back: lens
// 1 of 4 gets 90, 135 or 45 degrees.
float SeamGeometry::lensYaw(int lens) const {
  const float step = 360.0f / static_cast<float>(lensCount);
  float yaw = static_cast<float>(lens) * step;
  if (layoutCode == 1) yaw += 180.0f / static_cast<float>(lensCount);
  if (layoutCode == 2) yaw -= 180.0f / static_cast<float>(lensCount);
  return yaw;
}

float SeamGeometry::halfWidthTop() const { return blendWidth / 2.0f; }

float SeamGeometry::halfWidthBottom() const {
  return (lensType0 == 13 || lensType0 == 17) ? bottomBlendWidth / 2.0f : halfWidthTop();
}

// The span beyond a full turn is covered twice, and the threshold lies half that overlap before
// the end: for -10 to 370 the overlap is 20 degrees and the result 360.
float SeamGeometry::wrapThreshold() const {
  return endAngle - (endAngle - startAngle - 360.0f) / 2.0f;
}

BeltGeometry SeamGeometry::belt() const {
  return BeltGeometry{degreesPerRow(), startAngle, beltWidth - 1, columnsPerRadian()};
}

void rotationZ(float angleDegrees, float* R) {
  const float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::copy(I, I + 9, R);
  rotateZ(angleDegrees, R);
}

void runJobPair(ThreadPool& pool, const std::function<void()>& first,
                const std::function<void()>& second) {
  // A worker that waited for two more jobs of its own pool could block forever once all the
  // threads wait, so both jobs run here in turn. The second still runs if the first throws.
  if (rowbands_detail::currentBandPool() == &pool) {
    std::exception_ptr error;
    for (const auto* job : {&first, &second}) {
      try {
        (*job)();
      } catch (...) {
        if (!error) error = std::current_exception();
      }
    }
    if (error) std::rethrow_exception(error);
    return;
  }
  std::future<void> a = pool.enqueue(first);
  std::future<void> b;
  try {
    b = pool.enqueue(second);
  } catch (...) {
    // The first job may still be using objects its closure holds by reference, so the caller's
    // frame must not unwind before it ends.
    a.wait();
    throw;
  }
  std::exception_ptr error;
  // Both futures are drained before anything is rethrown, for the same reason; if both jobs fail,
  // the first one's error is reported.
  for (std::future<void>* f : {&a, &b}) {
    try {
      f->get();
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  if (error) std::rethrow_exception(error);
}

// ---------------------------------------------------------------------------
// Seam maps

void calcLeftSphereAlpha(cv::Mat& alpha, const DirectionGrid& directions, const SeamGeometry& g, int lens,
                         ThreadPool& pool, int jobs) {
  const float offset = static_cast<float>(lens) * 360.0f / static_cast<float>(g.lensCount);
  float R1[9], R2[9];
  rotationZ(offset + g.halfGap(), R1);
  rotationZ(offset - g.halfGap(), R2);
  const float a = g.halfWidthTop(), b = g.halfWidthBottom();
  runRowBandsOnPool(pool, RowSplit::Floor, jobs, alpha.rows, [&](int first, int end) {
    seamAlphaRows(alpha, directions, offset, R1, R2, a, b, first, end);
  });
}

void calcLeftSphere2LineMap(cv::Mat& map, const SeamGeometry& g, int lens, ThreadPool& pool,
                            int jobs) {
  float R[9];
  // The negated angle undoes the rotation used in calcLine2SphereMap: lens 1 of 4 with no layout
  // shift gets -135 degrees here and 135 there.
  rotationZ(-(g.lensYaw(lens) + g.halfGap()), R);
  const BeltGeometry belt = g.belt();
  runRowBandsOnPool(pool, RowSplit::Floor, jobs, map.rows, [&](int first, int end) {
    sphere2LineRowsLeft(map, belt, R, g.panoramaWidth, g.panoramaHeight, first, end);
  });
}

void calcRightSphere2LineMap(cv::Mat& map, const SeamGeometry& g, int lens, ThreadPool& pool,
                             int jobs) {
  float R[9];
  rotationZ(-(g.lensYaw(lens) - g.halfGap()), R);
  const BeltGeometry belt = g.belt();
  runRowBandsOnPool(pool, RowSplit::Floor, jobs, map.rows, [&](int first, int end) {
    sphere2LineRowsRight(map, belt, R, g.panoramaWidth, g.panoramaHeight, first, end);
  });
}

void calcLine2SphereMap(cv::Mat& map, const cv::Mat& alpha, const DirectionGrid& directions,
                        const SeamGeometry& g, int lens, ThreadPool& pool, int jobs) {
  float R[9];
  rotationZ(g.lensYaw(lens) + g.halfGap(), R);
  const BeltGeometry belt = g.belt();
  const float T = g.wrapThreshold();
  runRowBandsOnPool(pool, RowSplit::Floor, jobs, map.rows, [&](int first, int end) {
    line2SphereRows(map, alpha, directions, R, belt, T, first, end);
  });
}

void mergeFisheye2LineMap(const cv::Mat& fish2SphereLens, const cv::Mat& sphere2Line,
                          cv::Mat& out) {
  composeMapsStrided(sphere2Line.ptr<float>(), fish2SphereLens.ptr<float>(), out.ptr<float>(),
                     sphere2Line.cols, sphere2Line.rows, fish2SphereLens.cols, fish2SphereLens.rows,
                     static_cast<int>(sphere2Line.step1()),
                     static_cast<int>(fish2SphereLens.step1()), static_cast<int>(out.step1()));
}

void mergeFisheye2LineMaps(const cv::Mat& fish2SphereLeft, const cv::Mat& fish2SphereRight,
                           const cv::Mat& sphere2LineLeft, const cv::Mat& sphere2LineRight,
                           cv::Mat& outLeft, cv::Mat& outRight, ThreadPool& pool) {
  runJobPair(
      pool, [&] { mergeFisheye2LineMap(fish2SphereLeft, sphere2LineLeft, outLeft); },
      [&] { mergeFisheye2LineMap(fish2SphereRight, sphere2LineRight, outRight); });
  // runJobPair returns only after both maps are written, which matters because the filter reads
  // and clears them in place.
  filterFisheye2LineMaps(outLeft, outRight, pool, 4);
}

// Goes from the middle of each row towards one edge, rightwards in the left map and leftwards in
// the right one, and zeroes all cells past the first step in x above 0.005. The bands come from
// left.rows, so both maps should have equal row counts.
void filterFisheye2LineMaps(cv::Mat& left, cv::Mat& right, ThreadPool& pool, int jobs) {
  constexpr float kJump = 0.005f;
  const int c = left.cols / 2;
  // Half the jobs go to each map, but at least one: jobs 4 gives tasks 0 and 1 to the left and 2
  // and 3 to the right, jobs 1 still makes two tasks.
  const int half = std::max(jobs / 2, 1);
  const std::vector<RowBand> bands = rowBands(RowSplit::Floor, half, left.rows);
  // Bands 0 .. half − 1 filter the left map, the others the right map.
  runRowBandsOnPool(pool, RowSplit::Floor, 2 * half, 2 * half, [&](int task, int) {
    // The callback reads just the start of its range, relying on 2 * half tasks split into as many
    // bands to give each band one task.
    const bool isLeft = task < half;
    const RowBand band = bands[static_cast<size_t>(isLeft ? task : task - half)];
    cv::Mat& map = isLeft ? left : right;
    for (int i = band.first; i < band.end && i < map.rows; ++i) {
      float* row = map.ptr<float>(i);
      const int cols = map.cols;
      if (isLeft) {
        for (int j = c + 1; j < cols; ++j) {
          if (std::fabs(row[2 * j] - row[2 * (j - 1)]) > kJump) {
            std::fill(row + 2 * j, row + 2 * cols, 0.0f);
            break;
          }
        }
      } else {
        // Starting no higher than cols - 2 keeps the read of cell j + 1 inside the row. With 8
        // columns, a step between cells 2 and 3 clears cells 0 to 2.
        for (int j = std::min(c, cols - 2); j >= 0; --j) {
          if (std::fabs(row[2 * (j + 1)] - row[2 * j]) > kJump) {
            std::fill(row, row + 2 * (j + 1), 0.0f);
            break;
          }
        }
      }
    }
  });
}

// ---------------------------------------------------------------------------
// Flow update

namespace {

// Whether `out`'s runs are `other`'s, each alpha of `alpha` at them 1 - the
// alpha `other` holds, bit for bit.
bool complementsRuns(const cv::Mat& alpha, const BlendZoneRuns& other, const BlendZoneRuns& out) {
  // A zone that itself borrows complemented alphas is refused, so borrowing goes one level deep.
  // The size tests also make the indexing below valid.
  if (!other.holdsPixels() || other.alphaIsComplement || other.rows != out.rows ||
      other.cols != out.cols || other.rowStart != out.rowStart || other.runs.size() != out.runs.size())
    return false;
  for (size_t k = 0; k < out.runs.size(); ++k) {
    const BlendZoneRun &a = out.runs[k], &b = other.runs[k];
    if (a.first != b.first || a.end != b.end || a.x0 != b.x0 || a.y0 != b.y0 || a.x1 != b.x1 ||
        a.y1 != b.y1)
      return false;
  }
  const std::vector<float>& kept = *other.alpha;
  for (size_t k = 0; k < out.runs.size(); ++k) {
    const BlendZoneRun& run = out.runs[k];
    const float* a = alpha.ptr<float>(out.runRow[k]);
    for (int j = run.first, q = 0; j < run.end; ++j, ++q) {
      const float mine = a[j], complement = 1.0f - kept[other.pixelStart[k] + static_cast<size_t>(q)];
      if (std::memcmp(&mine, &complement, sizeof mine) != 0) return false;
    }
  }
  return true;
}

// Scans alpha for stretches strictly between 0 and 1, cuts them into runs and gives each run the
// box of belt cells its lookups touch. With L it also gathers the runs' alphas and positions and,
// if small enough, an index from belt row to runs. rowStart and runRow have to be complete before
// complementsRuns is called.
void zoneRuns(const cv::Mat& alpha, const cv::Mat* L, int Bw, int Bh, const BlendZoneRuns* other,
              BlendZoneRuns& out) {
  out.rows = alpha.rows;
  out.cols = alpha.cols;
  out.rowStart.assign(static_cast<size_t>(alpha.rows) + 1, 0);
  out.runs.clear();
  const float maxX = static_cast<float>(Bw - 1), maxY = static_cast<float>(Bh - 1);
  for (int i = 0; i < alpha.rows; ++i) {
    out.rowStart[static_cast<size_t>(i)] = static_cast<int>(out.runs.size());
    const float* a = alpha.ptr<float>(i);
    const float* l = L ? L->ptr<float>(i) : nullptr;
    int j = 0;
    while (j < alpha.cols) {
      while (j < alpha.cols && !(a[j] > 0.0f && a[j] < 1.0f)) ++j;
      if (j == alpha.cols) break;
      // The box starts inside out, so the first pixel's cells set all four sides. Without L the
      // lookups are unknown, and the box covers the whole belt.
      BlendZoneRun run{j, j, Bw - 1, Bh - 1, 0, 0};
      if (!l) run = BlendZoneRun{j, j, 0, 0, Bw - 1, Bh - 1};
      while (j < alpha.cols && a[j] > 0.0f && a[j] < 1.0f && j - run.first < kBlendZoneRunLength) {
        if (l) {
          // The cells bilinearSampleClamped reads at this position.
          const float x = std::max(std::min(l[2 * j], maxX), 0.0f);
          const float y = std::max(std::min(l[2 * j + 1], maxY), 0.0f);
          const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
          run.x0 = std::min(run.x0, x0);
          run.y0 = std::min(run.y0, y0);
          // Interpolation also reads the next cell: x 41.6 touches columns 41 and 42, while on a
          // belt 100 wide x 99 touches column 99 alone.
          run.x1 = std::max(run.x1, std::min(x0 + 1, Bw - 1));
          run.y1 = std::max(run.y1, std::min(y0 + 1, Bh - 1));
        }
        ++j;
      }
      run.end = j;
      out.runs.push_back(run);
    }
  }
  // The closing entry lets the runs of row i be read as rowStart[i] up to rowStart[i + 1]: rows
  // with 2, 0 and 1 runs give 0, 2, 2, 3.
  out.rowStart[static_cast<size_t>(alpha.rows)] = static_cast<int>(out.runs.size());
  out.runRow.resize(out.runs.size());
  for (int i = 0; i < alpha.rows; ++i)
    std::fill(out.runRow.begin() + out.rowStart[static_cast<size_t>(i)],
              out.runRow.begin() + out.rowStart[static_cast<size_t>(i) + 1], i);
  // The entries the update reads at the runs' pixels.
  out.pixelStart.clear();
  out.alpha.reset();
  out.line.reset();
  out.alphaIsComplement = false;
  if (L && other && complementsRuns(alpha, *other, out)) {
    // The same pixels of the same line-to-sphere map: the other's entries.
    out.pixelStart = other->pixelStart;
    out.alpha = other->alpha;
    out.line = other->line;
    out.alphaIsComplement = true;
  } else if (L) {
    out.pixelStart.assign(out.runs.size() + 1, 0);
    for (size_t k = 0; k < out.runs.size(); ++k)
      out.pixelStart[k + 1] = out.pixelStart[k] + static_cast<size_t>(out.runs[k].end - out.runs[k].first);
    auto alphaEntries = std::make_shared<std::vector<float>>(out.pixelStart.back());
    auto lineEntries = std::make_shared<std::vector<float>>(2 * out.pixelStart.back());
    for (size_t k = 0; k < out.runs.size(); ++k) {
      const BlendZoneRun& run = out.runs[k];
      const int i = out.runRow[k];
      const float* a = alpha.ptr<float>(i);
      const float* l = L->ptr<float>(i);
      std::copy(a + run.first, a + run.end, alphaEntries->begin() + static_cast<ptrdiff_t>(out.pixelStart[k]));
      std::copy(l + 2 * run.first, l + 2 * run.end,
                lineEntries->begin() + static_cast<ptrdiff_t>(2 * out.pixelStart[k]));
    }
    out.alpha = std::move(alphaEntries);
    out.line = std::move(lineEntries);
  }
  // The way back from the belt rows, unless the boxes are tall (rows of
  // the zone whose lookups spread over the belt).
  out.beltCols = out.beltRows = 0;
  out.beltRowStart.clear();
  out.beltRowRuns.clear();
  if (!L || Bw < 1 || Bh < 1) return;
  size_t entries = 0;
  for (const BlendZoneRun& r : out.runs) entries += static_cast<size_t>(r.y1 - r.y0 + 1);
  // The index needs one entry for each belt row of each box and is left out above 64 rows per run
  // plus Bh: 10 runs on a belt of 1000 rows allow 1640. beltCols and beltRows then stay 0.
  if (entries > 64 * out.runs.size() + static_cast<size_t>(Bh)) return;
  out.beltRowStart.assign(static_cast<size_t>(Bh) + 1, 0);
  // This is a counting sort, with counts stored one place ahead so that the running sum yields
  // starts. Boxes over rows 0 to 1 and 1 to 1 with Bh 2 count as 0, 1, 2, sum to 0, 1, 3 and give
  // the run list 0, 0, 1.
  for (const BlendZoneRun& r : out.runs)
    for (int y = r.y0; y <= r.y1; ++y) ++out.beltRowStart[static_cast<size_t>(y) + 1];
  for (int y = 0; y < Bh; ++y)
    out.beltRowStart[static_cast<size_t>(y) + 1] += out.beltRowStart[static_cast<size_t>(y)];
  out.beltRowRuns.resize(entries);
  std::vector<int> fill(out.beltRowStart.begin(), out.beltRowStart.end() - 1);
  for (size_t k = 0; k < out.runs.size(); ++k)
    for (int y = out.runs[k].y0; y <= out.runs[k].y1; ++y)
      out.beltRowRuns[static_cast<size_t>(fill[static_cast<size_t>(y)]++)] = static_cast<int>(k);
  out.beltCols = Bw;
  out.beltRows = Bh;
}

}  // namespace

void findBlendZoneRuns(const cv::Mat& alpha, BlendZoneRuns& out) {
  // With no map, each box spans 1048576 cells a side, so FlowActivity::any reports true for a flow
  // field with fewer rows or columns. No pixel entries or belt index are kept.
  zoneRuns(alpha, nullptr, 1 << 20, 1 << 20, nullptr, out);
}

void findBlendZoneRuns(const cv::Mat& alpha, const cv::Mat& line2Sphere, int beltWidth,
                       int beltHeight, BlendZoneRuns& out) {
  zoneRuns(alpha, &line2Sphere, beltWidth, beltHeight, nullptr, out);
}

// Runs, boxes and alphas are compared with the other zone, but not the positions, so line2Sphere
// has to be the map that other was found with. Without a match the zone gets its own entries.
void findComplementBlendZoneRuns(const cv::Mat& alpha, const cv::Mat& line2Sphere, int beltWidth,
                                 int beltHeight, const BlendZoneRuns& other, BlendZoneRuns& out) {
  zoneRuns(alpha, &line2Sphere, beltWidth, beltHeight, &other, out);
}

// Compares the flow with that of the last call and builds a summed-area table of the changed
// cells, from which any() counts the changes in a box with four reads. The flow is copied at the
// end, so the caller can reuse its buffer.
void FlowActivity::update(const cv::Mat& flow) {
  const bool sameSize = previous_.size() == flow.size() && previous_.type() == flow.type();
  // Without an earlier flow of the same size and type, or when allNext_ asks for it, everything
  // counts as changed; the request is used up by one update.
  all_ = allNext_ || !sameSize;
  allNext_ = false;
  rows_ = flow.rows;
  cols_ = flow.cols;
  bool anyChanged = false;
  changed_.clear();
  if (!all_) {
    // A cell counts where its flow is not the flow of the last update (the
    // value compared: -0 is 0, NaN is never the same).
    sum_.create(flow.rows + 1, flow.cols + 1, CV_32SC1);
    std::fill(sum_.ptr<int32_t>(0), sum_.ptr<int32_t>(0) + sum_.cols, 0);
    for (int i = 0; i < flow.rows; ++i) {
      const float* f = flow.ptr<float>(i);
      const float* p = previous_.ptr<float>(i);
      const int32_t* up = sum_.ptr<int32_t>(i);
      int32_t* out = sum_.ptr<int32_t>(i + 1);
      out[0] = 0;
      int32_t rowSum = 0;
      for (int j = 0; j < flow.cols; ++j) {
        if (f[2 * j] != p[2 * j] || f[2 * j + 1] != p[2 * j + 1]) {
          ++rowSum;
          changed_.push_back(i * flow.cols + j);
        }
        out[j + 1] = up[j + 1] + rowSum;
      }
    }
    anyChanged = sum_.ptr<int32_t>(flow.rows)[flow.cols] > 0;
  }
  none_ = !anyChanged;
  flow.copyTo(previous_);
}

bool FlowActivity::any(const BlendZoneRun& r) const {
  // all_ has to be tested first, because then the table was not rebuilt and none_ is true as well.
  // A box reaching past the flow field counts as changed, which may cost a needless rewrite but
  // misses none.
  if (all_ || r.y1 >= rows_ || r.x1 >= cols_) return true;
  if (none_) return false;
  const int32_t* top = sum_.ptr<int32_t>(r.y0);
  const int32_t* bottom = sum_.ptr<int32_t>(r.y1 + 1);
  // The whole area, minus the parts to the left and above, plus the corner taken off twice. For
  // columns 2 to 3 of row 1, with just column 3 changed, this is 1 - 0 - 0 + 0.
  return bottom[r.x1 + 1] - bottom[r.x0] - top[r.x1 + 1] + top[r.x0] > 0;
}

namespace {

// One blend-zone pixel of the flow update.
inline void movePixel(const cv::Mat& F, const cv::Mat& D, float a, const float* l, float* s,
                      float maxX, float maxY) {
  const cv::Point2f at(l[0], l[1]);
  float d[2];
  bilinearSampleClamped(D, at, d, 2);
  // The displacement fades out as alpha nears 1: at x 100 with d 8 and alpha 0.25 the lookup moves
  // to 106. Clamping then keeps it on the belt.
  const float w = 1.0f - a;
  const float mx = std::min(std::max(at.x + w * d[0], 0.0f), maxX);
  const float my = std::min(std::max(at.y + w * d[1], 0.0f), maxY);
  float r[2];
  bilinearSampleValidClamped(F, cv::Point2f(mx, my), r, 2);
  // Both coordinates have to be above zero, as cleared map cells hold 0. Otherwise the old entry
  // of S stays, so S has to be filled before the first update.
  if (static_cast<double>(r[0]) > 1e-8 && static_cast<double>(r[1]) > 1e-8) {
    s[0] = r[0];
    s[1] = r[1];
  }
}

// The pixels of run r (of row i) of a zone found with A and L: from the
// entries the zone holds where it holds them, else from A and L.
inline void moveRun(const cv::Mat& F, const cv::Mat& D, const cv::Mat& A, const cv::Mat& L,
                    const BlendZoneRuns& zone, size_t r, int i, float* s, float maxX, float maxY) {
  const BlendZoneRun& run = zone.runs[r];
  if (zone.holdsPixels()) {
    const size_t at = zone.pixelStart[r];
    const float* l = zone.line->data() + 2 * at;
    for (int j = run.first, q = 0; j < run.end; ++j, ++q)
      movePixel(F, D, zone.alphaAt(at + static_cast<size_t>(q)), l + 2 * q, s + 2 * j, maxX, maxY);
    return;
  }
  const float* a = A.ptr<float>(i);
  const float* l = L.ptr<float>(i);
  for (int j = run.first; j < run.end; ++j) movePixel(F, D, a[j], l + 2 * j, s + 2 * j, maxX, maxY);
}

}  // namespace

void updateFisheye2SphereMapByFlow(const cv::Mat& F, const cv::Mat& D, const cv::Mat& A,
                                   const cv::Mat& L, cv::Mat& S, ThreadPool& pool, int jobs) {
  const float maxX = static_cast<float>(D.cols - 1), maxY = static_cast<float>(D.rows - 1);
  runRowBandsOnPool(pool, RowSplit::Ceiling, jobs, S.rows, [&](int first, int end) {
    for (int i = first; i < end && i < S.rows; ++i) {
      const float* a = A.ptr<float>(i);
      const float* l = L.ptr<float>(i);
      float* s = S.ptr<float>(i);
      for (int j = 0; j < S.cols; ++j) {
        if (!(a[j] > 0.0f && a[j] < 1.0f)) continue;
        movePixel(F, D, a[j], l + 2 * j, s + 2 * j, maxX, maxY);
      }
    }
  });
}

// Rewrites the runs of the zone or, with an activity, just those whose box holds a changed cell. A
// skipped run keeps its values from an earlier call, so S, F and the zone have to be carried over
// unchanged between calls, and activity has to be last updated with D. A null activity rewrites
// each run.
void updateFisheye2SphereMapByFlow(const cv::Mat& F, const cv::Mat& D, const cv::Mat& A,
                                   const cv::Mat& L, cv::Mat& S, const BlendZoneRuns& zone,
                                   const FlowActivity* activity, ThreadPool& pool, int jobs,
                                   std::vector<uint8_t>* moved, std::vector<int>* rewritten) {
  if (moved) moved->assign(zone.runs.size(), 0);
  if (rewritten) rewritten->clear();
  // Nothing to rewrite anywhere: no bands are started.
  if (activity && activity->none()) return;
  const float maxX = static_cast<float>(D.cols - 1), maxY = static_cast<float>(D.rows - 1);
  // Sizes have to agree because cell numbers are turned into belt rows. This path also reaches
  // rows of S through runRow with no bound check of its own, hence the test on zone.rows.
  if (activity && !activity->all() && zone.indexed() && activity->cols() == zone.beltCols &&
      activity->rows() == zone.beltRows && D.cols == zone.beltCols &&
      D.rows == zone.beltRows && zone.rows <= S.rows) {
    // The runs whose boxes hold a changed cell, looked for among the runs
    // that reach the rows of the changed cells: the runs the walk below
    // would rewrite, without the walk.
    std::vector<uint8_t> ownMarks;
    std::vector<uint8_t>& marks = moved ? *moved : ownMarks;
    if (!moved) marks.assign(zone.runs.size(), 0);
    std::vector<uint8_t> seen(zone.runs.size(), 0);
    std::vector<int> ownList;
    std::vector<int>& list = rewritten ? *rewritten : ownList;
    size_t pixels = 0;
    int lastRow = -1;
    for (const int c : activity->changedCells()) {
      const int y = c / zone.beltCols;
      if (y == lastRow) continue;  // (the cells come row by row)
      lastRow = y;
      for (int k = zone.beltRowStart[static_cast<size_t>(y)];
           k < zone.beltRowStart[static_cast<size_t>(y) + 1]; ++k) {
        const int r = zone.beltRowRuns[static_cast<size_t>(k)];
        // seen also covers runs that any() turned down, so a tall box is tested once however many
        // changed rows it meets.
        if (seen[static_cast<size_t>(r)]) continue;
        seen[static_cast<size_t>(r)] = 1;
        const BlendZoneRun& run = zone.runs[static_cast<size_t>(r)];
        if (!activity->any(run)) continue;
        marks[static_cast<size_t>(r)] = 1;
        list.push_back(r);
        pixels += static_cast<size_t>(run.end - run.first);
      }
    }
    auto rewrite = [&](size_t first, size_t end) {
      for (size_t k = first; k < end; ++k) {
        const int r = list[k];
        const int i = zone.runRow[static_cast<size_t>(r)];
        moveRun(F, D, A, L, zone, static_cast<size_t>(r), i, S.ptr<float>(i), maxX, maxY);
      }
    };
    // A band of the pool pays for itself from some thousands of pixels.
    constexpr size_t kPixelsABand = 8192;
    // 30000 pixels and 8 jobs give 3 bands; below 16384 pixels the work stays on the calling
    // thread.
    const int bands =
        static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(jobs, 1)), pixels / kPixelsABand));
    if (bands <= 1) {
      rewrite(0, list.size());
    } else {
      const int count = static_cast<int>(list.size());
      runRowBandsOnPool(pool, RowSplit::Ceiling, bands, count, [&](int first, int end) {
        rewrite(static_cast<size_t>(first), static_cast<size_t>(std::min(end, count)));
      });
    }
    return;
  }
  runRowBandsOnPool(pool, RowSplit::Ceiling, jobs, S.rows, [&](int first, int end) {
    for (int i = first; i < end && i < S.rows && i < zone.rows; ++i) {
      float* s = S.ptr<float>(i);
      for (int r = zone.rowStart[static_cast<size_t>(i)];
           r < zone.rowStart[static_cast<size_t>(i) + 1]; ++r) {
        const BlendZoneRun& run = zone.runs[static_cast<size_t>(r)];
        if (activity && !activity->any(run)) continue;
        moveRun(F, D, A, L, zone, static_cast<size_t>(r), i, s, maxX, maxY);
        // Each band writes the bytes of its own rows' runs.
        if (moved) (*moved)[static_cast<size_t>(r)] = 1;
      }
    }
  });
  if (rewritten) {
    // Collected after the bands have finished, since push_back from several threads would race.
    for (size_t r = 0; r < zone.runs.size(); ++r)
      if (!activity || activity->any(zone.runs[r])) rewritten->push_back(static_cast<int>(r));
  }
}

// ---------------------------------------------------------------------------
// Side-by-side conversion and colour gain

void convertFisheye2SphereMapToSideBySide(cv::Mat& map, ThreadPool& pool, int jobs) {
  // Upper rows are squeezed into the left half and lower rows into the right: x 0.4 becomes 0.2 or
  // 0.7. Cells with neither coordinate above 0 stay as they are. The change is in place, so a
  // second call would halve x again.
  const int half = map.rows / 2;
  runRowBandsOnPool(pool, RowSplit::Ceiling, jobs, map.rows, [&](int first, int end) {
    for (int i = first; i < end && i < map.rows; ++i) {
      float* row = map.ptr<float>(i);
      const float shift = i < half ? 0.0f : 0.5f;
      for (int j = 0; j < map.cols; ++j) {
        float& x = row[2 * j];
        if (x > 0.0f || row[2 * j + 1] > 0.0f) x = x * 0.5f + shift;
      }
    }
  });
}

void calcRadialColorGain(const float* table, cv::Mat& view, float tableScale, float cx, float cy,
                         float radius, ThreadPool& pool, int jobs) {
  const float scale = tableScale / radius;
  runRowBandsOnPool(pool, RowSplit::Ceiling, jobs, view.rows, [&](int first, int end) {
    for (int i = first; i < end && i < view.rows; ++i) {
      float* out = view.ptr<float>(i);
      const float dy = static_cast<float>(i) - cy;
      for (int j = 0; j < view.cols; ++j) {
        const float dx = static_cast<float>(j) - cx;
        const float d = std::sqrt(dy * dy + dx * dx) * scale;
        // Keeps k + 1 at 101 or below, the last entry of the tables built here. Pixels farther out
        // keep what view already holds.
        if (!(d < 101.0f)) continue;
        const int k = static_cast<int>(d);
        const float kf = static_cast<float>(k);
        // Linear between two entries: d 100.25 takes 0.75 of entry 100 and 0.25 of entry 101,
        // about 1.091 with the table of lens 0.
        float gain = (kf + 1.0f - d) * table[k] + (d - kf) * table[k + 1];
        out[j] = std::min(std::max(gain, 1.0f), 1.5f);
      }
    }
  });
}

namespace {

// Entries 87 to 101 are the measured gains; the inner entries lie below 1
// and are raised to 1 by the gain image anyway.
struct GainTables {
  float lens[2][102];
  GainTables() {
    static constexpr float kOuter[2][15] = {
        {0.99718601f, 1.00049686f, 1.00386524f, 1.00704145f, 1.01079857f, 1.01534653f, 1.02031362f,
         1.02500176f, 1.03118956f, 1.03926730f, 1.04784203f, 1.05790746f, 1.07073748f, 1.08617043f,
         1.10532844f},
        {0.99375123f, 0.99655104f, 1.00011575f, 1.00365818f, 1.00667489f, 1.00969052f, 1.01447117f,
         1.02008593f, 1.02669597f, 1.03382254f, 1.04214084f, 1.05276406f, 1.06419182f, 1.07951987f,
         1.10443401f}};
    for (int l = 0; l < 2; ++l) {
      for (int i = 0; i < 87; ++i) lens[l][i] = 0.946f + 0.052f * static_cast<float>(i) / 86.0f;
      for (int i = 0; i < 15; ++i) lens[l][87 + i] = kOuter[l][i];
    }
  }
};

}  // namespace

// The tables are built on the first call and live until the program ends, so the pointer can be
// kept. A lens number other than 0 gets the second table.
const float* radialGainTable(int lens) {
  static const GainTables tables;
  return tables.lens[lens == 0 ? 0 : 1];
}

}  // namespace cor
