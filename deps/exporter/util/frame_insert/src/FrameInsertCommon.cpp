/*
 * Splits I420 matrices into writable plane views, blends an overlay into such views in place, and
 * converts between a mapper's pixel layout and the matrices the raw inserter interpolates.
 */
#include "FrameInsertCommon.h"

#include <opencv2/imgproc.hpp>

#include "llog/llog.h"

namespace cor::frame_insert {

I420Planes SplitI420(const cv::Mat& i420) {
  CHECK(i420.type() == CV_8UC1 && i420.isContinuous());
  const int h = i420.rows * 2 / 3, w = i420.cols;
  // The U and V headers hold no reference to the pixels, so i420 must outlive them. For 96 rows by
  // 80 columns, h is 64, U starts at byte 5120 and V at 6400.
  uchar* chroma = const_cast<uchar*>(i420.ptr<uchar>(0)) + static_cast<size_t>(h) * w;
  I420Planes p;
  p.y = i420.rowRange(0, h);
  p.u = cv::Mat(h / 2, w / 2, CV_8UC1, chroma);
  p.v = cv::Mat(h / 2, w / 2, CV_8UC1, chroma + static_cast<size_t>(h / 2) * (w / 2));
  return p;
}

void BlendOverlay(cv::Mat& dst, const cv::Mat& overlay, const cv::Mat& alpha) {
  const cv::Mat inverse = 255 - alpha;
  // Pixel 100, overlay 200 and alpha 128 give 50 + 100 = 150. copyTo keeps dst's buffer because
  // size and type match, so a view into a larger frame is really changed.
  const cv::Mat blended = dst.mul(inverse, 1.0 / 255) + overlay.mul(alpha, 1.0 / 255);
  blended.copyTo(dst);
}

cv::Mat FromMapperLayout(const cv::Mat& mapped, int32_t layout) {
  cv::Mat m;
  if (layout == 1) {
    cv::cvtColor(mapped, m, cv::COLOR_YUV2RGB_I420);
  } else if (layout == 0) {
    cv::cvtColor(mapped, m, cv::COLOR_BGRA2BGR);
  } else {
    m = mapped;
  }
  return m;
}

cv::Mat ToMapperLayout(const cv::Mat& mat, int32_t layout) {
  cv::Mat m;
  if (layout == 1) {
    cv::cvtColor(mat, m, cv::COLOR_RGB2YUV_I420);
  } else if (layout == 0) {
    cv::cvtColor(mat, m, cv::COLOR_BGR2BGRA);
  } else {
    m = mat;
  }
  return m;
}

}  // namespace cor::frame_insert
