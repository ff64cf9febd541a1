/*
 * Chooses a night-video back end and passes calls on to it. open builds the back end for a compute
 * type, or for the first automatic candidate, and marks it uninitialised; the setters and run
 * answer kUninited until then. The first non-empty frame fixes the working size through init,
 * after which run hands frames, empty ones included, straight to the back end and turns exceptions
 * into a status.
 */
#include "rir/superNightVideo.h"

#include <algorithm>
#include <exception>
#include <sstream>

#include "llog/llog.h"
#include "rir/gpu_availability.h"
#include "superNightVideoCl.h"
#include "superNightVideoCpu.h"
#ifdef RIR_SUPER_NIGHT_VULKAN
#include "superNightVideoVulkan.h"
#endif

namespace rir {

std::vector<int32_t> superNightVideoBuiltComputeTypes() {
  std::vector<int32_t> out = {kComputeCpu, kComputeSimd, kComputeOpenCL};
#ifdef RIR_SUPER_NIGHT_VULKAN
  out.push_back(kComputeVulkan);
#endif
  return out;
}

Status superNightVideo::open(int32_t computeType) {
  int32_t type = computeType;
  if (type == kComputeAuto) {
    const std::vector<int32_t> candidates = KeptAutomaticList("super_night_video", [] {
      const DenoiseProbes probes{[] { return IsVulkanAvailable(); }, nullptr, [] { return isOpencl2Avaliable(); }};
      return HostFirstOnSoftwareDevices(denoiseAutoCandidates(superNightVideoBuiltComputeTypes(), probes),
                                        "superNightVideo");
    });
    // An empty candidate list falls back to simd, which is built into every configuration.
    type = candidates.empty() ? kComputeSimd : candidates.front();
  }
  {
    std::ostringstream name;
    PrintComputeType(name, type);
    LLOG(INFO) << "superNightVideo compute type:" << name.str();
  }
  std::shared_ptr<superNightVideoBase> made;
  switch (type) {
    case kComputeCpu:
      made = std::make_shared<superNightVideoCpu>(false);
      break;
    case kComputeSimd:
      made = std::make_shared<superNightVideoCpu>(true);
      break;
    case kComputeOpenCL:
      made = std::make_shared<superNightVideoCl>();
      break;
#ifdef RIR_SUPER_NIGHT_VULKAN
    case kComputeVulkan:
      made = std::make_shared<superNightVideoVulkan>();
      break;
#endif
    default:
      // Returns before backend_ is replaced, so a refused type leaves the earlier back end and its
      // initialised state in use.
      return Status(kUnsupport);
  }
  // The new back end has seen no frame: the next non-empty one initialises it.
  backend_ = std::move(made);
  initialized_ = false;
  computeType_ = type;
  return backend_ ? Status() : Status(kUnsupport);
}

Status superNightVideo::setPixelFormat(int32_t format) {
  if (!backend_) return Status(kUninited);
  return backend_->setPixelFormat(format);
}

Status superNightVideo::setNoiseLevel(float level) {
  if (!backend_) return Status(kUninited);
  backend_->setNoiseLevel(std::max(level, 0.0001f));
  return Status();
}

Status superNightVideo::run(cv::Mat frame, std::vector<cv::Mat>& outFrames) {
  if (!backend_) {
    LLOG(VERBOSE) << "please open first";
    return Status(kUninited, "not open");
  }
  try {
    if (initialized_) {
      outFrames.clear();
      return backend_->run(frame, outFrames);
    }
    if (frame.data && frame.dims > 0 && frame.total() > 0) {
      const int32_t width = frame.cols;
      // An I420 matrix has one and a half times the picture's rows: 1620 rows give a height of 2 *
      // 1620 / 3 = 1080.
      const int32_t height = backend_->pixelFormat() == kPixelYUV420
                                 ? static_cast<int32_t>((2u * static_cast<uint32_t>(frame.rows)) / 3u)
                                 : frame.rows;
      Status s = backend_->init(width, height);
      if (!s.ok()) return s;
      // Set only after init succeeded, so after a failure the next non-empty frame tries init
      // again.
      initialized_ = true;
      outFrames.clear();
      return backend_->run(frame, outFrames);
    }
    // No frame has gone in, so there is nothing to drain.
    return Status(kEof);
  } catch (const std::exception& e) {
    LLOG(VERBOSE) << "exception:" << e.what();
    return Status(kException, e.what());
  } catch (...) {
    LLOG(VERBOSE) << "exception:unknown";
    return Status(kException, "unknown");
  }
}

}  // namespace rir
