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
  std::string tag;
  int32_t clipIndex = -1;     // printed as "clip"
  int32_t trackIndex = -1;
  int32_t partIndex = 0;
  double srcTime = -1.0;      // time in the source file, ms; printed as "src"
  double srcTime2 = 0.0;      // second source time from the clip's time mapping
  double sampleTime = -1.0;   // time on the timeline, ms; printed as "sample time"
  double startTime = -1.0;
  double endTime = -1.0;
  uint64_t userData = 0;
  int32_t flags = 0;
  double duration = -1.0;
  uint64_t reserved0 = 0;
  uint64_t reserved1 = 0;
  uint64_t reserved2 = 0;
  std::map<std::string, cor::any> extras;
};

class MediaSample {
 public:
  explicit MediaSample(const std::shared_ptr<AVPacket>& packet);
  explicit MediaSample(const std::shared_ptr<AVFrame>& frame);

  std::shared_ptr<AVPacket> GetPacket() const { return packet_; }
  std::shared_ptr<AVFrame> GetFrame() const { return frame_; }
  std::shared_ptr<MediaSampleMeta> GetMeta() const { return meta_; }
  std::shared_ptr<void> GetAttachment() const { return attachment_; }

  // Same object: nothing. Replacing an existing frame requires equal data[4]
  // (a fatal check otherwise).
  void SetFrame(const std::shared_ptr<AVFrame>& frame);
  void SetAttachment(const std::shared_ptr<void>& attachment) { attachment_ = attachment; }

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
