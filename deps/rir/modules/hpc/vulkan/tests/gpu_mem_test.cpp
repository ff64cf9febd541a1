/*
 * Checks who owns what inside a GpuMem record, by counting references to the objects it wraps. The
 * Vulkan case watches a shared texture through a weak pointer, and the OpenCL case reads the
 * runtime's own reference count after each copy, assignment and destruction. The OpenGL case
 * checks that plain values are stored and copied. The OpenCL case is skipped where no session can
 * be created.
 */
#include <gtest/gtest.h>

#include <memory>

#include "rir/gpu_mem.h"
#include "rir/ocl_session.h"
#include "vulkan_test_util.h"

namespace {

TEST(GpuMem, VulkanHandleSharesTheTexture) {
  auto device = vktest::Device();
  ASSERT_NE(device, nullptr);
  auto texture = std::make_shared<rir::VulkanTexture>(device);
  ASSERT_TRUE(texture
                  ->CreateTexture2D(VK_FORMAT_R8G8B8A8_UNORM, 12, 7, VK_IMAGE_USAGE_SAMPLED_BIT,
                                    VK_IMAGE_TILING_OPTIMAL, 0, VK_IMAGE_LAYOUT_UNDEFINED, 2)
                  .ok());
  // The weak pointer observes the texture's lifetime without adding to use_count.
  std::weak_ptr<rir::VulkanTexture> watch = texture;
  {
    rir::GpuMem handle(texture);
    EXPECT_EQ(handle.kind, 5);
    EXPECT_EQ(handle.texture_name, 0u);
    EXPECT_EQ(handle.cl_image, nullptr);
    // One reference is the local pointer, the other the handle's.
    EXPECT_EQ(texture.use_count(), 2);
    EXPECT_EQ(handle.Width(), 12u);
    EXPECT_EQ(handle.Height(), 7u);
    rir::GpuMem copy = handle;
    EXPECT_EQ(copy.GetVulkanTexture(), texture);
    // From here on only handle and copy keep the texture alive.
    texture.reset();
    EXPECT_FALSE(watch.expired());
    handle = rir::GpuMem();
    EXPECT_FALSE(watch.expired());  // the copy still holds it
  }
  EXPECT_TRUE(watch.expired());
}

TEST(GpuMem, EmptyAndOpenGLHandles) {
  // A null texture still yields a Vulkan-kind record; its size reads as 0 rather than
  // dereferencing the pointer.
  rir::GpuMem empty{std::shared_ptr<rir::VulkanTexture>()};
  EXPECT_EQ(empty.kind, 5);
  EXPECT_EQ(empty.GetVulkanTexture(), nullptr);
  rir::GpuMem gl(7u, 0x0DE1u, 3, 4);
  EXPECT_EQ(gl.kind, 0);
  EXPECT_EQ(gl.texture_name, 7u);
  EXPECT_EQ(gl.texture_target, 0x0DE1u);
  EXPECT_EQ(gl.value0, 3);
  EXPECT_EQ(gl.value1, 4);
  EXPECT_EQ(gl.Width(), 3u);  // an OpenGL texture's size travels with it
  EXPECT_EQ(gl.Height(), 4u);
  // A negative stored width is reported as 0, not wrapped to a huge unsigned value.
  EXPECT_EQ(rir::GpuMem(7u, 0x0DE1u, -1, 5).Width(), 0u);
  EXPECT_EQ(empty.Width(), 0u);
  EXPECT_EQ(gl.GetVulkanTexture(), nullptr);
  rir::GpuMem copy = gl;
  EXPECT_EQ(copy.value1, 4);
}

// The OpenCL image over an OpenGL texture belongs to the record: copies
// retain it, the last record releases it.
TEST(GpuMem, OwnsItsOpenClImage) {
  auto session = std::make_shared<rir::oclSession>();
  try {
    if (session->create({{"k", "__kernel void k(__global int* p) { p[0] = 1; }"}}) != 0) {
      GTEST_SKIP() << "no OpenCL session here";
    }
  } catch (const rir::CLException&) {
    GTEST_SKIP() << "no OpenCL runtime here";
  }
  cl_int err = CL_SUCCESS;
  cl_mem image = rir::clCreateBuffer(session->context, CL_MEM_READ_WRITE, 64, nullptr, &err);
  ASSERT_EQ(err, CL_SUCCESS);
  // Keeps the image alive after the records have released theirs, so the final count can still be
  // queried.
  rir::clRetainMemObject(image);  // the test's own reference
  auto count = [&] {
    cl_uint n = 0;
    rir::clGetMemObjectInfo(image, CL_MEM_REFERENCE_COUNT, sizeof(n), &n, nullptr);
    return n;
  };
  {
    rir::GpuMem gl(7u, 0x0DE1u, 8, 8);
    gl.cl_image = image;  // as the OpenCL back end stores what it made
    // Plain assignment to the field does not retain: gl takes over the creation reference, so the
    // count stays 2.
    EXPECT_EQ(count(), 2u);
    rir::GpuMem copy = gl;
    EXPECT_EQ(copy.cl_image, image);
    EXPECT_EQ(count(), 3u);
    rir::GpuMem other;
    other = copy;
    EXPECT_EQ(count(), 4u);
    other = rir::GpuMem();
    EXPECT_EQ(count(), 3u);
    EXPECT_EQ(gl.createClMem(session->context, CL_MEM_READ_ONLY), 0);  // already made: nothing to do
    EXPECT_EQ(gl.cl_image, image);
  }
  // gl and copy each released one reference on leaving the block: 3 - 2 = 1, the test's own.
  EXPECT_EQ(count(), 1u);
  rir::clReleaseMemObject(image);
}

}  // namespace
