/*
 * Turns a rendered GL texture into a video frame through CUDA. Init creates a render target,
 * registers its texture with CUDA and builds an FFmpeg pool of CUDA frames; it must have returned
 * 0 before ReadFrame is called. ReadFrame draws the picture flipped into the target, and
 * FillSample then picks the route by the format of the sample's frame. The pool holds one software
 * format at a time, kept in softwareFormat_, and is rebuilt when a sample needs the other one.
 */
#include "Media/TextureReader/CudaTextureReader.h"

#include <cstring>
#include <string>

#include <cuda_runtime_api.h>

#include "ColorConvert/Cuda/CudaRgbToYuv.h"
#include "Gfx/GLFunctions.h"
#include "Util/CudaLibraries.h"
#include "av_toolbox/frame_util.h"
#include "av_toolbox/media_sample.h"
#include "llog/llog.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/hwcontext.h>
#include <libavutil/hwcontext_cuda.h>
}

namespace orxrender {

namespace {

constexpr int kMemcpyDeviceToHost = 2;

CudaLibraries& readerLibraries() {
  // Process-wide: lives until the process ends (readers and loaders may still
  // run during static destruction), held by this static pointer.
  static CudaLibraries* const libraries = new CudaLibraries;
  return *libraries;
}

std::string errorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return text;
}

}  // namespace

// appContext_ is stored only once Init has found the libraries and a context, so a reader that
// never got that far has nothing to release.
CudaTextureReader::~CudaTextureReader() {
  if (!appContext_) return;
  reader_detail::DestroyRenderTarget(gfx(), target_);
  CudaLibraries& cuda = readerLibraries();
  if (resource_ && cuda.Loaded()) {
    push();
    cuda.runtime->cudaGraphicsUnregisterResource(resource_);
    pop();
  }
  av_buffer_unref(&framesContext_);
}

Oryol::Gfx* CudaTextureReader::gfx() const {
  CHECK(this->appContext_ != nullptr) << "this->appContext_";
  return appContext_->gfx();
}

// Makes the caller's context current on this thread for the CUDA calls that follow. Each push
// needs a pop on every way out, early returns included.
void CudaTextureReader::push() { readerLibraries().driver->cuCtxPushCurrent_v2(cudaContext_); }

void CudaTextureReader::pop() {
  void* popped = nullptr;
  readerLibraries().driver->cuCtxPopCurrent_v2(&popped);
}

int CudaTextureReader::Init(Oryol::AppContext* appContext, void* cudaContext, int width, int height) {
  LoadCudaOnce(readerLibraries());
  if (!readerLibraries().Loaded() || !cudaContext) return -1;
  appContext_ = appContext;
  cudaContext_ = cudaContext;
  width_ = width;
  height_ = height;
  const int result = SetupResources();
  if (result != 0) return result;
  // Takes one frame from the new pool and drops it at once, so a pool that cannot allocate fails
  // Init rather than the first ReadFrame.
  AVFrame* test = av_frame_alloc();
  const int err = av_hwframe_get_buffer(framesContext_, test, 0);
  av_frame_free(&test);
  if (err < 0) {
    LLOG(VERBOSE) << "av_hwframe_get_buffer failed:" << errorText(err);
    return err;
  }
  return 0;
}

int CudaTextureReader::PreferredPixelFormat() { return AV_PIX_FMT_CUDA; }

std::vector<int> CudaTextureReader::SupportedPixelFormats() {
  return {AV_PIX_FMT_CUDA, AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P, AV_PIX_FMT_RGBA};
}

int CudaTextureReader::SetupResources() {
  target_ = reader_detail::CreateRenderTarget(gfx(), width_, height_);
  CudaLibraries& cuda = readerLibraries();
  push();
  if (!CheckCudaComputeCapability()) {
    pop();
    return -1;
  }
  const int err = cuda.runtime->cudaGraphicsGLRegisterImage(&resource_, target_.glTexture, GL_TEXTURE_2D, 0);
  pop();
  if (err != 0) {
    LLOG(VERBOSE) << "cudaGraphicsGLRegisterImage failed " << err;
    resource_ = nullptr;
    return -1;
  }
  return ResetHwContext(AV_PIX_FMT_NV12);
}

// Needs the context pushed, since cuCtxGetDevice reports the device of the current context.
// Compute capability 3.0 passes, 2.1 does not.
bool CudaTextureReader::CheckCudaComputeCapability() {
  CudaLibraries& cuda = readerLibraries();
  int device = 0;
  if (cuda.driver->cuCtxGetDevice(&device) != 0) return false;
  cudaDeviceProp properties;
  std::memset(&properties, 0, sizeof(properties));
  if (cuda.runtime->cudaGetDeviceProperties(&properties, device) != 0) return false;
  return properties.major > 2;
}

