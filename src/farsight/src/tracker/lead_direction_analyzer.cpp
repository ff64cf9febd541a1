/*
 * Feeds grey lens pictures and the stabilizer's rotation for each frame to a direction detector,
 * then asks it for a direction at each frame time. init creates the detector from the offset, and
 * analyzeFrame also needs a stabilizer, which init does not set. Only the times of frames handed
 * to the detector are recorded, and getResult queries exactly those. The grey conversion keeps a
 * scratch picture between frames to avoid converting rows that the resize would ignore.
 */
#include "farsight/tracker/lead_direction_analyzer.h"

#include <Stabilization/SequenceStabilizer.h>
#include <av_toolbox/media_sample.h>
#include <gyrostab/vo/AutoDirectionSystem.h>
#include <llog/llog.h>

#include <libyuv.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <stdexcept>

#include "analyzer_frames.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace atelier {
namespace {

constexpr int kDetectorSide = 576;

// The source rows a bilinear cv::resize from `rows` to `size.height` rows
// reads: two a destination row, at the offset OpenCV computes.
std::vector<bool> rowsReadByResize(int rows, int height) {
  std::vector<bool> read(static_cast<size_t>(rows), false);
  // Written as the reciprocal of the inverse ratio to follow OpenCV's own rounding; a different
  // rounding could mark the wrong row at a boundary.
  const double scale = 1.0 / (static_cast<double>(height) / rows);
  for (int dy = 0; dy < height; ++dy) {
    // Shrinking 8 rows to 2 gives a scale of 4: row 0 maps to 1.5 and reads rows 1 and 2, row 1
    // maps to 5.5 and reads 5 and 6, and the other four are skipped. Up to a scale of 2 every row
    // is still read.
    const int sy = cvFloor(static_cast<float>((dy + 0.5) * scale - 0.5));
    for (int k = 0; k < 2; ++k) read[static_cast<size_t>(std::clamp(sy + k, 0, rows - 1))] = true;
  }
  return read;
}

// The frame in grey resized (bilinear) to `size`: its BGR picture turned
// grey, then resized. A 4:2:0 frame shrunk is converted only on the rows the
// resize reads, into `rows` (kept from frame to frame, its other rows left as
// they are), which gives the same bytes at a fraction of the work.
cv::Mat grey(const std::shared_ptr<cor::MediaSample>& sample, cv::Size size, cv::Mat& rows) {
  const AVFrame* frame = sample ? sample->GetFrame().get() : nullptr;
  if (!frame) return {};
  const bool planar = frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P;
  cv::Mat g;
  // The row shortcut is taken only when both dimensions shrink; an equal or smaller side, or
  // another pixel format, goes through the full conversion.
  if (!planar || frame->width <= size.width || frame->height <= size.height) {
    const cv::Mat bgr = sampleToBgr(sample);
    if (bgr.empty()) return {};
    cv::cvtColor(bgr, g, cv::COLOR_BGR2GRAY);
    cv::resize(g, g, size, 0, 0, cv::INTER_LINEAR);
    return g;
  }
  const int w = frame->width, h = frame->height;
  // create keeps the existing buffer while size and type stay the same. Unconverted rows may hold
  // old or unset bytes, which is harmless only because rowsReadByResize marks each row the resize
  // below touches.
  rows.create(h, w, CV_8UC1);
  cv::Mat bgr(1, w, CV_8UC3);
  const std::vector<bool> read = rowsReadByResize(h, size.height);
  const uint8_t* const* d = frame->data;
  const int* s = frame->linesize;
  for (int y = 0; y < h; ++y) {
    if (!read[static_cast<size_t>(y)]) continue;
    const uint8_t* yRow = d[0] + static_cast<ptrdiff_t>(y) * s[0];
    // In 4:2:0 two luma rows share one chroma row: rows 6 and 7 both use chroma row 3.
    const uint8_t* uRow = d[1] + static_cast<ptrdiff_t>(y / 2) * s[1];
    const uint8_t* vRow = d[2] + static_cast<ptrdiff_t>(y / 2) * s[2];
    const int step = static_cast<int>(bgr.step[0]);
    // The J format carries full-range values and the other limited-range ones, so each needs its
    // own conversion to keep the grey levels right. libyuv's RGB24 lies in memory as B, G, R,
    // which suits the BGR2GRAY step.
    if (frame->format == AV_PIX_FMT_YUVJ420P)
      libyuv::J420ToRGB24(yRow, s[0], uRow, s[1], vRow, s[2], bgr.data, step, w, 1);
    else
      libyuv::I420ToRGB24(yRow, s[0], uRow, s[1], vRow, s[2], bgr.data, step, w, 1);
    // A header onto the scratch picture: its size and type already match the output, so cvtColor
    // writes straight into that row.
    cv::Mat out = rows.row(y);
    cv::cvtColor(bgr, out, cv::COLOR_BGR2GRAY);
  }
  cv::resize(rows, g, size, 0, 0, cv::INTER_LINEAR);
  return g;
}

}  // namespace

