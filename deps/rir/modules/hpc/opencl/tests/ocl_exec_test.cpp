// Kernel arguments and launches on the machine's runtime, results checked
// against OpenCV on the CPU.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "ocl_test_support.h"
#include "rir/ocl_exec.h"
#include "rir/ocl_mem.h"

using ocl_test::Count;
using ocl_test::LogCapture;
using rir::oclExec::KernelArg;

namespace {

// Indexes the buffers as packed rows whose width is the first global size. The result is rounded
// half to even and clamped to 0..255: with alpha 1.75 and beta -20.25, 100 gives 154.75 and so
// 155, 5 gives -11.5 and so 0, and 200 gives 329.75 and so 255.
const char kScaleAdd[] =
    "__kernel void scale_add(__global const uchar* src, __global uchar* dst, float alpha,"
    "                        float beta) {"
    "  size_t i = get_global_id(1) * get_global_size(0) + get_global_id(0);"
    "  dst[i] = convert_uchar_sat_rte(src[i] * alpha + beta); }";

// Averages the 3 x 3 neighbourhood. Reads outside the image return the nearest edge pixel because
// of the clamping sampler, so no border case is needed in the loop.
const char kBox3[] =
    "__constant sampler_t smp = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE |"
    "                           CLK_FILTER_NEAREST;"
    "__kernel void box3(__read_only image2d_t src, __write_only image2d_t dst) {"
    "  int2 p = (int2)(get_global_id(0), get_global_id(1));"
    "  float s = 0.0f;"
    "  for (int dy = -1; dy <= 1; ++dy)"
    "    for (int dx = -1; dx <= 1; ++dx) s += read_imagef(src, smp, p + (int2)(dx, dy)).x;"
    "  write_imagef(dst, p, (float4)(s / 9.0f, 0.0f, 0.0f, 1.0f)); }";

// Adds in place; together with times_two the result depends on the order of the launches, which
// the queue test relies on.
const char kAddOne[] =
    "__kernel void add_one(__global int* p) {"
    "  p[get_global_id(1) * get_global_size(0) + get_global_id(0)] += 1; }";
const char kTimesTwo[] =
    "__kernel void times_two(__global int* p) {"
    "  p[get_global_id(1) * get_global_size(0) + get_global_id(0)] *= 2; }";
// Parameters of different kinds, so that a wrong size can be given to the middle one alone.
const char kThreeArgs[] =
    "__kernel void three_args(__global int* p, int a, float b) { p[0] = a + (int)b; }";

}  // namespace

TEST(OclExec, ScaleAddMatchesOpenCV) {
  auto session = ocl_test::MakeSession({{"scale_add", kScaleAdd}});
  ASSERT_TRUE(session);
  cv::Mat src(37, 53, CV_8UC1);
  cv::randu(src, 0, 256);
  // 37 x 53 is 1961 bytes. A freshly created Mat has no gaps between rows, so its total is also
  // the byte count of the upload.
  const uint32_t bytes = src.total();
  rir::oclMem in, out;
  ASSERT_EQ(in.initBuffer(rir::oclMem::kDeviceBuffer, bytes, CL_MEM_READ_ONLY, nullptr, session), 0);
  ASSERT_EQ(out.initBuffer(rir::oclMem::kDeviceBuffer, bytes, CL_MEM_WRITE_ONLY, nullptr, session), 0);
  ASSERT_EQ(in.uploadBuffer(src.data, bytes), 0);

  const float alpha = 1.75f, beta = -20.25f;
  // Each argument is a size and the address of its value. For a buffer that is the address of the
  // cl_mem handle, 8 bytes in a 64-bit process, and not the address of the data.
  ASSERT_EQ(rir::oclExec::AddTaskKernels(session, "scale_add",
                                         {{8, &in.buffer}, {8, &out.buffer}, {4, &alpha},
                                          {4, &beta}}),
            0);
  const size_t global[2] = {size_t(src.cols), size_t(src.rows)};
  ASSERT_EQ(rir::oclExec::ExecWithWait(session, "scale_add", global, nullptr), 0);
  cv::Mat got(src.size(), CV_8UC1);
  ASSERT_EQ(out.downloadBuffer(got.data, bytes), 0);

  cv::Mat expected;
  src.convertTo(expected, CV_8U, alpha, beta);
  // Exact equality is reasonable here: 1.75 and 20.25 are exact in float and so is every product
  // with a byte, and both sides round halves to even. A source value of 13 gives 2.5, which
  // becomes 2 on both.
  EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0.0);
}

