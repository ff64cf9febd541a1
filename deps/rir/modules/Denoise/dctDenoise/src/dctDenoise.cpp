/*
 * Filters one plane by thresholding the DCT of overlapping 8x8 blocks, summing the results and
 * dividing each pixel by the number of blocks that covered it. The colour entry point sends only
 * the Y plane through this path and keeps the mask and coverage for the next image; the
 * single-channel one releases them after each call. Both turn exceptions into a Status. The
 * working buffers belong to the object, so calls on one object must not overlap.
 */
#include "rir/dctDenoise.h"

#include <exception>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "dctDenoiseImpl.h"
#include "llog/llog.h"

namespace rir {

// The midpoint belongs to the second half, so parts 0 and 1 cover the range without overlap: [0,
// 45) gives [0, 22) and [22, 45).
cv::Range partOf(const cv::Range& range, int32_t part) {
  const int mid = range.start + (range.end - range.start) / 2;
  switch (part) {
    case -1:
      return range;
    case 0:
      return cv::Range(range.start, mid);
    case 1:
      return cv::Range(mid, range.end);
    default:
      return cv::Range(range.start, range.start);
  }
}

// Blocks are added into dst_ and reach into the rows of later blocks, so two ranges must not run
// at the same time.
void RRDCTThresholdingInvorker8x8::operator()(const cv::Range& whole) const {
  const cv::Range range = partOf(whole, part_);
  float block[64];
  for (int r = range.start; r < range.end; ++r) {
    const uint8_t* mask = mask_ + static_cast<size_t>(r) * cols_;
    for (int x = 0; x <= cols_ - 9; ++x) {
      if (mask[x] != 1) continue;
      const float* s = src_ + static_cast<size_t>(r) * cols_ + x;
      for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) block[i * 8 + j] = s[static_cast<size_t>(i) * cols_ + j];
      dctThreshold8x8(block, threshold_);
      float* d = dst_ + static_cast<size_t>(r) * cols_ + x;
      for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) d[static_cast<size_t>(i) * cols_ + j] += block[i * 8 + j];
    }
  }
}

void RandomizedCoutMapInvorker::operator()(const cv::Range& whole) const {
  const cv::Range range = partOf(whole, part_);
  for (int r = range.start; r < range.end; ++r) {
    const uint8_t* mask = mask_ + static_cast<size_t>(r) * cols_;
    // With a block width of 8 this is the same limit as x <= cols_ - 9 in the filter loop; the two
    // must agree, or the divisor would count blocks that were never summed.
    for (int x = 0; x < cols_ - blockWidth_; ++x) {
      if (mask[x] != 1) continue;
      float* c = count_ + static_cast<size_t>(r) * cols_ + x;
      for (int i = 0; i < blockHeight_; ++i)
        for (int j = 0; j < blockWidth_; ++j) c[static_cast<size_t>(i) * cols_ + j] += 1.0f;
    }
  }
}

void buildPositionMask(cv::Mat& mask, int rows, int cols) {
  mask = cv::Mat::zeros(rows, cols, CV_8UC1);
  uint64_t state = 0xFFFFFFFFull;
  auto next = [&state] {
    // Multiply-with-carry: the low half is the number drawn, the high half the carry. The fixed
    // start makes the mask depend on the size alone. The first two draws are 2 and 1 modulo 4,
    // which puts the first block at row 1, column 2.
    state = static_cast<uint64_t>(static_cast<uint32_t>(state)) * 4164903690ull + (state >> 32);
    return static_cast<uint32_t>(state);
  };
  for (int i = 2; i < rows - 2; i += 4) {
    for (int j = 2; j < cols - 2; j += 4) {
      const uint32_t a = next();
      const uint32_t b = next();
      mask.at<uint8_t>(i + static_cast<int>(b % 4) - 2, j + static_cast<int>(a % 4) - 2) = 1;
    }
  }
}

