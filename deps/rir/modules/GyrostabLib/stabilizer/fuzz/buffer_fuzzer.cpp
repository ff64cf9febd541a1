// Stabiliser buffers come back from a cache on disk: load any bytes, then query.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gyrostab/gyro_stabilizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  // Reserving one spare byte gives data() real storage even for an empty input, and it comes
  // before the pointer is taken because reserve may move the bytes.
  bytes.reserve(size + 1);
  auto* b = reinterpret_cast<cor::StabilizerBuffer*>(bytes.data());
  cor::Stabilizer::GyroStabilizer g(-1, 6, 1);
  const bool ok = cor::Stabilizer::GyroStabilizer::CheckSerializedBuffer(&b, size);
  const int loaded = g.LoadSerializedBuffer(&b, size);
  // The static check and the load must give the same verdict on the same bytes.
  if (ok != (loaded > 0)) __builtin_trap();
  if (loaded <= 0) return 0;
  const double first = g.GetFirstTimestamp(), last = g.GetLastTimestamp();
  Eigen::Quaterniond q;
  Eigen::Matrix3d m;
  // For a record from 2 to 4 these are 1, 2, 3, 4 and 5, so both sides beyond the ends are
  // queried.
  for (double t : {first - 1.0, first, 0.5 * (first + last), last, last + 1.0}) {
    g.GetQuaternion(q, t);
    g.GetRotationMatrix(m, t);
    g.IsStillAt(t);
  }
  std::vector<Eigen::Quaterniond> out;
  // Batch times are expected in ascending order; the second lies a quarter of the way in.
  g.GetQuaternions({first, 0.25 * (3 * first + last), 0.5 * (first + last), last}, out);
  if (out.size() != (g.GetOrientationCount() > 0 ? 4u : 0u)) __builtin_trap();
  // What was loaded writes back byte for byte.
  cor::StabilizerBuffer* again = nullptr;
  const int n = g.GetSerializedBuffer(&again);
  // Sizes are compared first, so memcmp runs only on equal lengths.
  if (n != loaded || std::memcmp(again, bytes.data(), static_cast<size_t>(n)) != 0) __builtin_trap();
  cor::Stabilizer::GyroStabilizer::FreeSerializedBuffer(&again);
  return 0;
}
