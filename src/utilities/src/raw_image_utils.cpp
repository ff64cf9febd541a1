#include "utilities/raw_image_utils.h"

#include <libraw/libraw.h>

#include <memory>
#include <opencv2/imgproc.hpp>

#include "llog/llog.h"

namespace atelier {

namespace {

// open_file, unpack, dcraw_process and dcraw_make_mem_image; the 8-bit
// three-channel picture, RGB, or an error code.
int Develop(const std::string& path, cv::Mat& rgb) {
  auto raw = std::make_unique<LibRaw>();
  raw->imgdata.params.output_bps = 8;
  int rc = raw->open_file(path.c_str());
  if (rc == LIBRAW_SUCCESS) rc = raw->unpack();
  if (rc == LIBRAW_SUCCESS) rc = raw->dcraw_process();
  if (rc != LIBRAW_SUCCESS) {
    LLOG(ERROR) << "failed to develop raw file " << path << ": " << libraw_strerror(rc);
    return rc;
  }
  int error = 0;
  libraw_processed_image_t* image = raw->dcraw_make_mem_image(&error);
  if (!image || error != LIBRAW_SUCCESS || image->colors != 3 || image->bits != 8) {
    LLOG(ERROR) << "failed to develop raw file " << path << ": no 8-bit colour picture";
    if (image) LibRaw::dcraw_clear_mem(image);
    return error != LIBRAW_SUCCESS ? error : -1;
  }
  rgb = cv::Mat(image->height, image->width, CV_8UC3, image->data).clone();
  LibRaw::dcraw_clear_mem(image);
  return 0;
}

}  // namespace

cv::Mat DngUtility::loadDngFileAsRGB(const std::string& path) {
  cv::Mat rgb;
  return Develop(path, rgb) == 0 ? rgb : cv::Mat();
}

cv::Mat DngUtility::loadDngAsSimpleRgb(const std::string& path) {
  cv::Mat bgr;
  int width = 0, height = 0;
  return readRawImage(path, bgr, width, height) == 0 ? bgr : cv::Mat();
}

int DngUtility::readRawImage(const std::string& path, cv::Mat& image, int& width, int& height) {
  cv::Mat rgb;
  const int rc = Develop(path, rgb);
  if (rc != 0) return rc;
  cv::cvtColor(rgb, image, cv::COLOR_RGB2BGR);
  width = image.cols;
  height = image.rows;
  return 0;
}

cv::Mat DngUtility::processAiRaw(const std::string& path, const std::string&, const std::string&) {
  LLOG(ERROR) << "the raw enhancer is not available; " << path << " is not enhanced";
  return cv::Mat();
}

}  // namespace atelier
