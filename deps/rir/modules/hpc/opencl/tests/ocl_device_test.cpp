// The process OpenCL device on the machine's runtime, its facts and log.
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ocl_availability_check.h"
#include "ocl_test_support.h"
#include "rir/gpu_availability.h"
#include "rir/ocl_device.h"

using ocl_test::Count;
using ocl_test::LogCapture;

namespace {

// Asks twice: first for the length, then for the bytes. The reported length counts the terminating
// zero, which is dropped so the result compares equal to a string built from a C string. A failed
// query leaves size at 0 and gives empty text.
std::string DeviceText(cl_device_id device, cl_device_info param) {
  size_t size = 0;
  rir::clGetDeviceInfo(device, param, 0, nullptr, &size);
  std::string text(size, '\0');
  rir::clGetDeviceInfo(device, param, size, text.data(), nullptr);
  if (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// T must have the size the runtime uses for this fact, since a smaller one makes the query fail.
// The error code is ignored, and a failed query then reads as zero.
template <typename T>
T DeviceNumber(cl_device_id device, cl_device_info param) {
  T value{};
  rir::clGetDeviceInfo(device, param, sizeof(value), &value, nullptr);
  return value;
}

}  // namespace

// Runs first in this program: the device is made here. On a machine without
// a GPU device the first device of any type is taken, with one I line.
TEST(OclDevice, CreatedOnceOnTheFirstDeviceOfThePlatform) {
  // Capture starts before the first DefaultDevice call, because the lines checked below are
  // written while the device is being made.
  LogCapture log;
  rir::oclDevice* device = rir::oclDevice::DefaultDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(rir::oclDevice::DefaultDevice(), device);
  ASSERT_NE(device->platform, nullptr);
  ASSERT_NE(device->device, nullptr);

  cl_device_id gpu = nullptr;
  const cl_int gpuErr =
      rir::clGetDeviceIDs(device->platform, CL_DEVICE_TYPE_GPU, 1, &gpu, nullptr);
  cl_device_id expected = gpu;
  // Repeats the choice expected of the device code: the first GPU, or the first device of any type
  // when the GPU query fails.
  if (gpuErr != CL_SUCCESS) {
    rir::clGetDeviceIDs(device->platform, CL_DEVICE_TYPE_ALL, 1, &expected, nullptr);
  }
  EXPECT_EQ(device->device, expected);
  // Empty output means the device already existed, as when another test ran earlier in the
  // process, so there is no creation line to look for.
  if (gpuErr != CL_SUCCESS && !log.out().empty()) {
    // Only when this test made the device (it runs first in a fresh process).
    EXPECT_EQ(Count(log.out(), "no opencl GPU device (clGetDeviceIDs:" + std::to_string(gpuErr) +
                                   "), using the first device of any type"),
              1u)
        << log.out();
    EXPECT_NE(log.out().find(" I ocl_device.cpp:"), std::string::npos);
  }
  // Having no GPU is a handled case and must not show up as an error line.
  EXPECT_EQ(log.err().find("clGetDeviceIDs fail:"), std::string::npos);
}

// Concurrent first users see one device (run alone, this is the first use).
TEST(OclDevice, ConcurrentFirstUseMakesOneDevice) {
  // Each thread writes only its own element, so no lock is needed, and the joins make all eight
  // results visible to the checks.
  std::vector<rir::oclDevice*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = rir::oclDevice::DefaultDevice(); });
  }
  for (auto& t : threads) t.join();
  for (rir::oclDevice* d : seen) EXPECT_EQ(d, seen[0]);
  EXPECT_EQ(rir::oclDevice::DefaultDevice(), seen[0]);
}

