// The CUDA context of a CUDA frame, read through FFmpeg's CUDA device
// context (its header needs the toolkit's cuda.h).
#include "Algo/CvUtil.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/hwcontext.h>
#include <libavutil/hwcontext_cuda.h>
}

namespace orxrender {

void* CudaContextOfFrame(const AVFrame* frame) {
  if (!frame || frame->format != AV_PIX_FMT_CUDA || !frame->hw_frames_ctx) return nullptr;
  const auto* frames = reinterpret_cast<const AVHWFramesContext*>(frame->hw_frames_ctx->data);
  if (!frames || !frames->device_ctx) return nullptr;
  const auto* cuda = static_cast<const AVCUDADeviceContext*>(frames->device_ctx->hwctx);
  return cuda ? static_cast<void*>(cuda->cuda_ctx) : nullptr;
}

}  // namespace orxrender
