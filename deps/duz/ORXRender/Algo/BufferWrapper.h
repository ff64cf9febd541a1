// An RGBA image of fixed size shared between CPU and GPU: the interface of
// the platform buffer kinds, and their common base (texture, optional pass,
// pass copies, getters). Every GL call runs on the thread that owns the
// context given to Init; the caller synchronises with other threads.
#pragma once

#include <cstdint>

#include "Core/AppContext.h"
#include "Gfx/Gfx.h"

namespace orxrender {

enum class BufferUsage : int32_t {
  CPU_WRITE_GPU = 1,       // the CPU uploads, the GPU samples
  CPU_READ_GPU = 2,        // the GPU renders or copies into the pass, the CPU reads back
  CPU_READ_WRITE_GPU = 3,  // both (no OpenGL kind here)
};

class BufferWrapperInterface {
 public:
  virtual ~BufferWrapperInterface() = default;
  virtual bool Init(Oryol::AppContext* appContext) = 0;
  virtual bool CopyFromGPU(Oryol::Id& texture, Oryol::Id& pass, bool finish) = 0;
  virtual bool CopyToGPU(Oryol::Id& texture, Oryol::Id& pass, bool finish) = 0;
  virtual bool DownloadData(void* destination, int size) = 0;
  virtual bool UploadData(const void* source, int size) = 0;
  virtual uint32_t GetGLID() = 0;
  virtual int GetWidth() = 0;
  virtual int GetHeight() = 0;
  virtual Oryol::Id GetOryolID() = 0;
  virtual Oryol::Id GetPassID() = 0;
};

class BufferWrapperBase : public BufferWrapperInterface {
 public:
  BufferWrapperBase(int width, int height, BufferUsage usage) : usage_(usage), width_(width), height_(height) {}
  // Frees the resources of a successful Init through its context.
  ~BufferWrapperBase() override;
  // Kinds override these three; reaching the base is a programming error.
  bool Init(Oryol::AppContext* appContext) override;
  bool DownloadData(void* destination, int size) override;
  bool UploadData(const void* source, int size) override;
  // The whole buffer-sized rectangle of the pass's colour (an invalid pass:
  // the default framebuffer) blitted into the buffer's pass, or back;
  // finish waits for the GPU. The texture argument is not used.
  bool CopyFromGPU(Oryol::Id& texture, Oryol::Id& pass, bool finish) override;
  bool CopyToGPU(Oryol::Id& texture, Oryol::Id& pass, bool finish) override;
  uint32_t GetGLID() override;
  int GetWidth() override;
  int GetHeight() override;
  Oryol::Id GetOryolID() override { return texture_; }
  Oryol::Id GetPassID() override { return pass_; }

 protected:
  bool inited_ = false;
  BufferUsage usage_;
  int32_t width_;
  int32_t height_;
  uint32_t glID_ = 0;
  Oryol::AppContext* appContext_ = nullptr;
  Oryol::ResourceLabel label_ = Oryol::ResourceLabels::Invalid;
  Oryol::Id texture_;
  Oryol::Id pass_;
};

}  // namespace orxrender
