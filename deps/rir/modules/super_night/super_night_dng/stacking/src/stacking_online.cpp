/*
 * Merges a burst of Bayer mosaics into one less noisy image, either as demosaiced colour or as a
 * mosaic. The first frame becomes the reference with a fixed weight; later frames are aligned to
 * it by dense optical flow when that mode is set, weighted per pixel by how closely their toned
 * guide matches the reference's, and added to running sums. Taking the result divides sums by
 * weights, pulls thinly covered pixels towards a blurred reference and closes the stack. The
 * colour and raw paths share the weights, guide and frame count, so a stack must stay with the
 * path its first frame took.
 */
#include "rir/stacking_online.h"

#include "accumulate_rows.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "LensOffset/LensOffset.h"
#include "LensOffset/OffsetConversions.h"
#include "LensOffset/OffsetRotations.h"
#include "Source/LensTables.h"
#include "isp/curve.h"
#include "isp/defect_pixel_correction.h"
#include "isp/demosaic.h"
#include "isp/fast_gray.h"
#include "isp/geometry.h"
#include "isp/parallel.h"
#include "isp/raw_types.h"
#include "isp/white_balance.h"
#include "llog/llog.h"
#include "maps/fisheye_points.h"

namespace rir {

namespace {

constexpr int32_t kDefectStrength = 3;
// Also the largest value WeightOfDifference returns, so a perfectly matching frame counts as much
// as the reference. At this weight and pixel value 65535, a 32-bit sum has room for 2184 frames.
constexpr int32_t kReferenceWeight = 15;
constexpr int32_t kDemosaicLdi = 3;
constexpr int32_t kDemosaicSimple = 2;
constexpr int32_t kDemosaicBlur = 4;
// Must equal kTable in accumulate_rows.cpp, because the row loops step from one channel's table to
// the next by that amount.
constexpr int kToneEntries = 65536;

const cv::Size kGuideBlur(3, 3);
const cv::Size kWeightBlur(15, 15);

// Mean of the vertical Scharr derivative with an 8-bit result (negative
// derivatives count as 0): the sharpness of a grey.
double Sharpness(const cv::Mat& grey) {
  cv::Mat d;
  cv::Scharr(grey, d, CV_8U, 0, 1, 1, 0, cv::BORDER_REFLECT_101);
  return cv::mean(d)[0];
}

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BoxBlur(const cv::Mat& in, cv::Mat& out, cv::Size size) {
  cv::blur(in, out, size, cv::Point(-1, -1), cv::BORDER_REFLECT_101);
}

}  // namespace

StackingOnline::StackingOnline(const DngImageParams& params) : params_(params) {
  whiteInt_ = static_cast<int32_t>(params_.whiteLevel);
  // The tone curve spans the range from black to white. If that range is below 1, toneLut_ stays
  // empty and checkFrame turns frames away.
  toneSize_ = static_cast<int32_t>(static_cast<float>(whiteInt_) - params_.blackLevel[1]);
  if (toneSize_ >= 1) {
    isp::CurveLut<uint8_t> lut;
    isp::MakeContrastCurve(toneSize_, lut, true);
    toneLut_.assign(lut.table.get(), lut.table.get() + lut.count);
  }
  uint32_t filter = 0;
  isp::GetFilterFromRawType(params_.bayerPattern, filter);
  for (int k = 0; k < 3; ++k) {
    black_[k] = 0;
    for (int p = 0; p < 4; ++p) {
      // p walks the 2 x 2 mosaic cell row by row, and the first position with colour k supplies
      // its black level. Green occurs twice in a Bayer cell, so its earlier position wins.
      if (isp::FC(p >> 1, p & 1, filter) == k) {
        black_[k] = static_cast<uint16_t>(params_.blackLevel[p]);
        break;
      }
    }
    // Combines white balance with stretching black..white to 0..white. With white 1000, black 100
    // and neutral 0.5 the scale is 2 / 900 * 1000 = 2.22, so a raw 325 becomes 225 * 2.22 = 500.
    scale_[k] = (1.0f / params_.cameraNeutral[k]) / (params_.whiteLevel - static_cast<float>(black_[k])) *
                params_.whiteLevel;
  }
  buildChannelTables();
}

// Flat at 15 up to a difference of 5, then one less per step: 6 gives 14, 19 gives 1, and 20 or
// more gives 0, which leaves the pixel out of the sum.
uint8_t StackingOnline::WeightOfDifference(int d) {
  if (d < 0) return 0;
  if (d <= 4) return kReferenceWeight;
  if (d < 20) return static_cast<uint8_t>(20 - d);
  return 0;
}

void StackingOnline::buildWeightTable() {
  // 256 weights and 4 spare bytes for the vector loop's 4-byte gathers.
  weightTable_.assign(260, 0);
  for (int d = 0; d < 256; ++d) weightTable_[static_cast<size_t>(d)] = WeightOfDifference(d);
}

void StackingOnline::buildChannelTables() {
  // The spare bytes serve the 4-byte gathers here too: reading the last entry of channel 2 touches
  // the 3 bytes after it.
  channelTone_.assign(3 * kToneEntries + 4, 0);
  if (toneLut_.empty()) return;
  for (int k = 0; k < 3; ++k) {
    for (int v = 0; v < kToneEntries; ++v) {
      // The tone of each 16-bit value is worked out once here, so the row loops need one lookup
      // per channel. PixelDifference repeats this formula and has to change with it.
      int index = static_cast<int>(static_cast<float>(v - static_cast<int>(black_[k])) * scale_[k] + 0.5f);
      // Values under black go to entry 0 and those past the range to entry toneSize_, so toneLut_
      // needs toneSize_ + 1 entries.
      index = std::clamp(index, 0, toneSize_);
      channelTone_[static_cast<size_t>(k * kToneEntries + v)] = toneLut_[static_cast<size_t>(index)];
    }
  }
}

// Gives the largest toned difference over the three channels, the same measure the row loops feed
// to the weight table, but computed straight from the curve. With no curve the result is 0.
uint8_t StackingOnline::PixelDifference(const uint16_t* a, const uint16_t* b) const {
  if (toneLut_.empty()) return 0;
  int worst = 0;
  for (int k = 0; k < 3; ++k) {
    const auto tone = [&](uint16_t v) {
      int index = static_cast<int>(static_cast<float>(static_cast<int>(v) - static_cast<int>(black_[k])) *
                                       scale_[k] +
                                   0.5f);
      return static_cast<int>(toneLut_[std::clamp(index, 0, toneSize_)]);
    };
    worst = std::max(worst, std::abs(tone(a[k]) - tone(b[k])));
  }
  return static_cast<uint8_t>(worst);
}

// Called before a frame is altered or counted. The finished test comes first, so a closed stack
// reports kUninited whatever it is given.
Status StackingOnline::checkFrame(const cv::Mat& frame) const {
  if (finished_) {
    LLOG(VERBOSE) << "stack already finished";
    return Status(kUninited);
  }
  // Even sides are required because the mosaic is handled in whole 2 x 2 cells.
  if (frame.empty() || frame.type() != CV_16UC1 || frame.dims != 2 || (frame.rows & 1) || (frame.cols & 1)) {
    LLOG(VERBOSE) << "frame should be a CV_16UC1 mosaic of even size";
    return Status(kInvalidParam);
  }
  if (toneLut_.empty()) {
    LLOG(VERBOSE) << "white level " << params_.whiteLevel << " not above the black level";
    return Status(kInvalidParam);
  }
  // The size is compared only once a reference exists, as rows_ and cols_ are set from the first
  // frame.
  if (frameCount_ > 0 && (frame.rows != rows_ || frame.cols != cols_)) {
    LLOG(VERBOSE) << "frame of " << frame.cols << " x " << frame.rows << " in a stack of " << cols_ << " x "
                  << rows_;
    return Status(kInvalidParam);
  }
  return Status(kOk);
}

Status StackingOnline::brightGrey(const cv::Mat& frame, cv::Mat& grey) const {
  const cv::Mat half =
      isp::FastBrightHalfGray(frame, whiteInt_, static_cast<int32_t>(params_.blackLevel[2]));
  if (half.empty()) return Status(kInvalidParam);
  // The half-size grey is enlarged to full size so that the flow has one vector per output pixel
  // and can warp the demosaiced image directly.
  cv::resize(half, grey, cv::Size(cols_, rows_), 0, 0, cv::INTER_LINEAR);
  return Status(kOk);
}

Status StackingOnline::halfGrey(const cv::Mat& frame, cv::Mat& grey) {
  // The black-subtracted copy goes to scratch_, leaving the frame's own values intact for the
  // sums.
  Status status = isp::RawSubtractBlack(frame, scratch_, params_);
  if (!status.ok()) return status;
  const auto range = static_cast<int32_t>(params_.whiteLevel - params_.blackLevel[2]);
  return isp::FastHalfGray(scratch_, grey, range);
}

// Warps image onto the reference. Flow is computed from the reference to the new frame, so at each
// reference pixel it tells where to fetch the new frame's value, which is the direction remap
// needs.
Status StackingOnline::alignByFlow(const cv::Mat& grey, cv::Mat& image) {
  if (!flowEngine_) flowEngine_ = cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_ULTRAFAST);
  flow_.create(grey.size(), CV_32FC2);
  // Cleared so that the previous frame's flow, still in this reused buffer, cannot act as a
  // starting guess.
  flow_.setTo(cv::Scalar::all(0));
  flowEngine_->calc(refGrey_, grey, flow_);
  MapFromFlow(flow_, map_);
  cv::remap(image, warped_, map_, cv::noArray(), cv::INTER_NEAREST, cv::BORDER_REFLECT_101, cv::Scalar());
  // remap cannot work in place, so it writes to warped_; the swap hands the result back without
  // copying and keeps the old buffer for reuse.
  std::swap(image, warped_);
  return Status(kOk);
}

