// Makes two OpenCL calls through the entry table and reports each outcome on
// standard output as "probe:ok <code>" or "probe:exception <text>".
#include <cstdio>

#include "rir/opencl_core.h"

int main() {
  for (int i = 0; i < 2; ++i) {
    try {
      cl_uint platforms = 0;
      const cl_int err = rir::clGetPlatformIDs(0, nullptr, &platforms);
      std::printf("probe:ok %d platforms:%u\n", err, platforms);
    } catch (const rir::CLException& e) {
      std::printf("probe:exception %s\n", e.what());
    }
    std::fflush(stdout);
  }
  return 0;
}
