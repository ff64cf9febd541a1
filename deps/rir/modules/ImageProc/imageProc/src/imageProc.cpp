// The adjustments' common steps: amounts, the container kind, the copy and
// the all-zero return, the path, the error line.
#include "imageProc/imageProc.h"

#include <algorithm>

#include "adjust_cpu.h"
#include "imageProc/imageProc_opencl.h"
#include "llog/llog.h"
#if COR_WITH_CUDA
#include "cumat/cumat.h"
#include "imageProc/imageProc_cuda.h"
#endif

namespace rir::imageProc {

namespace {

constexpr int kUnsupportedContainer = -1;
constexpr int kUnsupportedType = -2;

int clampAmount(int a) { return std::clamp(a, -100, 100); }

struct Call {
  const char* errorText;
  int unsupportedCode = kUnsupportedContainer;
  bool allZero = false;
  bool bgr8Only = true;       // the path reads three interleaved 8-bit channels
  bool writesAll = false;     // the path writes every output element itself
};

#if COR_WITH_CUDA
// The device path of one adjustment: launcher(source, output).
#define COR_IP_DEVICE(...) [&](const rir::CUMat& s, rir::CUMat& d) { return __VA_ARGS__; }
#else
struct NoDevice {};
#define COR_IP_DEVICE(...) NoDevice{}
#endif

int logged(const Call& call, int code) {
  if (code != 0) LLOG(ERROR) << call.errorText << code;
  return code;
}

#if COR_WITH_CUDA
// The common steps on device images: the copy of the source into the
// output, the all-zero return, the launcher, the error line.
template <class Device>
int runDevice(const rir::CUMat& src, rir::CUMat& dst, const Call& call, const Device& device) {
  const bool same = &src == &dst || (!src.empty() && !dst.empty() && src.data() == dst.data());
  if (!same) {
    if (!dst.empty() && (src.empty() || dst.size() != src.size() || dst.type() != src.type())) dst.release();
    if (!src.empty()) src.copyTo(dst);
  }
  if (call.allZero || src.empty()) return 0;
  return logged(call, device(src, dst));
}
#endif

// The path of the container's kind: host(source, output) runs the CPU path,
// ocl(source, output) the OpenCL launcher, device(source, output) the CUDA
// launcher. The copy of the source into the output and the all-zero return
// come first on every path (an image copied onto itself stays as it is),
// so a GPU launcher that refuses leaves the copy.
template <class Host, class Ocl, class Device>
int dispatch(cv::InputArray src, cv::OutputArray dst, const Call& call, const Host& host, const Ocl& ocl,
             [[maybe_unused]] const Device& device) {
  if (src.kind() == cv::_InputArray::MAT && dst.kind() == cv::_InputArray::MAT) {
    const cv::Mat s = src.getMat();
    cv::Mat& d = dst.getMatRef();
    if (call.allZero || s.empty()) {
      s.copyTo(d);
      return 0;
    }
    if (call.bgr8Only && s.type() != CV_8UC3) return logged(call, kUnsupportedType);
    if (!call.writesAll) s.copyTo(d);
    return logged(call, host(s, d));
  }
  if (src.kind() == cv::_InputArray::UMAT && dst.kind() == cv::_InputArray::UMAT) {
    const cv::UMat s = src.getUMat();
    cv::UMat& d = dst.getUMatRef();
    s.copyTo(d);
    if (call.allZero || s.empty()) return 0;
    return logged(call, ocl(s, d));
  }
#if COR_WITH_CUDA
  if (src.kind() == cv::_InputArray::CUDA_GPU_MAT && dst.kind() == cv::_InputArray::CUDA_GPU_MAT) {
    // OpenCV here is built without CUDA: it can neither allocate device
    // memory nor hand out the headers (getGpuMat raises), so the headers are
    // taken from the arrays themselves, and the output must already hold
    // the source's size and type. Both are wrapped without a copy.
    const cv::cuda::GpuMat& s = *static_cast<const cv::cuda::GpuMat*>(src.getObj());
    cv::cuda::GpuMat& d = *static_cast<cv::cuda::GpuMat*>(dst.getObj());
    if (s.empty() || d.size() != s.size() || d.type() != s.type()) return logged(call, call.unsupportedCode);
    const rir::CUMat cs(s);
    rir::CUMat cd(d);
    return runDevice(cs, cd, call, device);
  }
#endif
  return logged(call, call.unsupportedCode);
}

#if COR_WITH_CUDA
template <class Host, class Ocl, class Device>
int dispatch(const rir::CUMat& src, rir::CUMat& dst, const Call& call, const Host&, const Ocl&,
             const Device& device) {
  return runDevice(src, dst, call, device);
}
#endif

// Each adjustment once, for both argument forms (OpenCV arrays, device
// images).
template <class S, class D>
int brightnessConstrastOn(S& src, D& dst, int brightness, int contrast) {
  const int a = clampAmount(brightness), b = clampAmount(contrast);
  const cpu::BrightnessContrast v = cpu::brightnessContrastValues(a, b);
  Call call{"BrightnessConstrast Error code : "};
  call.allZero = a == 0 && b == 0;
  call.bgr8Only = false;
  return dispatch(
      src, dst, call,
      [&](const cv::Mat& s, cv::Mat& d) { return cpu::brightnessConstrast(s, d, v.brightness, v.percent); },
      [&](const cv::UMat& s, cv::UMat& d) { return openclImageProc::brightnessConstrast(s, d, v.brightness, v.percent); },
      COR_IP_DEVICE(cudaImageProc::brightnessConstrast(s, d, v.brightness, v.percent)));
}

template <class S, class D>
int clarityOn(S& src, D& dst, int amount) {
  const float strength = cpu::clarityStrength(amount);
  Call call{"Clarity Error code : "};
  call.allZero = amount == 0;
  call.bgr8Only = false;
  call.writesAll = true;
  return dispatch(
      src, dst, call, [&](const cv::Mat& s, cv::Mat& d) { return cpu::clarity(s, d, 7, strength, 4.0, 0); },
      [&](const cv::UMat& s, cv::UMat& d) { return openclImageProc::clarity(s, d, 7, strength, 4.0f, 0); },
      COR_IP_DEVICE(cudaImageProc::clarity(s, d, 7, strength, 4.0f, 0)));
}

template <class S, class D>
int colortTintAndTemperatureOn(S& src, D& dst, int tint, int temperature) {
  const int a = clampAmount(tint), b = clampAmount(temperature);
  const cpu::TintTemperature v = cpu::tintTemperatureValues(a, b);
  Call call{"ColortTintAndTemperature Error code : "};
  call.allZero = a == 0 && b == 0;
  return dispatch(
      src, dst, call,
      [&](const cv::Mat& s, cv::Mat& d) { return cpu::colortTintAndTemperature(s, d, v.tint, v.temperature); },
      [&](const cv::UMat& s, cv::UMat& d) {
        return openclImageProc::colortTintAndTemperature(s, d, v.tint, v.temperature);
      },
      COR_IP_DEVICE(cudaImageProc::colortTintAndTemperature(s, d, v.tint, v.temperature)));
}

template <class S, class D>
int highlightAndShadowOn(S& src, D& dst, int highlight, int shadow) {
  const int a = clampAmount(highlight), b = clampAmount(shadow);
  float curve[256];
  buildHighlightShadowCurve(curve, 0.0f, 0.0f, 0.64f * static_cast<float>(a), -0.64f * static_cast<float>(b));
  Call call{"HighlightAndShadow Error code : "};
  call.allZero = a == 0 && b == 0;
  return dispatch(
      src, dst, call, [&](const cv::Mat& s, cv::Mat& d) { return cpu::highlightAndShadow(s, d, curve); },
      [&](const cv::UMat& s, cv::UMat& d) { return openclImageProc::highlightAndShadow(s, d, curve); },
      COR_IP_DEVICE(cudaImageProc::highlightAndShadow(s, d, curve)));
}

template <class S, class D>
int saturationOn(S& src, D& dst, int amount) {
  const float percent = static_cast<float>(clampAmount(amount)) / 100.0f;
  Call call{"Saturation Error code : "};
  call.allZero = percent == 0.0f;
  return dispatch(
      src, dst, call, [&](const cv::Mat& s, cv::Mat& d) { return cpu::saturation(s, d, percent); },
      [&](const cv::UMat& s, cv::UMat& d) { return openclImageProc::saturation(s, d, percent); },
      COR_IP_DEVICE(cudaImageProc::saturation(s, d, percent)));
}

template <class S, class D>
int unsharpMaskOn(S& src, D& dst, int amount) {
  const int a = clampAmount(amount);
  const float p = static_cast<float>(a) / 100.0f;
  const float sigma = cpu::unsharpSigma();
  Call call{"unsharpMask Error code : ", -5};
  call.allZero = a == 0;
  return dispatch(
      src, dst, call, [&](const cv::Mat& s, cv::Mat& d) { return cpu::unsharpMask(s, d, 5, p, sigma, 10); },
      [&](const cv::UMat& s, cv::UMat& d) { return openclImageProc::unsharpMask(s, d, 5, p, sigma, 10); },
      COR_IP_DEVICE(cudaImageProc::unsharpMask(s, d, 5, p, sigma, 10)));
}

}  // namespace

int brightnessConstrast(cv::InputArray src, cv::OutputArray dst, int brightness, int contrast) {
  return brightnessConstrastOn(src, dst, brightness, contrast);
}
int clarity(cv::InputArray src, cv::OutputArray dst, int amount) { return clarityOn(src, dst, amount); }
int colortTintAndTemperature(cv::InputArray src, cv::OutputArray dst, int tint, int temperature) {
  return colortTintAndTemperatureOn(src, dst, tint, temperature);
}
int highlightAndShadow(cv::InputArray src, cv::OutputArray dst, int highlight, int shadow) {
  return highlightAndShadowOn(src, dst, highlight, shadow);
}
int saturation(cv::InputArray src, cv::OutputArray dst, int amount) { return saturationOn(src, dst, amount); }
int unsharpMask(cv::InputArray src, cv::OutputArray dst, int amount) { return unsharpMaskOn(src, dst, amount); }

#if COR_WITH_CUDA
int brightnessConstrast(const rir::CUMat& src, rir::CUMat& dst, int brightness, int contrast) {
  return brightnessConstrastOn(src, dst, brightness, contrast);
}
int clarity(const rir::CUMat& src, rir::CUMat& dst, int amount) { return clarityOn(src, dst, amount); }
int colortTintAndTemperature(const rir::CUMat& src, rir::CUMat& dst, int tint, int temperature) {
  return colortTintAndTemperatureOn(src, dst, tint, temperature);
}
int highlightAndShadow(const rir::CUMat& src, rir::CUMat& dst, int highlight, int shadow) {
  return highlightAndShadowOn(src, dst, highlight, shadow);
}
int saturation(const rir::CUMat& src, rir::CUMat& dst, int amount) { return saturationOn(src, dst, amount); }
int unsharpMask(const rir::CUMat& src, rir::CUMat& dst, int amount) { return unsharpMaskOn(src, dst, amount); }
#endif

}  // namespace rir::imageProc
