#include "utilities/frame_conversion.h"

#include "llog/llog.h"
#include "rir/gpu_availability.h"

#if COR_WITH_CUDA
#include "cumat/cumat.h"
#endif

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace atelier {
namespace util {

cv::Mat FrameConversion::planeToMat(const std::shared_ptr<AVFrame>& frame, int plane) {
  if (!frame || plane < 0 || plane >= AV_NUM_DATA_POINTERS || !frame->data[plane]) return cv::Mat();
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  if (!desc || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL) || plane >= av_pix_fmt_count_planes(
                                                                       static_cast<AVPixelFormat>(frame->format)))
    return cv::Mat();
  // Chroma planes of YUV formats are subsampled; luma, alpha and the
  // planes of planar RGB are full size.
  const bool chroma = !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components >= 3 && (plane == 1 || plane == 2);
  const int width = chroma ? AV_CEIL_RSHIFT(frame->width, desc->log2_chroma_w) : frame->width;
  const int height = chroma ? AV_CEIL_RSHIFT(frame->height, desc->log2_chroma_h) : frame->height;
  const int rowBytes = av_image_get_linesize(static_cast<AVPixelFormat>(frame->format), frame->width, plane);
  const int sampleBytes = desc->comp[0].depth > 8 ? 2 : 1;
  if (width <= 0 || height <= 0 || rowBytes <= 0 || rowBytes % (width * sampleBytes) != 0) return cv::Mat();
  const int channels = rowBytes / (width * sampleBytes);
  if (channels < 1 || channels > 4 || frame->linesize[plane] < rowBytes) return cv::Mat();
  return cv::Mat(height, width, CV_MAKETYPE(sampleBytes == 2 ? CV_16U : CV_8U, channels), frame->data[plane],
                 static_cast<size_t>(frame->linesize[plane]));
}

std::shared_ptr<cv::cuda::GpuMat> FrameConversion::frameToGpuMat(const std::shared_ptr<AVFrame>& frame, int plane) {
  const cv::Mat host = planeToMat(frame, plane);
  if (host.empty()) {
    LLOG(ERROR) << "plane " << plane << " of the frame cannot be uploaded";
    return nullptr;
  }
#if COR_WITH_CUDA
  if (rir::IsCudaAvailable()) {
    auto device = std::make_shared<rir::CUMat>(host.rows, host.cols, host.type());
    device->copyFrom(host);
    // The image is a header over the device memory, which lives as long as
    // the image does.
    return std::shared_ptr<cv::cuda::GpuMat>(new cv::cuda::GpuMat(device->toGpuMat()),
                                             [device](cv::cuda::GpuMat* image) { delete image; });
  }
#endif
  LLOG(ERROR) << "no CUDA device: the picture is not uploaded";
  return nullptr;
}

}  // namespace util
}  // namespace atelier
