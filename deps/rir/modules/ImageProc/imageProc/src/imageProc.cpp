// The adjustments' common steps: amounts, the container kind, the copy and
// the all-zero return, the path, the error line.
#include "imageProc/imageProc.h"

#include <algorithm>

#include "adjust_cpu.h"
#include "llog/llog.h"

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

// fn(source, output) runs the host path.
template <class Fn>
int run(cv::InputArray src, cv::OutputArray dst, const Call& call, const Fn& fn) {
  int code = 0;
  if (src.kind() != cv::_InputArray::MAT || dst.kind() != cv::_InputArray::MAT) {
    // cv::UMat and the CUDA kind have no path in this build.
    code = call.unsupportedCode;
  } else {
    const cv::Mat s = src.getMat();
    cv::Mat& d = dst.getMatRef();
    if (call.allZero || s.empty()) {
      s.copyTo(d);
      return 0;
    }
    if (call.bgr8Only && s.type() != CV_8UC3) {
      code = kUnsupportedType;
    } else {
      if (!call.writesAll) s.copyTo(d);
      code = fn(s, d);
    }
  }
  if (code != 0) LLOG(ERROR) << call.errorText << code;
  return code;
}

}  // namespace

int brightnessConstrast(cv::InputArray src, cv::OutputArray dst, int brightness, int contrast) {
  const int a = clampAmount(brightness), b = clampAmount(contrast);
  const cpu::BrightnessContrast v = cpu::brightnessContrastValues(a, b);
  Call call{"BrightnessConstrast Error code : "};
  call.allZero = a == 0 && b == 0;
  call.bgr8Only = false;
  return run(src, dst, call, [&](const cv::Mat& s, cv::Mat& d) {
    return cpu::brightnessConstrast(s, d, v.brightness, v.percent);
  });
}

int clarity(cv::InputArray src, cv::OutputArray dst, int amount) {
  const float strength = cpu::clarityStrength(amount);
  Call call{"Clarity Error code : "};
  call.allZero = amount == 0;
  call.bgr8Only = false;
  call.writesAll = true;
  return run(src, dst, call,
             [&](const cv::Mat& s, cv::Mat& d) { return cpu::clarity(s, d, 7, strength, 4.0, 0); });
}

int colortTintAndTemperature(cv::InputArray src, cv::OutputArray dst, int tint, int temperature) {
  const int a = clampAmount(tint), b = clampAmount(temperature);
  const cpu::TintTemperature v = cpu::tintTemperatureValues(a, b);
  Call call{"ColortTintAndTemperature Error code : "};
  call.allZero = a == 0 && b == 0;
  return run(src, dst, call, [&](const cv::Mat& s, cv::Mat& d) {
    return cpu::colortTintAndTemperature(s, d, v.tint, v.temperature);
  });
}

int highlightAndShadow(cv::InputArray src, cv::OutputArray dst, int highlight, int shadow) {
  const int a = clampAmount(highlight), b = clampAmount(shadow);
  float curve[256];
  buildHighlightShadowCurve(curve, 0.0f, 0.0f, 0.64f * static_cast<float>(a), -0.64f * static_cast<float>(b));
  Call call{"HighlightAndShadow Error code : "};
  call.allZero = a == 0 && b == 0;
  return run(src, dst, call,
             [&](const cv::Mat& s, cv::Mat& d) { return cpu::highlightAndShadow(s, d, curve); });
}

int saturation(cv::InputArray src, cv::OutputArray dst, int amount) {
  const float percent = static_cast<float>(clampAmount(amount)) / 100.0f;
  Call call{"Saturation Error code : "};
  call.allZero = percent == 0.0f;
  return run(src, dst, call, [&](const cv::Mat& s, cv::Mat& d) { return cpu::saturation(s, d, percent); });
}

int unsharpMask(cv::InputArray src, cv::OutputArray dst, int amount) {
  const int a = clampAmount(amount);
  const float p = static_cast<float>(a) / 100.0f;
  const float sigma = cpu::unsharpSigma();
  Call call{"unsharpMask Error code : ", -5};
  call.allZero = a == 0;
  return run(src, dst, call,
             [&](const cv::Mat& s, cv::Mat& d) { return cpu::unsharpMask(s, d, 5, p, sigma, 10); });
}

}  // namespace rir::imageProc
