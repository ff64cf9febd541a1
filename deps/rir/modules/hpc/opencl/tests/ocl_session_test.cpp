// Sessions on the machine's runtime: build errors carry the runtime's codes
// and build log.
#include <string>
#include <unordered_map>

#include <gtest/gtest.h>

#include "ocl_test_support.h"
#include "rir/ocl_session.h"

using ocl_test::Count;
using ocl_test::LogCapture;

namespace {
// Builds sessions from maps of kernel name to source text and checks how far create gets through
// context, queue, program and kernels. A failing step returns -1 and logs the runtime's own code,
// and what was made before it stays in the session until release. The tests make one step fail at
// a time and look at which handles are set. Others read queue and context properties back from the
// runtime, or check the property list for OpenGL sharing without creating a context.
const char kAddOne[] =
    "__kernel void add_one(__global int* p) { p[get_global_id(0)] += 1; }";
const char kTimesTwo[] =
    "__kernel void times_two(__global int* p) { p[get_global_id(0)] *= 2; }";
}  // namespace

TEST(OclSession, CreateBuildsEveryKernel) {
  rir::oclSession session;
  // Each key must equal the name of a kernel function in the sources, since the kernels are
  // created and later found by that name.
  ASSERT_EQ(session.create({{"add_one", kAddOne}, {"times_two", kTimesTwo}}), 0);
  EXPECT_NE(session.context, nullptr);
  EXPECT_NE(session.queue, nullptr);
  EXPECT_NE(session.program, nullptr);
  EXPECT_EQ(session.device, rir::oclDevice::DefaultDevice());
  EXPECT_EQ(session.kernels.size(), 2u);
  EXPECT_NE(session.GetKernel("add_one"), nullptr);
  EXPECT_NE(session.GetKernel("times_two"), nullptr);
  // Lookup is by exact name: a missing letter or a trailing space gives null, not the nearest
  // kernel.
  EXPECT_EQ(session.GetKernel("add_on"), nullptr);
  EXPECT_EQ(session.GetKernel("add_one "), nullptr);
  // Handles are cleared and the table emptied, which is what makes a repeated release harmless.
  session.release();
  EXPECT_EQ(session.context, nullptr);
  EXPECT_TRUE(session.kernels.empty());
  session.release();  // a second release does nothing
}

TEST(OclSession, EmptyKernelMapFailsAtProgramCreation) {
  rir::oclSession session;
  LogCapture log;
  // Without entries there are no source strings, and the runtime answers -30, CL_INVALID_VALUE.
  // Context and queue come before the program, so the queue already exists at that point.
  EXPECT_EQ(session.create({}), -1);
  EXPECT_EQ(Count(log.err(), "clCreateProgramWithSource fail:-30\n"), 1u) << log.err();
  EXPECT_NE(session.queue, nullptr);
  EXPECT_EQ(session.program, nullptr);
}

TEST(OclSession, SyntaxErrorLogsCodeAndBuildLog) {
  rir::oclSession session;
  LogCapture log;
  // The missing operand after the equals sign breaks compilation, not program creation, so the
  // code is -11, CL_BUILD_PROGRAM_FAILURE.
  EXPECT_EQ(session.create({{"broken", "__kernel void broken(__global int* p) { p[0] = ; }"}}),
            -1);
  EXPECT_EQ(Count(log.err(), "clBuildProgram fail:-11\n"), 1u) << log.err();
  const std::string out = log.out();
  const std::string top = "\n" + std::string(23, '=') + "opencl prog build info" +
                          std::string(23, '=') + "\n";
  const size_t begin = out.find(top);
  ASSERT_NE(begin, std::string::npos) << out;
  // The closing rule is as long as the title line: 23 + 22 + 23 = 68 characters. The search starts
  // at the title, so an earlier rule cannot be taken for the end.
  const size_t end = out.find("\n" + std::string(68, '=') + "\n", begin);
  ASSERT_NE(end, std::string::npos) << out;
  const std::string buildLog = out.substr(begin + top.size(), end - begin - top.size());
  // The wording of the build log belongs to the runtime's compiler, so only the word error is
  // expected between the two rules.
  EXPECT_NE(buildLog.find("error"), std::string::npos) << buildLog;
  // A single log prefix shows that title, build log and closing rule go out as one record.
  EXPECT_EQ(Count(out, " I ocl_session.cpp:"), 1u);
  EXPECT_TRUE(session.kernels.empty());
}

// A name the program lacks: -46, and kernels of entries handled before it
// stay in the table.
TEST(OclSession, UnknownKernelNameKeepsEarlierKernels) {
  // The third source compiles, but its function is called other_name, so the failure comes only
  // when the kernel is created.
  const std::unordered_map<std::string, std::string> sources = {
      {"add_one", kAddOne}, {"times_two", kTimesTwo}, {"no_such_kernel", "__kernel void other_name(__global int* p) { p[0] = 1; }"}};
  size_t before = 0;
  // An unordered_map has no fixed order, so the expected count is found by walking the same map.
  // If times_two came first and no_such_kernel second, only one kernel would be in the table.
  for (const auto& entry : sources) {
    if (entry.first == "no_such_kernel") break;
    ++before;
  }
  rir::oclSession session;
  LogCapture log;
  EXPECT_EQ(session.create(sources), -1);
  EXPECT_EQ(Count(log.err(), "clCreateKernel:no_such_kernel fail:-46\n"), 1u) << log.err();
  EXPECT_EQ(session.kernels.size(), before);
}

