// The OpenGL kind of buffer: an RGBA8 texture (stream usage for CPU writes),
// with a render pass over it for CPU reads.
#pragma once

#include "Algo/BufferWrapper.h"

namespace orxrender {

class OpenGLTextureWrapper : public BufferWrapperBase {
 public:
  using BufferWrapperBase::BufferWrapperBase;
  ~OpenGLTextureWrapper() override = default;
  // Once; a second call changes nothing.
  bool Init(Oryol::AppContext* appContext) override;
  // The pass's pixels, width x height x 4 bytes (CPU_READ_GPU buffers); a
  // size other than width x height x 4 is refused (false, E line).
  bool DownloadData(void* destination, int size) override;
  // Replaces the texture's image (CPU_WRITE_GPU buffers) with width x
  // height x 4 bytes; any other size is refused (false, E line).
  bool UploadData(const void* source, int size) override;
};

}  // namespace orxrender
