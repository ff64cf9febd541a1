/*
 * Gives CUDA frames a pair of GL textures, one for Y and one for interleaved UV, and fills them on
 * the device. CreateTextureFrame registers both textures with CUDA once; LoadFrame then maps,
 * copies and unmaps them for each sample, and CanReuse tells whether an existing pair still fits.
 * Both creating and loading push the CUDA context of the sample's frame and pop it before they
 * return.
 */
#include "Media/TextureLoader/CudaNV12TextureLoader.h"

#include "Algo/CvUtil.h"
#include "Gfx/GLFunctions.h"
#include "Media/TextureLoader/CudaResBackendTex.h"
#include "av_toolbox/media_sample.h"
#include "llog/llog.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/hwcontext.h>
}

namespace orxrender {

namespace {

constexpr unsigned kRegisterWriteDiscard = 2;
constexpr int kMemcpyDeviceToDevice = 3;

// FFmpeg keeps the frames context in the data of this buffer reference. The result is null for a
// missing frame or one without hardware frames.
AVHWFramesContext* framesOf(const AVFrame* f) {
  return f && f->hw_frames_ctx ? reinterpret_cast<AVHWFramesContext*>(f->hw_frames_ctx->data) : nullptr;
}

}  // namespace

CudaLibraries& CudaNV12TextureLoader::Libraries() {
  // Process-wide: lives until the process ends (readers and loaders may still
  // run during static destruction), held by this static pointer.
  static CudaLibraries* const libraries = new CudaLibraries;
  return *libraries;
}

CudaNV12TextureLoader::CudaNV12TextureLoader(Oryol::AppContext* appContext, bool asyncLoad)
    : TextureLoader(appContext, asyncLoad) {
  LoadCudaOnce(Libraries());
}

bool CudaNV12TextureLoader::CanLoad(const std::shared_ptr<cor::MediaSample>& sample) {
  if (!Libraries().Loaded()) return false;
  const AVFrame* f = frameOf(sample);
  return f && f->format == AV_PIX_FMT_CUDA;
}

std::shared_ptr<TextureFrame> CudaNV12TextureLoader::CreateTextureFrame(
    const std::shared_ptr<cor::MediaSample>& sample) {
  CudaLibraries& cuda = Libraries();
  const AVFrame* f = frameOf(sample);
  AVHWFramesContext* frames = framesOf(f);
  if (!cuda.Loaded() || !frames) return nullptr;
  void* context = CudaContextOfFrame(f);
  cuda.driver->cuCtxPushCurrent_v2(context);
  // The frame's own format says only that it lies in CUDA memory; the pixel layout is in
  // sw_format. Everything but P010 is treated as 8-bit.
  const bool b16 = frames->sw_format == AV_PIX_FMT_P010LE;
  const GLenum type = b16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE;
  const GLuint y = loader_detail::CreateTexture(b16 ? GL_R16 : GL_R8, f->width, f->height, GL_RED, type);
  // Chroma has half the width and height, with U and V together in one texel: 1920 x 1080 gives
  // 960 x 540.
  const GLuint uv = loader_detail::CreateTexture(b16 ? GL_RG16 : GL_RG8, f->width / 2, f->height / 2, GL_RG, type);
  std::vector<std::unique_ptr<STex>> texs;
  for (GLuint name : {y, uv}) {
    void* resource = nullptr;
    const int err = cuda.runtime->cudaGraphicsGLRegisterImage(&resource, name, GL_TEXTURE_2D, kRegisterWriteDiscard);
    // A failed registration is logged and leaves a null resource: the handle still owns the GL
    // name but has nothing to unregister.
    if (err != 0) {
      LLOG(VERBOSE) << "cudaGraphicsGLRegisterImage" << " failed " << err;
      resource = nullptr;
    }
    texs.push_back(std::make_unique<CudaResBackendTex>(name, resource, context, &cuda));
  }
  auto frame = makeFrame(std::move(texs), f, MakeColorFormat(frames->sw_format, f->color_range), colorSpaceClassOf(f),
                         false, sample);
  void* popped = nullptr;
  cuda.driver->cuCtxPopCurrent_v2(&popped);
  return frame;
}

bool CudaNV12TextureLoader::CanReuse(const std::shared_ptr<TextureFrame>& frame,
                                     const std::shared_ptr<cor::MediaSample>& sample) {
  const AVFrame* f = frameOf(sample);
  AVHWFramesContext* frames = framesOf(f);
  return frames && sameYuvShape(frame.get(), f, MakeColorFormat(frames->sw_format, f->color_range));
}

bool CudaNV12TextureLoader::LoadFrame(const std::shared_ptr<cor::MediaSample>& sample,
                                      const std::shared_ptr<TextureFrame>& frame) {
  CudaLibraries& cuda = Libraries();
  const AVFrame* f = frameOf(sample);
  AVHWFramesContext* frames = framesOf(f);
  // Leaves before the context push, so no pop is owed.
  if (!cuda.Loaded() || !frames || !frame) return false;
  cuda.driver->cuCtxPushCurrent_v2(CudaContextOfFrame(f));
  const auto& texs = frame->GetTextures();
  CHECK_EQ(texs.size(), size_t(2));
  // One value serves both planes: at width 1920, NV12 has 1920 Y bytes and 960 UV pairs of 2
  // bytes, again 1920; P010 doubles both to 3840.
  const size_t rowBytes = size_t(f->width) * (frames->sw_format == AV_PIX_FMT_P010LE ? 2 : 1);
  void* mapped[2] = {nullptr, nullptr};
  int mappedCount = 0;
  bool ok = true;
  auto fail = [&](const char* call, int err) {
    LLOG(VERBOSE) << call << " failed " << err;
    ok = false;
  };
  for (int p = 0; p < 2 && ok; p++) {
    // The cast relies on the frame having come from this loader's CreateTextureFrame.
    void* resource = static_cast<const CudaResBackendTex*>(texs[size_t(p)].get())->GetResource();
    int err = cuda.runtime->cudaGraphicsMapResources(1, &resource, nullptr);
    if (err != 0) {
      fail("cudaGraphicsMapResources", err);
      break;
    }
    // Recorded as soon as mapping succeeds, so a later failure still unmaps it; if mapping plane 1
    // fails, only plane 0 is unmapped.
    mapped[mappedCount++] = resource;
    void* array = nullptr;
    err = cuda.runtime->cudaGraphicsSubResourceGetMappedArray(&array, resource, 0, 0);
    if (err != 0) {
      fail("cudaGraphicsSubResourceGetMappedArray", err);
      break;
    }
    const size_t rows = size_t(p == 0 ? f->height : f->height / 2);
    // The source pitch is linesize, which may exceed rowBytes where rows are padded.
    err = cuda.runtime->cudaMemcpy2DToArray(array, 0, 0, f->data[p], size_t(f->linesize[p]), rowBytes, rows,
                                            kMemcpyDeviceToDevice);
    if (err != 0) fail("cudaMemcpy2DToArray", err);
  }
  // GL must not use the textures while CUDA has them mapped, so this also runs after a failure; a
  // failed unmap makes the whole load fail.
  for (int i = 0; i < mappedCount; i++) {
    const int err = cuda.runtime->cudaGraphicsUnmapResources(1, &mapped[i], nullptr);
    if (err != 0) fail("cudaGraphicsUnmapResources", err);
  }
  void* popped = nullptr;
  cuda.driver->cuCtxPopCurrent_v2(&popped);
  if (ok) frame->SetSample(sample);
  return ok;
}

}  // namespace orxrender
