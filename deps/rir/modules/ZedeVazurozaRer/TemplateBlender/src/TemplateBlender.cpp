// Template blender facade: the implementation by blender type code, the
// forwarders and the device probes.
#include "TemplateBlender/TemplateBlender.h"

#include <opencv2/core/ocl.hpp>

#include "Cuda/CudaDevice.h"
#include "LensOffset/LensOffset.h"
#include "OpenclTemplateBlender/OpenclTemplateBlenderBGR.h"
#include "OpenclTemplateBlender/OpenclTemplateBlenderNV12.h"
#include "OpenclTemplateBlender/OpenclTemplateBlenderRaw.h"
#include "OpenclTemplateBlender/OpenclTemplateBlenderYUV420P.h"
#include "TemplateBlender/TemplateBlenderBGR.h"
#include "TemplateBlender/TemplateBlenderNV12.h"
#include "TemplateBlender/TemplateBlenderRaw.h"
#include "TemplateBlender/TemplateBlenderYUV420P.h"
#include "llog/llog.h"

#if COR_WITH_CUDA
#include <cuda_runtime_api.h>

#include "CudaTemplateBlender/CudaTemplateBlenderImpl.h"
#endif

namespace cor {
namespace {

// Picks the implementation for a numeric type code. The three CUDA codes share one class and exist
// in builds with COR_WITH_CUDA; elsewhere they fall through to the null result, like any unknown
// code.
std::shared_ptr<TemplateBlenderBase> makeImplementation(int code) {
  switch (code) {
    case 0:
      return std::make_shared<TemplateBlenderBGR>();
    case 4:
      return std::make_shared<TemplateBlenderNV12>();
    case 9:
      return std::make_shared<TemplateBlenderYUV420P>();
    case 13:
      return std::make_shared<TemplateBlenderRaw>();
    case 2:
      return std::make_shared<OpenclTemplateBlenderBGR>();
    case 7:
      return std::make_shared<OpenclTemplateBlenderNV12>();
    case 11:
      return std::make_shared<OpenclTemplateBlenderYUV420P>();
    case 15:
      return std::make_shared<OpenclTemplateBlenderRaw>();
#if COR_WITH_CUDA
    case 1:
    case 5:
    case 10:
      return std::make_shared<CudaTemplateBlenderImpl>();
#endif
    default:
      return nullptr;
  }
}

}  // namespace

// An unsupported type does not throw. The object stays usable as an empty shell whose forwarders
// do nothing but log, so a caller learns of it from init returning false or blendImage returning
// -1.
TemplateBlender::TemplateBlender(int type, int mode) : blenderType(type), blendMode(mode) {
  impl = makeImplementation(type);
  if (!impl) {
    LLOG(VERBOSE) << "not support blender type";
    return;
  }
  impl->setBlendMode(blendMode);
  impl->setBlenderType(blenderType);
}

TemplateBlender::~TemplateBlender() { impl.reset(); }

// The common gate of the forwarders: it logs on every call made without an implementation and then
// returns null. The pointer is borrowed; impl keeps ownership.
TemplateBlenderBase* TemplateBlender::target() const {
  if (!impl) LLOG(VERBOSE) << "not support blender type";
  return impl.get();
}

// Parses the offset text separately from the implementation, then combines both verdicts. The
// implementation's init runs even if the text proved unusable.
bool TemplateBlender::init(const std::string& offset) {
  TemplateBlenderBase* b = target();
  if (!b) return false;
  // The implementations log their own set-up failures and keep running; the
  // caller learns here whether the text gave a template.
  LensOffset check;
  int lenses = 0;
  // The order matters: the lens count is asked for just after a successful parse, and lenses
  // starts at 0, so a failed step cannot pass as usable.
  const bool usable = check.SetOffset(offset) == 0 && check.GetLensCount(lenses) && lenses > 0;
  b->init(offset);
  // isInitialised is reached through the concrete CPU and OpenCL bases. An implementation derived
  // from neither is judged by the offset text alone.
  if (const auto* cpu = dynamic_cast<const TemplateBlenderImpl*>(b)) return usable && cpu->isInitialised();
  if (const auto* ocl = dynamic_cast<const OpenclTemplateBlenderImpl*>(b))
    return usable && ocl->isInitialised();
  return usable;
}

// The setters from here on pass their arguments through unchecked. Without an implementation the
// value is dropped rather than kept for later.
void TemplateBlender::setRotationMatrix(cv::InputArray rotation) {
  if (auto* b = target()) b->setRotationMatrix(rotation);
}
void TemplateBlender::setAlpha(cv::InputArrayOfArrays weights) {
  if (auto* b = target()) b->setAlpha(weights);
}
void TemplateBlender::setBlendWidth(float width) {
  if (auto* b = target()) b->setBlendWidth(width);
}
void TemplateBlender::setOutputLayout(int layout) {
  if (auto* b = target()) b->setOutputLayout(layout);
}
void TemplateBlender::setLogoImage(cv::InputArray logo) {
  if (auto* b = target()) b->setLogoImage(logo);
}
void TemplateBlender::setColorAdjust(bool enabled) {
  if (auto* b = target()) b->setColorAdjust(enabled);
}
void TemplateBlender::setColorAdjustMode(int mode) {
  if (auto* b = target()) b->setColorAdjustMode(mode);
}
void TemplateBlender::setAuxFloat(float& value) {
  if (auto* b = target()) b->setAuxFloat(value);
}
void TemplateBlender::setTemplateSize(int width, int height) {
  if (auto* b = target()) b->setTemplateSize(width, height);
}
void TemplateBlender::setMapsUnfolded(int unfolded) {
  if (auto* b = target()) b->setMapsUnfolded(unfolded);
}
void TemplateBlender::setRawType(int type) {
  if (auto* b = target()) b->setRawType(type);
}
void TemplateBlender::setDemosaicParam(uint16_t value) {
  if (auto* b = target()) b->setDemosaicParam(value);
}
void TemplateBlender::setFisheye2SphereMap(cv::InputArray maps) {
  if (auto* b = target()) b->setFisheye2SphereMap(maps);
}
void TemplateBlender::setFisheye2SphereMapForSteadix(cv::InputArray maps) {
  if (auto* b = target()) b->setFisheye2SphereMapForSteadix(maps);
}
void TemplateBlender::setCudaAsBlenderFlag(int flag) {
  if (auto* b = target()) b->setCudaAsBlenderFlag(flag);
}
void TemplateBlender::setAlternativeWeights(bool enabled) {
  // Writes the implementation's field directly instead of calling a setter, so the value has its
  // effect when the implementation next reads it.
  if (auto* b = target()) b->alternativeWeights = enabled;
}
void TemplateBlender::requestStop() {
  if (auto* b = target()) b->requestStop();
}
// Returns the implementation's own status, or -1 without an implementation, in which case out is
// not touched.
int TemplateBlender::blendImage(cv::InputArray frame, cv::OutputArray out) {
  auto* b = target();
  return b ? b->blendImage(frame, out) : -1;
}
int TemplateBlender::blendImage(cv::InputArray first, cv::InputArray second, cv::OutputArray out) {
  auto* b = target();
  return b ? b->blendImage(first, second, out) : -1;
}
// Like the other getters below, this leaves out as it was when there is no implementation, so
// callers should not take an unchanged array for a result.
void TemplateBlender::getLeftAlpha(cv::OutputArray out) {
  if (auto* b = target()) b->getLeftAlpha(out);
}
void TemplateBlender::getRightAlpha(cv::OutputArray out) {
  if (auto* b = target()) b->getRightAlpha(out);
}
void TemplateBlender::getLeftMap(cv::OutputArray out) {
  if (auto* b = target()) b->getLeftMap(out);
}
void TemplateBlender::getRightMap(cv::OutputArray out) {
  if (auto* b = target()) b->getRightMap(out);
}
void TemplateBlender::getLeftGainMap(cv::OutputArray out) {
  if (auto* b = target()) b->getLeftGainMap(out);
}
void TemplateBlender::getRightGainMap(cv::OutputArray out) {
  if (auto* b = target()) b->getRightGainMap(out);
}
void TemplateBlender::calcFisheyeLuminaceCompensateAlpha(cv::InputOutputArray image, int a,
                                                         int b) {
  // The pointer is called t here because b is already the name of an int parameter.
  if (auto* t = target()) t->calcFisheyeLuminaceCompensateAlpha(image, a, b);
}

// Returns the lowest index whose major version is at least 1, or -1. A device whose query fails is
// skipped, not treated as the end of the list: if device 0 fails, device 1 reports 0 and device 2
// reports 3, the result is 2. A count of 0 gives -1.
int TemplateBlender::firstUsableCudaDevice(int count,
                                           const std::function<bool(int, int&)>& major) {
  for (int i = 0; i < count; ++i) {
    int m = 0;
    if (major(i, m) && m >= 1) return i;
  }
  return -1;
}

// More than a query: on success it also selects the device it found, so calling it can change
// which device later CUDA work uses.
bool TemplateBlender::isCudaAvailable() {
#if COR_WITH_CUDA
  int count = 0;
  if (cudaGetDeviceCount(&count) != cudaSuccess || count <= 0) {
    cudaGetLastError();  // a missing driver leaves its error behind
    return false;
  }
  const int device = firstUsableCudaDevice(count, [](int i, int& m) {
    cudaDeviceProp p{};
    if (cudaGetDeviceProperties(&p, i) != cudaSuccess) {
      // Clears the error of the failed query, so that a later cudaGetLastError does not report it
      // for an unrelated call.
      cudaGetLastError();
      return false;
    }
    m = p.major;
    return true;
  });
  if (device < 0) return false;
  cudaDeviceProp p{};
  // The properties are read again because the search kept nothing but the index.
  cudaGetDeviceProperties(&p, device);
  // The shifts turn bytes into MiB and KiB: 3221225472 bytes print as 3072M.
  LLOG(INFO) << "\n CUDA Device Info:"
             << "\n Name:              " << p.name
             << "\n TotalGlobalMem:    " << (p.totalGlobalMem >> 20) << "M"
             << "\n SharedMemPerBlock: " << (p.sharedMemPerBlock >> 10) << "K"
             << "\n MaxGridSize:       " << p.maxGridSize[0] << " x " << p.maxGridSize[1]
             << " x " << p.maxGridSize[2];
  // Finding a device is not enough; the answer is whether it could be made the current one.
  return CudaDevice::setDevice(device);
#else
  return false;  // built without CUDA
#endif
}

// Needs three things: an OpenCL runtime, a context that can be created for GPU devices, and at
// least one device in it. CPU-type OpenCL devices do not count.
bool TemplateBlender::isOpenclAvailable() {
  const bool have = cv::ocl::haveOpenCL();
  LLOG(INFO) << " have OpenCL ? :" << (have ? 1 : 0);
  if (!have) return false;
  // This context serves the probe and ends with the function; no device is selected for later use.
  cv::ocl::Context context;
  if (!context.create(cv::ocl::Device::TYPE_GPU)) {
    LLOG(VERBOSE) << "Failed creating the context...\n";
    return false;
  }
  const size_t n = context.ndevices();
  LLOG(INFO) << n << " GPU devices are detected.\n";
  if (n == 0) return false;
  // The loop just logs. The availability and image support flags it prints have no influence on
  // the result.
  for (size_t i = 0; i < n; ++i) {
    const cv::ocl::Device& d = context.device(i);
    LLOG(INFO) << "\nGPU name:         " << d.name()
               << "\navailable:        " << (d.available() ? "true" : "false")
               << "\nimageSupport:     " << (d.imageSupport() ? "true" : "false")
               << "\nOpenCL_C_Version: " << d.OpenCL_C_Version()
               << "\nmaxWorkGroupSize: " << d.maxWorkGroupSize()
               << "\nglobalMemSize:    " << (d.globalMemSize() >> 20) << "M";
  }
  return true;
}

}  // namespace cor
