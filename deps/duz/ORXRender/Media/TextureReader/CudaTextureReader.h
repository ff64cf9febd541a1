#pragma once
// Keeps the picture on the graphics card: the rendered texture is mapped
// into CUDA and converted there into CUDA frames (NV12 or YUV 4:2:0, for
// hardware encoders), downloaded into frames in memory, or copied as RGBA.
// The FFmpeg CUDA device works on the caller's CUDA context. Every call that
// pushes that context pops it before returning. Built with the CUDA toolkit
// only; Init returns -1 when the CUDA libraries or the context are missing.
#include <memory>
#include <vector>

#include "Media/TextureReader/TextureReader.h"

struct AVBufferRef;
struct AVFrame;

namespace orxrender {

class CudaTextureReader : public TextureReader {
 public:
  CudaTextureReader() = default;
  ~CudaTextureReader() override;
  CudaTextureReader(const CudaTextureReader&) = delete;
  CudaTextureReader& operator=(const CudaTextureReader&) = delete;

  int Init(Oryol::AppContext* appContext, void* cudaContext, int width, int height);
  int PreferredPixelFormat() override;
  std::vector<int> SupportedPixelFormats() override;
  bool ReadFrame(const std::shared_ptr<cor::MediaSample>& sample, const Oryol::Id* pass) override;

 private:
  Oryol::Gfx* gfx() const;
  int SetupResources();
  bool CheckCudaComputeCapability();
  int ResetHwContext(int softwareFormat);
  bool FillSample(const std::shared_ptr<cor::MediaSample>& sample);
  bool FillRgbaFrame(AVFrame* frame);
  bool FillCudaFrame(AVFrame* frame);
  std::shared_ptr<AVFrame> newHwFrame();
  // The registered texture mapped, its array (null on failure, unmapped).
  void* mapArray();
  void unmap();
  void push();
  void pop();

  Oryol::AppContext* appContext_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  void* cudaContext_ = nullptr;
  bool logged_ = false;
  reader_detail::RenderTarget target_;
  void* resource_ = nullptr;
  AVBufferRef* framesContext_ = nullptr;
  int softwareFormat_ = -1;
};

}  // namespace orxrender
