// Shared buffers and images for OpenCL back ends that keep their frames in
// plain memory blocks: storage in shared virtual memory (or imported aligned
// host memory), or a plain device image. Every helper clears the block first
// and returns 0, an OpenCL code, -1 (refused parameters), -1101 (no shared
// virtual memory) or -1000 - errno (no aligned host memory).
#pragma once

#include <cstdint>

#include "rir/ocl_session.h"

namespace rir {

struct oclMemBlock {
  static constexpr uint32_t kEmpty = 0;
  static constexpr uint32_t kSharedBuffer = 1;
  static constexpr uint32_t kSharedImage = 2;
  static constexpr uint32_t kDeviceImage = 4;

  void* hostMem = nullptr;
  cl_mem buffer = nullptr;
  cl_mem image = nullptr;
  uint32_t rowPitch = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t size = 0;
  uint32_t kind = kEmpty;
  uint32_t bytesPerChannel = 0;
};

class oclUtils {
 public:
  static int32_t createSvmBuffer(uint32_t size, cl_mem_flags flags, const oclSession& session,
                                 oclMemBlock& block);
  static int32_t createSvmImg(uint32_t width, uint32_t height, uint32_t channels,
                              cl_mem_flags flags, cl_channel_type channelType,
                              const oclSession& session, oclMemBlock& block);
  static int32_t createDeviceImg(uint32_t width, uint32_t height, uint32_t channels,
                                 cl_mem_flags flags, cl_channel_type channelType,
                                 const oclSession& session, oclMemBlock& block);
  // Releases image, buffer and memory of the block and clears it.
  static void releaseMem(oclMemBlock& block, const oclSession& session);
};

}  // namespace rir