TEST(OclSession, BadQueuePropertiesFailAtTheQueue) {
  // The list holds pairs of key and value and ends with 0.
  const cl_queue_properties props[] = {CL_QUEUE_PROPERTIES, 0xFF00, 0};
  rir::oclSession session;
  LogCapture log;
  EXPECT_EQ(session.create({{"add_one", kAddOne}}, props), -1);
  // Only the start of the message is compared, leaving the error code open.
  EXPECT_NE(log.err().find("clCreateCommandQueue fail:"), std::string::npos) << log.err();
  EXPECT_NE(session.context, nullptr);
  EXPECT_EQ(session.queue, nullptr);
  // Queue and program are still null here, so release has to skip what was never made.
  session.release();  // only the context was made
  EXPECT_EQ(session.context, nullptr);
}

TEST(OclSession, OutOfOrderQueue) {
  const cl_queue_properties props[] = {CL_QUEUE_PROPERTIES,
                                       CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE, 0};
  rir::oclSession session;
  ASSERT_EQ(session.create({{"add_one", kAddOne}}, props), 0);
  cl_command_queue_properties got = 0;
  // Asks the runtime for the queue's real properties, which shows that the list reached the queue
  // creation.
  rir::clGetCommandQueueInfo(session.queue, CL_QUEUE_PROPERTIES, sizeof(got), &got, nullptr);
  // Only this bit is tested, as the runtime may report other properties beside it.
  EXPECT_NE(got & CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE, 0u);
}

// The runtime here cannot share with OpenGL: the information is ignored and
// the session is made without sharing.
TEST(OclSession, GlShareIgnoredWithoutSharingDevice) {
  if (rir::oclDevice::DefaultDevice()->glShare) GTEST_SKIP() << "device shares with OpenGL";
  // Only the addresses of these two variables serve as handles; there is no OpenGL context behind
  // them.
  int glContext = 0, display = 0;
  const rir::oclGlShareInfo info{&glContext, &display, 2};
  rir::oclSession session;
  LogCapture log;
  EXPECT_EQ(session.create({{"add_one", kAddOne}}, nullptr, &info), 0);
  EXPECT_EQ(log.err(), "");
  size_t n = 0;
  // A zero size and a null destination ask just for the length of the property list.
  rir::clGetContextInfo(session.context, CL_CONTEXT_PROPERTIES, 0, nullptr, &n);
  EXPECT_LE(n, sizeof(cl_context_properties));  // no property list, or just its end
}

TEST(OclSession, ContextPropertiesForGlSharing) {
  rir::oclDevice device;
  // An arbitrary value to look for in the list; this device is never handed to the runtime.
  device.platform = reinterpret_cast<cl_platform_id>(0x1234);
  int glContext = 0, display = 0;
  const auto gl = reinterpret_cast<cl_context_properties>(&glContext);
  const auto dpy = reinterpret_cast<cl_context_properties>(&display);
  using Props = std::vector<cl_context_properties>;

  const rir::oclGlShareInfo wgl{&glContext, &display, 1};
  // A lone 0 is an empty list, just the terminator.
  EXPECT_EQ(rir::oclSession::ContextProperties(device, &wgl), Props{0});  // no sharing flag
  device.glShare = true;
  // The full list has three pairs: the context, the display under a key that depends on the third
  // field of the info, and the platform, followed by the terminator.
  EXPECT_EQ(rir::oclSession::ContextProperties(device, &wgl),
            (Props{CL_GL_CONTEXT_KHR, gl, CL_WGL_HDC_KHR, dpy, CL_CONTEXT_PLATFORM, 0x1234, 0}));
  const rir::oclGlShareInfo glx{&glContext, &display, 2};
  // Index 2 is the key of the second pair. In these checks 1 selects WGL, 2 selects GLX and 7
  // selects EGL.
  EXPECT_EQ(rir::oclSession::ContextProperties(device, &glx)[2], CL_GLX_DISPLAY_KHR);
  const rir::oclGlShareInfo egl{&glContext, &display, 7};
  EXPECT_EQ(rir::oclSession::ContextProperties(device, &egl)[2], CL_EGL_DISPLAY_KHR);
  // The device can share here, but without a display the sharing pairs are left out altogether,
  // not written with a null value.
  const rir::oclGlShareInfo noDisplay{&glContext, nullptr, 1};
  EXPECT_EQ(rir::oclSession::ContextProperties(device, &noDisplay), Props{0});
  EXPECT_EQ(rir::oclSession::ContextProperties(device, nullptr), Props{0});
}

TEST(OclSession, LogDeviceInfoForwardsToTheDevice) {
  auto session = ocl_test::MakeMemorySession();
  ASSERT_TRUE(session);
  LogCapture log;
  session->logDeviceInfo();
  // The device description goes to the normal output, not to the error log.
  EXPECT_EQ(Count(log.out(), "Device Info"), 1u);
}
