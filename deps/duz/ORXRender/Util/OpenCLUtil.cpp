/*
 * Chooses the compute back end for an algorithm handle and collects the GL handles that OpenCL
 * sharing needs. The one-argument ResolveComputeType queries the machine on each call and hands
 * the answer to the two-argument form, whose result depends on its arguments alone.
 */
#include "Util/OpenCLUtil.h"

#include "Util/CurrentGLContext.h"
#include "llog/llog.h"
#include "rir/gpu_availability.h"

namespace orxrender {

OpenCLUtil::Availability OpenCLUtil::MachineAvailability() {
  Availability a;
  a.opencl2 = rir::isOpencl2Avaliable();
  a.cuda = rir::IsCudaAvailable();
  return a;
}

rir::oclGlShareInfo OpenCLUtil::GetCurrentContext() {
  const CurrentGLContext current = QueryCurrentGLContext();
  rir::oclGlShareInfo ctx;
  ctx.glContext = current.context;
  ctx.display = current.display;
  ctx.kind = current.kind;
  CHECK(ctx.glContext != NULL);
  CHECK(ctx.display != NULL);
  return ctx;
}

rir::ComputeType OpenCLUtil::ResolveComputeType(rir::ComputeType requested) {
  return ResolveComputeType(requested, MachineAvailability());
}

rir::ComputeType OpenCLUtil::ResolveComputeType(rir::ComputeType requested, const Availability& machine) {
  // Starting from cuda means that even a request for cpu yields cuda on a machine that has it.
  rir::ComputeType result = rir::kComputeCuda;
  if (requested == rir::kComputeMetal) {
    result = rir::kComputeSimd;
  } else if (requested == rir::kComputeOpenCL) {
    result = machine.opencl2 ? rir::kComputeOpenCL : rir::kComputeCuda;
  }
  // A back end that cannot run is never handed out.
  if (result == rir::kComputeCuda && !machine.cuda) {
    LLOG(INFO) << "compute type " << int(requested) << ": no CUDA device, using cpu";
    result = rir::kComputeCpu;
  }
  return result;
}

}  // namespace orxrender