std::vector<cv::Mat> LeadDirectionAnalyzer::lensImages(const std::shared_ptr<cor::VideoSampleGroup>& group) {
  cv::Mat rows;
  return lensImages(group, rows);
}

// Gives two pictures, one, or none on failure. The scratch `rows` can serve both lenses in turn
// because each resized picture has its own memory.
std::vector<cv::Mat> LeadDirectionAnalyzer::lensImages(const std::shared_ptr<cor::VideoSampleGroup>& group,
                                                       cv::Mat& rows) {
  std::vector<cv::Mat> images;
  if (!group || group->samples.empty()) return images;
  const cv::Size lens(kLensSide, kLensSide);
  if (group->samples.size() >= 2) {
    for (size_t i = 0; i < 2; ++i) {
      cv::Mat g = grey(group->samples[i], lens, rows);
      // If either lens fails the whole group is given up, so a two-sample group never yields a
      // single picture.
      if (g.empty()) return {};
      images.push_back(g);
    }
    return images;
  }
  const auto& sample = group->samples.front();
  const AVFrame* frame = sample ? sample->GetFrame().get() : nullptr;
  if (!frame) return images;
  // A square frame is taken as one lens; a frame of any other shape is treated as two lenses side
  // by side.
  if (frame->width == frame->height) {
    cv::Mat g = grey(sample, lens, rows);
    if (!g.empty()) images.push_back(g);
    return images;
  }
  const cv::Mat both = grey(sample, cv::Size(2 * kLensSide, kLensSide), rows);
  if (both.empty()) return images;
  // clone gives each half its own continuous buffer instead of a view into the double-width
  // picture.
  images.push_back(both(cv::Rect(0, 0, kLensSide, kLensSide)).clone());
  images.push_back(both(cv::Rect(kLensSide, 0, kLensSide, kLensSide)).clone());
  return images;
}

bool LeadDirectionAnalyzer::init(const AnalyzerOptions& options) {
  options_ = options;
  if (options_.offset.empty()) {
    LLOG(ERROR) << "Failed to init LeadDirectionAnalyzer instance, offset is empty!!!";
    return false;
  }
  try {
    direction_detector_ = std::make_shared<cor::autodirection::System>(options_.offset, kDetectorSide, kDetectorSide);
  } catch (const std::exception& e) {
    LLOG(ERROR) << "Failed to create direction detector!!! " << e.what();
    direction_detector_.reset();
    return false;
  }
  // The system can be constructed and still lack its inner detector, so this is checked apart from
  // the exception. Resetting the pointer makes analyzeFrame and getResult stop early.
  if (!direction_detector_->detector) {
    LLOG(ERROR) << "Failed to create direction detector!!!";
    direction_detector_.reset();
    return false;
  }
  return true;
}

void LeadDirectionAnalyzer::analyzeFrame(const std::shared_ptr<cor::VideoSampleGroup>& group, int64_t time) {
  if (!stabilizer_ || !group) {
    LLOG(ERROR) << "sequence stabilizer or sample group is empty!!! Direction tracker return immediately!!!";
    return;
  }
  if (!direction_detector_) return;
  const std::vector<cv::Mat> images = lensImages(group, grey_rows_);
  if (images.empty()) return;
  const double t = static_cast<double>(time);
  std::vector<cor::FramePtr> frames;
  // All lens pictures of one group carry the same time, the one the stabilizer is asked about.
  for (const cv::Mat& image : images) frames.push_back(std::make_shared<cor::Frame>(image, t));
  const glm::quat q = stabilizer_->GetStabilizedQuaternion(t);
  // Eigen's constructor takes w first, so the components are passed by name.
  direction_detector_->processFrames(frames, Eigen::Quaterniond(q.w, q.x, q.y, q.z));
  // Recorded last, so each stored time has been through processFrames before getResult asks about
  // it.
  records_.push_back(time);
}

std::shared_ptr<DetectedObjects> LeadDirectionAnalyzer::getResult() {
  if (records_.empty() || !direction_detector_) return nullptr;
  auto result = std::make_shared<DetectedObjects>();
  result->video_duration = options_.duration;
  auto sequence = std::make_shared<DetectedObject>();
  sequence->ti = kSequenceId;
  sequence->tsc = static_cast<int32_t>(records_.size());
  sequence->st = records_.front();
  sequence->et = records_.back();
  for (const int64_t t : records_) {
    // Angles are fetched here rather than during analysis. x and y then fill the same argument
    // places as longitude and colatitude in HeroFollowTracker::resultOf.
    const Eigen::Vector2d angles = direction_detector_->GetDirectionAngles(static_cast<double>(t), false);
    auto state = std::make_shared<ObjectState>();
    state->t = t;
    state->o = orientationFromAngles(static_cast<float>(angles.x()), static_cast<float>(angles.y()));
    sequence->ss.push_back(std::move(state));
  }
  result->sequences.push_back(std::move(sequence));
  return result;
}

}  // namespace atelier
