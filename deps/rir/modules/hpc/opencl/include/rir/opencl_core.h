// OpenCL without linking an OpenCL library.
//
// Every OpenCL function the program calls is reached through a process-wide
// slot of the same name in namespace rir (rir::clBuildProgram, ...). A slot
// starts at a resolver stub; the first call loads the runtime (once per
// process, see RIR_OPENCL_RUNTIME below), looks the function up and stores its
// address into the slot, so later calls go straight to the runtime.
// A function the runtime lacks, or every function when no runtime is loaded,
// raises rir::CLException at every call.
//
// RIR_OPENCL_RUNTIME: unset = search the platform's list of runtime names;
// "disabled" (exactly) = no OpenCL; anything else = the library to load (its
// failure falls back to the search list).
//
// Code inside namespace rir calls the slots unqualified; code elsewhere writes
// rir::clXxx. Calling the global ::clXxx would need libOpenCL at link time and
// is not done. Include this header (or one that includes it) before any
// CL header, so the API level and deprecation settings below apply.
#pragma once

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 300
#endif
#ifndef CL_USE_DEPRECATED_OPENCL_1_0_APIS
#define CL_USE_DEPRECATED_OPENCL_1_0_APIS
#endif
#ifndef CL_USE_DEPRECATED_OPENCL_1_1_APIS
#define CL_USE_DEPRECATED_OPENCL_1_1_APIS
#endif
#ifndef CL_USE_DEPRECATED_OPENCL_1_2_APIS
#define CL_USE_DEPRECATED_OPENCL_1_2_APIS
#endif
#ifndef CL_USE_DEPRECATED_OPENCL_2_0_APIS
#define CL_USE_DEPRECATED_OPENCL_2_0_APIS
#endif

#include <CL/cl.h>
#include <CL/cl_ext.h>
#include <CL/cl_gl.h>

#include <cstdint>
#include <string>

#include "rir/opencl_entries.h"

namespace rir {

// Raised for an OpenCL function that cannot be resolved.
class CLException {
 public:
  CLException(std::string message, std::string file, int32_t line, std::string function);

  // "msg:<message> file:<file> line:<line> func:<function>", at most 255
  // characters; the pointer stays valid as long as the exception.
  const char* what() const { return text; }

  std::string message;
  std::string file;
  int32_t line;
  std::string function;
  char text[256];
};

// The address of an exported runtime function, or null (no runtime loaded, or
// the runtime lacks it). Makes the one loading attempt when not made yet.
void* OpenclLoadSymbol(const char* name);

// Resolves entry `index` into its slot and returns the address; raises
// CLException naming the entry when it cannot be resolved.
void* OpenclResolveEntry(int32_t index);

// Number of entries in the table (109).
int32_t OpenclEntryCount();

#define RIR_OPENCL_DECLARE_SLOT(index, name) extern decltype(&::name) name;
RIR_OPENCL_ENTRIES(RIR_OPENCL_DECLARE_SLOT)
#undef RIR_OPENCL_DECLARE_SLOT

}  // namespace rir
