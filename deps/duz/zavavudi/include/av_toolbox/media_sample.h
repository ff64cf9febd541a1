// cor::MediaSample: an encoded packet or a decoded frame plus its metadata,
// the unit that travels through the media framework; and cor::VideoSampleGroup,
// the samples of all video parts for one presentation instant.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/frame.h>
}

#include "av_toolbox/any.h"

namespace cor {

struct MediaSampleMeta {
  std::string trackName;
  int32_t clipIndex = -1;        // printed as "clip"
  int32_t urlIndex = -1;
  int32_t urlCount = 0;
  double srcTime = -1.0;         // the frame's pts in source ms; printed as "src"
  double srcTimeMs = 0.0;        // source time from which sampleTime was mapped
  double sampleTime = -1.0;      // time on the timeline, ms; printed as "sample time"
  double repeatOffsetMs = -1.0;  // offset of a shown time from its source frame; -1 none
  double frameIntervalMs = -1.0;
  double rotation = 0.0;         // degrees
  int32_t serialId = 0;  // serial id of the prepare or seek that produced the sample
  // The render engine's image layout of the frame's lens images: 0 both in
  // one picture, 2 each lens in its own stream (the frame group then holds
  // one sample per lens).
  int32_t imageLayout = 0;
  double clipMediaStartMs = -1.0;
  double clipMediaLengthMs = 0.0;
  double startCutscenesMs = 0.0;
  double endCutscenesMs = 0.0;
  std::map<std::string, cor::any> extras;

  // The bool under key in the extras; def when missing.
  bool GetBool(const std::string& key, bool def) const;
  void SetBool(const std::string& key, bool value);
};

class MediaSample {
 public:
  explicit MediaSample(const std::shared_ptr<AVPacket>& packet);
  explicit MediaSample(const std::shared_ptr<AVFrame>& frame);

  std::shared_ptr<AVPacket> GetPacket() const { return packet_; }
  std::shared_ptr<AVFrame> GetFrame() const { return frame_; }
  std::shared_ptr<MediaSampleMeta> GetMeta() const { return meta_; }
  std::shared_ptr<void> GetAttachment() const { return attachment_; }

  // Same object: nothing. Replacing an existing video frame requires equal
  // data[4] (a fatal check otherwise); in audio data[4] is the fifth plane.
  void SetFrame(const std::shared_ptr<AVFrame>& frame);
  void SetAttachment(const std::shared_ptr<void>& attachment) { attachment_ = attachment; }
  // Shares another sample's metadata record (null keeps the current one).
  void SetMeta(const std::shared_ptr<MediaSampleMeta>& meta) {
    if (meta) meta_ = meta;
  }

 private:
  std::shared_ptr<AVPacket> packet_;
  std::shared_ptr<AVFrame> frame_;
  std::shared_ptr<MediaSampleMeta> meta_;
  std::shared_ptr<void> attachment_;
};

std::shared_ptr<MediaSample> NewMediaSampleWithFrame(const std::shared_ptr<AVFrame>& frame);

// The discontinuity marker: one sample with no frame, made once; queues carry
// this very object after a seek and readers compare by pointer.
const std::shared_ptr<MediaSample>& DiscontinuityMediaSample();

class VideoSampleGroup {
 public:
  VideoSampleGroup(const std::vector<std::shared_ptr<MediaSample>>& samples,
                   const std::vector<std::shared_ptr<MediaSample>>& cs_samples);

  // "sample time: 40.000000, clip: 2, src: 1040.000000, format: nv12, part count: 1"
  std::string DebugString() const;

  int32_t index = -1;
  std::vector<std::shared_ptr<MediaSample>> samples;
  std::vector<std::shared_ptr<MediaSample>> csSamples;
};

}  // namespace cor
