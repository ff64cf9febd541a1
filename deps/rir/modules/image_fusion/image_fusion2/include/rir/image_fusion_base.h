// The back-end base of image fusion and the image operations every back end
// shares.
//
// The two lens panoramas of a stitched frame (equirectangular, W = 2H,
// CV_8UC3) are turned a quarter turn about the axis through longitudes 90 and
// 270 degrees, so that the seam meridians at columns W/4 and 3W/4 lie on the
// middle row, the first panorama's lens above it and the second's below;
// widened by wrapped columns; corrected by a back end; turned into ratio maps
// (r = (f + 255) / (v + 255), applied as (v + 255) r - 255); shaped and turned
// back.
//
// The operations validate nothing: maps of the image's size, 8-bit data for
// the folds, equal sizes for the ratio maps. Parallel steps run on the
// back end's own pool cut into `taskCount_` pieces (small ones on the
// calling thread, the two maps of a small frame side by side).
#pragma once

#include <algorithm>
#include <cstdint>
#include <future>
#include <vector>

#include <opencv2/core.hpp>

#include "knifebase/ThreadPool.h"
#include "rir/status.h"

namespace rir {

class ImageFusionBase {
 public:
  ImageFusionBase() : pool_(16) {}
  virtual ~ImageFusionBase() = default;
  ImageFusionBase(const ImageFusionBase&) = delete;
  ImageFusionBase& operator=(const ImageFusionBase&) = delete;

  // Prepares the back end for panoramas of width x height.
  virtual Status Init(int32_t width, int32_t height) = 0;
  // The two ratio maps of one frame (CV_32FC3 of the panoramas' size).
  virtual Status GetRatioMap(cv::InputArray left, cv::InputArray right, cv::OutputArray leftMap,
                             cv::OutputArray rightMap) = 0;

  // Whether the steps this base shares out (the two maps side by side, the
  // large steps in pieces on the pool) run on the calling thread (off by
  // default). The same bytes either way. The MGP back end's solver follows
  // it too, so its GetRatioMap runs whole on the calling thread; MLP and
  // MVC keep their own steps on the pool.
  virtual void setOneThread(bool on) { oneThread_ = on; }
  // Whether a solving back end starts each frame's solve from the last
  // frame's solution (MGP: MGP2::setWarmStart; the others ignore it).
  virtual void setWarmStart(bool) {}
  // Which pixels of the pair GetRatioMap takes can change its maps (255)
  // and which it never reads or leaves out of them (0), as two CV_8UC1
  // masks of the Init size: a caller may leave the others unmade. False
  // (masks untouched) where the back end cannot tell: every pixel counts.
  virtual bool InputsRead(cv::Mat& left, cv::Mat& right) const { return false; }

  // Rx(a) Ry(b) Rz(c) in single precision.
  static cv::Matx33f GetRotationMatrix(float a, float b, float c);
  // Source column (one-column pad on the left: 1 .. W) and row of every
  // output pixel of a W x H panorama turned by the angles.
  static void InitRotationMaps(float a, float b, float c, cv::Size size, cv::Mat& mapX, cv::Mat& mapY);
  // The same as one CV_32FC2 map of (x, y) pairs, the polar angle taken with a
  // guard against zero length.
  static void InitRotationMapInterleaved(float a, float b, float c, cv::Size size, cv::Mat& map);
  // Bilinear remap of the image padded by one wrapped column on each side.
  static void RotateImage(const cv::Mat& image, const cv::Mat& mapX, const cv::Mat& mapY, cv::Mat& out);
  static void RotateImageInPlace(cv::Mat& image, const cv::Mat& mapX, const cv::Mat& mapY);
  // int(cols * ratio) wrapped columns added on each side.
  static void ExtendImage(const cv::Mat& image, float ratio, cv::Mat& out);
  static void ExtendImageInPlace(cv::Mat& image);
  // Back to 2 * rows columns, the wrapped margins faded into the core (8-bit).
  static void CropExtendedImage(const cv::Mat& extended, cv::Mat& out);
  static void CropExtendedImageInPlace(cv::Mat& extended);

