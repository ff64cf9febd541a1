/*
 * Chooses a back end for a compute type and passes settings and frames on to it, keeping the rules
 * of the protocol itself. open comes first; the first video frame or image set then initialises
 * the back end and fixes the frame size and the mode. Later calls with another size or the other
 * mode are refused before they reach the back end. Exceptions thrown while a frame or an image set
 * is handled are caught here and returned as kException.
 */
#include "rir/sequenceDenoise.h"

#include <exception>
#include <sstream>

#include "llog/llog.h"
#include "rir/gpu_availability.h"
#include "sequenceDenoiseCpu.h"
#if RIR_DENOISE_OPENCL
#include "sequenceDenoiseCl.h"
#endif
#if RIR_DENOISE_VULKAN
#include "sequenceDenoiseVk.h"
#endif
#if RIR_DENOISE_CUDA
#include "SequenceDenoiseCuda.h"
#endif

namespace rir {

namespace {

// The back ends this program holds, one row per compute type (a GPU row
// where its area is built).
struct BackendRow {
  int32_t type;
  // A plain function pointer, so the table can be constexpr and no back end is constructed before
  // open asks for it.
  std::shared_ptr<sequenceDenoiseBase> (*make)();
};

template <class Backend>
std::shared_ptr<sequenceDenoiseBase> make() {
  return std::make_shared<Backend>();
}

// The CPU and SIMD types share one class. Row order does not decide the automatic choice;
// denoiseAutoCandidates sets that order.
constexpr BackendRow kBackends[] = {
    {kComputeCpu, make<sequenceDenoiseCpu>},
    {kComputeSimd, make<sequenceDenoiseCpu>},
#if RIR_DENOISE_OPENCL
    {kComputeOpenCL, make<sequenceDenoiseCl>},
#endif
#if RIR_DENOISE_CUDA
    {kComputeCuda, make<SequenceDenoiseCuda>},
#endif
#if RIR_DENOISE_VULKAN
    {kComputeVulkan, make<sequenceDenoiseVk>},
#endif
};

// Null for a type without a row, which open reports as kUnsupport.
const BackendRow* findBackend(int32_t type) {
  for (const BackendRow& row : kBackends)
    if (row.type == type) return &row;
  return nullptr;
}

bool built(const std::vector<int32_t>& types, int32_t type) {
  for (int32_t t : types)
    if (t == type) return true;
  return false;
}

Status fromException(const std::exception& e) {
  LLOG(ERROR) << "exception:" << e.what();
  return Status(kException, e.what());
}

Status unknownException() {
  LLOG(ERROR) << "exception:unknown";
  return Status(kException, "unknown");
}

}  // namespace

// The order of the pushes is the order of preference. A probe runs only if its type is built: with
// CPU, SIMD and OpenCL built and the OpenCL probe true, the result is OpenCL, SIMD, CPU, and the
// other two probes are not asked.
std::vector<int32_t> denoiseAutoCandidates(const std::vector<int32_t>& builtTypes, const DenoiseProbes& probes) {
  std::vector<int32_t> out;
  // An unset probe counts as no; calling an empty std::function would throw.
  auto ask = [](const std::function<bool()>& probe) { return probe && probe(); };
  if (built(builtTypes, kComputeVulkan) && ask(probes.vulkan)) out.push_back(kComputeVulkan);
  if (built(builtTypes, kComputeCuda) && ask(probes.cuda)) out.push_back(kComputeCuda);
  if (built(builtTypes, kComputeOpenCL) && ask(probes.opencl2)) out.push_back(kComputeOpenCL);
  if (built(builtTypes, kComputeSimd)) out.push_back(kComputeSimd);
  if (built(builtTypes, kComputeCpu)) out.push_back(kComputeCpu);
  return out;
}

std::vector<int32_t> denoiseBuiltComputeTypes() {
  std::vector<int32_t> out;
  for (const BackendRow& row : kBackends) out.push_back(row.type);
  return out;
}

Status sequenceDenoise::open(int32_t computeType) {
  int32_t type = computeType;
  if (type == kComputeAuto) {
    const std::vector<int32_t> candidates = KeptAutomaticList("denoise", [] {
      const DenoiseProbes probes{[] { return IsVulkanAvailable(); },
                                 [] { return IsCudaAvailable(); },
                                 [] { return isOpencl2Avaliable(); }};
      return HostFirstOnSoftwareDevices(denoiseAutoCandidates(denoiseBuiltComputeTypes(), probes), "denoise");
    });
    // The SIMD row is in the table whatever is built, so this fallback finds a back end.
    type = candidates.empty() ? kComputeSimd : candidates.front();
  }
  {
    std::ostringstream name;
    PrintComputeType(name, type);
    LLOG(INFO) << "denoise compute type:" << name.str();
  }
  // Looked up before any member changes, so an unsupported type leaves the present back end and
  // its window in use.
  const BackendRow* row = findBackend(type);
  if (!row) return Status(kUnsupport);
  // A new back end has not seen a frame: the first call initialises it.
  backend_ = row->make();
  // Sigma, flow scale, window and pixel format live in the back end and went with the old one, so
  // they have to be set again after each open.
  initialized_ = false;
  mediaType_ = 0;
  computeType_ = type;
  return Status(kOk);
}

// Has no effect before open, as there is no back end yet to hold the value.
void sequenceDenoise::setSigma(float sigma) {
  if (backend_) backend_->setSigma(sigma);
}

void sequenceDenoise::setFlowScale(float scale) {
  if (backend_) backend_->setFlowScale(scale);
}

void sequenceDenoise::setRefCount(uint32_t count) {
  if (!backend_) return;
  // The stores are sized for the window by the first frame.
  if (initialized_) {
    LLOG(WARNING) << "denoise window is fixed once frames arrived, kept " << backend_->refCount();
    return;
  }
  backend_->setRefCount(count);
}

Status sequenceDenoise::setPixelFormat(int32_t format) {
  if (!backend_) return Status(kUninited);
  return backend_->setPixelFormat(format);
}

// An I420 matrix stacks the chroma below the luma and has 3/2 of the picture's rows: 180 rows mean
// a height of 120. Reads the back end's format, so it needs an open back end.
void sequenceDenoise::frameSize(const cv::Mat& frame, int32_t& width, int32_t& height) const {
  width = frame.cols;
  height = backend_->pixelFormat() == kPixelYUV420
               ? static_cast<int32_t>((2u * static_cast<uint32_t>(frame.rows)) / 3u)
               : frame.rows;
}

bool sequenceDenoise::sameSize(const cv::Mat& frame) const {
  int32_t w = 0, h = 0;
  frameSize(frame, w, h);
  return w == backend_->width() && h == backend_->height();
}

Status sequenceDenoise::denoiseVideoFrame(const cv::Mat& frame, std::vector<cv::Mat>& outFrames) {
  if (!backend_) {
    LLOG(ERROR) << "please open first";
    return Status(kUninited, "not open");
  }
  try {
    // An empty frame marks the end of the stream. Before the first real frame there is nothing to
    // flush; later it goes on to the back end, which gives out what it still holds.
    const bool empty = !frame.data || frame.total() == 0 || frame.dims == 0;
    if (!initialized_) {
      if (empty) return Status(kEof);
      int32_t w = 0, h = 0;
      frameSize(frame, w, h);
      // On failure initialized_ stays false, so the next frame tries the initialisation again.
      Status s = backend_->init(w, h, kInputVideo);
      if (!s.ok()) return s;
      initialized_ = true;
      mediaType_ = kInputVideo;
    }
    if (mediaType_ != kInputVideo) return Status(kInvalidParam, "video media type change");
    // A frame of another size would be read past its end by the averaging.
    if (!empty && !sameSize(frame)) return Status(kInvalidParam, "frame size change");
    // Cleared only after the checks, because the back end appends; a refused call leaves the
    // caller's list as it was.
    outFrames.clear();
    return backend_->denoiseVideoFrame(frame, outFrames);
  } catch (const std::exception& e) {
    return fromException(e);
  } catch (...) {
    return unknownException();
  }
}

Status sequenceDenoise::denoiseImage(std::vector<cv::Mat>& images, uint32_t refIndex, cv::Mat& output) {
  if (!backend_) {
    LLOG(ERROR) << "please open first";
    return Status(kUninited, "not open");
  }
  try {
    if (!initialized_) {
      if (images.empty()) return Status(kInvalidParam, "empty input noise images");
      // The window becomes the number of images, replacing an earlier setRefCount. It must precede
      // init, which sizes the buffers by it.
      backend_->setRefCount(static_cast<uint32_t>(images.size()));
      int32_t w = 0, h = 0;
      frameSize(images.front(), w, h);
      Status s = backend_->init(w, h, kInputImage);
      if (!s.ok()) return s;
      initialized_ = true;
      mediaType_ = kInputImage;
    }
    if (mediaType_ != kInputImage) return Status(kInvalidParam, "image media type change");
    // The whole list is checked before the back end gets it, so a wrong size refuses the call with
    // no image taken.
    for (const cv::Mat& image : images)
      if (!sameSize(image)) return Status(kInvalidParam, "frame size change");
    return backend_->denoiseImage(images, refIndex, output);
  } catch (const std::exception& e) {
    return fromException(e);
  } catch (...) {
    return unknownException();
  }
}

}  // namespace rir
