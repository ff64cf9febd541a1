// Whether each GPU back end can work on this machine. Any thread may ask.
// Each device layer defines its own queries (opencl/, vulkan/, cuda/).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rir {

bool IsOpencl2Available();
bool isOpencl2Avaliable();
// Throws rir::CLException when the OpenCL device cannot be created.
bool IsOpenclGlShareAvailable();
bool isOpenclGlShareSupported();

bool IsCudaAvailable();

bool IsVulkanAvailable();
bool IsVulkanExternalMemorySupported();

// Whether the device the back end of a GPU kind (kComputeOpenCL,
// kComputeVulkan) runs on is a software one: OpenCL with no GPU device (PoCL's
// CPU device), a Vulkan device of the CPU type (lavapipe). False for a kind
// without a device and for every other kind. Asked once per kind; tests say
// it instead through SetSoftwareDeviceForTests or RIR_DEVICE_KIND ("software"
// or "real": every kind that has a device).
bool IsSoftwareDevice(int32_t computeType);
// Tests: 1 the device of the kind counts as a software one, 0 as a real one,
// -1 the machine's answer again.
void SetSoftwareDeviceForTests(int32_t computeType, int software);
// The device layers' own answers (opencl/, vulkan/).
bool OpenclDeviceIsSoftware();
bool VulkanDeviceIsSoftware();

// A facade's automatic list of back ends by name, kept between runs in the
// user's cache folder: made (make, the facade's own queries of the devices)
// once while what decides it stays the same (the OpenCL and Vulkan driver
// lists and device nodes, the variables that steer their loaders), then
// read back, so that an automatic choice does not open every device again
// in each run. Made afresh, and not kept, while a test tells the device
// kinds (SoftwareDeviceAnswersTold). Any thread.
std::vector<int32_t> KeptAutomaticList(const std::string& name, const std::function<std::vector<int32_t>()>& make);
// A test told the device kinds (SetSoftwareDeviceForTests or RIR_DEVICE_KIND).
bool SoftwareDeviceAnswersTold();

// An automatic list of back ends (a facade's, in its own order) with the host
// back ends (CPU, SIMD) moved ahead of every GPU kind whose device is a
// software one, which the host back end outruns; a kind with a real device
// keeps its place. The facade's choice (the new first) and its reason are
// logged once per facade name.
std::vector<int32_t> HostFirstOnSoftwareDevices(const std::vector<int32_t>& types, const char* facade);

// Pieces between separators, left to right; an empty piece between adjacent
// separators and before a leading one; the last piece only when not empty.
std::vector<std::string> SplitString(const std::string& text, const std::string& separator);

}  // namespace rir