// Turns displacements into whole-pixel positions, rounding by adding 0.5 and cutting: column 10
// with flow 1.6 reads column 12. Column 2 with flow -5 gives |-2.5|, cut to 2. Positions beyond
// the right or bottom edge are left to the border mode of remap.
void StackingOnline::MapFromFlow(const cv::Mat& flow, cv::Mat& map) {
  map.create(flow.size(), CV_16SC2);
  isp::ParallelFor(flow.rows, [&](int64_t begin, int64_t end) {
    for (int i = static_cast<int>(begin); i < end; ++i) {
      const auto* f = flow.ptr<cv::Vec2f>(i);
      auto* m = map.ptr<cv::Vec2s>(i);
      for (int j = 0; j < flow.cols; ++j) {
        // The absolute value mirrors positions left of or above the image.
        m[j][0] = static_cast<int16_t>(static_cast<int>(std::fabs(static_cast<float>(j) + f[j][0] + 0.5f)));
        m[j][1] = static_cast<int16_t>(static_cast<int>(std::fabs(static_cast<float>(i) + f[j][1] + 0.5f)));
      }
    }
  });
}

Status StackingOnline::AddImage(cv::Mat& frame) { return addColour(frame, false); }

Status StackingOnline::AddImageFast(cv::Mat& frame) { return addColour(frame, true); }

