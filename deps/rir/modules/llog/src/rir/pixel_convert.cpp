/*
 * Converts an image between pixel formats by picking the OpenCV conversion for the pair of source
 * and target. An empty source clears dst and gives kInvalidParam; a pair without a case leaves dst
 * alone and gives kNotImplement.
 */
#include "rir/pixel_convert.h"

#include <opencv2/imgproc.hpp>

namespace rir {

void ConvertBgraToBgr(const cv::Mat& src, cv::Mat& dst) { cv::cvtColor(src, dst, cv::COLOR_BGRA2BGR); }

Status ConvertPixelFormat(const cv::Mat& src, int32_t from, int32_t to, cv::Mat& dst,
                          bool deep_copy) {
  Status status;
  if (src.empty()) {
    dst = cv::Mat();
    return Status(kInvalidParam);
  }
  auto same = [&]() {
    if (deep_copy) {
      src.copyTo(dst);
    } else {
      // Both Mats now share one pixel buffer, so a later write through either shows in the other.
      dst = src;
    }
  };
  auto cvt = [&](int code) { cv::cvtColor(src, dst, code); };

  switch (from) {
    case kPixelBGR24:
      switch (to) {
        case kPixelBGR24: same(); return status;
        case kPixelBGRA32: cvt(cv::COLOR_BGR2BGRA); return status;
        // I420 is a single channel with the chroma stored below the luma: 640x480 pixels become a
        // Mat of 720 rows. OpenCV requires an even width and height.
        case kPixelYUV420: cvt(cv::COLOR_BGR2YUV_I420); return status;
        case kPixelYUV444: cvt(cv::COLOR_BGR2YUV); return status;
        case kPixelGray: cvt(cv::COLOR_BGR2GRAY); return status;
      }
      break;
    case kPixelBGRA32:
      switch (to) {
        case kPixelBGR24: ConvertBgraToBgr(src, dst); return status;
        case kPixelBGRA32: same(); return status;
        case kPixelYUV420: cvt(cv::COLOR_BGRA2YUV_I420); return status;
        case kPixelYUV444:
          // Goes through BGR, held in dst, to drop alpha before the YUV step.
          cvt(cv::COLOR_BGRA2BGR);
          cv::cvtColor(dst, dst, cv::COLOR_BGR2YUV);
          return status;
        case kPixelGray: cvt(cv::COLOR_BGRA2GRAY); return status;
      }
      break;
    case kPixelYUV420:
      switch (to) {
        case kPixelBGR24: cvt(cv::COLOR_YUV2BGR_I420); return status;
        case kPixelBGRA32: cvt(cv::COLOR_YUV2BGRA_I420); return status;
        case kPixelYUV420: same(); return status;
        case kPixelGray: cvt(cv::COLOR_YUV2GRAY_420); return status;
      }
      break;
    case kPixelYUV444:
      switch (to) {
        case kPixelBGR24: cvt(cv::COLOR_YUV2BGR); return status;
        case kPixelBGRA32:
          cvt(cv::COLOR_YUV2BGR);
          cv::cvtColor(dst, dst, cv::COLOR_BGR2BGRA);
          return status;
        case kPixelYUV444: same(); return status;
        // Channel 0 is the luma, which already is the gray image.
        case kPixelGray: cv::extractChannel(src, dst, 0); return status;
      }
      break;
  }
  return Status(kNotImplement);
}

}  // namespace rir
