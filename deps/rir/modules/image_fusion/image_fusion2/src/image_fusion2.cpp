#include "rir/image_fusion2.h"

#include <exception>
#include <sstream>

#include "llog/llog.h"
#include "rir/image_fusion_cpu.h"

namespace rir {

std::ostream& PrintImageFusionAlgorithm(std::ostream& os, int32_t algorithm) {
  switch (algorithm) {
    case MLP:
      return os << "mlp";
    case MGP:
      return os << "mgp";
    case MVC:
      return os << "mvc";
    default:
      return os << "unknown";
  }
}

std::vector<int32_t> ImageFusion2::GetComputeTypes(bool /*notMlp*/) {
  // The GPU back ends of MLP are not part of this build, and MGP and MVC run
  // on the CPU only.
  return {kComputeCpu};
}

ImageFusion2::ImageFusion2(int32_t computeType, int32_t algorithm) {
  computeType_ = computeType == kComputeAuto ? GetComputeTypes(algorithm != MLP).front() : computeType;
  std::ostringstream line;
  line << "image fusion compute type:";
  PrintComputeType(line, computeType_) << " alg:";
  PrintImageFusionAlgorithm(line, algorithm);
  LLOG(INFO) << line.str();
  if (computeType_ == kComputeCpu) {
    if (algorithm == MLP) {
      backend_ = std::make_shared<ImageFusionMLPCpu>();
    } else if (algorithm == MGP) {
      LLOG(ERROR) << "image fusion: the mgp back end is not part of this build";
    } else {
      backend_ = std::make_shared<ImageFusionMVCCpu>();
    }
  }
}

ImageFusion2::ImageFusion2(std::shared_ptr<ImageFusionBase> backend) : backend_(std::move(backend)) {}

namespace {

template <class Call>
Status forward(const std::shared_ptr<ImageFusionBase>& backend, const Call& call) {
  if (!backend) return Status(kUnsupport, "no image fusion back end for this compute type");
  try {
    return call(*backend);
  } catch (const std::exception& e) {
    LLOG(ERROR) << "exception:" << e.what();
    return Status(kException, e.what());
  } catch (...) {
    LLOG(ERROR) << "exception:unknown";
    return Status(kException, "unknown");
  }
}

}  // namespace

Status ImageFusion2::Init(int32_t width, int32_t height) {
  return forward(backend_, [&](ImageFusionBase& b) { return b.Init(width, height); });
}

Status ImageFusion2::GetRatioMap(cv::InputArray left, cv::InputArray right, cv::OutputArray leftMap,
                                 cv::OutputArray rightMap) {
  return forward(backend_, [&](ImageFusionBase& b) { return b.GetRatioMap(left, right, leftMap, rightMap); });
}

}  // namespace rir