// Shared body of both colour entry points; fast skips defect correction, uses the simpler demosaic
// and keeps the first frame as reference whatever its sharpness. Defect correction is given the
// caller's own Mat.
Status StackingOnline::addColour(cv::Mat& frame, bool fast) {
  const Clock::time_point start = Clock::now();
  times_ = StageTimes();
  Status status = checkFrame(frame);
  if (!status.ok()) return status;
  if (!fast) {
    status = isp::DefectPixelCorrection(frame, kDefectStrength);
    if (!status.ok()) return status;
  }
  Clock::time_point t = Clock::now();
  frameRgb_.create(frame.size(), CV_16UC3);
  status = isp::DemosaicOnce(frame, frameRgb_, params_.bayerPattern, params_.whiteLevel,
                             fast ? kDemosaicSimple : kDemosaicLdi, 0);
  if (!status.ok()) return status;
  times_.demosaic = MillisecondsSince(t);
  const bool flow = alignMode_ == kAlignFlow;

  // An empty weightSum_ marks the first frame. It sets up the state later frames rely on: sums of
  // 15 x pixel, weights of 15, the blurred guide and its toned copy.
  if (weightSum_.empty()) {
    rows_ = frameRgb_.rows;
    cols_ = frameRgb_.cols;
    if (flow) {
      status = brightGrey(frame, refGrey_);
      if (!status.ok()) return status;
    }
    buildWeightTable();
    weightSum_.create(rows_, cols_, CV_16UC1);
    weightSum_.setTo(cv::Scalar::all(kReferenceWeight));
    frameRgb_.convertTo(sumRgb_, CV_32SC3, kReferenceWeight);
    BoxBlur(frameRgb_, refGuide_, kGuideBlur);
    toneReference();
    frameCount_ = 1;
    return Status(kOk);
  }

  // Tested after the first-frame branch and before the count goes up, so in this mode the
  // reference is accepted and later frames are refused without changing the stack.
  if (alignMode_ == kAlignRotation) {
    LLOG(VERBOSE) << "rotation alignment is not part of the colour stack";
    return Status(kNotImplement);
  }
  t = Clock::now();
  if (flow) {
    status = brightGrey(frame, grey_);
    if (!status.ok()) return status;
  }
  times_.flow = MillisecondsSince(t);
  ++frameCount_;
  // Possible only at the second frame, while the sums still hold a single image that can be
  // recovered from them. The weights are all 15 at this point and need no reset.
  if (frameCount_ == 2 && flow && !fast && Sharpness(grey_) > Sharpness(refGrey_)) {
    // The sharper frame becomes the reference; the old one is added to it.
    std::swap(grey_, refGrey_);
    cv::Mat old;
    // Dividing by 15 restores the old reference exactly, since the sums are 15 x pixel and nothing
    // else has been added.
    sumRgb_.convertTo(old, CV_16UC3, 1.0 / kReferenceWeight);
    // From here the names cross over: old holds the new, sharper frame that becomes the reference,
    // while frameRgb_ holds the former reference, which is aligned and accumulated below.
    std::swap(old, frameRgb_);
    old.convertTo(sumRgb_, CV_32SC3, kReferenceWeight);
    BoxBlur(old, refGuide_, kGuideBlur);
    toneReference();
  }
  if (flow) {
    t = Clock::now();
    status = alignByFlow(grey_, frameRgb_);
    if (!status.ok()) return status;
    times_.flow += MillisecondsSince(t);
  }
  // Built after the warp, so that guide and frame describe the same aligned pixels.
  BoxBlur(frameRgb_, guide_, kGuideBlur);
  accumulateColour(frameRgb_, guide_);
  times_.total = MillisecondsSince(start);
  return Status(kOk);
}