void dctDenoiseImpl::denoise(const cv::Mat& src, cv::Mat& dst, float sigma) {
  // The block loops address the float data as one channel.
  CV_Assert(src.channels() == 1 && !src.empty());
  const int bw = blockWidth_, bh = blockHeight_;
  const int pad = (4 - (src.cols + 2 * bw) % 4) % 4;
  // Working on a padded copy is what allows dst to be src.
  cv::copyMakeBorder(src, padded_, bh, bh, bw, bw + pad, cv::BORDER_REPLICATE);
  padded_.convertTo(paddedFloat_, CV_MAKETYPE(CV_32F, padded_.channels()), 1.0);
  const int rows = padded_.rows, cols = padded_.cols;
  if (accum_.rows == rows && accum_.cols == cols)
    accum_.setTo(cv::Scalar::all(0));
  else
    accum_ = cv::Mat::zeros(rows, cols, CV_32FC1);
  if (positionMask_.rows != rows || positionMask_.cols != cols) buildPositionMask(positionMask_, rows, cols);

  // An orthonormal transform leaves white noise at the same sigma in each coefficient, so the
  // limit is in pixel units: sigma 15 cuts at 40.5.
  const float threshold = sigma * 2.7f;
  RRDCTThresholdingInvorker8x8 blocks(paddedFloat_.ptr<float>(), accum_.ptr<float>(), cols, rows, threshold,
                                      positionMask_.ptr<uint8_t>(), -1);
  blocks(cv::Range(0, rows - bh));

  // Comparing sizes is enough, since equal sizes give equal masks and therefore equal counts.
  if (countMap_.size() != positionMask_.size()) {
    countMap_ = cv::Mat::zeros(positionMask_.size(), CV_32FC1);
    const cv::Range range(0, rows - bh);
    RandomizedCoutMapInvorker(countMap_.ptr<float>(), countMap_.cols, countMap_.rows, bw, bh,
                              positionMask_.ptr<uint8_t>(), 0)(range);
    RandomizedCoutMapInvorker(countMap_.ptr<float>(), countMap_.cols, countMap_.rows, bw, bh,
                              positionMask_.ptr<uint8_t>(), 1)(range);
  }
  // The corners of the blocks that reach an image pixel span a whole 4 x 4 cell, so its count is
  // at least 1; zero counts can occur only in the margin cropped off below.
  cv::divide(accum_, countMap_, accum_, 1.0);
  accum_(cv::Rect(bw, bh, src.cols, src.rows)).convertTo(dst, src.type(), 1.0);
}

void dctDenoiseImpl::release() {
  padded_.release();
  paddedFloat_.release();
  accum_.release();
  countMap_.release();
  positionMask_.release();
}

dctDenoise::dctDenoise() : impl_(std::make_shared<dctDenoiseImpl>()) {}

// The image is written only by the last conversion, so a failure in an earlier step leaves it as
// it was.
Status dctDenoise::denoise(cv::Mat& image, float sigma) {
  try {
    cv::Mat yuv;
    cv::cvtColor(image, yuv, cv::COLOR_BGR2YUV);
    std::vector<cv::Mat> planes;
    cv::split(yuv, planes);
    impl_->denoise(planes[0], planes[0], sigma);
    cv::merge(planes, yuv);
    cv::cvtColor(yuv, image, cv::COLOR_YUV2BGR);
    return Status(kOk);
  } catch (const std::exception& e) {
    LLOG(ERROR) << "dct denoise exception:" << e.what();
    return Status(kException, e.what());
  } catch (...) {
    LLOG(ERROR) << "dct denoise unknown exception";
    return Status(kException);
  }
}

// Both failure paths release the buffers too. This also drops the mask and coverage that an
// earlier colour call left on the same object.
Status dctDenoise::denoiseGrayscale(const cv::Mat& src, cv::Mat& dst, float sigma) {
  try {
    impl_->denoise(src, dst, sigma);
    impl_->release();
    return Status(kOk);
  } catch (const std::exception& e) {
    impl_->release();
    LLOG(ERROR) << "dct denoise exception:" << e.what();
    return Status(kException, e.what());
  } catch (...) {
    impl_->release();
    LLOG(ERROR) << "dct denoise unknown exception";
    return Status(kException);
  }
}

}  // namespace rir
