// The shared-memory helpers on the machine's runtime.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "ocl_test_support.h"
#include "rir/ocl_exec.h"
#include "rir/ocl_utils.h"

using ocl_test::Count;
using ocl_test::LogCapture;
using rir::oclMemBlock;
using rir::oclUtils;

namespace {
// The state expected of a block after releaseMem and after a failed creation alike. Geometry such
// as width is not covered, so a test that cares checks it itself.
void ExpectCleared(const oclMemBlock& b) {
  EXPECT_EQ(b.hostMem, nullptr);
  EXPECT_EQ(b.buffer, nullptr);
  EXPECT_EQ(b.image, nullptr);
  EXPECT_EQ(b.kind, oclMemBlock::kEmpty);
  EXPECT_EQ(b.size, 0u);
}
}  // namespace

TEST(OclUtils, SharedBufferIsUsableByKernels) {
  auto session = ocl_test::MakeMemorySession();
  ASSERT_TRUE(session);
  oclMemBlock block;
  ASSERT_EQ(oclUtils::createSvmBuffer(4096, CL_MEM_READ_WRITE, *session, block), 0);
  EXPECT_EQ(block.kind, oclMemBlock::kSharedBuffer);
  EXPECT_EQ(block.size, 4096u);
  ASSERT_NE(block.hostMem, nullptr);
  ASSERT_NE(block.buffer, nullptr);
  EXPECT_EQ(block.image, nullptr);
  // Without fine-grained sharing the host may touch shared memory only while it is mapped, so the
  // direct memset and read are kept to devices that have it.
  if (session->device->fineGrainSvm) {
    std::memset(block.hostMem, 0, 4096);
    const uint8_t v = 0x11;
    // Each argument is a size and an address: 8 bytes for the buffer handle, 1 for the uchar, in
    // the order of the kernel's parameters.
    ASSERT_EQ(rir::oclExec::AddTaskKernels(session, "fill_bytes", {{8, &block.buffer}, {1, &v}}), 0);
    // One work-item per byte, ids 0 to 4095, so checking byte 4095 shows that the range ran to its
    // end.
    const size_t global[2] = {4096, 1};
    ASSERT_EQ(rir::oclExec::ExecWithWait(session, "fill_bytes", global, nullptr), 0);
    EXPECT_EQ(static_cast<uint8_t*>(block.hostMem)[4095], 0x11);
  }
  oclUtils::releaseMem(block, *session);
  ExpectCleared(block);
  ASSERT_EQ(rir::oclSession::finish(session), 0);  // the queued free runs
}

TEST(OclUtils, SharedBufferAllocationFailure) {
  auto session = ocl_test::MakeMemorySession();
  ASSERT_TRUE(session);
  // The code and message expected below come from clSVMAlloc, so the test is left out for a
  // host-import device.
  if (session->device->hostImport) GTEST_SKIP() << "host-import device";
  oclMemBlock block;
  LogCapture log;
  // Read-write and read-only exclude each other, which makes clSVMAlloc return null whatever the
  // size.
  EXPECT_EQ(oclUtils::createSvmBuffer(64, CL_MEM_READ_WRITE | CL_MEM_READ_ONLY, *session, block),
            -1101);
  EXPECT_EQ(Count(log.err(), "clSVMAlloC error!\n"), 1u) << log.err();
  ExpectCleared(block);
}

// The runtime here cannot lay an image over a buffer: the shared image fails
// at clCreateImage with its code, and everything made before is released.
TEST(OclUtils, SharedImageFailsWhereImagesOverBuffersAreMissing) {
  auto session = ocl_test::MakeMemorySession();
  ASSERT_TRUE(session);
  oclMemBlock block;
  LogCapture log;
  const int32_t result =
      oclUtils::createSvmImg(1000, 8, 1, CL_MEM_READ_WRITE, CL_UNSIGNED_INT8, *session, block);
  if (result == 0) {
    EXPECT_EQ(block.kind, oclMemBlock::kSharedImage);
    oclUtils::releaseMem(block, *session);
    GTEST_SKIP() << "runtime supports images over buffers";
  }
  EXPECT_LT(result, 0);
  EXPECT_EQ(Count(log.err(), "clCreateImage error!error:" + std::to_string(result) + "\n"), 1u)
      << log.err();
  ExpectCleared(block);
  // Failing this late also resets the geometry, unlike the early refusals in RefusedParameters,
  // which leave the width at 64.
  EXPECT_EQ(block.width, 0u);
}