// Adds a frame that the caller has already aligned, with the caller's own guide. It needs an open
// colour stack with its reference in place, and leaves frameCount_ alone, so the blend limit in
// blendLowWeight does not move.
Status StackingOnline::Accumulate(const cv::Mat& frame, const cv::Mat& guide) {
  if (finished_ || sumRgb_.empty()) return Status(kUninited);
  const cv::Size size(cols_, rows_);
  if (frame.type() != CV_16UC3 || guide.type() != CV_16UC3 || frame.size() != size || guide.size() != size) {
    LLOG(VERBOSE) << "frame and guide should be CV_16UC3 of the stack's size";
    return Status(kInvalidParam);
  }
  accumulateColour(frame, guide);
  return Status(kOk);
}

// Has to run again whenever refGuide_ changes, because the accumulation reads only this toned copy
// of it.
void StackingOnline::toneReference() {
  refTone_.create(refGuide_.size(), CV_8UC3);
  const uint8_t* t[3] = {channelTone_.data(), channelTone_.data() + kToneEntries,
                         channelTone_.data() + 2 * kToneEntries};
  isp::ParallelFor(refGuide_.rows, [&](int64_t begin, int64_t end) {
    for (int i = static_cast<int>(begin); i < end; ++i) {
      const uint16_t* g = refGuide_.ptr<uint16_t>(i);
      uint8_t* o = refTone_.ptr<uint8_t>(i);
      for (int j = 0; j < 3 * refGuide_.cols; ++j) o[j] = t[j % 3][g[j]];
    }
  });
}

