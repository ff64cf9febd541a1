// The other platforms' buffer kinds (Apple pixel buffers, Android hardware
// buffers): nothing to wrap here, so they fail.
#pragma once

#include "Algo/BufferWrapper.h"

namespace orxrender {

class CVPixelBufferWrapper : public BufferWrapperBase {
 public:
  using BufferWrapperBase::BufferWrapperBase;
  // Logs "No Implementation." at E and fails.
  bool Init(Oryol::AppContext* appContext) override;
  bool DownloadData(void*, int) override { return false; }
  bool UploadData(const void*, int) override { return false; }
};

class AHardwareBufferWrapper : public BufferWrapperBase {
 public:
  using BufferWrapperBase::BufferWrapperBase;
  bool Init(Oryol::AppContext*) override { return false; }
  bool DownloadData(void*, int) override { return false; }
  bool UploadData(const void*, int) override { return false; }
};

}  // namespace orxrender
