// The peers' roads of the blend benchmarks: OpenCV's remap with CV_16SC2
// fixed-point maps plus cv::blendLinear, sampled from our template where our
// blend samples it, and the copy that gives the memory ceiling.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "TemplateBlender/TemplateBlenderImpl.h"
#include "TemplateBlender/template_samplers.h"

namespace bench_roads {

// The share of the machine's processor time its host gave to others while a
// benchmark ran (the "steal" column of /proc/stat): on a shared virtual
// machine every rate above moves with it.
class StealShare {
 public:
  StealShare() { read(total0_, steal0_); }
  double share() const {
    uint64_t total = 0, steal = 0;
    read(total, steal);
    return total > total0_ ? static_cast<double>(steal - steal0_) / static_cast<double>(total - total0_)
                           : 0.0;
  }

 private:
  static void read(uint64_t& total, uint64_t& steal) {
    std::ifstream in("/proc/stat");
    std::string line, cpu;
    std::getline(in, line);
    std::istringstream fields(line);
    fields >> cpu;
    uint64_t v = 0;
    total = steal = 0;
    for (int k = 0; k < 8 && fields >> v; ++k) {
      total += v;
      if (k == 7) steal = v;
    }
  }
  uint64_t total0_ = 0, steal0_ = 0;
};

// One plane of the OpenCV road: fixed-point maps per lens and the weights,
// sampled from ours exactly where the blend samples them.
struct RemapPlane {
  cv::Mat mapA[2], mapB[2], weight[2];
  cv::Mat lens[2], blended;
  RemapPlane(const cor::TemplateBlenderImpl& b, cv::Size out, cv::Size lensImage) {
    const int W = b.templateWidth, H = b.templateHeight;
    const float xs = static_cast<float>(W) / out.width;
    const float ys = static_cast<float>(H - 1) / (out.height - 1);
    for (int k = 0; k < 2; ++k) {
      const auto mv = cor::bilinear::viewOf<float>(b.lensMaps(b.lensRects[k]), 2);
      const auto wv = cor::bilinear::viewOf<float>(b.lensWeights(b.lensRects[k]), 1);
      cv::Mat map(out, CV_32FC2), w(out, CV_32F);
      cv::parallel_for_(cv::Range(0, out.height), [&](const cv::Range& r) {
        for (int i = r.start; i < r.end; ++i) {
          for (int j = 0; j < out.width; ++j) {
            float uv[2];
            cor::tsample::grid<float, 2>(mv, j * xs, i * ys, uv, 2);
            map.at<cv::Vec2f>(i, j) = cv::Vec2f(uv[0] * lensImage.width, uv[1] * lensImage.height);
            cor::tsample::grid<float, 1>(wv, j * xs, i * ys, &w.at<float>(i, j), 1);
          }
        }
      });
      cv::convertMaps(map, cv::noArray(), mapA[k], mapB[k], CV_16SC2);
      weight[k] = w;
    }
  }
  void run(const cv::Mat& source) {
    for (int k = 0; k < 2; ++k) cv::remap(source, lens[k], mapA[k], mapB[k], cv::INTER_LINEAR);
    cv::blendLinear(lens[0], lens[1], weight[0], weight[1], blended);
  }
};

// The copy of the memory ceiling: 256 MiB in `bands` parallel bands.
struct Copy {
  std::vector<uint8_t> from, to;
  int bands;
  explicit Copy(int n) : from(size_t{256} << 20, 1), to(size_t{256} << 20, 2), bands(n) {}
  void run() {
    const size_t n = from.size(), part = n / static_cast<size_t>(bands);
    cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range& r) {
      for (int b = r.start; b < r.end; ++b) {
        const size_t first = part * static_cast<size_t>(b);
        const size_t end = b + 1 == bands ? n : first + part;
        std::memcpy(to.data() + first, from.data() + first, end - first);
      }
    });
  }
  double bytesMoved() const { return 2.0 * static_cast<double>(from.size()); }
};

}  // namespace bench_roads