TEST(OclExec, BoxFilterOnImagesMatchesOpenCV) {
  auto session = ocl_test::MakeSession({{"box3", kBox3}});
  ASSERT_TRUE(session);
  cv::Mat src(48, 64, CV_32FC1);
  cv::randu(src, 0.0f, 1.0f);
  rir::oclMem in, out;
  ASSERT_EQ(in.initImg(rir::oclMem::kDeviceImage, 64, 48, 1, CL_MEM_READ_ONLY, CL_FLOAT, session), 0);
  ASSERT_EQ(out.initImg(rir::oclMem::kDeviceImage, 64, 48, 1, CL_MEM_WRITE_ONLY, CL_FLOAT, session), 0);
  ASSERT_EQ(in.uploadImg(src), 0);
  ASSERT_EQ(rir::oclExec::AddTaskKernels(session, "box3", {{8, &in.image}, {8, &out.image}}), 0);
  const size_t global[2] = {64, 48};
  ASSERT_EQ(rir::oclExec::ExecWithWait(session, "box3", global, nullptr), 0);
  cv::Mat got;
  ASSERT_EQ(out.downloadImg(got), 0);

  cv::Mat expected;
  // BORDER_REPLICATE repeats the edge pixel just as the kernel's sampler does; OpenCV's default
  // border would differ along the rim.
  cv::blur(src, expected, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_REPLICATE);
  // The sums may be formed in a different order or precision, so a small tolerance replaces exact
  // equality.
  EXPECT_LT(cv::norm(got, expected, cv::NORM_INF), 1e-5);
}

// The second argument has the wrong size: index 0 is set, index 1 fails with
// its trace text, index 2 is not tried.
TEST(OclExec, WrongArgumentSizeStopsAtThatIndex) {
  auto session = ocl_test::MakeSession({{"three_args", kThreeArgs}});
  ASSERT_TRUE(session);
  rir::oclMem buf;
  ASSERT_EQ(buf.initBuffer(rir::oclMem::kDeviceBuffer, 16, CL_MEM_READ_WRITE, nullptr, session), 0);
  // Two bytes where the kernel declares a four-byte int, which makes the runtime refuse argument
  // 1.
  const int16_t small = 3;
  const float b = 1.0f;
  LogCapture log;
  EXPECT_EQ(rir::oclExec::AddTaskKernels(session, "three_args",
                                         {{8, &buf.buffer}, {2, &small}, {4, &b}}),
            CL_INVALID_ARG_SIZE);
  char trace[128];
  // The expected line holds the address of the local value itself, so it is formatted at run time.
  // -51 is the number of CL_INVALID_ARG_SIZE.
  std::snprintf(trace, sizeof(trace), "clSetKernelArg[idx:1|size:2|addr:%p] error:-51\n",
                static_cast<const void*>(&small));
  EXPECT_EQ(Count(log.err(), trace), 1u) << log.err();
  // Were the loop to continue after the failure, the third argument would be valid and log
  // nothing, so this guards only against an error line for it.
  EXPECT_EQ(log.err().find("idx:2"), std::string::npos);
  EXPECT_EQ(log.err().find("idx:0"), std::string::npos);
}

TEST(OclExec, UnknownKernelName) {
  auto session = ocl_test::MakeSession({{"add_one", kAddOne}});
  ASSERT_TRUE(session);
  const size_t global[2] = {4, 1};
  {
    LogCapture log;
    // With an empty list there is no argument to set, so the unknown name goes unnoticed and the
    // call succeeds; the launches below are where it surfaces.
    EXPECT_EQ(rir::oclExec::AddTaskKernels(session, "missing", {}), 0);
    EXPECT_EQ(log.err(), "");
  }
  {
    LogCapture log;
    // -48 is the number of CL_INVALID_KERNEL. Both launch forms must return it and log the line
    // exactly once.
    EXPECT_EQ(rir::oclExec::ExecWithoutWait(session, "missing", global, nullptr), CL_INVALID_KERNEL);
    EXPECT_EQ(Count(log.err(), "clEnqueueNDRangeKernel error! error:-48\n"), 1u) << log.err();
  }
  {
    LogCapture log;
    EXPECT_EQ(rir::oclExec::ExecWithWait(session, "missing", global, nullptr), CL_INVALID_KERNEL);
    EXPECT_EQ(Count(log.err(), "clEnqueueNDRangeKernel error! error:-48\n"), 1u);
  }
  {
    LogCapture log;
    int value = 0;
    // One argument is enough to expose the unknown name, already at index 0.
    EXPECT_EQ(rir::oclExec::AddTaskKernels(session, "missing", {{4, &value}}), CL_INVALID_KERNEL);
    EXPECT_NE(log.err().find("clSetKernelArg[idx:0|size:4|addr:"), std::string::npos);
  }
}

