// Memory objects on the machine's runtime: layouts, refusals and wrapping.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "rir/ocl_shared_memory.h"
#include "ocl_test_support.h"
#include "rir/ocl_exec.h"
#include "rir/ocl_mem.h"

using ocl_test::Count;
using ocl_test::LogCapture;
using rir::oclMem;

namespace {

// Runs oclMem against a live OpenCL runtime and compares its public fields with the layout each
// kind of memory should have. Tests take a session from MakeMemorySession, initialise an object as
// image or buffer, and then read its sizes, flags and handles. Refusals are judged three ways: by
// the return code, by counting lines held by LogCapture, and by checking which fields stayed
// empty. The wrapping tests point initMem at an existing cl_mem and use its reference count to
// show that ownership stays with the creator. Where a feature depends on the runtime, the test
// checks the failure path or skips.
cl_image_format FormatOf(cl_mem image) {
  cl_image_format f{};
  rir::clGetImageInfo(image, CL_IMAGE_FORMAT, sizeof(f), &f, nullptr);
  return f;
}

// The count starts at 0, so a failed query cannot pass for the single reference the callers
// expect.
cl_uint RefCount(cl_mem mem) {
  cl_uint n = 0;
  rir::clGetMemObjectInfo(mem, CL_MEM_REFERENCE_COUNT, sizeof(n), &n, nullptr);
  return n;
}

// The state a failed initialisation has to leave behind: no handles, zero sizes and kind 0. EXPECT
// is used throughout, so one run reports every field that was left set.
void ExpectEmpty(const oclMem& m) {
  EXPECT_EQ(m.svmPtr, nullptr);
  EXPECT_EQ(m.buffer, nullptr);
  EXPECT_EQ(m.image, nullptr);
  EXPECT_EQ(m.size, 0);
  EXPECT_EQ(m.width, 0);
  EXPECT_EQ(m.rowPitch, 0);
  EXPECT_EQ(m.allocType, 0);
}

}  // namespace

