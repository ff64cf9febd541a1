/*
 * Turns each rendered frame into a run of finished output frames. InsertFrame interpolates between
 * the stored previous frame and the new one, pairs the results with timestamps and positions, and
 * passes each through FinishFrame, which copies, crops and overlays it according to the layout.
 * The stored frame is the uncropped input, so the interpolator sees the margins that are later cut
 * off. SetOverlay prepares the picture once in the form the layout's blend needs. Timing,
 * converter and overlay must be set before the InsertFrame calls they are to affect, and frames
 * must arrive in output order.
 */
#include "exporter/util/VideoFrameInsert.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "FrameInsertCommon.h"
#include "frame_interp/frame_interp.h"
#include "llog/llog.h"

namespace cor {

VideoFrameInsert::VideoFrameInsert(int32_t marginLeft, int32_t marginRight, int32_t marginBottom,
                                   int32_t marginTop, int32_t frameLayout, bool panorama,
                                   int64_t settingsValue)
    : cropOn_(marginLeft != 0 || marginRight != 0 || marginBottom != 0 || marginTop != 0),
      panorama_(panorama),
      frameLayout_(frameLayout),
      marginLeft_(marginLeft),
      marginRight_(marginRight),
      marginBottom_(marginBottom),
      marginTop_(marginTop),
      settingsValue_(settingsValue) {}

void VideoFrameInsert::SetOutputTiming(int32_t clipIndex, int64_t outputOffsetMs,
                                       AVRational outputTimeBase) {
  clipIndex_ = clipIndex;
  outputOffsetMs_ = outputOffsetMs;
  outputTimeBase_ = outputTimeBase;
}

void VideoFrameInsert::SetFrameRateConverter(const std::shared_ptr<Fps25To30>& converter,
                                             int64_t frameDurationMs) {
  frameRateConverter_ = converter;
  frameDurationMs_ = frameDurationMs;
}

void VideoFrameInsert::SetOverlay(const cv::Rect& rect, const std::shared_ptr<cv::Mat>& picture,
                                  const std::shared_ptr<int64_t>& overlayEnd) {
  // Everything from the former overlay is dropped before the new picture is checked, so an empty
  // or refused picture cannot leave an old one showing.
  overlayEnd_ = overlayEnd;
  overlayOn_ = false;
  overlayPicture_.reset();
  overlayChannels_.reset();
  overlayY_.reset();
  overlayU_.reset();
  overlayV_.reset();
  overlayAlpha_.reset();
  overlayAlphaHalf_.reset();
  if (!picture || picture->empty()) return;

  cv::Rect r = rect;
  const bool planar = frameLayout_ == 1;
  // Chroma planes have half the size in both directions, so the size is made even: 101 × 51
  // becomes 100 × 50. A width or height of 1 becomes 0 and is refused below.
  if (planar) {
    r.width -= r.width % 2;
    r.height -= r.height % 2;
  }
  const int channels = picture->channels();
  if (picture->depth() != CV_8U || (channels != 3 && channels != 4) || r.width <= 0 ||
      r.height <= 0) {
    LLOG(WARNING) << "overlay of " << channels << " channels, depth " << picture->depth()
                  << ", rect " << r.width << "x" << r.height << " is not drawn";
    return;
  }
  overlayRect_ = r;
  overlayOn_ = true;
  auto resized = std::make_shared<cv::Mat>();
  // Scaled once here, after the rounding above, so the blends can rely on picture and rectangle
  // having the same size.
  cv::resize(*picture, *resized, r.size());
  overlayPicture_ = resized;
  // A picture without alpha is drawn opaque.
  const cv::Mat alpha = channels == 4 ? cv::Mat() : cv::Mat(r.size(), CV_8UC1, cv::Scalar(255));
  if (planar) {
    cv::Mat yuv;
    // The picture is in the frames' channel order (BGRA), as the packed
    // blend reads it.
    cv::cvtColor(*resized, yuv, channels == 4 ? cv::COLOR_BGRA2YUV_I420 : cv::COLOR_BGR2YUV_I420);
    // For 100 × 50, yuv has 75 rows of 100 bytes: U starts at row 50 with 25 × 50 = 1250 bytes and
    // V follows directly. The chroma headers do not keep yuv alive, hence the clones.
    const int w = r.width, h = r.height;
    overlayY_ = std::make_shared<cv::Mat>(yuv.rowRange(0, h).clone());
    overlayU_ = std::make_shared<cv::Mat>(cv::Mat(h / 2, w / 2, CV_8UC1, yuv.ptr(h)).clone());
    overlayV_ = std::make_shared<cv::Mat>(
        cv::Mat(h / 2, w / 2, CV_8UC1, yuv.ptr(h) + (h / 2) * (w / 2)).clone());
    overlayAlpha_ = std::make_shared<cv::Mat>();
    if (channels == 4) {
      cv::extractChannel(*resized, *overlayAlpha_, 3);
    } else {
      *overlayAlpha_ = alpha;
    }
    overlayAlphaHalf_ = std::make_shared<cv::Mat>();
    // One chroma sample covers 2 × 2 luma pixels, so chroma is blended with an alpha plane scaled
    // down to match.
    cv::resize(*overlayAlpha_, *overlayAlphaHalf_, cv::Size(w / 2, h / 2));
  } else {
    overlayChannels_ = std::make_shared<std::vector<cv::Mat>>();
    cv::split(*resized, *overlayChannels_);
    // FinishPacked reads alpha at index 3, so a three-channel picture gets its opaque plane
    // appended there.
    if (channels == 3) overlayChannels_->push_back(alpha);
  }
}

// Call this where the next frame does not continue the last one, such as after a jump; otherwise
// frames would be interpolated across the gap. Overlay, timing, converter and interpolator are
// kept.
void VideoFrameInsert::Reset() {
  previousFrame_.reset();
  previousPosition_.reset();
}

int64_t VideoFrameInsert::ToMs(int64_t timestamp) const {
  return av_rescale_q(timestamp, outputTimeBase_, AVRational{1, 1000});
}

std::shared_ptr<MediaPosition> VideoFrameInsert::MakePosition(int64_t mediaTimeMs,
                                                              double renderTimeMs,
                                                              int64_t timestamp) const {
  // The clip time comes from the output timestamp alone; the output offset is added only to the
  // last time passed on.
  const int64_t clipMs = ToMs(timestamp);
  auto p =
      std::make_shared<MediaPosition>(clipIndex_, mediaTimeMs, clipMs, clipMs + outputOffsetMs_);
  p->renderTimeMs = renderTimeMs;
  p->reserved = 0;
  return p;
}

// Needs previousFrame_ to be set, which InsertFrame checks first. The panorama call fills all
// frames at once, while the flat path asks for them one by one and drops empty ones, so fewer than
// n may come back.
std::vector<cv::Mat> VideoFrameInsert::Interpolate(const cv::Mat& current, int32_t n) {
  const int type = frameLayout_ == 1 ? 2 : 4;
  // One interpolator serves every call: setFrame replaces its pair, and its
  // work images are reused for frames of the same size.
  if (!interp_) interp_ = std::make_shared<rir::FrameInterp>();
  rir::FrameInterp& fi = *interp_;
  std::vector<cv::Mat> frames;
  if (panorama_) {
    fi.panoImageInterp(*previousFrame_, current, n, frames, type);
  } else {
    fi.setFrame(*previousFrame_, current, type);
    for (int i = 0; i < n; ++i) {
      cv::Mat out;
      fi.interpolate(n, i, out);
      if (!out.empty()) frames.push_back(out);
    }
  }
  return frames;
}

std::vector<std::shared_ptr<VideoFrameInsert::MediaCVMat>> VideoFrameInsert::InsertFrame(
    const std::shared_ptr<cv::Mat>& frame, int32_t n, int64_t unitTimeMs,
    const std::vector<int64_t>& timestamps) {
  std::vector<std::shared_ptr<MediaCVMat>> result;
  // Returns before anything is stored, so the next call still interpolates from the older previous
  // frame. The check also keeps timestamps.size() - 1 and timestamps.back() below valid.
  if (timestamps.empty()) {
    LLOG(INFO) << "insert frame without output timestamps at " << unitTimeMs << " ms ~~~~";
    return result;
  }
  const int64_t T = unitTimeMs;
  // FinishFrame returns a new matrix, so one image can be appended twice, and cropping or drawing
  // does not reach the frame kept for the next interpolation.
  auto append = [&](int64_t ts, const cv::Mat& image, const std::shared_ptr<MediaPosition>& p) {
    auto rec = std::make_shared<MediaCVMat>();
    rec->timestamp = ts;
    rec->image = FinishFrame(image, p);
    rec->position = p;
    result.push_back(rec);
  };
  // Half a sub-step: where an extra frame of the converter shows.
  const double halfStep =
      static_cast<double>(frameDurationMs_ / (std::max<int32_t>(n, 0) + 1)) * 0.5;

  if (previousFrame_ && previousPosition_ && n > 0) {
    const std::vector<cv::Mat> frames = Interpolate(*frame, n);
    if (timestamps.size() != frames.size() + 1) {
      LLOG(INFO) << "insert frame size != video pts rebuild size ~~~~~~~~~~~~";
    }
    // The last timestamp is reserved for the current frame. Three frames with three timestamps
    // therefore give two inserted frames, and the third is dropped.
    const size_t m = std::min(frames.size(), timestamps.size() - 1);
    const int64_t R = previousPosition_->mediaTimeMs;
    for (size_t k = 1; k <= m; ++k) {
      // With R = 1000, T = 1100 and n = 2 the times are 1033 and 1066, cut to whole milliseconds.
      // The divisor stays n + 1 even if fewer frames are used, so the spacing does not change.
      const int64_t t = static_cast<int64_t>(static_cast<double>(R) +
                                             static_cast<double>(T - R) * static_cast<double>(k) /
                                                 static_cast<double>(n + 1));
      int64_t ts = timestamps[k - 1], extra = 0;
      // Asked before the position is made, because the position must carry the timestamp the
      // converter settles on.
      const bool more = frameRateConverter_ && frameRateConverter_->NextPtsWithInsert(ts, extra);
      append(ts, frames[k - 1], MakePosition(t, static_cast<double>(t), ts));
      // The extra frame repeats the image half a sub-step later in render time: a 40 ms frame
      // duration and n = 2 give 40 / 3 = 13 in whole numbers, so 6.5 ms.
      if (more)
        append(extra, frames[k - 1], MakePosition(t, static_cast<double>(t) + halfStep, extra));
    }
  }

  // Without interpolation the earlier entries go unused: a first call with {0, 1000, 2000} yields
  // just the current frame, at 2000.
  int64_t ts = timestamps.back(), extra = 0;
  const bool more = frameRateConverter_ && frameRateConverter_->NextPtsWithInsert(ts, extra);
  const std::shared_ptr<MediaPosition> position = MakePosition(T, static_cast<double>(T), ts);
  append(ts, *frame, position);
  if (more) {
    // The extra frame keeps the current frame's times but its render time.
    auto second = std::make_shared<MediaPosition>(*position);
    second->reserved = 0;
    second->renderTimeMs = static_cast<double>(T) + halfStep;
    append(extra, *frame, second);
  }
  // The matrix is shared, not copied, so the caller must leave its pixels alone until the next
  // call. The position is shared with the returned record too, and its mediaTimeMs becomes the
  // next interval's R.
  previousFrame_ = frame;
  previousPosition_ = position;
  return result;
}

std::shared_ptr<cv::Mat> VideoFrameInsert::FinishFrame(
    const cv::Mat& frame, const std::shared_ptr<MediaPosition>& position) const {
  return frameLayout_ == 1 ? FinishPlanar(frame, position) : FinishPacked(frame, position);
}

std::shared_ptr<cv::Mat> VideoFrameInsert::FinishPacked(
    const cv::Mat& frame, const std::shared_ptr<MediaPosition>& position) const {
  auto out = std::make_shared<cv::Mat>();
  if (cropOn_) {
    frame(cv::Range(marginTop_, frame.rows - marginBottom_),
          cv::Range(marginLeft_, frame.cols - marginRight_))
        .copyTo(*out);
  } else {
    frame.copyTo(*out);
  }
  // The hook runs after the crop and before the overlay, so it gets the output size and the
  // overlay ends up on top of whatever it draws.
  if (frameHook_) frameHook_(*out, position);
  // The end is exclusive: with an end of 5000, a frame at 4999 is drawn on and one at 5000 is not.
  // The value is read through the pointer for every frame, so the caller can move it later.
  const bool draw = overlayOn_ && overlayChannels_ && (!overlayGate_ || overlayGate_(*position)) &&
                    (!overlayEnd_ || position->outputTimeMs < *overlayEnd_);
  if (draw) {
    cv::Mat region = (*out)(overlayRect_);
    std::vector<cv::Mat> channels;
    cv::split(region, channels);
    const cv::Mat& alpha = (*overlayChannels_)[3];
    for (int c = 0; c < 3 && c < static_cast<int>(channels.size()); ++c) {
      frame_insert::BlendOverlay(channels[c], (*overlayChannels_)[c], alpha);
    }
    // region is a view of the output with unchanged size and type, so merge writes the blended
    // channels straight into the frame.
    cv::merge(channels, region);
  }
  return out;
}

std::shared_ptr<cv::Mat> VideoFrameInsert::FinishPlanar(
    const cv::Mat& frame, const std::shared_ptr<MediaPosition>& position) const {
  const bool draw = overlayOn_ && overlayY_ && (!overlayGate_ || overlayGate_(*position));
  // SplitI420 requires continuous memory, which a view cut from a wider matrix does not have.
  // whole must stay in scope while the planes in `in` are used.
  const cv::Mat whole = frame.isContinuous() ? frame : frame.clone();
  frame_insert::I420Planes in = frame_insert::SplitI420(whole);
  auto out = std::make_shared<cv::Mat>();
  frame_insert::I420Planes planes;
  if (cropOn_) {
    const int W = in.y.cols, H = in.y.rows, Wc = in.u.cols, Hc = in.u.rows;
    const cv::Rect yRect(marginLeft_, marginTop_, W - marginLeft_ - marginRight_,
                         H - marginBottom_ - marginTop_);
    const cv::Rect cRect(marginLeft_ / 2, marginTop_ / 2, Wc - marginRight_ / 2 - marginLeft_ / 2,
                         Hc - marginBottom_ / 2 - marginTop_ / 2);
    // For 640 columns, margins of 16 and 16 leave 608 luma and 304 chroma columns, which fit.
    // Margins of 3 and 3 leave 634 and 318, where 317 would be needed.
    if (cRect.width != yRect.width / 2 || cRect.height != yRect.height / 2) {
      LLOG(WARNING) << "odd margins do not crop an I420 frame; the frame is kept whole";
      whole.copyTo(*out);
      planes = frame_insert::SplitI420(*out);
    } else {
      *out = cv::Mat(yRect.height * 3 / 2, yRect.width, CV_8UC1);
      planes = frame_insert::SplitI420(*out);
      // The plane sizes match, so copyTo fills out's own bytes; with another size it would
      // allocate a new matrix and leave out unfilled.
      in.y(yRect).copyTo(planes.y);
      in.u(cRect).copyTo(planes.u);
      in.v(cRect).copyTo(planes.v);
    }
  } else {
    whole.copyTo(*out);
    planes = frame_insert::SplitI420(*out);
  }
  if (draw) {
    const cv::Rect r = overlayRect_;
    const cv::Rect half(r.x / 2, r.y / 2, r.width / 2, r.height / 2);
    cv::Mat y = planes.y(r), u = planes.u(half), v = planes.v(half);
    // Luma takes the full-size alpha and chroma the half-size one; y, u and v are views, so the
    // blend lands in out.
    frame_insert::BlendOverlay(y, *overlayY_, *overlayAlpha_);
    frame_insert::BlendOverlay(u, *overlayU_, *overlayAlphaHalf_);
    frame_insert::BlendOverlay(v, *overlayV_, *overlayAlphaHalf_);
  }
  return out;
}

}  // namespace cor