void StackingOnline::accumulateColour(const cv::Mat& frame, const cv::Mat& guide) {
  const uint8_t* tone = channelTone_.data();
  const uint8_t* weights = weightTable_.data();
  // Both row forms give the same sums, so the choice affects speed only.
  const bool vector = stacking_detail::CpuHasAvx2();
  // Each row touches its own part of the sums and weights, so the threads need no locking.
  isp::ParallelFor(rows_, [&](int64_t begin, int64_t end) {
    for (int i = static_cast<int>(begin); i < end; ++i) {
      const stacking_detail::ColourRow row{refTone_.ptr<uint8_t>(i), guide.ptr<uint16_t>(i), frame.ptr<uint16_t>(i),
                                           sumRgb_.ptr<int32_t>(i), weightSum_.ptr<uint16_t>(i), cols_};
      if (vector) {
        stacking_detail::AccumulateColourRowAvx2(row, tone, weights);
      } else {
        stacking_detail::AccumulateColourRowScalar(row, tone, weights);
      }
    }
  });
}

// Where few frames agreed with the reference, the average is still noisy, so it is mixed with the
// smoothed reference. The weights are first blurred over 15 x 15 pixels to keep the transition
// from showing edges.
void StackingOnline::blendLowWeight(cv::Mat& output, const cv::Mat& reference) {
  BoxBlur(weightSum_, scratch_, kWeightBlur);
  std::swap(weightSum_, scratch_);
  // With one or two frames L would be zero or negative and could not serve as a divisor.
  if (frameCount_ < 3) return;
  // The limit is the full weight of all but two frames. For 10 frames L is 120: a pixel with
  // weight 60 becomes half reference and half average, and one with 120 or more is left as it is.
  const int32_t L = kReferenceWeight * frameCount_ - 2 * kReferenceWeight;
  const int channels = output.channels();
  isp::ParallelFor(rows_, [&](int64_t begin, int64_t end) {
    for (int i = static_cast<int>(begin); i < end; ++i) {
      const uint16_t* m = weightSum_.ptr<uint16_t>(i);
      const uint16_t* g = reference.ptr<uint16_t>(i);
      uint16_t* o = output.ptr<uint16_t>(i);
      for (int j = 0; j < cols_; ++j) {
        const int32_t w = m[j];
        if (w >= L) continue;
        for (int c = 0; c < channels; ++c) {
          const int k = j * channels + c;
          o[k] = static_cast<uint16_t>(((L - w) * static_cast<int32_t>(g[k]) + w * static_cast<int32_t>(o[k])) / L);
        }
      }
    }
  });
}

Status StackingOnline::GetResult(cv::Mat& output) {
  if (finished_ || sumRgb_.empty() || weightSum_.empty()) {
    LLOG(VERBOSE) << "no colour stack to take";
    return Status(kUninited);
  }
  output.create(rows_, cols_, CV_16UC3);
  isp::ParallelFor(rows_, [&](int64_t begin, int64_t end) {
    for (int i = static_cast<int>(begin); i < end; ++i) {
      const int32_t* s = sumRgb_.ptr<int32_t>(i);
      const uint16_t* w = weightSum_.ptr<uint16_t>(i);
      uint16_t* o = output.ptr<uint16_t>(i);
      for (int j = 0; j < cols_; ++j) {
        const int32_t ws = w[j];
        // Every pixel starts with the reference's 15, which keeps the divisor above zero even
        // where no later frame matched. Reference 1000 at weight 15 and a new 1020 at weight 5
        // give 20100 / 20 = 1005.
        for (int c = 0; c < 3; ++c) o[3 * j + c] = static_cast<uint16_t>(s[3 * j + c] / ws);
      }
    }
  });
  sumRgb_.release();
  // The result can be taken once: further frames or requests now get kUninited. weightSum_ is kept
  // because the blend below still reads it.
  finished_ = true;
  blendLowWeight(output, refGuide_);
  return Status(kOk);
}

// Gives each mosaic position three colour values, so the raw path can compare frames in the same
// toned colour measure as the colour path.
Status StackingOnline::rawGuide(const cv::Mat& frame, cv::Mat& guide) const {
  guide.create(frame.size(), CV_16UC3);
  return isp::DemosaicOnce(frame, guide, params_.bayerPattern, static_cast<float>(whiteInt_), kDemosaicBlur, 0);
}

