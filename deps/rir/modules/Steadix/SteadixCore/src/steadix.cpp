/*
 * Computes the stabilised equirectangular map on the CPU: for each output direction, the lens
 * image position to read. ComputeMapOnCpu prepares the image and the frame's rotations once, then
 * spreads the rows over the Steadix pool, where Rows does the work with two cube lookups per
 * element. The renderer's methods only choose the readout direction and pass on its cube and gyro.
 * InitLens must have filled the cube, and without a gyro nothing is written. GPU renderers can
 * reach the same CPU path through ComputeMapWithCpuFallback.
 */
#include "steadix/steadix.h"

#include <algorithm>
#include <cmath>

#include "llog/llog.h"
#include "steadix/worker_pool.h"

namespace steadix {
namespace {

constexpr double kPhiStart = 6.2831854820251465;  // 2π rounded to float
constexpr float kSmallestNormal = 1.1754944e-38f;
constexpr double kDoubleEpsilon = 2.220446049250313e-16;

inline float Clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

// Works in two passes because the orientation depends on when a point was read out, which depends
// on where it lands. The first pass uses the mid orientation to find that place; the second
// projects again with the orientation of that moment.
template <bool kHorizontal>
void Rows(const FramePreparation& frame, const Cubic2FisheyeMap& cube, cv::Mat& map, int first,
          int end) {
  const int cols = map.cols;
  // cos φ and sin φ of every column, as each element would compute them.
  std::vector<double> cosPhi(cols), sinPhi(cols);
  for (int j = 0; j < cols; ++j) {
    // The angle runs downwards from 2π. With 256 columns, column 64 is at 3π/2, so its direction
    // has x near 0 and y negative.
    const double phi = kPhiStart - j * frame.phiStep;
    cosPhi[j] = std::cos(phi);
    sinPhi[j] = std::sin(phi);
  }
  const Quatd* samples = frame.samples.data();
  for (int i = first; i < end; ++i) {
    // thetaStep is π / (rows - 1), so row 0 looks along +z and the last row along -z.
    const double theta = i * frame.thetaStep;
    const double st = std::sin(theta);
    const float cz = static_cast<float>(std::cos(theta));
    float* out = map.ptr<float>(i);
    for (int j = 0; j < cols; ++j, out += 2) {
      const float d[3] = {static_cast<float>(st * cosPhi[j]), static_cast<float>(st * sinPhi[j]), cz};
      float p[3];
      QuatRotate(frame.r_m_f0, d, p);
      const CubeTexel t1 = cube.LookupDirection(p);
      // A direction the lens does not see gets (0, 0). The loop header still moves out on, so
      // skipping keeps the columns aligned.
      if (t1.w < kSmallestNormal) {
        out[0] = 0.0f;
        out[1] = 0.0f;
        continue;
      }
      // The coordinate along the readout serves as the position within the sweep: v for horizontal
      // readout, u for vertical.
      const double f = kHorizontal ? t1.v : t1.u;
      const Quatd q = SweepOrientation(samples, f, kDoubleEpsilon);
      const Quatf qf{static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z),
                     static_cast<float>(q.w)};
      // Composed in the same order as r_m_f0 in PrepareFrame, so when q equals the mid orientation
      // both passes turn d alike.
      const Quatf r = QuatSandwich(frame.r_m_i, qf, frame.r_w_f0);
      QuatRotate(r, d, p);
      const CubeTexel t2 = cube.LookupDirection(p);
      out[0] = Clamp01(t2.u);
      out[1] = Clamp01(t2.v);
    }
  }
}

}  // namespace

// Uses the same split as ComputeMapOnCpu, so code that schedules ComputeMapRows itself gets the
// same bands.
std::vector<cor::RowBand> MapBands(int rows) {
  return cor::rowBands(cor::RowSplit::Ceiling, kMapBands, rows);
}

// Fills rows first up to but excluding end of a map already allocated as CV_32FC2. Disjoint ranges
// may run at the same time, since each row is written on its own and the frame and cube are only
// read.
void ComputeMapRows(const FramePreparation& frame, const Cubic2FisheyeMap& cube, cv::Mat& map,
                    bool horizontal, int first, int end) {
  if (horizontal) {
    Rows<true>(frame, cube, map, first, end);
  } else {
    Rows<false>(frame, cube, map, first, end);
  }
}

void ComputeMapOnCpu(const Cubic2FisheyeMap& cube, GyroStabilizer* gyro, cv::OutputArray map,
                     const float* r_w_f0, const float* r_m_i, double time, double sweep,
                     bool horizontal) {
  if (!gyro) return;
  cv::Mat image;
  // image is a header on the memory of map, so the rows land in the caller's array. This must
  // precede PrepareFrame, whose angle steps come from the final size.
  if (!PrepareMapImage(map, image)) return;
  const FramePreparation frame = PrepareFrame(*gyro, image.rows, image.cols, r_w_f0, r_m_i, time, sweep);
  cor::runRowBandsOnPool(SteadixPool(), cor::RowSplit::Ceiling, kMapBands, image.rows,
                         [&](int first, int end) {
                           ComputeMapRows(frame, cube, image, horizontal, first, end);
                         });
}

void ComputeMapWithCpuFallback(const Cubic2FisheyeMap& cube, GyroStabilizer* gyro,
                               cv::OutputArray map, const float* r_w_f0, const float* r_m_i,
                               double time, double sweep, bool horizontal, const char* backend,
                               const std::function<bool()>& onDevice) {
  // Tested before onDevice, so the device path is not entered without a gyro.
  if (!gyro) return;
  // Vertical maps skip the device. A false result from onDevice leads to the full map being
  // computed below, so onDevice may return true only once the map is complete.
  if (horizontal && onDevice()) return;
  if (horizontal) LLOG(VERBOSE) << "steadix " << backend << ": map computed on the CPU";
  ComputeMapOnCpu(cube, gyro, map, r_w_f0, r_m_i, time, sweep, horizontal);
}

void SteadixRender::InitLens(const FisheyeModel& model, const float* rotation, int cubeSize,
                             float cubeFocal) {
  cube_->Init(model, rotation, cubeSize, cubeFocal);
}

void SteadixRender::ComputeMap(cv::OutputArray map, const float* r_w_f0, const float* r_m_i,
                               double time, double sweep, bool horizontal) {
  if (!gyro_) return;
  if (horizontal) {
    getSteadixEquirectMap_HorizonalMode(map, r_w_f0, r_m_i, time, sweep);
  } else {
    getSteadixEquirectMap_VerticalMode(map, r_w_f0, r_m_i, time, sweep);
  }
}

void SteadixRender::getSteadixEquirectMap_HorizonalMode(cv::OutputArray map, const float* r_w_f0,
                                                        const float* r_m_i, double time,
                                                        double sweep) {
  ComputeMapOnCpu(*cube_, gyro_.get(), map, r_w_f0, r_m_i, time, sweep, true);
}

void SteadixRender::getSteadixEquirectMap_VerticalMode(cv::OutputArray map, const float* r_w_f0,
                                                       const float* r_m_i, double time,
                                                       double sweep) {
  ComputeMapOnCpu(*cube_, gyro_.get(), map, r_w_f0, r_m_i, time, sweep, false);
}

}  // namespace steadix
