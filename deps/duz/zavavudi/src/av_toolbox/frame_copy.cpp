/*
 * Copies pictures from FFmpeg frames to host memory. CopyVideoPlane handles software frames itself
 * and passes CUDA frames to a copy through the driver, whose function table LoadCuda fetches once
 * and keeps for the process. CopyD3DFrameToHost instead brings a whole surface into a new frame.
 */
#include "av_toolbox/frame_copy.h"

#include <memory>
#include <mutex>

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "av_toolbox/frame_util.h"
#include "cuda_loader.h"
#include "llog/llog.h"

namespace cor {
namespace {

// The head of FFmpeg's CUDA device context: the CUDA context comes first.
struct CudaDeviceContextHead {
  cudadrv::CUcontext cuda_ctx;
};

std::once_flag g_cuda_once;
std::unique_ptr<cudadrv::Functions> g_cuda;

int PlaneRows(const AVPixFmtDescriptor* desc, int height, int plane) {
  if (plane == 0 || !desc) return height;
  // Negating before and after the shift rounds up, so an odd height keeps its last chroma row:
  // with height 1081 and a shift of 1, -1081 >> 1 is -541, giving 541 rows instead of 540.
  return -((-height) >> desc->log2_chroma_h);
}

bool CopyCudaPlane(const AVFrame* frame, uint8_t* dst, int plane, int dst_pitch) {
  if (!LoadCuda()) {
    LLOG(ERROR) << "cuda library can't load, failed copy cuda frame plane: " << plane;
    return false;
  }
  if (!frame->hw_frames_ctx) return false;
  auto* frames = reinterpret_cast<AVHWFramesContext*>(frame->hw_frames_ctx->data);
  // The frame's own format only says CUDA; the real layout is the software format of its frames
  // context. A plane that layout lacks, such as plane 2 of NV12, gives 0 and is refused below.
  int width_bytes = av_image_get_linesize(frames->sw_format, frame->width, plane);
  if (width_bytes <= 0) return false;
  auto* cuda_device = static_cast<CudaDeviceContextHead*>(frames->device_ctx->hwctx);
  // The driver copies within the calling thread's current context, so the frame's own context is
  // pushed first. Each exit after this point has to pop it again, or the thread would be left with
  // a foreign context.
  if (g_cuda->cuCtxPushCurrent_v2(cuda_device->cuda_ctx) != 0) return false;
  cudadrv::CUcontext dummy = nullptr;
  int rows = PlaneRows(av_pix_fmt_desc_get(frames->sw_format), frame->height, plane);
  if (rows <= 0) {
    g_cuda->cuCtxPopCurrent_v2(&dummy);
    return false;
  }
  cudadrv::Memcpy2D copy;
  copy.srcMemoryType = cudadrv::kMemoryTypeDevice;
  copy.srcDevice = reinterpret_cast<cudadrv::CUdeviceptr>(frame->data[plane]);
  copy.srcPitch = frame->linesize[plane];
  copy.dstMemoryType = cudadrv::kMemoryTypeHost;
  copy.dstHost = dst;
  // A pitch below 1 asks for rows without padding, so the row width itself becomes the pitch.
  copy.dstPitch = dst_pitch < 1 ? width_bytes : dst_pitch;
  copy.WidthInBytes = width_bytes;
  copy.Height = rows;
  bool ok = g_cuda->cuMemcpy2D_v2(&copy) == 0;
  if (!ok) LLOG(ERROR) << "Error transferring the data from the CUDA frame, plane: " << plane;
  g_cuda->cuCtxPopCurrent_v2(&dummy);
  return ok;
}

}  // namespace

bool LoadCuda() {
  // The load runs a single time. A failure leaves g_cuda null for good, so later calls return
  // false without a new attempt.
  std::call_once(g_cuda_once, [] {
    auto table = std::make_unique<cudadrv::Functions>();
    int r = cudadrv::LoadFunctions(table.get());
    if (r != 0) {
      LLOG(INFO) << "load cuda result: " << r;
      return;
    }
    // The table is published only once it has loaded successfully, so a non-null g_cuda is one
    // that can be called.
    g_cuda = std::move(table);
  });
  return g_cuda != nullptr;
}

bool CopyVideoPlane(const AVFrame* frame, uint8_t* dst, int plane, int dst_pitch) {
  if (plane >= 3 || plane < 0 || !frame || !dst) return false;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  // The plane pointers of a hardware frame don't address ordinary host memory, so these frames
  // must not reach the plain copy below.
  if (desc && (desc->flags & AV_PIX_FMT_FLAG_HWACCEL)) {
    if (frame->format == AV_PIX_FMT_CUDA) return CopyCudaPlane(frame, dst, plane, dst_pitch);
    LLOG(ERROR) << "copy frame plane is not support, format: "
                << av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format));
    return false;
  }
  if (!desc || !frame->data[plane]) return false;
  int width_bytes =
      av_image_get_linesize(static_cast<AVPixelFormat>(frame->format), frame->width, plane);
  int rows = PlaneRows(desc, frame->height, plane);
  if (width_bytes <= 0 || rows <= 0) return false;
  av_image_copy_plane(dst, dst_pitch < 1 ? width_bytes : dst_pitch, frame->data[plane],
                      frame->linesize[plane], width_bytes, rows);
  return true;
}

std::shared_ptr<AVFrame> CopyD3DFrameToHost(std::shared_ptr<AVFrame> frame) {
  std::shared_ptr<AVFrame> result = NewAVFrame();
  int r;
  if (!frame || !frame->hw_frames_ctx) {
    r = AVERROR(EINVAL);  // not a surface of a hardware frames pool
  } else if (frame->format == AV_PIX_FMT_DXVA2_VLD) {
    // A DXVA2 surface is mapped for reading, not copied: the result still relies on the surface,
    // which the mapping keeps referenced. Other formats are downloaded into buffers of their own.
    r = av_hwframe_map(result.get(), frame.get(), AV_HWFRAME_MAP_READ);
  } else {
    r = av_hwframe_transfer_data(result.get(), frame.get(), 0);
  }
  if (frame) {
    result->width = frame->width;
    result->height = frame->height;
  }
  frame.reset();
  if (r < 0) {
    LLOG(ERROR) << "Error transferring d3d frame to system memory, " << r;
    return nullptr;
  }
  return result;
}

}  // namespace cor