Status StackingOnline::AddImageRaw(cv::Mat& frame) {
  Status status = checkFrame(frame);
  if (!status.ok()) return status;
  status = isp::DefectPixelCorrection(frame, kDefectStrength);
  if (!status.ok()) return status;

  if (weightSum_.empty()) {
    rows_ = frame.rows;
    cols_ = frame.cols;
    // Must follow the assignment of rows_ and cols_, which it scales the lens data to. It may also
    // replace alignMode_ before the second frame uses it.
    ParseOffset();
    status = halfGrey(frame, refGrey_);
    if (!status.ok()) return status;
    // A deep copy, since the caller may reuse the buffer behind frame after this call.
    refRaw_ = frame.clone();
    status = rawGuide(refRaw_, refGuide_);
    if (!status.ok()) return status;
    cv::GaussianBlur(refGuide_, refGuide_, kGuideBlur, 0, 0, cv::BORDER_REFLECT_101);
    toneReference();
    buildWeightTable();
    weightSum_.create(rows_, cols_, CV_16UC1);
    weightSum_.setTo(cv::Scalar::all(kReferenceWeight));
    refRaw_.convertTo(sumRaw_, CV_32SC1, kReferenceWeight);
    frameCount_ = 1;
    return Status(kOk);
  }

  if (alignMode_ == kAlignRotation) {
    LLOG(VERBOSE) << "rotation alignment is not part of the raw stack";
    return Status(kNotImplement);
  }
  status = halfGrey(frame, grey_);
  if (!status.ok()) return status;
  ++frameCount_;
  if (frameCount_ == 2 && Sharpness(grey_) > Sharpness(refGrey_)) {
    std::swap(grey_, refGrey_);
    // The caller's Mat now holds the former reference, which is then aligned and added like a new
    // frame. The sums restart from the sharper one, and the weights are still 15 everywhere.
    std::swap(refRaw_, frame);
    refRaw_.convertTo(sumRaw_, CV_32SC1, kReferenceWeight);
    status = rawGuide(refRaw_, refGuide_);
    if (!status.ok()) return status;
    cv::GaussianBlur(refGuide_, refGuide_, kGuideBlur, 0, 0, cv::BORDER_REFLECT_101);
    toneReference();
  }
  if (alignMode_ == kAlignFlow) {
    if (!flowEngine_) flowEngine_ = cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_ULTRAFAST);
    flow_.create(grey_.size(), CV_32FC2);
    flow_.setTo(cv::Scalar::all(0));
    flowEngine_->calc(refGrey_, grey_, flow_);
    isp::ParallelFor(flow_.rows, [&](int64_t begin, int64_t end) {
      for (int i = static_cast<int>(begin); i < end; ++i) {
        auto* f = flow_.ptr<cv::Vec2f>(i);
        for (int j = 0; j < flow_.cols; ++j) {
          // remap expects absolute positions, so each pixel's own column and row are added to its
          // displacement.
          f[j][0] += static_cast<float>(j);
          f[j][1] += static_cast<float>(i);
        }
      }
    });
    std::vector<cv::Mat> planes;
    // Warping the colour planes separately keeps a nearest or mirrored sample from landing on a
    // position of another colour. The flow must therefore have the size of one plane.
    status = isp::SplitRawPlanes(frame, planes);
    if (!status.ok()) return status;
    for (cv::Mat& plane : planes) {
      cv::remap(plane, warped_, flow_, cv::noArray(), cv::INTER_NEAREST, cv::BORDER_REFLECT_101);
      warped_.copyTo(plane);
    }
    status = isp::MergeRawPlanes(planes, frame);
    if (!status.ok()) return status;
  }
  // The new guide is not smoothed in either mode; the reference's was once.
  status = rawGuide(frame, guide_);
  if (!status.ok()) return status;
  accumulateRaw(frame, guide_);
  return Status(kOk);
}

