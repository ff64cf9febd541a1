/*
 * Decides whether an OpenCL or Vulkan device is a software one and orders compute types
 * accordingly. IsSoftwareDevice asks three sources in turn: the answer set for tests, then the
 * RIR_DEVICE_KIND variable, then the machine itself. HostFirstOnSoftwareDevices uses that verdict
 * to put software devices behind the host types. The test answers are atomics that may change at
 * run time, while the environment and machine answers are fixed at their first use in the process.
 */
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

#include "llog/llog.h"
#include "rir/gpu_availability.h"
#include "rir/status.h"

namespace rir {

namespace {

bool IsGpuKind(int32_t type) { return type == kComputeOpenCL || type == kComputeVulkan; }
bool IsHostKind(int32_t type) { return type == kComputeCpu || type == kComputeSimd; }

// Per kind (OpenCL, Vulkan): -1 ask the machine, else the tests' answer.
std::array<std::atomic<int>, 2>& TestAnswers() {
  static std::array<std::atomic<int>, 2> answers{-1, -1};
  return answers;
}
// Meaningful only after IsGpuKind has passed, since every type but OpenCL maps to slot 1.
int Slot(int32_t type) { return type == kComputeOpenCL ? 0 : 1; }

// RIR_DEVICE_KIND: "software" or "real" for every kind with a device.
int EnvironmentAnswer() {
  // Read once, so changing the variable later has no effect. The match is exact: "Software" gives
  // -1, as if unset.
  static const int answer = [] {
    const char* kind = std::getenv("RIR_DEVICE_KIND");
    if (!kind) return -1;
    if (std::strcmp(kind, "software") == 0) return 1;
    if (std::strcmp(kind, "real") == 0) return 0;
    return -1;
  }();
  return answer;
}

bool MachineAnswer(int32_t type) {
  if (type == kComputeOpenCL) {
    // The && asks about the device only when OpenCL is available, and the static keeps the answer
    // so the query runs once.
    static const bool software = IsOpencl2Available() && OpenclDeviceIsSoftware();
    return software;
  }
#if HPC_VULKAN_LAYER
  static const bool software = IsVulkanAvailable() && VulkanDeviceIsSoftware();
  return software;
#else
  return false;
#endif
}

}  // namespace

void SetSoftwareDeviceForTests(int32_t computeType, int software) {
  // A negative value hands the question back to the environment and the machine; other types are
  // ignored.
  if (IsGpuKind(computeType)) TestAnswers()[Slot(computeType)] = software;
}

bool SoftwareDeviceAnswersTold() {
  // One answer for either kind is enough, and KeptAutomaticList then bypasses its kept lists
  // altogether.
  return TestAnswers()[0] >= 0 || TestAnswers()[1] >= 0 || EnvironmentAnswer() >= 0;
}

bool IsSoftwareDevice(int32_t computeType) {
  if (!IsGpuKind(computeType)) return false;
  const int told = TestAnswers()[Slot(computeType)];
  if (told >= 0) return told == 1;
  const int environment = EnvironmentAnswer();
  if (environment >= 0) return environment == 1;
  return MachineAnswer(computeType);
}

std::vector<int32_t> HostFirstOnSoftwareDevices(const std::vector<int32_t>& types, const char* facade) {
  std::vector<int32_t> real, host, software;
  for (int32_t type : types) {
    if (IsHostKind(type)) {
      host.push_back(type);
    } else if (IsSoftwareDevice(type)) {
      software.push_back(type);
    } else {
      // Everything that is neither a host type nor a software device lands here, including types
      // IsSoftwareDevice does not examine.
      real.push_back(type);
    }
  }
  // Each group keeps its incoming order: software Vulkan, CPU, real OpenCL becomes OpenCL, CPU,
  // Vulkan.
  std::vector<int32_t> out = real;
  out.insert(out.end(), host.begin(), host.end());
  out.insert(out.end(), software.begin(), software.end());
  if (!software.empty() && !host.empty()) {
    static std::mutex mutex;
    static std::set<std::string> logged;
    std::lock_guard<std::mutex> lock(mutex);
    // The insert succeeds once per facade name, so repeated calls log a single line; a null facade
    // counts as the empty name.
    if (logged.insert(facade ? facade : "").second) {
      std::ostringstream line;
      line << (facade ? facade : "") << " automatic compute type: ";
      PrintComputeType(line, out.front()) << " first: the ";
      for (size_t i = 0; i < software.size(); ++i) {
        if (i) line << " and ";
        PrintComputeType(line, software[i]);
      }
      line << (software.size() > 1 ? " devices are software ones" : " device is a software one");
      LLOG(INFO) << line.str();
    }
  }
  return out;
}

}  // namespace rir
