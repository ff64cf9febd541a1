// cor::VideoFrameInsert: the frame insertion on rendered frames. Given the
// current rendered frame and the number of frames to insert, it interpolates
// between the previous rendered frame and the current one (optical flow;
// the panorama method for 360-degree frames), gives every frame its output
// timestamp and position, crops the render extension off, hands the frame to
// the frame hook and blends the overlay picture into it.
//
// Frame layouts: 1 planar YUV 4:2:0 (I420, one single-channel matrix of
// 1.5 × height rows); any other value packed 8-bit BGR.
//
// Runs on its caller's thread only; one object per clip.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

extern "C" {
#include <libavutil/rational.h>
}

#include "exporter/Exporter.h"
#include "exporter/MediaUnit.h"
#include "exporter/util/PtsRebuild.h"

namespace rir {
class FrameInterp;
}

namespace cor {

class VideoFrameInsert {
 public:
  // One output frame.
  struct MediaCVMat {
    int64_t timestamp = 0;  // output presentation time, output time base
    std::shared_ptr<cv::Mat> image;
    std::shared_ptr<MediaPosition> position;
  };
  using FrameHook = std::function<void(cv::Mat&, const std::shared_ptr<MediaPosition>&)>;
  using OverlayGate = std::function<bool(const MediaPosition&)>;

  // Margins: the pixels removed from each edge (left, right, bottom, top).
  // `settingsValue` is kept and not read.
  VideoFrameInsert(int32_t marginLeft, int32_t marginRight, int32_t marginBottom, int32_t marginTop,
                   int32_t frameLayout, bool panorama, int64_t settingsValue);

  void SetOutputTiming(int32_t clipIndex, int64_t outputOffsetMs, AVRational outputTimeBase);
  // Output timestamps then come from the converter, which adds an extra frame
  // now and then; `frameDurationMs` is the output frame duration.
  void SetFrameRateConverter(const std::shared_ptr<Fps25To30>& converter, int64_t frameDurationMs);
  // The overlay picture (8-bit; four channels with alpha in the fourth, or
  // three drawn opaque; empty: no overlay) blended into `rect` (x, y, width,
  // height in the cropped frame). In the packed layout nothing is drawn from
  // the first frame whose outputTimeMs reaches `overlayEnd` (empty: no end).
  // Pictures of other channel counts or depths, or an empty rectangle, are
  // refused with a W line and leave no overlay.
  void SetOverlay(const cv::Rect& rect, const std::shared_ptr<cv::Mat>& picture,
                  const std::shared_ptr<int64_t>& overlayEnd);
  // The same from a frame render's description: its overlay rectangle and
  // picture.
  void SetOverlay(const FrameRenderInfo& info, const std::shared_ptr<int64_t>& overlayEnd) {
    SetOverlay(info.overlayRect, info.overlayPicture, overlayEnd);
  }
  void SetFrameHook(FrameHook hook) { frameHook_ = std::move(hook); }
  void SetOverlayGate(OverlayGate gate) { overlayGate_ = std::move(gate); }

  // The current rendered frame with the n frames to insert before it, for
  // unit time `unitTimeMs` (T) and the rebuilt output timestamps L: up to n
  // interpolated frames with L[0..], then the current frame with L's last
  // entry (plus the converter's extra frames), in output order. The first
  // call after construction or Reset interpolates nothing. An empty L gives
  // no record (I line) and changes nothing.
  std::vector<std::shared_ptr<MediaCVMat>> InsertFrame(const std::shared_ptr<cv::Mat>& frame,
                                                       int32_t n, int64_t unitTimeMs,
                                                       const std::vector<int64_t>& timestamps);
  // Forgets the previous frame and position.
  void Reset();

 private:
  std::vector<cv::Mat> Interpolate(const cv::Mat& current, int32_t n);
  std::shared_ptr<MediaPosition> MakePosition(int64_t mediaTimeMs, double renderTimeMs,
                                              int64_t timestamp) const;
  std::shared_ptr<cv::Mat> FinishFrame(const cv::Mat& frame,
                                       const std::shared_ptr<MediaPosition>& position) const;
  std::shared_ptr<cv::Mat> FinishPacked(const cv::Mat& frame,
                                        const std::shared_ptr<MediaPosition>& position) const;
  std::shared_ptr<cv::Mat> FinishPlanar(const cv::Mat& frame,
                                        const std::shared_ptr<MediaPosition>& position) const;
  int64_t ToMs(int64_t timestamp) const;

  bool cropOn_ = false;
  bool overlayOn_ = false;
  bool panorama_ = false;
  int32_t clipIndex_ = 0;
  int64_t outputOffsetMs_ = 0;
  int64_t frameDurationMs_ = 0;
  AVRational outputTimeBase_{1, 1000};
  int32_t frameLayout_ = 0;
  int32_t marginLeft_ = 0, marginRight_ = 0, marginBottom_ = 0, marginTop_ = 0;
  int64_t settingsValue_ = 0;
  cv::Rect overlayRect_;
  std::shared_ptr<cv::Mat> overlayPicture_;
  std::shared_ptr<std::vector<cv::Mat>> overlayChannels_;  // packed: B, G, R, alpha
  std::shared_ptr<cv::Mat> previousFrame_;
  std::shared_ptr<MediaPosition> previousPosition_;
  std::shared_ptr<int64_t> overlayEnd_;
  std::shared_ptr<Fps25To30> frameRateConverter_;
  // Planar overlay: Y, U and V planes, alpha at full and at half size.
  std::shared_ptr<cv::Mat> overlayY_, overlayU_, overlayV_, overlayAlpha_, overlayAlphaHalf_;
  FrameHook frameHook_;
  OverlayGate overlayGate_;
  std::shared_ptr<rir::FrameInterp> interp_;
};

}  // namespace cor
