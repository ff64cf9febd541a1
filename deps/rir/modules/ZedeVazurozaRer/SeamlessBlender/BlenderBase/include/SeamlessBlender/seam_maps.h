// The seam geometry of the seamless blender as free functions: the left alpha,
// the sphere-to-line and line-to-sphere maps, the fisheye-to-line maps (merge
// and filter), the flow update of a fisheye-to-sphere map, the side-by-side
// conversion and the radial colour gain. The CPU blender runs them on its
// worker pool; the GPU back ends take the same geometry (SeamGeometry) and are
// compared against these functions.
//
// Maps are named source-to-target: a CV_32FC2 image on the target's grid
// whose entries are positions in the source (x first), (0, 0) meaning no
// source.
//   fisheye-to-sphere  panorama grid (lenses stacked vertically), normalised
//                      fisheye positions;
//   sphere-to-line     belt grid, panorama positions in pixels;
//   fisheye-to-line    belt grid, normalised fisheye positions;
//   line-to-sphere     panorama grid, belt positions in pixels (only blend-zone
//                      entries are written or read).
// The blend zone is where the left alpha lies strictly between 0 and 1.
//
// Every step cuts its rows into bands, runs one task per band on the given
// pool and returns when all have finished; an exception of a band reaches the
// caller after every band has ended.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "SeamlessBlender/seamless_row_bodies.h"
#include "knifebase/ThreadPool.h"

namespace cor {

// The values the seam steps derive from the blender's settings.
struct SeamGeometry {
  int panoramaWidth = 800;        // W
  int panoramaHeight = 400;       // H
  int lensCount = 2;              // n
  int layoutCode = 0;             // 1 / 2 turn every lens's yaw by +180/n / −180/n
  int beltWidth = 60;             // Bw
  int beltHeight = 1080;          // Bh
  float startAngle = -200.0f;     // r0, degrees
  float endAngle = 200.0f;        // r1, degrees
  float blendWidth = 16.0f;       // degrees; the half-width a is half of it
  float bottomBlendWidth = 2.0f;  // degrees; lens types 13 and 17 narrow the bottom to it
  int lensType0 = 0;              // lens type of lens 0