// Builds a pool of CUDA frames laid out as softwareFormat at the reader's size. Frames already
// handed out hold their own references to the old pool, so they outlive the switch.
int CudaTextureReader::ResetHwContext(int softwareFormat) {
  av_buffer_unref(&framesContext_);
  // Debian's FFmpeg has no "cuda_context" option: the device context is
  // bound to the caller's context through the public API.
  AVBufferRef* device = av_hwdevice_ctx_alloc(AV_HWDEVICE_TYPE_CUDA);
  if (!device) {
    LLOG(VERBOSE) << "av_hwdevice_ctx_create failed:" << errorText(AVERROR(ENOMEM));
    return -1;
  }
  auto* deviceContext = reinterpret_cast<AVHWDeviceContext*>(device->data);
  auto* cudaDevice = static_cast<AVCUDADeviceContext*>(deviceContext->hwctx);
  // Must be set before av_hwdevice_ctx_init, which sets the device up around this context. Frames
  // then live in the same context that maps the texture.
  cudaDevice->cuda_ctx = static_cast<CUcontext>(cudaContext_);
  int err = av_hwdevice_ctx_init(device);
  if (err < 0) {
    LLOG(VERBOSE) << "av_hwdevice_ctx_create failed:" << errorText(err);
    av_buffer_unref(&device);
    return -1;
  }
  AVBufferRef* hwframe_buffer = av_hwframe_ctx_alloc(device);
  CHECK(hwframe_buffer != nullptr);
  // The frames context holds its own reference to the device, so this one can go.
  av_buffer_unref(&device);
  auto* frames = reinterpret_cast<AVHWFramesContext*>(hwframe_buffer->data);
  frames->format = AV_PIX_FMT_CUDA;
  frames->sw_format = static_cast<AVPixelFormat>(softwareFormat);
  frames->width = width_;
  frames->height = height_;
  err = av_hwframe_ctx_init(hwframe_buffer);
  if (err < 0) {
    LLOG(VERBOSE) << "av_hwframe_ctx_init failed:" << errorText(err);
    av_buffer_unref(&hwframe_buffer);
    return -1;
  }
  framesContext_ = hwframe_buffer;
  softwareFormat_ = softwareFormat;
  return 0;
}

std::shared_ptr<AVFrame> CudaTextureReader::newHwFrame() {
  auto frame = cor::NewAVFrame();
  const int err = av_hwframe_get_buffer(framesContext_, frame.get(), 0);
  if (err < 0) {
    LLOG(VERBOSE) << "av_hwframe_get_buffer failed:" << errorText(err);
    return nullptr;
  }
  return frame;
}

bool CudaTextureReader::ReadFrame(const std::shared_ptr<cor::MediaSample>& sample, const Oryol::Id* pass) {
  reader_detail::BlitFlipped(gfx(), pass, target_, width_, height_);
  ::glFlush();
  return FillSample(sample);
}

bool CudaTextureReader::FillSample(const std::shared_ptr<cor::MediaSample>& sample) {
  std::shared_ptr<AVFrame> frame = sample->GetFrame();
  // RGBA needs neither conversion nor pool, so it is handled before softwareFormat_ matters. A
  // frame without buffers gets its size first, because av_frame_get_buffer allocates by format,
  // width and height.
  if (frame && frame->format == AV_PIX_FMT_RGBA) {
    if (!frame->buf[0]) {
      frame->width = width_;
      frame->height = height_;
      if (av_frame_get_buffer(frame.get(), 0) < 0) return false;
    }
    return FillRgbaFrame(frame.get());
  }
  // YUV420P frames need a YUV420P pool; everything else that gets here, an empty sample included,
  // uses NV12. Samples that alternate between the two formats cost a pool rebuild on each call.
  const int wanted = frame && frame->format == AV_PIX_FMT_YUV420P ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NV12;
  if (wanted != softwareFormat_ && ResetHwContext(wanted) != 0) return false;
  if (!frame || (frame->format == AV_PIX_FMT_CUDA && !frame->buf[0])) {
    frame = newHwFrame();
    if (!frame) return false;
    sample->SetFrame(frame);
  } else if (!frame->buf[0]) {
    frame->width = width_;
    frame->height = height_;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return false;
  }
  if (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_NV12 && frame->format != AV_PIX_FMT_CUDA) {
    return false;
  }
  if (frame->format == AV_PIX_FMT_CUDA) return FillCudaFrame(frame.get());
  // Frames in memory take two steps: conversion into a temporary CUDA frame, then a download. The
  // pool's format already equals the frame's, so the download only copies planes. The colour range
  // is passed on because FillCudaFrame chooses its conversion by it.
  auto device = newHwFrame();
  if (!device) return false;
  device->color_range = frame->color_range;
  if (!FillCudaFrame(device.get())) return false;
  const int err = av_hwframe_transfer_data(frame.get(), device.get(), 0);
  if (err < 0) {
    LLOG(VERBOSE) << "av_hwframe_transfer_data failed:" << errorText(err);
    return false;
  }
  return true;
}

