// Readers of clips without a stream to decode: empty video units (the frame
// render draws each one) at the output frame times over the clip's duration,
// and a synthetic video track of the output's size, rate and time base.
#pragma once

#include <cstdint>
#include <memory>

#include "exporter/util/TimeManager.h"
#include "exporter/video/VideoReader.h"

namespace cor {

// A track description for a stream that lies in no file: H.264 in the
// hardware frame form, of the given size, average rate and time base.
std::shared_ptr<MediaAssetTrack> NewSyntheticVideoTrack(int32_t width, int32_t height,
                                                        const AVRational& frameRate,
                                                        const AVRational& timeBase);

// Unit times from a pts manager at the export's output rate (rounded ms).
class ImageReader : public VideoReader {
 public:
  ImageReader(int32_t width, int32_t height, int64_t durationMs, const AVRational& frameRate,
              const AVRational& timeBase, std::shared_ptr<PtsManager> ptsManager);

  std::shared_ptr<Error> Init(const VideoReaderOptions* options) override;
  std::shared_ptr<Error> ReadNextUnit(std::shared_ptr<MediaUnit>& unit) override;
  std::shared_ptr<MediaAssetTrack> GetVideoTrack() override { return track_; }
  std::shared_ptr<MediaAssetTrack> GetAudioTrack() override { return nullptr; }

 private:
  int32_t width_;
  int32_t height_;
  int64_t durationMs_;
  AVRational frameRate_;
  AVRational timeBase_;
  std::shared_ptr<PtsManager> ptsManager_;
  std::shared_ptr<MediaAssetTrack> track_;
};

// Unit times counted at a whole frame rate (truncated ms).
class ImageToVideoReader : public VideoReader {
 public:
  ImageToVideoReader(int32_t width, int32_t height, int32_t fps, int64_t durationMs);

  // A rate below 1 is logged (E) and the reader then hands out no unit.
  std::shared_ptr<Error> Init(const VideoReaderOptions* options) override;
  std::shared_ptr<Error> ReadNextUnit(std::shared_ptr<MediaUnit>& unit) override;
  std::shared_ptr<MediaAssetTrack> GetVideoTrack() override { return track_; }
  std::shared_ptr<MediaAssetTrack> GetAudioTrack() override { return nullptr; }

 private:
  int32_t fps_;
  int32_t width_;
  int32_t height_;
  int64_t durationMs_;
  int32_t count_ = 0;
  std::shared_ptr<MediaAssetTrack> track_;
};

}  // namespace cor
