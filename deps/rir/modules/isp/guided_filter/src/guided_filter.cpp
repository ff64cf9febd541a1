/*
 * Checks the arguments of a guided filter call and runs the filter on reduced float copies of the
 * images. GuidedFilter picks the self-guided or the two-image body; both shrink their inputs with
 * workingCopy, get averaged coefficients from GuidedMeans and hand them to finish. There the
 * coefficients are enlarged and combined with the full-size guide, so fine detail comes from the
 * guide and not from the reduced copy. The bodies rely on the checks made by GuidedFilter and
 * repeat none of them.
 */
#include "isp/guided_filter.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "isp/box_guided_filter.h"
#include "isp/parallel.h"
#include "llog/llog.h"

namespace rir::isp {
namespace {

// Pairs the log line with the status, so a rejection is a single return statement.
Status refuse(int32_t code, const char* why) {
  LLOG(VERBOSE) << why;
  return Status(code);
}

// Factor from an element to the 0..255 working scale.
float toWorking(int depth, int32_t maximum) {
  if (depth == CV_8U) return 1.0f;
  // Divides by maximum, which is why GuidedFilter refuses a 16-bit call with maximum <= 0. With
  // maximum 1020 the factor is 0.25, and a sample of 400 becomes 100.
  if (depth == CV_16U) return 255.0f / static_cast<float>(maximum);
  return 255.0f;
}

// The inverse of toWorking, needed for b alone: a is a ratio without a unit and holds on either
// scale, while b is an offset in sample values. For float images a working b of 51 goes back to
// 0.2.
double fromWorking(int depth, int32_t maximum) {
  if (depth == CV_8U) return 1.0;
  if (depth == CV_16U) return static_cast<double>(static_cast<float>(maximum) / 255.0f);
  return static_cast<double>(1.0f / 255.0f);
}

cv::Mat workingCopy(const cv::Mat& m, int32_t s, int32_t maximum) {
  cv::Mat small, f;
  // The integer division drops the remainder (1001 columns at s = 4 give 250) and would give an
  // empty size if s exceeded a side. Shrinking before the conversion means only the kept samples
  // are converted.
  cv::resize(m, small, cv::Size(m.cols / s, m.rows / s), 0, 0, cv::INTER_NEAREST);
  small.convertTo(f, CV_MAKETYPE(CV_32F, m.channels()), toWorking(m.depth(), maximum));
  return f;
}

// The model's mean coefficients at working size, back at full size, meanB in
// the input's element type and scale; then the last step.
void finish(const cv::Mat& guide, const cv::Mat& meanA, const cv::Mat& meanB, cv::Mat& output, int32_t maximum) {
  cv::Mat b, bigA, bigB;
  // For integer images this rounds and saturates b to the element type, because applyRows reads b
  // as T while a stays float.
  meanB.convertTo(b, output.type(), fromWorking(output.depth(), maximum));
  // The exact output size is passed instead of a factor s, since the working size may have lost a
  // remainder.
  cv::resize(meanA, bigA, output.size(), 0, 0, cv::INTER_LINEAR);
  cv::resize(b, bigB, output.size(), 0, 0, cv::INTER_LINEAR);
  guided::ApplyLinearModel(output, guide, bigA, bigB);
}

template <class T>
void applyRows(cv::Mat& output, const cv::Mat& guide, const cv::Mat& a, const cv::Mat& b) {
  const int64_t elements = static_cast<int64_t>(output.cols) * output.channels();
  // Rows are independent: each iteration reads and writes row y only, so the split between threads
  // does not affect the result.
  ParallelFor(output.rows, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      const T* g = guide.ptr<T>(static_cast<int>(y));
      const float* pa = a.ptr<float>(static_cast<int>(y));
      const T* pb = b.ptr<T>(static_cast<int>(y));
      T* o = output.ptr<T>(static_cast<int>(y));
      // Element j of the guide is read before element j of the output is written and is not needed
      // again, so both may share one buffer. With g = 100, a = 0.5 and b = 60 the result is 110.
      for (int64_t j = 0; j < elements; ++j) o[j] = cv::saturate_cast<T>(static_cast<float>(g[j]) * pa[j] + pb[j]);
    }
  });
}

}  // namespace