// Needs the context pushed. The array may be used only until unmap. A mapping that yields no array
// is undone here, so callers unmap only after a non-null result.
void* CudaTextureReader::mapArray() {
  CudaRuntimeFunctions* rt = readerLibraries().runtime;
  int err = rt->cudaGraphicsMapResources(1, &resource_, nullptr);
  if (err != 0) {
    LLOG(VERBOSE) << "cudaGraphicsMapResources failed " << err;
    return nullptr;
  }
  void* array = nullptr;
  err = rt->cudaGraphicsSubResourceGetMappedArray(&array, resource_, 0, 0);
  if (err != 0) {
    LLOG(VERBOSE) << "cudaGraphicsSubResourceGetMappedArray failed " << err;
    rt->cudaGraphicsUnmapResources(1, &resource_, nullptr);
    return nullptr;
  }
  return array;
}

void CudaTextureReader::unmap() {
  const int err = readerLibraries().runtime->cudaGraphicsUnmapResources(1, &resource_, nullptr);
  if (err != 0) LLOG(VERBOSE) << "cudaGraphicsUnmapResources failed " << err;
}

bool CudaTextureReader::FillRgbaFrame(AVFrame* frame) {
  CudaRuntimeFunctions* rt = readerLibraries().runtime;
  push();
  void* array = mapArray();
  if (!array) {
    pop();
    return false;
  }
  // The copy width is in bytes, 7680 for 1920 pixels, while rows land linesize[0] apart, so padded
  // frames work too. The error is returned only after the texture is unmapped and the context
  // popped.
  const int err = rt->cudaMemcpy2DFromArray(frame->data[0], size_t(frame->linesize[0]), array, 0, 0,
                                            size_t(width_) * 4, size_t(height_), kMemcpyDeviceToHost);
  if (err != 0) LLOG(VERBOSE) << "cudaMemcpy2DFromArray failed " << err;
  unmap();
  pop();
  return err == 0;
}

bool CudaTextureReader::FillCudaFrame(AVFrame* frame) {
  CudaRuntimeFunctions* rt = readerLibraries().runtime;
  push();
  void* array = mapArray();
  if (!array) {
    pop();
    return false;
  }
  cudaResourceDesc resourceDesc;
  std::memset(&resourceDesc, 0, sizeof(resourceDesc));
  resourceDesc.resType = cudaResourceTypeArray;
  resourceDesc.res.array.array = static_cast<cudaArray_t>(array);
  cudaTextureDesc textureDesc;
  std::memset(&textureDesc, 0, sizeof(textureDesc));
  // Point sampling, element reads and unnormalized coordinates give the kernel the stored bytes of
  // whole pixels, without blending or scaling.
  textureDesc.filterMode = cudaFilterModePoint;
  textureDesc.readMode = cudaReadModeElementType;
  textureDesc.normalizedCoords = 0;
  unsigned long long texture = 0;
  int err = rt->cudaCreateTextureObject(&texture, &resourceDesc, &textureDesc, nullptr);
  if (err != 0) {
    LLOG(VERBOSE) << "cudaCreateTextureObject failed " << err;
    unmap();
    pop();
    return false;
  }
  // An unspecified range is converted as video range.
  const bool full = frame->color_range == AVCOL_RANGE_JPEG;
  const char* range = full ? "full range" : "video range";
  int kernel;
  // The frame's own format is CUDA here, so the pool's format tells the layout: three planes for
  // YUV420P, two for NV12.
  if (softwareFormat_ == AV_PIX_FMT_YUV420P) {
    if (!logged_) LLOG(INFO) << "convert to yuv420p with " << range;
    kernel = convertRGBA2YUV(texture, width_, height_, frame->data[0], frame->linesize[0], frame->data[1],
                             frame->linesize[1], frame->data[2], frame->linesize[2], full);
  } else {
    if (!logged_) LLOG(INFO) << "convert to nv12 with " << range;
    kernel = convertRGBA2YUV(texture, width_, height_, frame->data[0], frame->linesize[0], frame->data[1],
                             frame->linesize[1], full);
  }
  logged_ = true;
  if (kernel != 0) LLOG(VERBOSE) << "convertRGBA2YUV failed " << kernel;
  // Goes before the unmap because the texture object refers to the mapped array. Cleanup errors
  // are only logged; the return value depends on the conversion alone, which is why its result is
  // kept apart from err.
  err = rt->cudaDestroyTextureObject(texture);
  if (err != 0) LLOG(VERBOSE) << "cudaDestroyTextureObject failed " << err;
  unmap();
  pop();
  return kernel == 0;
}

}  // namespace orxrender