// Scalar counterpart of the colour loop: the weight still comes from three guide channels but
// applies to a single mosaic value. Differences of 2, 9 and 6 give a worst of 9 and a weight of
// 11.
void StackingOnline::accumulateRaw(const cv::Mat& frame, const cv::Mat& guide) {
  const uint8_t* t0 = channelTone_.data();
  const uint8_t* t1 = t0 + kToneEntries;
  const uint8_t* t2 = t0 + 2 * kToneEntries;
  const uint8_t* weights = weightTable_.data();
  isp::ParallelFor(rows_, [&](int64_t begin, int64_t end) {
    for (int i = static_cast<int>(begin); i < end; ++i) {
      const uint8_t* r = refTone_.ptr<uint8_t>(i);
      const uint16_t* q = guide.ptr<uint16_t>(i);
      const uint16_t* f = frame.ptr<uint16_t>(i);
      int32_t* s = sumRaw_.ptr<int32_t>(i);
      uint16_t* ws = weightSum_.ptr<uint16_t>(i);
      for (int j = 0; j < cols_; ++j) {
        const int d0 = std::abs(static_cast<int>(r[3 * j]) - static_cast<int>(t0[q[3 * j]]));
        const int d1 = std::abs(static_cast<int>(r[3 * j + 1]) - static_cast<int>(t1[q[3 * j + 1]]));
        const int d2 = std::abs(static_cast<int>(r[3 * j + 2]) - static_cast<int>(t2[q[3 * j + 2]]));
        const int32_t w = weights[std::max(d0, std::max(d1, d2))];
        s[j] += w * f[j];
        ws[j] = static_cast<uint16_t>(ws[j] + w);
      }
    }
  });
}

Status StackingOnline::GetResultRaw(cv::Mat& output) {
  if (finished_ || sumRaw_.empty() || weightSum_.empty()) {
    LLOG(VERBOSE) << "no raw stack to take";
    return Status(kUninited);
  }
  output.create(rows_, cols_, CV_16UC1);
  isp::ParallelFor(rows_, [&](int64_t begin, int64_t end) {
    for (int i = static_cast<int>(begin); i < end; ++i) {
      const int32_t* s = sumRaw_.ptr<int32_t>(i);
      const uint16_t* w = weightSum_.ptr<uint16_t>(i);
      uint16_t* o = output.ptr<uint16_t>(i);
      for (int j = 0; j < cols_; ++j) o[j] = static_cast<uint16_t>(s[j] / static_cast<int32_t>(w[j]));
    }
  });
  sumRaw_.release();
  // Set before the steps that can fail, so after an error below the stack cannot be taken again
  // and output holds the plain average without the blend.
  finished_ = true;
  std::vector<cv::Mat> planes;
  Status status = isp::SplitRawPlanes(refRaw_, planes);
  if (!status.ok()) return status;
  // Blurring plane by plane averages values of one colour only. The smoothed mosaic replaces
  // refRaw_, which is no longer needed unblurred.
  for (cv::Mat& plane : planes) {
    BoxBlur(plane, scratch_, kGuideBlur);
    scratch_.copyTo(plane);
  }
  status = isp::MergeRawPlanes(planes, refRaw_);
  if (!status.ok()) return status;
  blendLowWeight(output, refRaw_);
  return Status(kOk);
}

