// With RIR_OPENCL_RUNTIME=disabled (set for this program): no runtime, every
// OpenCL call throws, and the availability queries answer false.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "rir/gpu_availability.h"
#include "rir/ocl_device.h"
#include "rir/ocl_session.h"
#include "ocl_test_support.h"

namespace {
// Also when the program is started by hand.
const int kDisabled = setenv("RIR_OPENCL_RUNTIME", "disabled", 1);

}  // namespace

TEST(OpenclDisabled, EnvironmentIsSet) {
  ASSERT_NE(std::getenv("RIR_OPENCL_RUNTIME"), nullptr);
  EXPECT_STREQ(std::getenv("RIR_OPENCL_RUNTIME"), "disabled");
}

// In a fresh process: the first query meets the loader's exception (one I
// line with its text), later ones the empty device.
TEST(OpenclDisabled, Opencl2IsNotAvailable) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        testing::internal::CaptureStdout();
        const bool first = rir::IsOpencl2Available();
        const bool second = rir::isOpencl2Avaliable();
        const std::string out = testing::internal::GetCapturedStdout();
        const bool ok =
            !first && !second &&
            ocl_test::Count(out, " I opencl_availability.cpp:") == 2 &&
            ocl_test::Count(out, "msg:OpenCL function is not available file:") == 1 &&
            ocl_test::Count(out, " func:clGetPlatformIDs\n") == 1 &&
            ocl_test::Count(out, "can not get opencl version! openCL is unspported, must be 2.0 or "
                       "higher!\n") == 1;
        std::fprintf(stderr, "%s", out.c_str());
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "Failed to load opencl lib, opencl is forbidden");
}

// Any query answers false, whichever comes first in the process.
TEST(OpenclDisabled, AnswersStayFalse) {
  EXPECT_FALSE(rir::IsOpencl2Available());
  EXPECT_FALSE(rir::IsOpencl2Available());
  const rir::oclDevice* device = rir::oclDevice::DefaultDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->platform, nullptr);
  EXPECT_EQ(device->version, nullptr);
  EXPECT_FALSE(device->glShare);
  EXPECT_FALSE(rir::IsOpenclGlShareAvailable());
}

// The GL-sharing query has no guard: the loader's exception reaches the
// caller when it is the first to make the device.
TEST(OpenclDisabled, GlShareQueryThrowsOnFirstUse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        try {
          rir::IsOpenclGlShareAvailable();
        } catch (const rir::CLException& e) {
          std::exit(std::strstr(e.what(), "func:clGetPlatformIDs") ? 0 : 2);
        }
        std::exit(1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(OpenclDisabled, SessionCreationThrows) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        rir::oclSession session;
        try {
          session.create({{"k", "__kernel void k() {}"}});
        } catch (const rir::CLException&) {
          std::exit(session.context == nullptr ? 0 : 2);
        }
        std::exit(1);
      },
      testing::ExitedWithCode(0), "");
  // Made after the device exists (empty): context creation now throws too.
  try {
    rir::oclDevice::DefaultDevice();
  } catch (const rir::CLException&) {
    // the first use in this process
  }
  rir::oclSession session;
  EXPECT_THROW(session.create({{"k", "__kernel void k() {}"}}), rir::CLException);
}
