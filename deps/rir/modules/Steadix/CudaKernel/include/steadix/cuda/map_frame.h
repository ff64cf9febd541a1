// The host half of a CUDA map: the angular steps, the centre rotation and the
// row rotations of the sweep, as the map launcher hands them to its kernel.
#pragma once

#include "steadix/cuda/kernel_rules.h"

// The stabiliser is only handed through (steadix/steadixBase.h declares these
// too), so device code does not see its headers.
namespace cor::Stabilizer {
class GyroStabilizer;
}

namespace steadix {
using GyroStabilizer = cor::Stabilizer::GyroStabilizer;
Quatf GetQuaternionAt(GyroStabilizer& gyro, double time);
}  // namespace steadix

namespace steadix::cuda {

// Row rotations the CUDA renderer samples over a sweep.
constexpr int kCudaSweepSamples = 51;

// For a map of rows × cols and a cube image of cubeRows × cubeCols: φ step
// float(6.2831855/cols), θ step float(3.1415927/(rows − 1)), S the smaller
// cube side, L = S·focal; `samples[k]` = (r_m_i ⊗ q(t_k)) ⊗ r_w_f0 at
// t_k = (time − sweep/2) + k·sweep/(count − 1) and the centre rotation at
// `time`. The frame points at `samples` (count entries, count ≥ 2).
MapFrame PrepareMapFrame(GyroStabilizer& gyro, int rows, int cols, int cubeRows, int cubeCols,
                         float cubeFocal, const float* r_w_f0, const float* r_m_i, double time,
                         double sweep, Quatf* samples, int count);

}  // namespace steadix::cuda
