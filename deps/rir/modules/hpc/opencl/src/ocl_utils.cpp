#include "rir/ocl_utils.h"

#include "llog/llog.h"
#include "rir/ocl_shared_memory.h"

namespace rir {

namespace {

// 1 or 4 bytes per channel; 0 for a refused type.
uint32_t BytesPerChannel(cl_channel_type type) {
  switch (type) {
    case CL_UNORM_INT8:
    case CL_UNSIGNED_INT8: return 1;
    case CL_FLOAT: return 4;
    default: return 0;
  }
}

cl_channel_order Order(uint32_t channels, bool threeAsRgba) {
  switch (channels) {
    case 1: return CL_R;
    case 2: return CL_RG;
    case 3: return threeAsRgba ? CL_RGBA : 0;
    case 4: return CL_RGBA;
    default: return 0;
  }
}

}  // namespace

int32_t oclUtils::createSvmBuffer(uint32_t size, cl_mem_flags flags, const oclSession& session,
                                  oclMemBlock& block) {
  block = oclMemBlock{};
  if (session.device->hostImport) LLOG(INFO) << "ALLOC_MEM_ALIGN: " << size;
  const int32_t err = ocl_shared::Allocate(session, flags, size, &block.hostMem, &block.buffer);
  if (err != 0) {
    releaseMem(block, session);
    return err;
  }
  block.size = size;
  block.kind = oclMemBlock::kSharedBuffer;
  return 0;
}

namespace {

// A shared image (rows padded to the device's pitch alignment, over shared
// memory) or a device image.
int32_t MakeImage(uint32_t width, uint32_t height, uint32_t channels, cl_mem_flags flags,
                  cl_channel_type channelType, const oclSession& session, oclMemBlock& block,
                  bool shared) {
  block = oclMemBlock{};
  block.width = width;
  block.height = height;
  const uint32_t b = BytesPerChannel(channelType);
  if (b == 0) return -1;
  const uint32_t padded =
      shared ? ocl_shared::PaddedWidth(width, session.device->pitchAlignment) : width;
  const uint64_t rowPitch = uint64_t(padded) * b * channels;
  block.rowPitch = static_cast<uint32_t>(rowPitch);
  block.bytesPerChannel = b;
  const cl_channel_order order = Order(channels, !shared);
  if (!order) {
    LLOG(INFO) << "img channel size is illegal!";
    return -1;
  }
  if (rowPitch * height > UINT32_MAX) {
    LLOG(ERROR) << "img size is illegal! width:" << width << " height:" << height;
    return -1;
  }
  cl_image_desc desc{};
  desc.image_type = CL_MEM_OBJECT_IMAGE2D;
  desc.image_width = width;
  desc.image_height = height;
  if (shared) {
    const int32_t err = ocl_shared::Allocate(session, flags, size_t(rowPitch) * height,
                                             &block.hostMem, &block.buffer);
    if (err != 0) {
      oclUtils::releaseMem(block, session);
      return err;
    }
    desc.image_row_pitch = block.rowPitch;
    desc.mem_object = block.buffer;
  }
  const cl_image_format format{order, channelType};
  cl_int code = CL_SUCCESS;
  block.image = clCreateImage(session.context, flags, &format, &desc, nullptr, &code);
  if (code != CL_SUCCESS) {
    LLOG(ERROR) << "clCreateImage error!" << "error:" << code;
    block.image = nullptr;
    oclUtils::releaseMem(block, session);
    return code;
  }
  block.kind = shared ? oclMemBlock::kSharedImage : oclMemBlock::kDeviceImage;
  return 0;
}

}  // namespace

int32_t oclUtils::createSvmImg(uint32_t width, uint32_t height, uint32_t channels,
                               cl_mem_flags flags, cl_channel_type channelType,
                               const oclSession& session, oclMemBlock& block) {
  return MakeImage(width, height, channels, flags, channelType, session, block, true);
}

int32_t oclUtils::createDeviceImg(uint32_t width, uint32_t height, uint32_t channels,
                                  cl_mem_flags flags, cl_channel_type channelType,
                                  const oclSession& session, oclMemBlock& block) {
  return MakeImage(width, height, channels, flags, channelType, session, block, false);
}

void oclUtils::releaseMem(oclMemBlock& block, const oclSession& session) {
  if (block.image) clReleaseMemObject(block.image);
  if (block.buffer) clReleaseMemObject(block.buffer);
  if (block.hostMem) ocl_shared::Free(session, block.hostMem);
  block = oclMemBlock{};
}

}  // namespace rir
