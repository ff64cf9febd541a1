#include "rir/underwater_correction.h"

#include <exception>
#include <sstream>

#include "llog/llog.h"
#include "rir/underwater_correction_cpu.h"
#include "rir/underwater_correction_simd.h"

namespace rir {

std::vector<int32_t> UnderwaterCorrection2::GetComputeTypes() {
  // The Vulkan back end is not part of this build.
  return {kComputeCpu};
}

Status UnderwaterCorrection2::Open(int width, int height, ComputeType type) {
  if (backend_) return Status(kOk);
  int32_t t = type;
  if (t == kComputeAuto) t = GetComputeTypes().front();
  std::ostringstream name;
  PrintComputeType(name, t);
  LLOG(INFO) << "underwater correction compute type:" << name.str();
  if (t == kComputeCpu) {
    backend_ = std::make_shared<UnderwaterCorrectionCpu>();
  } else if (t == kComputeSimd) {
    backend_ = std::make_shared<UnderwaterCorrectionSimd>();
  } else {
    return Status(kUnsupport);
  }
  return backend_->Init(width, height);
}

void UnderwaterCorrection2::SetTemporalWeight(float weight) {
  if (backend_) backend_->SetTemporalWeight(weight);
}

void UnderwaterCorrection2::SetPixelFormat(int32_t format) {
  if (backend_) backend_->SetPixelFormat(format);
}

int32_t UnderwaterCorrection2::GetPixelFormat() const { return backend_ ? backend_->pixel_format() : kPixelBGRA32; }

namespace {

// A frame OpenCV cannot work on (an odd I420 matrix, say) is a failed call.
template <class Call>
Status Guarded(Call call) {
  try {
    return call();
  } catch (const std::exception& e) {
    LLOG(VERBOSE) << "underwater correction exception:" << e.what();
    return Status(kException, e.what());
  }
}

}  // namespace

Status UnderwaterCorrection2::ProcessImage(const cv::Mat& in, cv::Mat& out) {
  if (!backend_) return Status(kUninited);
  return Guarded([&] { return backend_->ProcessImage(in, out); });
}

Status UnderwaterCorrection2::ProcessVideoFrame(const cv::Mat& in, cv::Mat& out) {
  if (!backend_) return Status(kUninited);
  return Guarded([&] { return backend_->ProcessStream(in, out); });
}

}  // namespace rir
