/*
 * Owns the one back end a caller opened and puts the shared checks in front of it. A caller opens
 * once, may then choose a pixel format, and sends frames. The first frame the back end accepts
 * fixes the size through Init, and the same call goes on to ProcessFrame, so that frame is not
 * lost.
 */
#include "rir/cartoon_style.h"

#include <exception>
#include <sstream>

#include "llog/llog.h"
#include "rir/gpu_availability.h"
#include "rir/cartoon_style_cpu.h"
#if COR_CARTOON_VULKAN
#include "rir/cartoon_style_vk.h"
#endif

namespace rir {

std::vector<int32_t> CartoonStyle::GetComputeTypes() {
  return KeptAutomaticList("cartoon_style", [] {
    std::vector<int32_t> types;
#if COR_CARTOON_VULKAN
    if (IsVulkanAvailable()) types.push_back(kComputeVulkan);
#endif
    // Added unconditionally, so the list handed on has at least one entry; open takes front() of
    // the result.
    types.push_back(kComputeCpu);
    return HostFirstOnSoftwareDevices(types, "CartoonStyle");
  });
}

Status CartoonStyle::open(int32_t computeType) {
  if (backend_) return Status(kOk);
  if (computeType == kComputeAuto) computeType = GetComputeTypes().front();
  std::ostringstream type;
  PrintComputeType(type, computeType);
  LLOG(INFO) << "CartoonStyle compute type:" << type.str();
  if (computeType == kComputeCpu) {
    backend_ = std::make_shared<CartoonStyleCpu>();
#if COR_CARTOON_VULKAN
  } else if (computeType == kComputeVulkan) {
    backend_ = std::make_shared<CartoonStyleVk>();
#endif
  } else {
    // Leaving before computeType_ is set keeps backend_ null, so a later open with another type
    // can still succeed.
    return Status(kUnsupport);
  }
  computeType_ = computeType;
  return Status(kOk);
}

void CartoonStyle::setPixelFormat(int32_t format) {
  if (backend_) backend_->setPixelFormat(format);
}

int32_t CartoonStyle::getPixelFormat() const { return backend_ ? backend_->pixelFormat() : kPixelBGR24; }

Status CartoonStyle::CartoonFrame(cv::Mat in, cv::Mat* out) {
  if (!backend_) return Status(kUninited);
  // OpenCV reports bad arguments by throwing; here that becomes a Status, and initialized_ stays
  // false if Init was what threw.
  try {
    if (!initialized_) {
      if (in.empty()) return Status(kEof);
      // A frame the effect cannot read initialises nothing.
      if (!backend_->AcceptsFrame(in)) {
        LLOG(VERBOSE) << "CartoonStyle: unsupported pixel format " << backend_->pixelFormat() << " for a frame of type "
                      << in.type();
        return Status(kInvalidParam, "unsupported pixel format");
      }
      // A failed Init is tried again with the next frame.
      Status st = backend_->Init(in.cols, in.rows);
      if (!st.ok()) return st;
      initialized_ = true;
    }
    return backend_->ProcessFrame(in, out);
  } catch (const std::exception& e) {
    LLOG(VERBOSE) << "exception:" << e.what();
    return Status(kException, e.what());
  } catch (...) {
    LLOG(VERBOSE) << "exception:unknown";
    return Status(kException, "unknown");
  }
}

}  // namespace rir
