/*
 * Settles on one image fusion back end at construction and hands Init and GetRatioMap on to it. An
 * automatic compute type is first resolved from a list of candidates, then the type and the
 * algorithm together decide which class is built. Both calls go through one helper that turns a
 * null back end or a thrown exception into a Status, so a compute type without a back end is
 * reported by the calls and does not make the constructor throw.
 */
#include "rir/image_fusion2.h"

#include <exception>
#include <sstream>

#include "llog/llog.h"
#include "rir/gpu_availability.h"
#include "rir/image_fusion_cl.h"
#include "rir/image_fusion_cpu.h"
#if COR_WITH_CUDA
#include "rir/image_fusion_cuda.h"
#endif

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

bool ImageFusion2::CudaBuilt() { return COR_WITH_CUDA != 0; }

std::vector<int32_t> ImageFusion2::GetComputeTypes(bool notMlp) {
  // MGP, MVC and unknown codes run on the CPU without probing any device.
  if (notMlp) return {kComputeCpu};
  return KeptAutomaticList("image_fusion", [] {
    std::vector<int32_t> types;
    if (CudaBuilt() && IsCudaAvailable()) types.push_back(kComputeCuda);
    if (isOpencl2Avaliable()) types.push_back(kComputeOpenCL);
    // Added without a probe, so the list handed on holds at least one entry even when no device is
    // found.
    types.push_back(kComputeCpu);
    return HostFirstOnSoftwareDevices(types, "image fusion");
  });
}

ImageFusion2::ImageFusion2(int32_t computeType, int32_t algorithm) {
  // Only the automatic type consults the list and takes its front; a named type is used as given,
  // with no check that its device is present.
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
      backend_ = std::make_shared<ImageFusionMGPCpu>();
    } else {
      // MVC and also every unknown algorithm code end here.
      backend_ = std::make_shared<ImageFusionMVCCpu>();
    }
  } else if (computeType_ == kComputeOpenCL) {
    // Whatever the algorithm: the OpenCL back end runs MLP.
    backend_ = std::make_shared<ImageFusionCl>();
  } else if (computeType_ == kComputeCuda) {
#if COR_WITH_CUDA
    backend_ = std::make_shared<MLPFusionMLPCUDA>();
#else
    // backend_ stays null on this path, so later calls return kUnsupport.
    LLOG(ERROR) << "image fusion: this build has no CUDA back end";
#endif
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
