// The CPU paths of the photo adjustments, on host matrices. The facade has
// checked the container kind and the element type, and (except for clarity,
// which writes every output element) copied the source into the output;
// source and output may be the same image.
#pragma once

#include <opencv2/core.hpp>

namespace rir::imageProc::cpu {

// Amounts as the facade derives them (single precision).
struct BrightnessContrast {
  float brightness;
  float percent;
};
BrightnessContrast brightnessContrastValues(int brightness, int contrast);
float clarityStrength(int amount);
struct TintTemperature {
  float tint;
  float temperature;
};
TintTemperature tintTemperatureValues(int tint, int temperature);
float unsharpSigma();

int brightnessConstrast(const cv::Mat& src, cv::Mat& dst, float brightness, float percent);
// Writes dst completely (creates it at the source's size and type).
int clarity(const cv::Mat& src, cv::Mat& dst, int ksize, float strength, double sigma, int threshold);
int colortTintAndTemperature(const cv::Mat& src, cv::Mat& dst, float tint, float temperature);
int highlightAndShadow(const cv::Mat& src, cv::Mat& dst, const float curve[256]);
int saturation(const cv::Mat& src, cv::Mat& dst, float percent);
int unsharpMask(const cv::Mat& src, cv::Mat& dst, int ksize, float amount, float sigma, int threshold);

}  // namespace rir::imageProc::cpu
