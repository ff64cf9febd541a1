#include "steadix/cuda/map_frame.h"

#include <algorithm>

#include "steadix/steadixBase.h"

namespace steadix::cuda {
namespace {

// v rounded to float precision. GCC 12's SLP vectoriser drops the round trip
// through float when two such roundings of double quotients are stored side
// by side; the volatile store keeps it.
double RoundedToFloat(double v) {
  volatile float f = static_cast<float>(v);
  return f;
}

}  // namespace

MapFrame PrepareMapFrame(GyroStabilizer& gyro, int rows, int cols, int cubeRows, int cubeCols,
                         float cubeFocal, const float* r_w_f0, const float* r_m_i, double time,
                         double sweep, Quatf* samples, int count) {
  const Quatf rmi = QuatFrom(r_m_i), rwf0 = QuatFrom(r_w_f0);
  for (int k = 0; k < count; ++k) {
    const double t = (time - sweep * 0.5) + k * sweep / (count - 1);
    samples[k] = QuatSandwich(rmi, GetQuaternionAt(gyro, t), rwf0);
  }
  MapFrame f;
  f.centre = QuatSandwich(rmi, GetQuaternionAt(gyro, time), rwf0);
  f.samples = samples;
  f.count = count;
  f.S = std::min(cubeRows, cubeCols);
  f.L = static_cast<float>(f.S) * cubeFocal;
  f.phiStep = RoundedToFloat(6.2831855 / cols);
  f.thetaStep = RoundedToFloat(3.1415927 / (rows - 1));
  return f;
}

}  // namespace steadix::cuda