// The waiting launch returns after every earlier command of the queue, the
// not-waiting launch without a wait list included.
TEST(OclExec, WaitingLaunchDrainsTheQueue) {
  auto session = ocl_test::MakeSession({{"add_one", kAddOne}, {"times_two", kTimesTwo}});
  ASSERT_TRUE(session);
  std::vector<int> values(64);
  for (int i = 0; i < 64; ++i) values[i] = i;
  rir::oclMem buf;
  ASSERT_EQ(buf.initBuffer(rir::oclMem::kDeviceBuffer, 256, CL_MEM_READ_WRITE, nullptr, session), 0);
  ASSERT_EQ(buf.uploadBuffer(values.data(), 256), 0);
  ASSERT_EQ(rir::oclExec::AddTaskKernels(session, "add_one", {{8, &buf.buffer}}), 0);
  ASSERT_EQ(rir::oclExec::AddTaskKernels(session, "times_two", {{8, &buf.buffer}}), 0);
  // 16 x 4 work items cover the 64 ints, which fill the 256-byte buffer.
  const size_t global[2] = {16, 4};
  ASSERT_EQ(rir::oclExec::ExecWithoutWait(session, "add_one", global, nullptr), 0);
  ASSERT_EQ(rir::oclExec::ExecWithWait(session, "times_two", global, nullptr), 0);
  std::vector<int> got(64);
  ASSERT_EQ(buf.downloadBuffer(got.data(), 256), 0);
  // Shows both completion and order: 3 becomes (3 + 1) * 2 = 8, whereas doubling first would give
  // 7 and a skipped first launch 6.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(got[i], (i + 1) * 2) << i;
}

// A launch behind a user event runs only once the event completes; its own
// event reports the end.
TEST(OclExec, WaitListAndEvent) {
  auto session = ocl_test::MakeSession({{"add_one", kAddOne}});
  ASSERT_TRUE(session);
  std::vector<int> values(8, 5);
  rir::oclMem buf;
  ASSERT_EQ(buf.initBuffer(rir::oclMem::kDeviceBuffer, 32, CL_MEM_READ_WRITE, nullptr, session), 0);
  ASSERT_EQ(buf.uploadBuffer(values.data(), 32), 0);
  ASSERT_EQ(rir::oclExec::AddTaskKernels(session, "add_one", {{8, &buf.buffer}}), 0);

  cl_int err = 0;
  // A user event completes only when the host says so, which holds the launch back for as long as
  // the test needs to look at it.
  cl_event gate = rir::clCreateUserEvent(session->context, &err);
  ASSERT_EQ(err, CL_SUCCESS);
  cl_event done = nullptr;
  const size_t global[2] = {8, 1};
  ASSERT_EQ(rir::oclExec::ExecWithoutWait(session, "add_one", global, nullptr, {gate}, &done), 0);
  ASSERT_NE(done, nullptr);
  cl_int status = 0;
  rir::clGetEventInfo(done, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof(status), &status, nullptr);
  // Execution states count down from CL_QUEUED (3) through submitted (2) and running (1) to
  // CL_COMPLETE (0), so greater than CL_RUNNING means not yet begun.
  EXPECT_GT(status, CL_RUNNING);  // queued or submitted, not started
  // Must come before the wait below, which would otherwise block forever on a launch that cannot
  // start.
  ASSERT_EQ(rir::clSetUserEventStatus(gate, CL_COMPLETE), CL_SUCCESS);
  ASSERT_EQ(rir::clWaitForEvents(1, &done), CL_SUCCESS);
  std::vector<int> got(8);
  ASSERT_EQ(buf.downloadBuffer(got.data(), 32), 0);
  EXPECT_EQ(got, std::vector<int>(8, 6));

  // The waiting form with a wait list of a finished event.
  ASSERT_EQ(rir::oclExec::ExecWithWait(session, "add_one", global, nullptr, {done}), 0);
  ASSERT_EQ(rir::oclExec::ExecWithoutWait(session, "add_one", global, nullptr, {}), 0);
  // The launch before this does not wait, so the queue is drained before the values are read.
  ASSERT_EQ(rir::oclSession::finish(session), 0);
  ASSERT_EQ(buf.downloadBuffer(got.data(), 32), 0);
  // The gated launch made 5 into 6, and the two launches after it add one each, giving 8.
  EXPECT_EQ(got, std::vector<int>(8, 8));
  // Released only now because done also served as the wait list of a later launch.
  rir::clReleaseEvent(done);
  rir::clReleaseEvent(gate);
}
