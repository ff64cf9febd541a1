// cor::FileClipFrameReader: the decoded samples of one file clip of the
// preview timeline, one after another, for one track kind. It serves them
// from the clip's front cache, its live decoder and its end cache, stamps
// timeline times on them, repeats video frames in slowed stretches and up to
// the clip's end, and fills audio gaps with silence. A worker thread keeps up
// to four samples ahead of the consumer.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

extern "C" {
#include <libavutil/rational.h>
}

#include "av_toolbox/any.h"
#include "av_toolbox/error.h"
#include "av_toolbox/media_asset.h"
#include "av_toolbox/media_sample.h"
#include "av_toolbox/setting_keys.h"
#include "editor2/preview2/SampleCache.h"
#include "player/ClipFrameCacher.h"

namespace knife {
template <typename T>
class AutoQueue;
}

namespace cor {

class DecoderPool;
class FileClip;
class FileSource;
class FrameOutputAdapter;
class Interrupter;
class MediaAssetReaderFrameOutput;
class SimpleAssetCache;
struct VideoDecoderInfo;

inline constexpr const char* kPreview2ErrorDomain = "com.corvana.duz.preview2";
inline constexpr int kVideoDecoderHwaccelReport = 6;  // notifier kind

// Keys of the reader settings copied to the decoder output's settings.
enum ClipReaderSettingKey : int {
  kClipReaderEnableVideoHwaccel = 1,
  kClipReaderCopyVideoHwaccel = 2,
  kClipReaderDecodeThreads = 3,
  kClipReaderSharedEglContext = 20,
  kClipReaderGlVersion = 21,
  kClipReaderExternalHWAccelContext = 22,
  kClipReaderOutputColorRange = 23,
  kClipReaderAndroidPreferSurfaceHwBuffer = 24,
};

class FileClipFrameReader {
 public:
  // (kind, value, flag, domain, description, extra)
  using Notifier = std::function<void(int, int, bool, const std::string&, const std::string&,
                                      const cor::any&)>;

  struct Data {
    std::shared_ptr<Error> error;
    std::shared_ptr<MediaSample> sample;  // empty at the end of the clip
  };

  FileClipFrameReader(std::shared_ptr<FileClip> clip, FileSource* fileSource,
                      DecoderPool* decoderPool, std::map<int, cor::any> settings);
  ~FileClipFrameReader();

  FileClipFrameReader(const FileClipFrameReader&) = delete;
  FileClipFrameReader& operator=(const FileClipFrameReader&) = delete;

  // Video: makes the front and end caches the clip asks for; the front one
  // reads its source through the preview's asset cache when one is given.
  std::shared_ptr<Error> PrepareCache(const std::shared_ptr<SimpleAssetCache>& assetCache);
  std::shared_ptr<Error> Connect();
  // Blocks until the worker has the next item. No error and no sample: the
  // clip has ended. The end and errors repeat until Disconnect.
  std::shared_ptr<Error> NextSample(std::shared_ptr<MediaSample>& sample);
  void Disconnect();
  void ReportSourceStopped();

  FileSource* GetFileSource() const { return fileSource_; }
  std::shared_ptr<FileClip> GetClip() const { return clip_; }
  bool IsConnected() const { return connected_; }

  // Installed by the track reader after construction.
  Notifier notifier_;
  std::shared_ptr<Interrupter> interrupter_;
  std::string cacheText_;  // the preview's cache base folder

  // Diagnostics and tests.
  std::shared_ptr<ClipFrameCacher> GetFrontCacher() const { return frontCacher_; }
  std::shared_ptr<ClipFrameCacher> GetEndCacher() const { return endCacher_; }

 private:
  std::shared_ptr<Error> Prepare();
  std::shared_ptr<Error> ReadNextSampleFromSource(std::shared_ptr<MediaSample>& sample);
  void CloseOutput();
  Data ProduceData(bool* lastOne);
  void ReportDecoderSetting(const VideoDecoderInfo& info);
  std::map<OutputSettingKey, cor::any> MakeOutputSettings() const;

  void StampSample(const std::shared_ptr<MediaSample>& sample, int32_t urlIndex,
                   int32_t urlCount, double srcTimeMs);
  void NextFilledSample(std::shared_ptr<Error>& error, std::shared_ptr<MediaSample>& sample);

  // Start and end rules.
  int64_t StartPts(AVRational timeBase) const;
  bool InEndCacheRange(int64_t pts) const;
  bool IsFrontCached(int64_t pts) const;
  bool StartsInEndCache() const;
  bool IsCachedToEnd() const;
  int64_t EndPts() const;
  int64_t HalfFrame() const { return frameDuration_ / 2; }
  void SetFrameDuration();

  std::shared_ptr<FileClip> clip_;
  FileSource* fileSource_;
  DecoderPool* decoderPool_;
  std::shared_ptr<MediaAssetReaderFrameOutput> outputCache_;
  std::map<int, cor::any> settings_;
  std::shared_ptr<MediaAssetTrack> track_;
  std::shared_ptr<FrameOutputAdapter> outputAdapter_;
  bool failed_ = false;
  bool firstSampleOut_ = false;
  bool connected_ = false;
  bool prepared_ = false;
  bool endDelivered_ = false;
  // Consumer side only: errors reach it through the queue's items.
  std::shared_ptr<Error> lastError_;
  // Worker side: the error of Prepare, returned again within the connection.
  std::shared_ptr<Error> prepareError_;
  std::shared_ptr<knife::AutoQueue<Data>> dataQueue_;
  std::list<std::shared_ptr<MediaSample>> pendingSamples_;
  SampleCache sampleCache_;
  std::shared_ptr<MediaSample> heldSample_;
  bool sourceExhausted_ = false;
  bool endCacheSought_ = false;  // the end cache was positioned in this connection
  int32_t mediaType_ = -1;
  std::string mediaTypeName_;
  std::shared_ptr<ClipFrameCacher> frontCacher_;
  std::shared_ptr<ClipFrameCacher> endCacher_;
  AVRational timeBase_{1, 1};
  AVRational frameRate_{1, 1};
  double rotation_ = 0.0;
  int64_t frameDuration_ = 0;
  int64_t nextPts_ = 0;
};

}  // namespace cor
