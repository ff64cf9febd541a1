/*
 * Image helpers for the tracker: cutting and resizing patches, building area masks, adjusting
 * colour and contrast, and displaying a response map. ExtractPatch and AreaMask both finish
 * through ResizeByMode, so they share its choice of interpolation.
 */
#include "bva/staple/image_ops.h"

#include <algorithm>

#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>

namespace bva {

void ExtractPatch(const cv::Mat& source, cv::Point2f centre, cv::Size modelSize, cv::Size scaledSize,
                  cv::Mat& output) {
  const int sw = std::max(scaledSize.width, 2);
  const int sh = std::max(scaledSize.height, 2);
  // First column and row of the window; the centre's + 1 is single precision.
  const int tx = int(double(centre.x + 1.0f) - sw * 0.5 + 0.5);
  const int ty = int(double(centre.y + 1.0f) - sh * 0.5 + 0.5);
  const int cols = source.cols, rows = source.rows;
  // The limits keep at least one column of the window inside the image, however far away the
  // centre lies, so the rectangle cut below is not empty.
  const int left = std::min(cols - 1, std::max(1 - sw, tx));
  const int top = std::min(rows - 1, std::max(1 - sh, ty));
  const int right = std::max(left + sw - 1, 0);
  const int bottom = std::max(top + sh - 1, 0);
  const int l = std::max(left, 0), t = std::max(top, 0);
  // r and b are exclusive ends while right and bottom are inclusive, which is why the border
  // widths below add 1.
  const int r = std::min(right, cols - 1) + 1, b = std::min(bottom, rows - 1) + 1;
  cv::Mat window;
  cv::copyMakeBorder(source(cv::Rect(l, t, r - l, b - t)), window, t - top, bottom - b + 1, l - left, right - r + 1,
                     cv::BORDER_REPLICATE);
  ResizeByMode(window, output, modelSize, "auto");
}

cv::Mat AreaMask(cv::Size area, cv::Size inner, uchar outside, uchar inside, cv::Size patch) {
  // An area 100 wide with an inner width of 60 gets a margin of 20, so columns 20 to 79 are
  // inside. An inner size as large as the area still leaves a margin of one pixel.
  const int padX = std::max((area.width - inner.width) / 2, 1);
  const int padY = std::max((area.height - inner.height) / 2, 1);
  cv::Mat mask(area, CV_8U, cv::Scalar(outside));
  const cv::Rect rect(padX, padY, area.width - 2 * padX, area.height - 2 * padY);
  if (rect.width > 0 && rect.height > 0) mask(rect & cv::Rect(0, 0, area.width, area.height)).setTo(inside);
  cv::Mat resized;
  ResizeByMode(mask, resized, patch, "auto");
  return resized;
}

void ResizeByMode(const cv::Mat& source, cv::Mat& output, cv::Size size, std::string_view mode) {
  int interpolation;
  if (mode == "antialias") interpolation = cv::INTER_AREA;
  else if (mode == "linear") interpolation = cv::INTER_LINEAR;
  else if (mode == "auto") interpolation = size.width > source.cols ? cv::INTER_LINEAR : cv::INTER_AREA;
  else return;
  cv::resize(source, output, size, 0, 0, interpolation);
}

void GreyWorldBalance(cv::Mat image, cv::Mat& output) {
  std::vector<cv::Mat> channels;
  cv::split(image, channels);
  CV_Assert(channels.size() == 3);
  const double m0 = cv::mean(channels[0])[0], m1 = cv::mean(channels[1])[0], m2 = cv::mean(channels[2])[0];
  const double target = (m0 + m1 + m2) / 3.0;
  const double means[3] = {m0, m1, m2};
  // Pulls each channel's mean to the common one: means of 100, 120 and 140 give gains of 1.2, 1
  // and about 0.86. Results above 255 saturate.
  for (int k = 0; k < 3; k++) channels[size_t(k)].convertTo(channels[size_t(k)], CV_8U, target / means[k]);
  cv::merge(channels, output);
}

void EqualizeLuma(cv::Mat image, cv::Mat& output) {
  if (image.channels() < 3) {
    cv::equalizeHist(image, output);
    return;
  }
  cv::Mat ycrcb;
  cv::cvtColor(image, ycrcb, cv::COLOR_BGR2YCrCb);
  std::vector<cv::Mat> channels;
  cv::split(ycrcb, channels);
  // Equalising luma alone changes the contrast and leaves the chroma planes as they were.
  cv::equalizeHist(channels[0], channels[0]);
  cv::merge(channels, ycrcb);
  cv::cvtColor(ycrcb, output, cv::COLOR_YCrCb2BGR);
}

void UnsharpMask(cv::Mat image, cv::Mat& output) {
  cv::Mat blur;
  cv::GaussianBlur(image, blur, cv::Size(0, 0), 3.0, 3.0, cv::BORDER_REFLECT_101);
  // Adds half of the difference from the blur: a pixel of 120 over a blur of 100 becomes 130,
  // while flat areas keep their value.
  cv::addWeighted(image, 1.5, blur, -0.5, 0.0, output);
}

void ShowResponse(const cv::Mat& map, const std::string& window) {
  cv::Mat f;
  map.convertTo(f, CV_32F);
  double maximum = 0.0;
  cv::minMaxLoc(f, nullptr, &maximum);
  cv::Mat scaled, small, coloured;
  cv::convertScaleAbs(f, scaled, 255.0 / maximum);
  cv::resize(scaled, small, cv::Size(150, 150), 0, 0, cv::INTER_AREA);
  cv::applyColorMap(small, coloured, cv::COLORMAP_JET);
  cv::imshow(window, coloured);
  // HighGUI draws the window while processing events, so without this short wait the image might
  // not appear.
  cv::waitKey(1);
}

}  // namespace bva
