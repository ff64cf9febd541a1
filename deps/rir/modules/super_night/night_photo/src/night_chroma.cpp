/*
 * Smooths only the colour of a frame: smoothBgrChroma goes through I420 in the scratch and back,
 * with smoothI420Chroma filtering the planes between.
 */
#include "rir/nightChroma.h"

#include <opencv2/imgproc.hpp>

#include "isp/box_guided_filter.h"

namespace rir {

void smoothI420Chroma(NightChromaScratch& s, int rows, int cols) {
  const int pr = rows / 2, pc = cols / 2;
  uint8_t* base = s.i420.ptr<uint8_t>();
  const size_t luma = static_cast<size_t>(rows) * cols, plane = static_cast<size_t>(pr) * pc;
  // U follows the luma and V follows U without gaps, so the buffer must be continuous: 1080 x 1920
  // puts them at bytes 2073600 and 2592000.
  uint8_t* at[2] = {base + luma, base + luma + plane};
  cv::Mat* full[2] = {&s.u, &s.v};
  cv::Mat* small[2] = {&s.uSmall, &s.vSmall};
  for (int k = 0; k < 2; ++k) {
    cv::Mat(pr, pc, CV_8UC1, at[k]).copyTo(*full[k]);
    cv::resize(*full[k], *small[k], cv::Size(pc / 2, pr / 2), 0, 0, cv::INTER_LINEAR);
    SelfGuidedFilterInPlace(*small[k], 11, 0.0002);
    cv::resize(*small[k], *full[k], cv::Size(pc, pr), 0, 0, cv::INTER_LINEAR);
    // Size and type match, so copyTo writes into the frame's own memory.
    full[k]->copyTo(cv::Mat(pr, pc, CV_8UC1, at[k]));
  }
}

void smoothBgrChroma(cv::Mat& image, NightChromaScratch& s) {
  cv::cvtColor(image, s.i420, cv::COLOR_BGR2YUV_I420);
  smoothI420Chroma(s, image.rows, image.cols);
  cv::cvtColor(s.i420, image, cv::COLOR_YUV2BGR_I420);
}

}  // namespace rir