// Reads every fact a second time straight from the runtime, so the stored copies are compared with
// an independent answer and no expected value is tied to one machine.
TEST(OclDevice, FactsMatchTheRuntime) {
  const rir::oclDevice& d = *rir::oclDevice::DefaultDevice();
  ASSERT_NE(d.device, nullptr);
  EXPECT_EQ(std::string(d.name), DeviceText(d.device, CL_DEVICE_NAME));
  EXPECT_EQ(std::string(d.vendor), DeviceText(d.device, CL_DEVICE_VENDOR));
  EXPECT_EQ(std::string(d.extensions), DeviceText(d.device, CL_DEVICE_EXTENSIONS));
  EXPECT_EQ(std::string(d.version), DeviceText(d.device, CL_DEVICE_VERSION));
  EXPECT_EQ(std::string(d.driverVersion), DeviceText(d.device, CL_DRIVER_VERSION));
  EXPECT_EQ(d.cacheSize, DeviceNumber<cl_ulong>(d.device, CL_DEVICE_GLOBAL_MEM_CACHE_SIZE));
  EXPECT_EQ(d.cacheLineSize, DeviceNumber<cl_uint>(d.device, CL_DEVICE_GLOBAL_MEM_CACHELINE_SIZE));
  EXPECT_EQ(d.pitchAlignment, DeviceNumber<cl_uint>(d.device, CL_DEVICE_IMAGE_PITCH_ALIGNMENT));
  const cl_uint addr = DeviceNumber<cl_uint>(d.device, CL_DEVICE_IMAGE_BASE_ADDRESS_ALIGNMENT);
  // The stored alignment is the reported one passed through the rule, not the raw number, so the
  // comparison has to apply the same rule.
  EXPECT_EQ(d.addrAlignment, rir::oclDevice::AddressAlignmentFor(addr));
  const auto caps = DeviceNumber<cl_device_svm_capabilities>(d.device, CL_DEVICE_SVM_CAPABILITIES);
  EXPECT_EQ(d.svmCapabilities, caps);
  EXPECT_EQ(d.fineGrainSvm, (caps & CL_DEVICE_SVM_FINE_GRAIN_BUFFER) != 0);
  EXPECT_EQ(d.glShare, std::strstr(d.extensions, "cl_khr_gl_sharing") != nullptr);
  // Checked in one direction only: without the extension, host import must be off, but having the
  // extension does not by itself promise that it is on.
  if (!std::strstr(d.extensions, "cl_arm_import_memory_host")) {
    EXPECT_FALSE(d.hostImport);
  }
  EXPECT_GE(d.addrAlignment, 64u);
}