// Widths are rounded up to the next multiple of the alignment: 1000 with 64 needs 16 steps and
// gives 1024, while 1024 is already a multiple and stays. Alignment 0 means no padding and must
// not end in a division by zero, and width 0 stays 0.
TEST(OclSharedMemory, PaddedWidth) {
  const struct {
    uint32_t width, alignment, padded;
  } cases[] = {{1000, 64, 1024}, {1024, 64, 1024}, {100, 32, 128}, {1, 64, 64},
               {65, 64, 128},    {1000, 0, 1000},  {7, 1, 7},      {0, 64, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(rir::ocl_shared::PaddedWidth(c.width, c.alignment), c.padded)
        << c.width << " / " << c.alignment;
  }
}

// 1000 x 10, 3 host channels of CL_FLOAT as a device image: stored RGBA.
TEST(OclMem, DeviceImageLayout) {
  auto session = ocl_test::MakeMemorySession();
  ASSERT_TRUE(session);
  oclMem m;
  ASSERT_EQ(m.initImg(oclMem::kDeviceImage, 1000, 10, 3, CL_MEM_READ_WRITE, CL_FLOAT, session), 0);
  EXPECT_EQ(m.allocType, oclMem::kDeviceImage);
  // The device stores four channels while hostChannels keeps the caller's three; transfers need
  // both numbers to convert between the two layouts.
  EXPECT_EQ(m.channels, 4);
  EXPECT_EQ(m.hostChannels, 3);
  EXPECT_EQ(m.elemSize, 4);
  // Sizes follow the stored channels, not the host ones: 1000 pixels x 4 channels x 4 bytes is
  // 16000 per row, and 10 rows make 160000.
  EXPECT_EQ(m.rowPitch, 16000);
  EXPECT_EQ(m.size, 160000);
  EXPECT_EQ(m.flags, CL_MEM_READ_WRITE);
  EXPECT_EQ(m.svmPtr, nullptr);
  EXPECT_EQ(m.buffer, nullptr);
  ASSERT_NE(m.image, nullptr);
  // The casts give both sides the unsigned types of cl_image_format, as the CL_ constants are
  // plain integer literals.
  EXPECT_EQ(FormatOf(m.image).image_channel_order, cl_channel_order(CL_RGBA));
  EXPECT_EQ(FormatOf(m.image).image_channel_data_type, cl_channel_type(CL_FLOAT));
}

TEST(OclMem, DeviceImageFormats) {
  auto session = ocl_test::MakeMemorySession();
  ASSERT_TRUE(session);
  // elem is the number of bytes per channel and stored the number of channels on the device. The
  // CL_RG row with CL_UNORM_INT16 has 33 x 2 x 2 = 132 bytes per row and 132 x 7 = 924 in total.
  const struct {
    uint32_t channels;
    int32_t type;
    cl_channel_order order;
    int32_t elem, stored;
  } cases[] = {{1, CL_UNORM_INT8, CL_R, 1, 1},      {2, CL_UNORM_INT16, CL_RG, 2, 2},
               {4, CL_UNSIGNED_INT8, CL_RGBA, 1, 4}, {1, CL_UNSIGNED_INT16, CL_R, 2, 1},
               {2, CL_FLOAT, CL_RG, 4, 2}};
  for (const auto& c : cases) {
    oclMem m;
    // The query uses the same access flag as the image below, because a runtime may list different
    // formats for different flags.
    if (!ocl_test::SupportsImageFormat(*session, c.order, c.type, CL_MEM_READ_ONLY)) {
      // A format the runtime lacks fails in clCreateImage; the object stays empty.
      LogCapture log;
      const int32_t result =
          m.initImg(oclMem::kDeviceImage, 33, 7, c.channels, CL_MEM_READ_ONLY, c.type, session);
      EXPECT_LT(result, 0);
      // The logged number is built from the returned one, so the message and the return value must
      // carry the same runtime code.
      EXPECT_EQ(Count(log.err(), "clCreateImage error!error:" + std::to_string(result) + "\n"), 1u);
      ExpectEmpty(m);
      continue;
    }
    ASSERT_EQ(m.initImg(oclMem::kDeviceImage, 33, 7, c.channels, CL_MEM_READ_ONLY, c.type, session), 0);
    EXPECT_EQ(FormatOf(m.image).image_channel_order, c.order);
    EXPECT_EQ(m.elemSize, c.elem);
    EXPECT_EQ(m.channels, c.stored);
    // No padding is expected in a device image's rowPitch, even for the odd width 33.
    EXPECT_EQ(m.rowPitch, 33 * c.elem * c.stored);
    EXPECT_EQ(m.size, 33 * c.elem * c.stored * 7);
  }
}

TEST(OclMem, RefusedImageParameters) {
  auto session = ocl_test::MakeMemorySession();
  ASSERT_TRUE(session);
  // 4317 is CL_HALF_FLOAT in decimal. The two image kinds log different texts for the same refusal
  // and the table matches them literally, so a change to either message has to be made here too.
  // The last two rows pass a buffer kind and an unknown kind, which are refused without a message.
  const struct {
    int32_t kind;
    uint32_t channels;
    int32_t type;
    const char* message;  // null: no message
  } cases[] = {
      {oclMem::kDeviceImage, 1, CL_HALF_FLOAT, "dataType is illegal! dataType:4317\n"},
      {oclMem::kSvmImage, 1, CL_HALF_FLOAT, "dataType is illagal! dataType:4317\n"},
      {oclMem::kDeviceImage, 5, CL_FLOAT, "img channel size is illegal!\n"},
      {oclMem::kSvmImage, 5, CL_FLOAT, "img channel size is illegal! channel size:5\n"},
      {oclMem::kSvmImage, 0, CL_FLOAT, "img channel size is illegal! channel size:0\n"},
      {oclMem::kDeviceBuffer, 1, CL_FLOAT, nullptr},
      {7, 1, CL_FLOAT, nullptr},
  };
  for (const auto& c : cases) {
    oclMem m;
    LogCapture log;
    // The session is valid and the size is ordinary, so each refusal comes from the kind, the
    // channel count or the data type alone.
    EXPECT_EQ(m.initImg(c.kind, 64, 4, c.channels, CL_MEM_READ_WRITE, c.type, session), -1);
    if (c.message) EXPECT_EQ(Count(log.err(), c.message), 1u) << log.err();
    else EXPECT_EQ(log.err(), "");
    EXPECT_EQ(m.image, nullptr);
    EXPECT_EQ(m.size, 0);
  }
  // The mirror case: an image kind handed to initBuffer is refused just as silently as a buffer
  // kind handed to initImg.
  oclMem b;
  LogCapture log;
  EXPECT_EQ(b.initBuffer(oclMem::kDeviceImage, 64, CL_MEM_READ_WRITE, nullptr, session), -1);
  EXPECT_EQ(log.err(), "");
}

// The runtime here cannot lay a 2-D image over a buffer: the SVM image fails
// at clCreateImage with the runtime's code and leaves the object empty.
TEST(OclMem, SvmImageFailsWhereImagesOverBuffersAreMissing) {
  auto session = ocl_test::MakeMemorySession();
  ASSERT_TRUE(session);
  oclMem m;
  LogCapture log;
  // The result is kept instead of asserted because both outcomes are legitimate; the runtime
  // decides which half of the test applies.
  const int32_t result =
      m.initImg(oclMem::kSvmImage, 1000, 10, 3, CL_MEM_READ_WRITE, CL_FLOAT, session);
  if (result == 0) {
    // A runtime that can: the padded layout of the device's pitch alignment.
    const uint32_t pitch = rir::ocl_shared::PaddedWidth(1000, session->device->pitchAlignment);
    // The alignment counts pixels, so the padded width is multiplied by 16 bytes (4 stored
    // channels x 4). With an alignment of 64, 1000 becomes 1024 and the pitch 16384.
    EXPECT_EQ(m.rowPitch, int32_t(pitch * 16));
    EXPECT_NE(m.svmPtr, nullptr);
    // GTEST_SKIP returns from the test, so the checks below run only when the creation failed.
    GTEST_SKIP() << "runtime supports images over buffers";
  }
  EXPECT_LT(result, 0);
  EXPECT_EQ(Count(log.err(), "clCreateImage error!error:" + std::to_string(result) + "\n"), 1u)
      << log.err();
  ExpectEmpty(m);
}

// The shared-or-device helper: an image either way; the flag says which,
// and a device image is asked for at once once the flag is clear.
TEST(OclMem, SvmOrDeviceImageFallsBackOnce) {
  auto session = ocl_test::MakeMemorySession();
  ASSERT_TRUE(session);
  // The flag is both input and output: it asks for an SVM image, and the call clears it when it
  // had to fall back. Handing the same variable to later calls spares them the failing attempt.
  bool trySvm = true;
  oclMem first, second;
  LogCapture log;
  ASSERT_EQ(first.initSvmOrDeviceImg(64, 8, 1, CL_MEM_READ_WRITE, CL_UNSIGNED_INT8, session, trySvm), 0);
  ASSERT_NE(first.image, nullptr);
  EXPECT_EQ(first.allocType, trySvm ? oclMem::kSvmImage : oclMem::kDeviceImage);
  // Remembers what the first call decided, so that a change made by the second call would show.
  const bool svm = trySvm;
  ASSERT_EQ(second.initSvmOrDeviceImg(64, 8, 1, CL_MEM_READ_WRITE, CL_UNSIGNED_INT8, session, trySvm), 0);
  EXPECT_EQ(second.allocType, first.allocType);
  EXPECT_EQ(trySvm, svm);
  // One refusal at most, on the first image only.
  EXPECT_EQ(Count(log.out(), "using device images"), svm ? 0u : 1u) << log.out();

  // cv::Mat takes rows before columns, so the 64 x 8 image needs a host plane of 8 rows and 64
  // columns.
  cv::Mat plane(8, 64, CV_8UC1), back;
  cv::randu(plane, 0, 256);
  // The round trip uses the second object, proving that the image made after the decision is
  // usable whichever kind it is.
  ASSERT_EQ(second.uploadImg(plane), 0);
  ASSERT_EQ(second.downloadImg(back), 0);
  EXPECT_EQ(cv::norm(plane, back, cv::NORM_INF), 0.0);

  // A flag that starts out false gives a device image even on a runtime that could make an SVM
  // one, and it is never turned on.
  bool never = false;
  oclMem device;
  ASSERT_EQ(device.initSvmOrDeviceImg(16, 4, 1, CL_MEM_READ_ONLY, CL_FLOAT, session, never), 0);
  EXPECT_EQ(device.allocType, oclMem::kDeviceImage);
  EXPECT_FALSE(never);
}

TEST(OclMem, DeviceBuffer) {
  auto session = ocl_test::MakeMemorySession();
  ASSERT_TRUE(session);
  oclMem m;
  ASSERT_EQ(m.initBuffer(oclMem::kDeviceBuffer, 832, CL_MEM_READ_WRITE, nullptr, session), 0);
  EXPECT_EQ(m.allocType, oclMem::kDeviceBuffer);
  EXPECT_EQ(m.size, 832);
  EXPECT_NE(m.buffer, nullptr);
  EXPECT_EQ(m.image, nullptr);
  EXPECT_EQ(m.svmPtr, nullptr);

  // A small buffer over caller memory.
  std::vector<uint8_t> host(16, 7);
  oclMem small;
  // With CL_MEM_USE_HOST_PTR the buffer keeps using the caller's bytes, so they must outlive it.
  // Here host is declared before small and is therefore destroyed after it.
  ASSERT_EQ(small.initBuffer(oclMem::kDeviceBuffer, 16, CL_MEM_READ_ONLY | CL_MEM_USE_HOST_PTR,
                             host.data(), session),
            0);
  // CL_MEM_READ_ONLY is 4 and CL_MEM_USE_HOST_PTR is 8; the flags are kept exactly as they were
  // passed.
  EXPECT_EQ(small.flags, 12);
  std::vector<uint8_t> back(16);
  ASSERT_EQ(small.downloadBuffer(back.data(), 16), 0);
  EXPECT_EQ(back, host);
}

TEST(OclMem, DeviceBufferCreationFailure) {
  auto session = ocl_test::MakeMemorySession();
  ASSERT_TRUE(session);
  oclMem m;
  LogCapture log;
  // CL_MEM_USE_HOST_PTR without a host pointer.
  EXPECT_EQ(m.initBuffer(oclMem::kDeviceBuffer, 64, CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR,
                         nullptr, session),
            CL_INVALID_HOST_PTR);
  // -37 is CL_INVALID_HOST_PTR: the runtime's own code is returned and logged, not replaced by -1.
  EXPECT_EQ(Count(log.err(), "clCreateBuffer error!error:-37\n"), 1u) << log.err();
  ExpectEmpty(m);
}

// SVM buffers: the device writes, the host reads the memory directly.
TEST(OclMem, SvmBufferIsSharedWithKernels) {
  auto session = ocl_test::MakeMemorySession();
  ASSERT_TRUE(session);
  oclMem m;
  ASSERT_EQ(m.initBuffer(oclMem::kSvmBuffer, 256, CL_MEM_READ_WRITE, nullptr, session), 0);
  EXPECT_EQ(m.allocType, oclMem::kSvmBuffer);
  EXPECT_EQ(m.size, 256);
  // An SVM buffer carries two handles to the same bytes: svmPtr for the host and a cl_mem for
  // kernels. The fill further down writes through one and reads through the other.
  ASSERT_NE(m.svmPtr, nullptr);
  ASSERT_NE(m.buffer, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(m.svmPtr) % session->device->addrAlignment, 0u);
  // Only fine-grain SVM may be read by the host without a map. The skip comes after the layout
  // checks, so those still run on coarse-grain devices.
  if (!session->device->fineGrainSvm) GTEST_SKIP() << "coarse-grain SVM needs a map";

  std::vector<uint8_t> zeros(256, 0);
  // Gives every byte a known value, so the ones the kernel does not reach can be recognised.
  ASSERT_EQ(m.uploadBuffer(zeros.data(), 256), 0);
  const uint8_t value = 0x5A;
  // Each argument is a size and an address: 8 bytes for the cl_mem handle on a 64-bit host, passed
  // by the address of the handle itself, and 1 byte for the fill value.
  ASSERT_EQ(rir::oclExec::AddTaskKernels(session, "fill_bytes", {{8, &m.buffer}, {1, &value}}), 0);
  // Only 200 of the 256 bytes are covered: index 199 is the last one written and index 200 must
  // still be 0.
  const size_t global[2] = {200, 1};
  ASSERT_EQ(rir::oclExec::ExecWithWait(session, "fill_bytes", global, nullptr), 0);
  // The memory is read without any further synchronisation, so the call above must not return
  // before the kernel has finished.
  const auto* bytes = static_cast<const uint8_t*>(m.svmPtr);
  EXPECT_EQ(bytes[0], 0x5A);
  EXPECT_EQ(bytes[199], 0x5A);
  EXPECT_EQ(bytes[200], 0);
  std::vector<uint8_t> back(256);
  ASSERT_EQ(m.downloadBuffer(back.data(), 256), 0);
  EXPECT_EQ(back[150], 0x5A);
}

// Flags the runtime refuses make clSVMAlloc return null.
TEST(OclMem, SvmAllocationFailure) {
  auto session = ocl_test::MakeMemorySession();
  ASSERT_TRUE(session);
  if (session->device->hostImport) GTEST_SKIP() << "host-import device";
  oclMem m;
  LogCapture log;
  // Read-write and read-only exclude each other. clSVMAlloc returns just a null pointer and no
  // error code, so the -1101 comes from initBuffer and not from the runtime.
  EXPECT_EQ(m.initBuffer(oclMem::kSvmBuffer, 256, CL_MEM_READ_WRITE | CL_MEM_READ_ONLY, nullptr,
                         session),
            -1101);
  EXPECT_EQ(Count(log.err(), "clSVMAlloC error!\n"), 1u) << log.err();
  ExpectEmpty(m);
}

TEST(OclMem, InitMemDescribesAnImageWithoutOwningIt) {
  auto session = ocl_test::MakeMemorySession();
  ASSERT_TRUE(session);
  oclMem owner;
  ASSERT_EQ(owner.initImg(oclMem::kDeviceImage, 40, 30, 1, CL_MEM_READ_ONLY, CL_UNORM_INT8, session), 0);
  {
    oclMem view;
    // Only the handle and the session are passed in; size, format and flags have to be recovered
    // from the image itself.
    ASSERT_EQ(view.initMem(owner.image, session), 0);
    EXPECT_TRUE(view.external);
    EXPECT_EQ(view.allocType, oclMem::kDeviceImage);
    EXPECT_EQ(view.image, owner.image);
    EXPECT_EQ(view.width, 40);
    EXPECT_EQ(view.height, 30);
    EXPECT_EQ(view.channels, 1);
    EXPECT_EQ(view.hostChannels, 1);
    EXPECT_EQ(view.elemSize, 1);
    EXPECT_EQ(view.dataType, CL_UNORM_INT8);
    EXPECT_EQ(view.flags, CL_MEM_READ_ONLY);
    // These are lower bounds because the pitch of an existing image may include padding: at least
    // 40 bytes per row and 1200 in all.
    EXPECT_GE(view.rowPitch, 40);
    EXPECT_GE(view.size, 40 * 30);
    // The same image again changes nothing.
    const int32_t pitch = view.rowPitch;
    ASSERT_EQ(view.initMem(owner.image, session), 0);
    EXPECT_EQ(view.rowPitch, pitch);
    // The view takes no reference of its own, so the owner must outlive it.
    EXPECT_EQ(RefCount(owner.image), 1u);
  }
  // The view's destruction released nothing.
  EXPECT_EQ(RefCount(owner.image), 1u);
}

TEST(OclMem, InitMemDescribesBuffers) {
  auto session = ocl_test::MakeMemorySession();
  ASSERT_TRUE(session);
  oclMem device, svm;
  ASSERT_EQ(device.initBuffer(oclMem::kDeviceBuffer, 128, CL_MEM_READ_WRITE, nullptr, session), 0);
  ASSERT_EQ(svm.initBuffer(oclMem::kSvmBuffer, 512, CL_MEM_READ_WRITE, nullptr, session), 0);
  {
    oclMem a, b;
    // Both kinds arrive as a plain cl_mem, and initMem has to tell them apart. For the SVM buffer
    // it also recovers the host pointer, which must be the owner's.
    ASSERT_EQ(a.initMem(device.buffer, session), 0);
    EXPECT_EQ(a.allocType, oclMem::kDeviceBuffer);
    EXPECT_EQ(a.size, 128);
    EXPECT_EQ(a.buffer, device.buffer);
    EXPECT_EQ(a.svmPtr, nullptr);
    ASSERT_EQ(a.initMem(device.buffer, session), 0);
    ASSERT_EQ(b.initMem(svm.buffer, session), 0);
    EXPECT_EQ(b.allocType, oclMem::kSvmBuffer);
    EXPECT_EQ(b.size, 512);
    EXPECT_EQ(b.svmPtr, svm.svmPtr);
    EXPECT_TRUE(b.external);
  }
  // A count of 1 shows that the views neither retained nor released the buffers, but it says
  // nothing about the SVM block itself; the transfers below cover that.
  EXPECT_EQ(RefCount(device.buffer), 1u);
  EXPECT_EQ(RefCount(svm.buffer), 1u);
  // The SVM block is still usable.
  std::vector<uint8_t> data(512, 3), back(512);
  ASSERT_EQ(svm.uploadBuffer(data.data(), 512), 0);
  ASSERT_EQ(svm.downloadBuffer(back.data(), 512), 0);
  EXPECT_EQ(back, data);
}

TEST(OclMem, InitMemOnAnInvalidObject) {
  auto session = ocl_test::MakeMemorySession();
  ASSERT_TRUE(session);
  oclMem m;
  LogCapture log;
  // A null handle gets as far as the first query, and its code comes back unchanged; -38 is
  // CL_INVALID_MEM_OBJECT.
  EXPECT_EQ(m.initMem(nullptr, session), CL_INVALID_MEM_OBJECT);
  EXPECT_EQ(Count(log.err(), "clGetMemObjectInfo error!error:-38\n"), 1u) << log.err();
  ExpectEmpty(m);
}

// A second initialisation gives back what the first made.
TEST(OclMem, SecondInitialisationReplacesTheFirst) {
  auto session = ocl_test::MakeMemorySession();
  ASSERT_TRUE(session);
  oclMem m;
  ASSERT_EQ(m.initImg(oclMem::kDeviceImage, 16, 16, 1, CL_MEM_READ_WRITE, CL_FLOAT, session), 0);
  // The same object changes from image to buffer. The old image handle has to be cleared as well
  // as released, or the object would describe both kinds at once.
  ASSERT_EQ(m.initBuffer(oclMem::kDeviceBuffer, 64, CL_MEM_READ_WRITE, nullptr, session), 0);
  EXPECT_EQ(m.image, nullptr);
  EXPECT_EQ(m.allocType, oclMem::kDeviceBuffer);
  EXPECT_EQ(m.size, 64);
  // The object created this buffer itself, so it must not be marked as a view, or its destructor
  // would leave the buffer alive.
  EXPECT_FALSE(m.external);
}

// The destructor has to cope with an object that has no session and no handles. The capture is
// opened first, so it covers the destruction.
TEST(OclMem, DefaultObjectDestroysQuietly) {
  LogCapture log;
  { oclMem m; }
  EXPECT_EQ(log.err(), "");
}

// An existing image of a type without a defined element size is described
// with element size 0 and refused by every transfer.
TEST(OclMem, InitMemOfAHalfFloatImageRefusesTransfers) {
  auto session = ocl_test::MakeMemorySession();
  ASSERT_TRUE(session);
  if (!ocl_test::SupportsImageFormat(*session, CL_RGBA, CL_HALF_FLOAT)) {
    GTEST_SKIP() << "no half-float images";
  }
  // Zeroing the descriptor matters: without a host pointer, clCreateImage requires the row and
  // slice pitches to be 0.
  cl_image_desc desc{};
  desc.image_type = CL_MEM_OBJECT_IMAGE2D;
  desc.image_width = 16;
  desc.image_height = 4;
  const cl_image_format format{CL_RGBA, CL_HALF_FLOAT};
  cl_int err = 0;
  cl_mem half = rir::clCreateImage(session->context, CL_MEM_READ_WRITE, &format, &desc, nullptr, &err);
  ASSERT_EQ(err, CL_SUCCESS);
  {
    oclMem view;
    ASSERT_EQ(view.initMem(half, session), 0);
    EXPECT_EQ(view.elemSize, 0);
    EXPECT_EQ(view.channels, 4);
    EXPECT_EQ(view.dataType, CL_HALF_FLOAT);
    LogCapture log;
    // The matrix has the image's rows, columns and 8 bytes per pixel, so the refusals cannot be
    // put down to its dimensions.
    cv::Mat m(4, 16, CV_16UC4, cv::Scalar(0));
    EXPECT_EQ(view.uploadImg(m), -1);
    EXPECT_EQ(view.downloadImg(m), -1);
    cv::Mat texture;
    EXPECT_EQ(view.downloadTexture(texture), -1);
    EXPECT_TRUE(texture.empty());
  }
  EXPECT_EQ(RefCount(half), 1u);
  // The test created this image directly, and the view gave up nothing, so the last reference is
  // released here.
  rir::clReleaseMemObject(half);
}