  // s = (r1 − r0) / (Bh − 1), degrees per belt row.
  float degreesPerRow() const;
  // p = 360 / s / 2π (2π as 6.2831855), belt columns per radian.
  float columnsPerRadian() const;
  // g = (180 − 360/n) / 2.
  float halfGap() const;
  // k·360/n, and ±180/n for layout codes 1 and 2.
  float lensYaw(int lens) const;
  float halfWidthTop() const;     // a
  float halfWidthBottom() const;  // b: half the bottom width for lens types 13 and 17, else a
  // r1 − (r1 − r0 − 360) / 2: angles at or above it are taken one turn lower.
  float wrapThreshold() const;
  BeltGeometry belt() const;
};

// The identity turned by cor::rotateZ(angle), row-major.
void rotationZ(float angleDegrees, float* R);

// Runs two jobs on `pool` at the same time and waits for the first, then the
// second; the first exception reaches the caller after both have ended. From
// a band task of `pool` itself both run on the calling thread.
void runJobPair(ThreadPool& pool, const std::function<void()>& first,
                const std::function<void()>& second);

// Left alpha (H × W CV_32FC1, zero-filled by the caller) of lens `lens`:
// seamAlphaRows with the longitude offset lens·360/n and the normals of
// Rz(lens·360/n ± g); rows in `jobs` floor bands. The blender passes lens 1.
void calcLeftSphereAlpha(cv::Mat& alpha, const DirectionGrid& directions, const SeamGeometry& g, int lens,
                         ThreadPool& pool, int jobs);
// Sphere-to-line maps (Bh × Bw CV_32FC2, allocated by the caller) seen by
// lens `lens`: rotation Rz(−(yaw + g)) for the left form, Rz(−(yaw − g)) for
// the right form; belt rows in `jobs` floor bands.
void calcLeftSphere2LineMap(cv::Mat& map, const SeamGeometry& g, int lens, ThreadPool& pool,
                            int jobs);
void calcRightSphere2LineMap(cv::Mat& map, const SeamGeometry& g, int lens, ThreadPool& pool,
                             int jobs);
// Line-to-sphere map (H × W CV_32FC2): the belt position of every blend-zone
// pixel, rotation Rz(yaw + g); panorama rows in `jobs` floor bands.
void calcLine2SphereMap(cv::Mat& map, const cv::Mat& alpha, const DirectionGrid& directions,
                        const SeamGeometry& g, int lens, ThreadPool& pool, int jobs);

// One fisheye-to-line map: out(i, j) = bilinear sample of the lens's part of
// the fisheye-to-sphere map (a view, W × H) at sphere2Line(i, j), both axes
// wrapping (cor::composeMapsStrided). out must have sphere2Line's size.
void mergeFisheye2LineMap(const cv::Mat& fish2SphereLens, const cv::Mat& sphere2Line, cv::Mat& out);
// Both fisheye-to-line maps as two concurrent jobs on `pool`, then the filter
// with 4 jobs.
void mergeFisheye2LineMaps(const cv::Mat& fish2SphereLeft, const cv::Mat& fish2SphereRight,
                           const cv::Mat& sphere2LineLeft, const cv::Mat& sphere2LineRight,
                           cv::Mat& outLeft, cv::Mat& outRight, ThreadPool& pool);
// Clears, row by row, the belt entries on the far side of the seam whose
// fisheye x jumps by more than 0.005 from its neighbour: in the left map from
// the first such column right of the centre column c = cols/2 to the right
// edge, in the right map from the first such column at or left of c to the
// left edge. Rows of the left map in jobs/2 floor bands, for both maps.
void filterFisheye2LineMaps(cv::Mat& left, cv::Mat& right, ThreadPool& pool, int jobs);

// The blend zone of an alpha as short runs of columns per row (at most
// kBlendZoneRunLength pixels each), found once. Each run carries the box of
// belt cells its pixels' flow lookups read (both corners inclusive): cells
// (x0, y0) .. (x0 + 1, y0 + 1) of every line-to-sphere position, clamped to
// the belt; without a line-to-sphere map the box is the whole belt.
struct BlendZoneRun {
  int first, end;      // columns [first, end) of its row
  int x0, y0, x1, y1;  // belt cells read by the flow lookups
};
// Found with a line-to-sphere map, the runs also carry the way back from
// the belt: for every belt row the runs whose box reaches it, so an update
// whose flow changed in a few rows looks at those runs alone instead of
// walking the zone (left empty where the boxes are so tall that it would
// not pay).
struct BlendZoneRuns {
  int rows = 0;
  int cols = 0;
  std::vector<int> rowStart;  // rows + 1 offsets into runs
  std::vector<BlendZoneRun> runs;
  std::vector<int> runRow;  // the row of every run
  int beltCols = 0, beltRows = 0;
  std::vector<int> beltRowStart;  // beltRows + 1 offsets into beltRowRuns
  std::vector<int> beltRowRuns;   // per belt row, its runs in rising order
  bool indexed() const { return !beltRowStart.empty(); }
  // Found with a line-to-sphere map, the runs also hold what the map update
  // reads at their pixels: the alpha and the line-to-sphere entries of each
  // (run k's pixels from pixelStart[k], two floats a pixel in `line`), so
  // that the update needs neither map whole. A zone found as the other
  // lens's (its alpha 1 - the other's, the same line-to-sphere map) over the
  // same runs shares the other's entries: `line` as it is, `alpha` read as
  // 1 - alpha where alphaIsComplement.
  std::vector<size_t> pixelStart;  // runs + 1 offsets
  std::shared_ptr<const std::vector<float>> alpha, line;
  bool alphaIsComplement = false;
  bool holdsPixels() const {
    return !runs.empty() && pixelStart.size() == runs.size() + 1 && alpha && line;
  }
  // The alpha of the zone's q-th pixel (0 <= q < pixelStart.back()).
  float alphaAt(size_t q) const { return alphaIsComplement ? 1.0f - (*alpha)[q] : (*alpha)[q]; }
};
inline constexpr int kBlendZoneRunLength = 32;
void findBlendZoneRuns(const cv::Mat& alpha, BlendZoneRuns& out);
void findBlendZoneRuns(const cv::Mat& alpha, const cv::Mat& line2Sphere, int beltWidth,
                       int beltHeight, BlendZoneRuns& out);
// The zone of the other lens, whose alpha is 1 - the alpha `other` was found
// with (cv::subtract from 1), over the same line-to-sphere map: the runs and
// entries findBlendZoneRuns gives, its entries shared with `other` where the
// runs are the same and every alpha is 1 - the other's bit for bit (the
// update then reads the same values), its own entries elsewhere.
void findComplementBlendZoneRuns(const cv::Mat& alpha, const cv::Mat& line2Sphere, int beltWidth,
                                 int beltHeight, const BlendZoneRuns& other, BlendZoneRuns& out);

// Where a flow has changed: the belt cells whose flow is not the flow of
// the previous update (compared by value: -0 is 0, NaN never equal). A run
// whose box holds no such cell would get the same result as at the last
// update (the update is a function of the flow under its box, and writing it
// again changes nothing). markAll makes every cell count until the next
// update.
class FlowActivity {
 public:
  void markAll() { allNext_ = true; }
  // Takes the flow of this frame (CV_32FC2); keeps its buffers.
  void update(const cv::Mat& flow);
  bool any(const BlendZoneRun& run) const;
  // No cell counts: the flow is the flow of the last update everywhere.
  bool none() const { return !all_ && none_; }
  // Every cell counts (markAll, or a flow of another size than the last).
  bool all() const { return all_; }
  // The cells that count (row-major indices, rising) when !all().
  const std::vector<int>& changedCells() const { return changed_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  bool all_ = true;
  bool allNext_ = true;
  bool none_ = false;
  int rows_ = 0, cols_ = 0;
  cv::Mat previous_;  // the flow of the last update
  cv::Mat sum_;       // CV_32SC1 summed area of the changed cells
  std::vector<int> changed_;
};

// Flow update of one lens's part S of a fisheye-to-sphere map (F the lens's
// fisheye-to-line map, D the flow moving this lens, A the lens's alpha, L the
// line-to-sphere map): for every pixel with 0 < A < 1, the belt position
// L(i, j) moves by (1 − A)·D(L(i, j)) (clamped to the belt), F is sampled
// there with cor::bilinearSampleValidClamped, and the result replaces S(i, j)
// when both its components exceed 1e-8. Rows of S in `jobs` ceiling bands.
void updateFisheye2SphereMapByFlow(const cv::Mat& F, const cv::Mat& D, const cv::Mat& A,
                                   const cv::Mat& L, cv::Mat& S, ThreadPool& pool, int jobs);
// The same, walking only the runs of `zone` (found from A); with `activity`
// (updated with D), runs whose flow lookups read only unchanged zero flow are
// left as the last update wrote them, which is what the update would write.
// With `moved`, it is set to one byte per run of the zone: 1 where the run was
// rewritten, 0 where it was left; with `rewritten`, to the indices of the
// runs rewritten (in no particular order). Where the zone is indexed and the
// flow changed in some cells only, the runs to rewrite are found from those
// cells, and a few of them are rewritten on the calling thread. A zone that
// holds its pixels' entries (found with L) reads them, not A and L, which may
// then be empty.
void updateFisheye2SphereMapByFlow(const cv::Mat& F, const cv::Mat& D, const cv::Mat& A,
                                   const cv::Mat& L, cv::Mat& S, const BlendZoneRuns& zone,
                                   const FlowActivity* activity, ThreadPool& pool, int jobs,
                                   std::vector<uint8_t>* moved = nullptr,
                                   std::vector<int>* rewritten = nullptr);

// A stacked two-lens map for one side-by-side image, in place: entries with
// x > 0 or y > 0 get x·0.5 in the rows above rows/2 and x·0.5 + 0.5 in the
// others. Rows in `jobs` ceiling bands.
void convertFisheye2SphereMapToSideBySide(cv::Mat& map, ThreadPool& pool, int jobs);

// Radial colour gain of one lens into `view` (CV_32FC1): at scaled distance
// d = |(i, j) − (cy, cx)|·tableScale/radius below 101 the pixel gets the
// table interpolated at d, limited to [1, 1.5]; other pixels keep their
// value. Rows in `jobs` ceiling bands.
void calcRadialColorGain(const float* table, cv::Mat& view, float tableScale, float cx, float cy,
                         float radius, ThreadPool& pool, int jobs);
// The two radial gain tables (102 entries each) of the dual-fisheye input.
const float* radialGainTable(int lens);

}  // namespace cor
