// Text, file-name, number and tensor helpers of the vision code.
#include "bva/util/vision_utils.h"

#include <cmath>
#include <cstring>
#include <fstream>

#include <opencv2/imgproc.hpp>

namespace bva::util {

namespace {
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
}  // namespace

std::string& TrimLeft(std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  text.erase(0, i);
  return text;
}

std::string& TrimRight(std::string& text) {
  std::size_t n = text.size();
  while (n > 0 && IsBlank(text[n - 1])) --n;
  text.erase(n);
  return text;
}

// The right end goes first, so that TrimLeft's erase has fewer characters to shift; both work on
// the caller's string and hand back the same reference.
std::string& Trim(std::string& text) { return TrimLeft(TrimRight(text)); }

// Appends to `lines` without clearing it. False means only that the file did not open: an empty
// file gives true and adds nothing. Trimming also drops the '\r' of CRLF line ends.
bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    Trim(line);
    if (!line.empty()) lines.push_back(line);
  }
  return true;
}

// The directory is cut off before the dot is sought, so a dot in a folder name does not count:
// "/a.b/net" gives {"net", ""}, "/a.b/net.tar.gz" gives {"net.tar", "gz"}.
std::pair<std::string, std::string> SplitFileName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return {name, std::string()};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

void SoftmaxInPlace(std::vector<float>& values) {
  if (values.empty()) return;
  float sum = 0.f;
  for (float& v : values) {
    v = std::exp(v);
    sum += v;
  }
  for (float& v : values) v /= sum;
}

// The channel count alone picks the conversion; with other counts `rgb` is left as it was.
bool ToRgb(const cv::Mat& image, cv::Mat& rgb) {
  if (image.channels() == 4)
    cv::cvtColor(image, rgb, cv::COLOR_BGRA2RGB);
  else if (image.channels() == 3)
    cv::cvtColor(image, rgb, cv::COLOR_BGR2RGB);
  else
    return false;
  return true;
}

// `image` must hold 32-bit floats, and `offset` counts floats, not bytes. A tensor that already
// has elements is not resized, so it needs room for offset + rows * cols * channels floats.
void CopyPlanar(const cv::Mat& image, cv::Mat& tensor, int offset) {
  if (tensor.empty() || tensor.total() == 0) tensor = cv::Mat::zeros(image.size(), image.type());
  float* out = tensor.ptr<float>() + offset;
  const std::size_t plane = static_cast<std::size_t>(image.rows) * image.cols;
  if (image.channels() == 1) {
    // One memcpy takes the whole plane, so rows with gaps between them (a region of a larger
    // image) are first cloned into one block.
    cv::Mat c = image.isContinuous() ? image : image.clone();
    std::memcpy(out, c.ptr<float>(), plane * sizeof(float));
    return;
  }
  std::vector<cv::Mat> planes;
  cv::split(image, planes);
  // For a 2 x 3 image `plane` is 6, so the channels start at 0, 6 and 12 floats past `out`.
  for (std::size_t k = 0; k < planes.size(); ++k)
    std::memcpy(out + k * plane, planes[k].ptr<float>(), plane * sizeof(float));
}

int ToBgrOfSize(const cv::Mat& image, const cv::Size& size, cv::Mat& out) {
  cv::Mat bgr;
  if (image.channels() == 4)
    cv::cvtColor(image, bgr, cv::COLOR_BGRA2BGR);
  else if (image.channels() == 3)
    bgr = image;
  else
    return 3;
  // Without a resize `out` shares its pixels with `bgr`, which for a three-channel input are those
  // of `image`; callers must not write into it.
  if (bgr.size() != size)
    cv::resize(bgr, out, size, 0, 0, cv::INTER_LINEAR);
  else
    out = bgr;
  return 0;
}

// Each value becomes (pixel * scale - mean) / std, channels in BGR order, so mean and std are in
// scaled units: 255 with scale 1/255, mean 0.5 and std 0.5 gives 1.
int ImageToTensor(const cv::Mat& image, const cv::Size& size, cv::Mat& tensor, bool planar, float scale,
                  const cv::Scalar& mean, const cv::Scalar& std) {
  cv::Mat sized;
  if (ToBgrOfSize(image, size, sized) != 0) return 3;
  cv::Mat f;
  sized.convertTo(f, CV_32F, scale);
  cv::subtract(f, mean, f);
  cv::divide(f, std, f);
  if (planar) {
    CopyPlanar(f, tensor, 0);
  } else {
    f.copyTo(tensor);
  }
  return 0;
}

}  // namespace bva::util
