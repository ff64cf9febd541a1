/*
 * Both readers produce empty video units that carry nothing but a time, until that time passes the
 * clip's duration; no file is opened. Init builds the synthetic track, so GetVideoTrack is empty
 * before it. The end is an empty unit with no error, and a unit exactly at the duration is still
 * handed out.
 */
#include "exporter/video/ImageReader.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include "av_toolbox/muxer.h"
#include "exporter/util/HardwareFrameFormat.h"
#include "llog/llog.h"

namespace cor {

std::shared_ptr<MediaAssetTrack> NewSyntheticVideoTrack(int32_t width, int32_t height,
                                                        const AVRational& frameRate,
                                                        const AVRational& timeBase) {
  const auto stream = NewVideoStreamDescription(width, height, frameRate, timeBase,
                                                AV_CODEC_ID_H264, HardwareFramePixelFormat());
  return MediaAssetTrack::FromStream(stream.get());
}

ImageReader::ImageReader(int32_t width, int32_t height, int64_t durationMs,
                         const AVRational& frameRate, const AVRational& timeBase,
                         std::shared_ptr<PtsManager> ptsManager)
    : width_(width),
      height_(height),
      durationMs_(durationMs),
      frameRate_(frameRate),
      timeBase_(timeBase),
      ptsManager_(std::move(ptsManager)) {}

std::shared_ptr<Error> ImageReader::Init(const VideoReaderOptions*) {
  track_ = NewSyntheticVideoTrack(width_, height_, frameRate_, timeBase_);
  return nullptr;
}

std::shared_ptr<Error> ImageReader::ReadNextUnit(std::shared_ptr<MediaUnit>& unit) {
  // The manager moves on before its time is read, so the first unit takes the time after the first
  // step. Each call advances it, even past the end.
  ptsManager_->Next();
  const int64_t t = ptsManager_->TimeMs();
  if (t > durationMs_) {
    unit.reset();
    return nullptr;
  }
  unit = std::make_shared<MediaUnit>(kMediaUnitVideo, t);
  return nullptr;
}

ImageToVideoReader::ImageToVideoReader(int32_t width, int32_t height, int32_t fps, int64_t durationMs)
    : fps_(fps), width_(width), height_(height), durationMs_(durationMs) {}

std::shared_ptr<Error> ImageToVideoReader::Init(const VideoReaderOptions*) {
  if (fps_ < 1) LLOG(ERROR) << "image to video reader: frame rate " << fps_ << ", no frames";
  // A rate below 1 becomes 1/1 here, so the track never carries a zero rate.
  track_ = NewSyntheticVideoTrack(width_, height_, AVRational{fps_ < 1 ? 1 : fps_, 1},
                                  AVRational{1, 30000});
  return nullptr;
}

std::shared_ptr<Error> ImageToVideoReader::ReadNextUnit(std::shared_ptr<MediaUnit>& unit) {
  unit.reset();
  if (fps_ < 1) return nullptr;
  // Each time is computed from the count, so truncation does not add up: at 30 fps the units fall
  // at 0, 33, 66 and 100 ms.
  const int64_t t = static_cast<int64_t>(count_ * 1000.0 / fps_);
  ++count_;
  if (t > durationMs_) return nullptr;
  unit = std::make_shared<MediaUnit>(kMediaUnitVideo, t);
  return nullptr;
}

}  // namespace cor
