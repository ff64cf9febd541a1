// Whether the OpenCL back ends can work here.

#include <cctype>
#include <cstring>

#include "llog/llog.h"
#include "ocl_availability_check.h"
#include "rir/gpu_availability.h"
#include "rir/ocl_device.h"

namespace rir {

// Text before each separator becomes a piece, so a leading or doubled separator yields an empty
// one, while a trailing separator adds nothing: "a  b" on a space gives "a", "", "b", but "a b "
// gives just "a", "b".
std::vector<std::string> SplitString(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  if (separator.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string::npos;
       at = text.find(separator, start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

namespace ocl_check {

// Reads the digits before the first dot. Empty text, a leading dot or a non-digit before the dot
// gives -1, which sorts below every real version.
int MajorVersion(const std::string& number) {
  int major = -1;
  for (char c : number) {
    if (c == '.') break;
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    // The first digit replaces the -1 marker instead of being added to it: for "12", major goes
    // -1, 1, then 1 * 10 + 2 = 12.
    major = (major < 0 ? 0 : major * 10) + (c - '0');
    // Leaving here keeps a long run of digits from overflowing int; the value is already far above
    // any minimum compared with it.
    if (major > 1000) return major;
  }
  return major;
}

bool Opencl2Usable(const oclDevice& device) {
  if (!device.version) {
    LogMessage(LLOG_FILE, "rir::isOpencl2Avaliable", __LINE__, LLOG_INFO).stream()
        << "can not get opencl version! openCL is unspported, must be 2.0 or higher!";
    return false;
  }
  // The number is the second space-separated piece: "OpenCL 3.0 PoCL" gives "3.0". With a single
  // piece it stays empty, MajorVersion returns -1 and the device is refused.
  const std::vector<std::string> pieces = SplitString(device.version, " ");
  const std::string number = pieces.size() > 1 ? pieces[1] : std::string();
  if (MajorVersion(number) < 2) {
    LogMessage(LLOG_FILE, "rir::isOpencl2Avaliable", __LINE__, LLOG_ERROR).stream()
        << "driver version[" << (device.driverVersion ? device.driverVersion : "")
        << "] device version[" << number
        << "] openCL is unspported, both must be 2.0 or higher!";
    return false;
  }
  // Throws CLException when the runtime lacks the OpenCL 2.0 entry point.
  clCreateCommandQueueWithProperties(nullptr, nullptr, nullptr, nullptr);
  if (device.vendor && std::strstr(device.vendor, "Advanced Micro Devices, Inc")) {
    LogMessage(LLOG_FILE, "rir::isOpencl2Avaliable", __LINE__, LLOG_INFO).stream()
        << "Factory phone model cannot support opencl:" << device.vendor;
    return false;
  }
  return true;
}

}  // namespace ocl_check

bool isOpencl2Avaliable() {
  // Both creating the device and the entry-point probe inside Opencl2Usable can end in a
  // CLException; either way the answer becomes a logged false.
  try {
    return ocl_check::Opencl2Usable(*oclDevice::DefaultDevice());
  } catch (const CLException& e) {
    LogMessage(LLOG_FILE, "rir::isOpencl2Avaliable", __LINE__, LLOG_INFO).stream() << e.what();
    return false;
  }
}

bool IsOpencl2Available() { return isOpencl2Avaliable(); }

// True needs a successful type query without the GPU bit. No device, a failed query or a
// CLException also gives false, so false alone does not prove that a GPU is present.
bool OpenclDeviceIsSoftware() {
  try {
    const oclDevice* device = oclDevice::DefaultDevice();
    if (!device || !device->device) return false;
    cl_device_type type = 0;
    if (clGetDeviceInfo(device->device, CL_DEVICE_TYPE, sizeof(type), &type, nullptr) != CL_SUCCESS) return false;
    // The device chosen is a GPU wherever the platform has one.
    return (type & CL_DEVICE_TYPE_GPU) == 0;
  } catch (const CLException&) {
    return false;
  }
}

bool isOpenclGlShareSupported() { return oclDevice::DefaultDevice()->glShare; }

bool IsOpenclGlShareAvailable() { return isOpenclGlShareSupported(); }

}  // namespace rir