namespace guided {

cv::Mat BoxMean(const cv::Mat& image, int n) {
  cv::Mat out;
  cv::blur(image, out, cv::Size(n, n), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
  return out;
}

void ApplyLinearModel(cv::Mat& output, const cv::Mat& guide, const cv::Mat& a, const cv::Mat& b) {
  // Output's depth selects T for guide, b and output together, so all three must have that depth;
  // a is float in every case.
  switch (output.depth()) {
    case CV_8U: applyRows<uint8_t>(output, guide, a, b); break;
    case CV_16U: applyRows<uint16_t>(output, guide, a, b); break;
    default: applyRows<float>(output, guide, a, b); break;
  }
}

Status FastGuidedFilter(const cv::Mat& guide, const cv::Mat& input, cv::Mat& output, int32_t radius, double eps,
                        int32_t subsampling, int32_t maximum) {
  // Both copies are complete before finish writes anything, so output may share its pixels with
  // input or guide.
  const cv::Mat I = workingCopy(guide, subsampling, maximum), p = workingCopy(input, subsampling, maximum);
  // Box window N = 2r / s + 1: the shared core's radius N / 2.
  const unsigned half = static_cast<unsigned>((2 * radius / subsampling + 1) / 2);
  cv::Mat meanA, meanB;
  GuidedMeans(I, p, half, static_cast<float>(eps * 65025.0), meanA, meanB);
  finish(guide, meanA, meanB, output, maximum);
  return Status();
}

Status FastSelfGuidedFilter(const cv::Mat& image, cv::Mat& output, int32_t radius, double eps, int32_t subsampling,
                            int32_t maximum) {
  const cv::Mat I = workingCopy(image, subsampling, maximum);
  // Radius 6 with subsampling 4 gives N = 12 / 4 + 1 = 4 and half = 2, and the core then uses a
  // window of 5: an even N widens to the next odd width.
  const unsigned half = static_cast<unsigned>((2 * radius / subsampling + 1) / 2);
  cv::Mat meanA, meanB;
  // eps is given for a 0..1 scale. An eps of 0.01 becomes 650.25 here, so a window with that
  // variance gets a = 0.5.
  GuidedMeans(I, I, half, static_cast<float>(eps * 65025.0), meanA, meanB);
  finish(image, meanA, meanB, output, maximum);
  return Status();
}

Status GuidedFilterColor(const cv::Mat& guide, const cv::Mat& input, cv::Mat& /*output*/, int32_t radius,
                         double /*eps*/, int32_t subsampling) {
  const int32_t s = std::max(subsampling, 1);
  cv::Mat I, p;
  cv::resize(guide, I, cv::Size(guide.cols / s, guide.rows / s), 0, 0, cv::INTER_NEAREST);
  cv::resize(input, p, cv::Size(input.cols / s, input.rows / s), 0, 0, cv::INTER_NEAREST);
  const int n = 2 * std::max(radius, 0) / s + 1;
  const cv::Mat meanI = BoxMean(I, n), meanP = BoxMean(p, n);
  return refuse(kNotImplement, "not implemented yet. ");
}

}  // namespace guided

// The checks run from the argument kind through depth, size and ranges to the channels. Empty
// images of matching size are refused by the range check, since their smaller side is 0 and a
// subsampling of 1 already exceeds it.
Status GuidedFilter(cv::InputArray guideArg, cv::InputArray inputArg, cv::Mat& output, int32_t radius, double eps,
                    int32_t subsampling, int32_t maximum) {
  if (guideArg.kind() != cv::_InputArray::MAT) return refuse(kNotImplement, "not implemtented. ");
  // These headers hold their own references to the pixels, so the create call below cannot release
  // them if output was one of the arguments.
  const cv::Mat guide = guideArg.getMat(), input = inputArg.getMat();
  if (input.depth() != guide.depth()) return refuse(kInvalidParam, "INPUT AND GUIDE DEPTH NOT MATCH!!");
  if (input.cols != guide.cols || input.rows != guide.rows)
    return refuse(kInvalidParam, "INPUT AND GUIDE SIZE NOT MATCH!!");
  const int depth = guide.depth();
  if (depth != CV_8U && depth != CV_16U && depth != CV_32F) return refuse(kUnsupport, "type not supported");
  // A subsampling outside 1 .. the smaller side leaves no working image (or
  // divides by zero); a negative radius no window.
  if (subsampling < 1 || subsampling > std::min(guide.rows, guide.cols) || radius < 0)
    return refuse(kInvalidParam, "invalid radius or subsampling");
  if (depth == CV_16U && maximum <= 0) return refuse(kInvalidParam, "invalid maximum");
  if (output.rows != input.rows || output.cols != input.cols || output.type() != input.type() ||
      output.dims != 2 || output.empty())
    output.create(input.rows, input.cols, input.type());
  if (depth == CV_8U) maximum = 255;
  // Tested ahead of the channel checks, which therefore apply only to a guide with its own data.
  if (guide.data == input.data) {
    // The working copy is taken before the output is written, so the
    // output may be the image itself.
    return guided::FastSelfGuidedFilter(input, output, radius, eps, subsampling, maximum);
  }
  if (guide.channels() == input.channels() && (guide.channels() == 1 || guide.channels() == 3)) {
    return guided::FastGuidedFilter(guide, input, output, radius, eps, subsampling, maximum);
  }
  if (guide.channels() == 3 && input.channels() == 1) return refuse(kNotImplement, "not implemented yet");
  return refuse(kUnsupport, "only supports 1 ot 3 channel image. ");
}

}  // namespace rir::isp