  // Map 1 from the upper half of A against F, map 2 from the lower half of
  // B against F; the other halves repeat the rows beside the seam.
  void CalcRatioMaps(const cv::Mat& a, const cv::Mat& b, const cv::Mat& fused, cv::Mat& map1, cv::Mat& map2);
  void CalcRatioMapsTwoFused(const cv::Mat& a, const cv::Mat& b, const cv::Mat& fused1, const cv::Mat& fused2,
                             cv::Mat& map1, cv::Mat& map2);
  // A box blur (window width x height) that wraps left and right.
  static void WrapAroundBlur(cv::Size window, cv::Mat& image);
  // Map 1 towards 1 over the top quarter, map 2 over the bottom quarter.
  void FadeRatioMapPoles(cv::Mat& map1, cv::Mat& map2);
  // The two edge columns brought to their mean, fading over a tenth of the
  // width from each edge.
  void BalanceRatioMapBorders(cv::Mat& map);
  // The CPU back ends' last steps: both maps blurred (3 x 11, wrapped),
  // faded at the poles, turned back through the inverse maps and balanced at
  // their borders.
  void ShapeRatioMaps(cv::Mat& map1, cv::Mat& map2, const cv::Mat& invMapX, const cv::Mat& invMapY);
  // The ending of the back ends that correct each image on its own: the
  // maps of each folded image against its rotated self, shaped, into the
  // outputs.
  void FinishTwoFused(const cv::Mat& a, const cv::Mat& b, const cv::Mat& folded1, const cv::Mat& folded2,
                      const cv::Mat& invMapX, const cv::Mat& invMapY, cv::OutputArray map1, cv::OutputArray map2);

 protected:
  // The CPU back ends' check of a frame: -11 before Init (`ready` false),
  // -10 for an empty pair ("input image empty"), one of another size than
  // Init's ("input image size invalid"), or not 8-bit with three channels
  // ("input image channel invalid").
  static Status CheckPair(bool ready, int32_t width, int32_t height, const cv::Mat& left, const cv::Mat& right);

  // Both ratio-map forms; the two-fused one cuts its rows in pieces of
  // ceil(h / taskCount_).
  void calcRatioMaps(const cv::Mat& a, const cv::Mat& b, const cv::Mat& fused1, const cv::Mat& fused2,
                     cv::Mat& map1, cv::Mat& map2, bool ceilPieces);
  // One map of calcRatioMaps: `lower` false, map 1 (image A's upper half);
  // true, map 2 (image B's lower half).
  void calcRatioMap(bool lower, const cv::Mat& image, const cv::Mat& fused, cv::Mat& map, bool ceilPieces);
  // ShapeRatioMaps on one map (`lower` as calcRatioMap; `fadeRows` the rows
  // of its pole faded).
  void shapeRatioMap(bool lower, int fadeRows, cv::Mat& map, const cv::Mat& invMapX, const cv::Mat& invMapY);
  void fadeRatioMapPole(bool lower, int fadeRows, cv::Mat& map);

  // first() and second(), the steps of one map each (they share nothing
  // they write). Where each step of a map of the image's size runs on one
  // thread (below kInlineValues), the two run at once on OpenCV's workers
  // (kept busy by the remaps and the callers' passes, so a hand-off costs
  // less than on the pool, whose threads sleep between frames); otherwise
  // one after the other, each step on the pool.
  template <class First, class Second>
  void runForBothMaps(const cv::Mat& image, const First& first, const Second& second);

  // fn(begin, end) over [0, n) in `taskCount_` pieces of n / taskCount_ + 1
  // (or, with `ceilPieces`, ceil(n / taskCount_)) on the pool; waits for all,
  // in posting order, and rethrows the first failure. `values`: the values
  // the whole call works on; below kInlineValues fn(0, n) runs on this
  // thread, where a hand-off to the pool would cost more than the work (the
  // pieces write apart, so the bytes are the same).
  template <class Fn>
  void runOnPool(int64_t n, int64_t values, const Fn& fn, bool ceilPieces = false);
  static constexpr int64_t kInlineValues = int64_t(1) << 18;

  ThreadPool pool_;
  int32_t taskCount_ = 2;
  bool oneThread_ = false;
};

template <class First, class Second>
void ImageFusionBase::runForBothMaps(const cv::Mat& image, const First& first, const Second& second) {
  if (oneThread_ || int64_t(image.rows) * image.cols * image.channels() >= kInlineValues) {
    first();
    second();
    return;
  }
  cv::parallel_for_(cv::Range(0, 2), [&](const cv::Range& part) {
    for (int k = part.start; k < part.end; ++k) k == 0 ? first() : second();
  });
}

template <class Fn>
void ImageFusionBase::runOnPool(int64_t n, int64_t values, const Fn& fn, bool ceilPieces) {
  if (n <= 0) return;
  if (oneThread_ || values < kInlineValues) {
    fn(0, n);
    return;
  }
  const int64_t tasks = taskCount_;
  const int64_t piece = ceilPieces ? (n + tasks - 1) / tasks : n / tasks + 1;
  std::vector<std::future<void>> done;
  for (int64_t t = 0; t < tasks; ++t) {
    const int64_t begin = t * piece, end = std::min((t + 1) * piece, n);
    if (begin >= end) continue;
    done.push_back(pool_.enqueue([&fn, begin, end] { fn(begin, end); }));
  }
  for (auto& f : done) f.get();
}

}  // namespace rir
