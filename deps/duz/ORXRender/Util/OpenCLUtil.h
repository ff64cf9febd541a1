#pragma once
// OpenCL helpers of the image-algorithm handles: the share record of the
// calling thread's current GL context, and the compute type an algorithm
// handle can run on this machine.
#include "rir/ocl_session.h"
#include "rir/status.h"

namespace orxrender {

class OpenCLUtil {
 public:
  // What the machine offers (the seam of ResolveComputeType).
  struct Availability {
    bool opencl2 = false;  // OpenCL 2.0 or higher
    bool cuda = false;     // a CUDA device answers
  };
  static Availability MachineAvailability();

  // The current GL context of the calling thread (a fatal check when none is
  // current).
  static rir::oclGlShareInfo GetCurrentContext();

  // metal to simd; opencl stays opencl with OpenCL 2.0, else cuda; anything
  // else to cuda. cuda without a CUDA device becomes cpu.
  static rir::ComputeType ResolveComputeType(rir::ComputeType requested);
  static rir::ComputeType ResolveComputeType(rir::ComputeType requested, const Availability& machine);
};

}  // namespace orxrender