// Zero and the powers of two below 64 are raised to 64, and larger powers of two are kept. The
// values 48 and 3 are not powers of two and come back unchanged, even though they are below 64.
TEST(OclDevice, AddressAlignmentRule) {
  const struct {
    uint32_t reported, stored;
  } cases[] = {{0, 64},  {1, 64},   {2, 64},   {4, 64},   {8, 64},     {16, 64},
               {32, 64}, {48, 48},  {64, 64},  {128, 128}, {4096, 4096}, {3, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(rir::oclDevice::AddressAlignmentFor(c.reported), c.stored) << c.reported;
  }
}

TEST(OclDevice, InfoBlockHasThirteenLines) {
  const rir::oclDevice& d = *rir::oclDevice::DefaultDevice();
  LogCapture log;
  d.logDeviceInfo();
  const std::string out = log.out();
  // Counts line ends over the whole capture, so an added or split line in the block fails here
  // even if the texts searched for below are still present.
  EXPECT_EQ(Count(out, "\n"), 13u) << out;
  EXPECT_NE(out.find("  ====================Device Info=====================\n"),
            std::string::npos);
  EXPECT_NE(out.find("[device name]:" + std::string(d.name) + "\n"), std::string::npos);
  EXPECT_NE(out.find("[pitch alignment]:" + std::to_string(d.pitchAlignment) + "\n"),
            std::string::npos);
  EXPECT_NE(out.find("[addr alignment]:" + std::to_string(d.addrAlignment) + "\n"),
            std::string::npos);
  // Each bracket shows the masked bit value, not 0 or 1, and the fine-grain system bit (4) is
  // printed before the fine-grain buffer bit (2). With c = 7 the four brackets read 1, 4, 2, 0.
  const uint64_t c = d.svmCapabilities;
  const std::string svm = "[svm capabilities:" + std::to_string(c) +
                          "]:CL_DEVICE_SVM_COARSE_GRAIN_BUFFER(" + std::to_string(c & 1) +
                          ") CL_DEVICE_SVM_FINE_GRAIN_SYSTEM(" + std::to_string(c & 4) +
                          ") CL_DEVICE_SVM_FINE_GRAIN_BUFFER(" + std::to_string(c & 2) +
                          ") CL_DEVICE_SVM_ATOMICS(" + std::to_string(c & 8) + ") \n";
  EXPECT_NE(out.find(svm), std::string::npos) << out;
  EXPECT_NE(out.find("  " + std::string(52, '=') + "\n"), std::string::npos);
}

TEST(OclDevice, EmptyDeviceReadsNothing) {
  rir::oclDevice empty;
  LogCapture log;
  // With no device handle the read reports -1 and stays silent on both streams.
  EXPECT_EQ(empty.getDeviceInfo(), -1);
  EXPECT_EQ(log.out(), "");
  EXPECT_EQ(log.err(), "");
}

TEST(OpenclAvailability, OpenclTwoAnswersForThisMachine) {
  const rir::oclDevice& d = *rir::oclDevice::DefaultDevice();
  const std::vector<std::string> pieces = rir::SplitString(d.version, " ");
  ASSERT_GE(pieces.size(), 2u);
  // The expected answer is worked out with atoi instead of MajorVersion, so a mistake in the
  // parser cannot cancel itself out. For "OpenCL 3.0 PoCL" the second piece is "3.0" and atoi
  // gives 3.
  const bool expected = std::atoi(pieces[1].c_str()) >= 2 &&
                        !std::strstr(d.vendor, "Advanced Micro Devices, Inc");
  EXPECT_EQ(rir::IsOpencl2Available(), expected);
  EXPECT_EQ(rir::isOpencl2Avaliable(), expected);
  EXPECT_EQ(rir::IsOpenclGlShareAvailable(), d.glShare);
  EXPECT_EQ(rir::isOpenclGlShareSupported(), d.glShare);
}

namespace {
// A device holding only the texts the OpenCL 2 verdict reads.
struct FakeDevice {
  rir::oclDevice device;
  // The texts are heap copies made with strdup, not pointers to the literals. A null version
  // leaves the member untouched, which is how the case without a version is produced.
  FakeDevice(const char* version, const char* vendor) {
    if (version) device.version = strdup(version);
    device.driverVersion = strdup("9.9-test");
    device.vendor = strdup(vendor);
  }
};
}  // namespace

TEST(OpenclAvailability, VersionVerdicts) {
  rir::oclDevice::DefaultDevice();  // the runtime answers the 2.0 probe
  // The rows cover each way out of the verdict. "10.0" has to parse as 10, since reading one digit
  // would give 1 and refuse it. "OpenCL" alone has no second piece, so the logged number is empty.
  // The AMD row passes the version check and is refused by vendor, while "AuthenticAMD" does not
  // contain the refused text.
  const struct {
    const char* version;
    const char* vendor;
    bool usable;
    const char* line;  // expected log text, or null
  } cases[] = {
      {"OpenCL 1.2 CUDA", "NVIDIA", false,
       "driver version[9.9-test] device version[1.2] openCL is unspported, both must be 2.0 or "
       "higher!"},
      {"OpenCL 2.0 X", "Intel", true, nullptr},
      {"OpenCL 2.1 X", "Intel", true, nullptr},
      {"OpenCL 3.0 PoCL", "AuthenticAMD", true, nullptr},
      {"OpenCL 10.0", "Intel", true, nullptr},
      {"OpenCL", "Intel", false, "device version[] openCL is unspported"},
      {"OpenCL 2.0 AMD-APP", "Advanced Micro Devices, Inc.", false,
       "Factory phone model cannot support opencl:Advanced Micro Devices, Inc."},
      {nullptr, "Intel", false,
       "can not get opencl version! openCL is unspported, must be 2.0 or higher!"},
  };
  for (const auto& c : cases) {
    FakeDevice fake(c.version, c.vendor);
    LogCapture log;
    EXPECT_EQ(rir::ocl_check::Opencl2Usable(fake.device), c.usable) << (c.version ? c.version : "");
    // Refusals go out at different levels, so both streams are joined before the search. A usable
    // device must leave both empty.
    const std::string all = log.out() + log.err();
    if (c.line) EXPECT_NE(all.find(c.line), std::string::npos) << all;
    else EXPECT_EQ(all, "");
  }
}

// Pins the level as well as the text: a version that is too old is an error on the error stream,
// with nothing on standard output.
TEST(OpenclAvailability, OldVersionIsAnErrorLine) {
  FakeDevice fake("OpenCL 1.2 CUDA", "NVIDIA");
  LogCapture log;
  EXPECT_FALSE(rir::ocl_check::Opencl2Usable(fake.device));
  EXPECT_EQ(Count(log.err(), " E "), 1u);
  EXPECT_EQ(log.out(), "");
}

TEST(OpenclAvailability, MajorVersionNumbers) {
  EXPECT_EQ(rir::ocl_check::MajorVersion("1.2"), 1);
  EXPECT_EQ(rir::ocl_check::MajorVersion("3.0"), 3);
  EXPECT_EQ(rir::ocl_check::MajorVersion("12.1"), 12);
  // Empty text never enters the digit loop and keeps the -1 marker; "x.1" is turned down at its
  // first character.
  EXPECT_EQ(rir::ocl_check::MajorVersion(""), -1);
  EXPECT_EQ(rir::ocl_check::MajorVersion("x.1"), -1);
}

TEST(SplitString, Pieces) {
  using V = std::vector<std::string>;
  // The second space directly follows the first, so the text between them is an empty piece. At
  // the end of a text the same situation adds none, as the next case shows.
  EXPECT_EQ(rir::SplitString("a  b", " "), (V{"a", "", "b"}));
  EXPECT_EQ(rir::SplitString("a b ", " "), (V{"a", "b"}));
  EXPECT_EQ(rir::SplitString("", " "), V{});
  EXPECT_EQ(rir::SplitString(" a", " "), (V{"", "a"}));
  EXPECT_EQ(rir::SplitString("OpenCL 3.0 PoCL", " "), (V{"OpenCL", "3.0", "PoCL"}));
  // The search resumes after the whole separator, so a two-character one leaves no stray colon in
  // "b".
  EXPECT_EQ(rir::SplitString("a::b", "::"), (V{"a", "b"}));
}
