// Small helpers of the vision code: label files, trimming, file names, the
// logistic and softmax functions, and images into normalised input tensors.
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

namespace bva::util {

// false when the file cannot be opened; else appends every non-empty trimmed
// line to `lines`.
bool ReadLines(const std::string& path, std::vector<std::string>& lines);
std::string& Trim(std::string& text);
std::string& TrimLeft(std::string& text);
std::string& TrimRight(std::string& text);
// (stem, extension). Without a "." in the file name the stem is the whole
// name and the extension is empty.
std::pair<std::string, std::string> SplitFileName(const std::string& path);

inline float Sigmoid(float x) { return 1.f / (1.f + std::exp(-x)); }
// exp(value) / sum of exp, with no maximum taken off first.
void SoftmaxInPlace(std::vector<float>& values);

// A 4-channel image taken as BGRA or a 3-channel one as BGR, in RGB order;
// false (rgb untouched) for any other channel count.
bool ToRgb(const cv::Mat& image, cv::Mat& rgb);

// A 4-channel image taken as BGRA or a 3-channel one as BGR, in BGR order at
// `size` (bilinear; the image itself when it has both already); 3 for any
// other channel count (bgr untouched), else 0.
int ToBgrOfSize(const cv::Mat& image, const cv::Size& size, cv::Mat& bgr);

// 0, or 3 for an image of neither 3 nor 4 channels (tensor untouched).
int ImageToTensor(const cv::Mat& image, const cv::Size& size, cv::Mat& tensor, bool planar, float scale,
                  const cv::Scalar& mean, const cv::Scalar& std);
void CopyPlanar(const cv::Mat& image, cv::Mat& tensor, int offset);

}  // namespace bva::util
