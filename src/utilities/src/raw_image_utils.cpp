#include "utilities/raw_image_utils.h"

#include <libraw/libraw.h>

#include <av_toolbox/frame_util.h>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "llog/llog.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace atelier {

bool DngUtility::loadDngFileAsRGB(const std::string& path, cv::Mat& rgb, int* width, int* height) {
  // One decoder per call, released on every path.
  auto raw = std::make_unique<LibRaw>();
  if (raw->open_file(path.c_str()) != LIBRAW_SUCCESS) {
    LLOG(ERROR) << "LibRaw: failed to open file: " << path;
    return false;
  }
  if (width) *width = raw->imgdata.sizes.width;
  if (height) *height = raw->imgdata.sizes.height;
  if (raw->unpack() != LIBRAW_SUCCESS) {
    LLOG(ERROR) << "LibRaw: failed to unpack: " << path;
    return false;
  }
  raw->imgdata.params.use_camera_wb = 1;
  raw->imgdata.params.bright = 2.0f;
  raw->imgdata.params.no_auto_bright = 1;
  if (raw->dcraw_process() != LIBRAW_SUCCESS) {
    LLOG(ERROR) << "LibRaw: failed to process raw file: " << path;
    return false;
  }
  int error = 0;
  libraw_processed_image_t* image = raw->dcraw_make_mem_image(&error);
  if (!image || error != LIBRAW_SUCCESS || image->colors != 3 || image->bits != 8) {
    LLOG(ERROR) << "LibRaw: failed to make memory for image: " << path;
    if (image) LibRaw::dcraw_clear_mem(image);
    return false;
  }
  // Sized by the processed picture: a turn made while processing swaps the
  // decoder's width and height, and the bytes copied must fit the matrix.
  cv::Mat out = cv::Mat::zeros(image->height, image->width, CV_8UC3);
  std::memcpy(out.data, image->data, std::min<size_t>(image->data_size, out.total() * out.elemSize()));
  LibRaw::dcraw_clear_mem(image);
  rgb = out;
  return true;
}

cv::Mat DngUtility::stackedToSideBySide(const cv::Mat& image) {
  const int rows = image.rows, cols = image.cols;
  if (rows <= cols) return image;
  const int half = rows / 2;
  cv::Mat out(half, rows, image.type());
  // Each half is half x cols; the lens images are square (cols == half).
  const int width = std::min(cols, half);
  out.setTo(cv::Scalar::all(0));
  image(cv::Rect(0, 0, width, half)).copyTo(out(cv::Rect(0, 0, width, half)));
  image(cv::Rect(0, half, width, half)).copyTo(out(cv::Rect(half, 0, width, half)));
  return out;
}

bool DngUtility::loadDngFileSideBySide(const std::string& path, cv::Mat& rgb, int* width, int* height) {
  cv::Mat image;
  if (!loadDngFileAsRGB(path, image)) return false;
  rgb = stackedToSideBySide(image);
  if (width) *width = rgb.cols;
  if (height) *height = rgb.rows;
  return true;
}

std::shared_ptr<AVFrame> DngUtility::loadConvertedDngAsFrame(const std::string& path) {
  cv::Mat rgb;
  int width = 0, height = 0;
  std::shared_ptr<AVFrame> frame;
  if (loadDngFileSideBySide(path, rgb, &width, &height))
    frame = cor::NewVideoFrame(width, height, AV_PIX_FMT_RGB24, 1);
  if (!frame) {
    LLOG(ERROR) << "failed to load raw file.";
    return nullptr;
  }
  for (int y = 0; y < height; ++y)
    std::memcpy(frame->data[0] + static_cast<size_t>(y) * frame->linesize[0], rgb.ptr(y),
                static_cast<size_t>(width) * 3);
  return frame;
}

cv::Mat DngUtility::loadDngAsSimpleRgb(const std::string& path) {
  cv::Mat bgr;
  int width = 0, height = 0;
  return readRawImage(path, bgr, width, height) == 0 ? bgr : cv::Mat();
}

int DngUtility::readRawImage(const std::string& path, cv::Mat& image, int& width, int& height) {
  cv::Mat rgb;
  if (!loadDngFileAsRGB(path, rgb)) return -1;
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
