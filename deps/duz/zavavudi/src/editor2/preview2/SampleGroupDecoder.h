// cor::SampleGroupDecoder: the video frames of one or more source files from
// a start time on, one group of equal-time samples per call. Each source has
// a read-ahead thread of its own. Assets come from, and go back to, the
// preview's asset cache when one is given; assets opened here are registered
// with the preview's interrupter so that an interrupt cancels their loading.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

#include "av_toolbox/any.h"
#include "av_toolbox/error.h"
#include "av_toolbox/media_sample.h"

namespace knife {
template <typename T>
class AutoQueue;
}

namespace cor {

class Interrupter;
class MediaAsset;
class MediaAssetReader;
class MediaAssetReaderFrameOutput;
class SimpleAssetCache;

// Keys of the preview's reader options that the decoder reads.
enum SampleGroupDecoderOption : int {
  kSampleGroupLargeReadBuffer = 7,  // bool: a 30 MiB read buffer
  kSampleGroupDemuxerOption = 10,   // int64: handed to the asset's load
};

class SampleGroupDecoder {
 public:
  struct Data {
    std::shared_ptr<Error> error;
    std::shared_ptr<MediaSample> sample;  // empty at the end of the stream
  };

  SampleGroupDecoder(const std::vector<std::string>& urls, double startTimeMs,
                     std::shared_ptr<Interrupter> interrupter, const std::string& name,
                     bool copyHwFrames, const std::map<int, cor::any>& options,
                     std::shared_ptr<SimpleAssetCache> assetCache);
  ~SampleGroupDecoder();

  SampleGroupDecoder(const SampleGroupDecoder&) = delete;
  SampleGroupDecoder& operator=(const SampleGroupDecoder&) = delete;

  // One sample per source, all with the same pts. No error and an empty group:
  // the end of the stream. A read error sticks.
  std::shared_ptr<Error> NextSamplegGroup(std::vector<std::shared_ptr<MediaSample>>& group);

  // By source index; an index past the last source throws std::out_of_range.
  std::shared_ptr<Error> GetError() const { return error; }
  AVRational GetTimeBase(size_t index) const;
  AVRational GetFramerate(size_t index) const;
  double GetRotate(size_t index) const;

 private:
  struct Source {
    int32_t registrationId = 0;
    std::shared_ptr<MediaAsset> asset;
    std::shared_ptr<MediaAssetReader> reader;
    std::shared_ptr<MediaAssetReaderFrameOutput> output;
    AVRational timeBase{1, 1};
    int64_t startPts = 0;
    bool started = false;
    std::string url;
  };

  std::shared_ptr<Error> OpenSource(const std::string& url, double startTimeMs,
                                    const std::string& name, bool copyHwFrames,
                                    const std::map<int, cor::any>& options);
  Data ReadOne(Source& source);

  std::shared_ptr<Interrupter> interrupter;
  std::shared_ptr<Error> error;
  std::vector<std::shared_ptr<knife::AutoQueue<Data>>> queues;
  std::vector<std::shared_ptr<Source>> sources;
  std::shared_ptr<SimpleAssetCache> assetCache;
};

}  // namespace cor
