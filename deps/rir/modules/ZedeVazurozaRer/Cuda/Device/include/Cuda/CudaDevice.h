// The CUDA devices the stitching back ends may use, and one remembered
// device for the whole process (guarded by a lock). Without a CUDA build or
// device the list is empty and nothing is remembered.
#pragma once

#include <vector>

namespace cor {

class CudaDevice {
 public:
  // Indices of the devices whose compute capability major number is at least
  // 1, each logged with its name, memory, shared memory and block size.
  static std::vector<int> getValidDevices();
  // Makes the device current; remembers it on success and forgets the
  // remembered one on failure.
  static bool setDevice(int device);
  // Makes the remembered device current again; false when none is
  // remembered or the switch fails (the device is then forgotten).
  static bool checkDevice();
  // Prints the remembered device's description to standard output and
  // returns major + minor / 10 of its compute capability (0 without one).
  static float printDeviceInfo();
};

}  // namespace cor