TEST(OclUtils, RefusedParameters) {
  auto session = ocl_test::MakeMemorySession();
  ASSERT_TRUE(session);
  {
    oclMemBlock block;
    LogCapture log;
    EXPECT_EQ(oclUtils::createSvmImg(64, 8, 1, CL_MEM_READ_WRITE, CL_UNORM_INT16, *session, block), -1);
    EXPECT_EQ(oclUtils::createDeviceImg(64, 8, 1, CL_MEM_READ_WRITE, CL_UNORM_INT16, *session, block), -1);
    EXPECT_EQ(log.out() + log.err(), "");
    EXPECT_EQ(block.hostMem, nullptr);
    EXPECT_EQ(block.width, 64u);  // geometry stored before the refusal stays
  }
  {
    oclMemBlock block;
    // GoogleTest allows one capture per stream at a time, so the first block's capture has to end
    // with its scope before this one starts.
    LogCapture log;
    EXPECT_EQ(oclUtils::createSvmImg(64, 8, 3, CL_MEM_READ_WRITE, CL_FLOAT, *session, block), -1);
    EXPECT_EQ(Count(log.out(), " I ocl_utils.cpp:"), 1u);
    EXPECT_EQ(Count(log.out(), "img channel size is illegal!\n"), 1u) << log.out();
    EXPECT_EQ(block.hostMem, nullptr);
    // Three channels are valid for a device image, hence 5 here. The capture ended at log.out(),
    // so this call adds nothing to the counts above.
    EXPECT_EQ(oclUtils::createDeviceImg(64, 8, 5, CL_MEM_READ_WRITE, CL_FLOAT, *session, block), -1);
    EXPECT_EQ(block.image, nullptr);
  }
}

TEST(OclUtils, DeviceImageTakesThreeChannelsAsRgba) {
  auto session = ocl_test::MakeMemorySession();
  ASSERT_TRUE(session);
  oclMemBlock block;
  ASSERT_EQ(oclUtils::createDeviceImg(100, 20, 3, CL_MEM_READ_ONLY, CL_UNORM_INT8, *session, block), 0);
  EXPECT_EQ(block.kind, oclMemBlock::kDeviceImage);
  // 100 pixels * 3 channels * 1 byte = 300, although the RGBA image itself has four channels.
  EXPECT_EQ(block.rowPitch, 300u);  // counts the three channels
  EXPECT_EQ(block.bytesPerChannel, 1u);
  EXPECT_EQ(block.hostMem, nullptr);
  ASSERT_NE(block.image, nullptr);
  cl_image_format f{};
  rir::clGetImageInfo(block.image, CL_IMAGE_FORMAT, sizeof(f), &f, nullptr);
  EXPECT_EQ(f.image_channel_order, cl_channel_order(CL_RGBA));
  oclUtils::releaseMem(block, *session);
  ExpectCleared(block);

  // releaseMem left the block empty, so it can be filled again. One float channel gives 100 * 1 *
  // 4 = 400 bytes per row.
  ASSERT_EQ(oclUtils::createDeviceImg(100, 20, 1, CL_MEM_READ_ONLY, CL_FLOAT, *session, block), 0);
  EXPECT_EQ(block.rowPitch, 400u);
  EXPECT_EQ(block.bytesPerChannel, 4u);
  oclUtils::releaseMem(block, *session);
}

TEST(OclUtils, DeviceImageCreationFailure) {
  auto session = ocl_test::MakeMemorySession();
  ASSERT_TRUE(session);
  oclMemBlock block;
  LogCapture log;
  const int32_t result =
      oclUtils::createDeviceImg(0, 20, 1, CL_MEM_READ_ONLY, CL_FLOAT, *session, block);
  EXPECT_LT(result, 0);  // a zero width is refused by the runtime
  EXPECT_EQ(Count(log.err(), "clCreateImage error!error:" + std::to_string(result) + "\n"), 1u)
      << log.err();
  ExpectCleared(block);
}

TEST(OclUtils, ReleasingAnEmptyBlockDoesNothing) {
  oclMemBlock block;
  // create() was never called on this session, so releasing an empty block must work without a
  // context.
  rir::oclSession unused;
  LogCapture log;
  oclUtils::releaseMem(block, unused);
  ExpectCleared(block);
  EXPECT_EQ(log.err(), "");
}
