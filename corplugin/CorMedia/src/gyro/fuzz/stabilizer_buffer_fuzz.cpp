// libFuzzer target: a serialized stabiliser buffer (a cached result read
// back from disk) loaded with its length, then queried.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cormedia_gyro/gyro_stabilizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using cormedia::Stabilizer::GyroStabilizer;
  using cormedia::Stabilizer::StabilizerBuffer;
  // The gyro type, option and filter type of the first bytes after the
  // header's counts, so that loads are both taken over and kept.
  int gyroType = 0, option = 1, filterType = 6;
  if (size >= 44) {
    std::memcpy(&gyroType, data + 32, 4);
    std::memcpy(&option, data + 36, 4);
    std::memcpy(&filterType, data + 40, 4);
    if (filterType == 8) filterType = 6;
  }
  const std::vector<uint8_t> block(data, data + size);
  const auto* buffer = reinterpret_cast<const StabilizerBuffer*>(block.data());
  const bool valid = GyroStabilizer::CheckSerializedBuffer(buffer, size);
  GyroStabilizer s(gyroType, filterType, option);
  const int loaded = s.LoadSerializedBuffer(buffer, size);
  if ((loaded > 0) != valid) __builtin_trap();
  const double first = s.GetFirstTimestamp(), last = s.GetLastTimestamp();
  Eigen::Quaterniond q;
  for (double t : {first, last, 0.5 * (first + last), first - 1.0, last + 1.0, 1e300, -1e300}) {
    s.GetQuaternion(q, t);
    s.IsStillAt(t);
  }
  s.SetForwardLookup(false);
  s.GetQuaternion(q, 0.5 * (first + last));
  return 0;
}
