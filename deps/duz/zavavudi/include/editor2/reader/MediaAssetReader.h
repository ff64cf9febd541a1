// cor::MediaAssetReader: the pull reader over one loaded media asset. Outputs
// (one per track) ask it for their track's packets; packets of other tracks
// read meanwhile wait in per-track sinks.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "av_toolbox/error.h"
#include "av_toolbox/media_asset.h"
#include "av_toolbox/media_sample.h"

namespace cor {

class MediaAssetReaderOutput;

inline constexpr const char* kMediaAssetReaderErrorDomain = "com.corvana.duz.MediaAssetReader";

// A packet source for reader outputs.
class IMediaAssetReader {
 public:
  virtual std::shared_ptr<Error> AppendOutputSample(
      int stream_index, std::vector<std::shared_ptr<MediaSample>>& out) = 0;
  virtual bool IsTrackEnded(int stream_index) = 0;
  virtual ~IMediaAssetReader() = default;
};

class MediaAssetReader : public IMediaAssetReader,
                         public std::enable_shared_from_this<MediaAssetReader> {
 public:
  // Packets parked for a track without an output: at most this many minus one.
  static constexpr size_t kUnattachedSinkLimit = 100;
  // Packets parked for a track whose output is not pulled: beyond this many
  // the oldest are dropped up to the next key frame and a discontinuity
  // marker takes their place, so memory stays bounded.
  static constexpr size_t kDefaultAttachedSinkLimit = 4096;

  struct Sink {
    bool hasOutput = false;
    bool read = false;
    std::shared_ptr<Error> error;
    std::list<std::shared_ptr<MediaSample>> samples;
    std::mutex mutex;
  };

  explicit MediaAssetReader(std::shared_ptr<MediaAsset> asset);
  ~MediaAssetReader() override;

  void AddOutput(const std::shared_ptr<MediaAssetReaderOutput>& output);
  void RemoveOutput(const std::shared_ptr<MediaAssetReaderOutput>& output);
  std::shared_ptr<Error> StartReading();
  std::shared_ptr<Error> SeekTo(int stream_index, int64_t timestamp, int flags);
  std::shared_ptr<Error> AppendOutputSample(
      int stream_index, std::vector<std::shared_ptr<MediaSample>>& out) override;
  bool IsTrackEnded(int stream_index) override;
  void DiscardTrack(int stream_index);
  void Cancel();

  void SetAttachedSinkLimit(size_t limit);
  int GetState();
  // Diagnostics: packets parked for a track (0 without a sink).
  size_t GetSinkSampleCount(int stream_index);

 private:
  int32_t state = 0;
  std::set<int> discardedTracks;
  bool eof = false;
  std::shared_ptr<MediaAsset> asset;
  std::map<int, std::shared_ptr<Sink>> sinks;
  std::mutex sinksMutex;
  std::mutex readMutex;
  size_t attachedSinkLimit = kDefaultAttachedSinkLimit;  // guarded by readMutex
};

}  // namespace cor
