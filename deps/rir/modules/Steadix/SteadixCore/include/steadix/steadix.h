// The CPU Steadix renderer (platform 1) and its map computation, which also
// serves the vertical-readout paths of the GPU renderers.
//
// A map runs as four row bands (band height ceil(rows/4); the last ones may be
// short or empty) on the Steadix pool, queued in order and waited in order.
// Per element: the direction turned by r_m_f0 is looked up in the cube map;
// a weight below the smallest normal float gives (0, 0); otherwise the looked-up
// v (horizontal) or u (vertical) is the time factor, whose orientation turns the
// direction again for the second lookup, stored clamped to [0, 1].
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "maps/row_bands.h"
#include "steadix/cubic2fisheye_map.h"
#include "steadix/steadixBase.h"

namespace steadix {

constexpr int kMapBands = 4;

// The row bands of a map of `rows` rows.
std::vector<cor::RowBand> MapBands(int rows);

// Rows [first, end) of a map from a prepared frame.
void ComputeMapRows(const FramePreparation& frame, const Cubic2FisheyeMap& cube, cv::Mat& map,
                    bool horizontal, int first, int end);

// The whole map on the CPU from a cube map: preparation, then the bands on the
// Steadix pool. Does nothing without a stabiliser.
void ComputeMapOnCpu(const Cubic2FisheyeMap& cube, GyroStabilizer* gyro, cv::OutputArray map,
                     const float* r_w_f0, const float* r_m_i, double time, double sweep,
                     bool horizontal);

// The map of a GPU renderer: `onDevice` computes a horizontal map on the
// device and answers whether it did; vertical maps, and horizontal ones the
// device did not compute (a V line naming `backend`), come from the CPU.
void ComputeMapWithCpuFallback(const Cubic2FisheyeMap& cube, GyroStabilizer* gyro,
                               cv::OutputArray map, const float* r_w_f0, const float* r_m_i,
                               double time, double sweep, bool horizontal, const char* backend,
                               const std::function<bool()>& onDevice);

class SteadixRender : public SteadixRenderBase {
 public:
  SteadixRender() : cube_(std::make_shared<Cubic2FisheyeMap>()) {}

  void InitLens(const FisheyeModel& model, const float* rotation, int cubeSize,
                float cubeFocal) override;
  void ComputeMap(cv::OutputArray map, const float* r_w_f0, const float* r_m_i, double time,
                  double sweep, bool horizontal) override;

  void getSteadixEquirectMap_HorizonalMode(cv::OutputArray map, const float* r_w_f0,
                                           const float* r_m_i, double time, double sweep);
  void getSteadixEquirectMap_VerticalMode(cv::OutputArray map, const float* r_w_f0,
                                          const float* r_m_i, double time, double sweep);

  const Cubic2FisheyeMap& CubeMap() const { return *cube_; }

 private:
  std::shared_ptr<Cubic2FisheyeMap> cube_;
};

}  // namespace steadix