// Reads the lens text into lenses_ for ComputeWarpGrid and settles the alignment mode: no text
// selects flow, two lenses switch alignment off, and one lens keeps the mode already set.
void StackingOnline::ParseOffset() {
  if (params_.offset.empty()) {
    LLOG(WARNING) << "offset string empty. ";
    alignMode_ = kAlignFlow;
    lensCount_ = 1;
    return;
  }
  // The text is turned by 180 degrees only when orientation is 0; otherwise it is used as given.
  if (params_.orientation != 0) {
    offsetText_ = params_.offset;
  } else {
    cor::RotateOffset(params_.offset, offsetText_, 180.0f, 0, 1);
  }
  cor::LensOffset offset;
  offset.SetOffset(offsetText_);
  int count = 0;
  offset.GetLensCount(count);
  lensCount_ = count;
  // Leaves without filling lenses_ or changing the alignment mode.
  if (count <= 0 || count > 2) {
    LLOG(VERBOSE) << "lens ID exceed number of lens";
    return;
  }
  // A two-lens image is treated as one area: lensCount_ drops to 1, so only lens 0 is recorded and
  // its rectangle covers the whole frame.
  if (count == 2) {
    alignMode_ = kAlignNone;
    lensCount_ = 1;
  }
  std::vector<int> widths, heights;
  offset.GetImageSizes(widths, heights);
  if (!widths.empty() && !heights.empty() && (heights[0] != rows_ || widths[0] != cols_)) {
    cor::ScaleOffsetToSize(offsetText_, offsetText_, widths[0], heights[0], widths[0], heights[0], cols_, rows_,
                           0.0f, 0.0f);
    // Parsed again so that the centre and radius read below are in the stack's own pixels.
    offset.SetOffset(offsetText_);
  }
  lenses_.assign(static_cast<size_t>(lensCount_), LensRecord());
  offset.GetLensType(lensType_, 0);
  for (int i = 0; i < lensCount_; ++i) {
    LensRecord& lens = lenses_[static_cast<size_t>(i)];
    offset.GetCenterAndRadiusOfLens(lens.centerX, lens.centerY, lens.radius, i);
    offset.GetLensRotation(lens.rotation, i);
    lens.x = 0;
    lens.y = i * (rows_ / lensCount_);
    lens.width = cols_;
    lens.height = rows_ / lensCount_;
  }
  lensFovDeg_ = orxrender::ResolveLensFovDegrees(lensType_);
}

// For each node of a coarse grid laid over the frame, gives the pixel where its ray lands after
// rotation by R. Bad arguments give an empty Mat.
cv::Mat StackingOnline::ComputeWarpGrid(const cv::Mat& R, int gridRows, int gridCols, int lens) const {
  // Two nodes a side is the minimum, as positions are divided by gridRows - 1 and gridCols - 1.
  if (lens < 0 || lens >= static_cast<int>(lenses_.size()) || gridRows < 2 || gridCols < 2 || R.total() != 9) {
    LLOG(VERBOSE) << "lens ID exceed number of lens";
    return cv::Mat();
  }
  const LensRecord& record = lenses_[static_cast<size_t>(lens)];
  cv::Mat rd;
  R.reshape(1, 3).convertTo(rd, CV_64F);
  const cv::Matx33d r(rd.isContinuous() ? rd.ptr<double>() : rd.clone().ptr<double>());
  // The pixel side takes directions in the lens frame: the turned ray goes
  // back through the lens rotation before it becomes a pixel.
  cv::Matx33d m = cv::Matx33d::eye();
  if (record.rotation.total() == 9) {
    cv::Mat md;
    record.rotation.reshape(1, 3).convertTo(md, CV_64F);
    m = cv::Matx33d(md.ptr<double>());
  }
  // The transpose of a rotation is its inverse, and combining it with R once saves a product per
  // node.
  const cv::Matx33d back = m.t() * r;
  cv::Mat grid(gridRows, gridCols, CV_32FC2);
  const auto fov = static_cast<float>(lensFovDeg_);
  for (int i = 0; i < gridRows; ++i) {
    for (int j = 0; j < gridCols; ++j) {
      // The outer nodes fall on the first and last pixels. With 5 columns over a width of 4000,
      // node 1 sits at 0.25 * 3999 = 999.75.
      const float pixel[2] = {static_cast<float>(j) / static_cast<float>(gridCols - 1) * static_cast<float>(cols_ - 1),
                              static_cast<float>(i) / static_cast<float>(gridRows - 1) * static_cast<float>(rows_ - 1)};
      float v[3];
      cor::fisheyePixelToDirection(v, pixel, record.centerX, record.centerY, record.radius, record.rotation, fov,
                                   lensType_);
      const cv::Vec3d turned = back * cv::Vec3d(v[0], v[1], v[2]);
      const float w[3] = {static_cast<float>(turned[0]), static_cast<float>(turned[1]), static_cast<float>(turned[2])};
      float out[2];
      cor::fisheyeDirectionToPixel(out, w, record.centerX, record.centerY, record.radius, record.rotation, fov,
                                   lensType_);
      grid.at<cv::Vec2f>(i, j) = cv::Vec2f(out[0], out[1]);
    }
  }
  return grid;
}

}  // namespace rir
