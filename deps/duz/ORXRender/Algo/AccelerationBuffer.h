// The facade of the CPU/GPU image buffers: it picks the buffer kind by type
// code at construction (1 Apple pixel buffer, 2 Android hardware buffer,
// 3 OpenGL texture; any other code makes none) and forwards every call.
// Creators pass format 13 (RGBA, 8 bits per channel); it is kept, not read.
// Made with make_shared; GL calls on the thread of the Init context.
#pragma once

#include <memory>

#include "Algo/BufferWrapper.h"

namespace orxrender {

class AccelerationBuffer : public BufferWrapperInterface {
 public:
  enum class Type : int32_t { CVPIXELBUFFER = 1, AHARDWAREBUFFER = 2, OPENGL = 3 };

  AccelerationBuffer(int width, int height, BufferUsage usage, int32_t format, Type type);
  AccelerationBuffer(int width, int height, BufferUsage usage, int32_t format);
  ~AccelerationBuffer() override = default;

  // A type other than 1..3 or a missing kind is a failed check.
  bool Init(Oryol::AppContext* appContext) override;
  // Without a kind: false.
  bool CopyFromGPU(Oryol::Id& texture, Oryol::Id& pass, bool finish) override;
  bool CopyToGPU(Oryol::Id& texture, Oryol::Id& pass, bool finish) override;
  bool DownloadData(void* destination, int size) override;
  bool UploadData(const void* source, int size) override;
  // Without a kind: a failed check.
  uint32_t GetGLID() override;
  int GetWidth() override;
  int GetHeight() override;
  Oryol::Id GetOryolID() override;
  Oryol::Id GetPassID() override;

  int32_t GetFormat() const { return format_; }
  Type GetType() const { return type_; }
  BufferUsage GetUsage() const { return usage_; }

 private:
  int32_t format_;
  Type type_;
  BufferUsage usage_;
  std::shared_ptr<BufferWrapperInterface> buffer_;
};

}  // namespace orxrender
