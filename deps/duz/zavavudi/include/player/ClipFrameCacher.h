// cor::ClipFrameCacher: the frames of one window of one source file (a clip's
// head or tail around a cut) in the disk cache of cut-scene frames. The
// window is decoded once, every frame stored as a motion-JPEG packet in a
// file of its own and registered in the cut-scene cache index; later
// preparations of a covered window only read the stored frames back.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

extern "C" {
#include <libavutil/rational.h>
}

#include "av_toolbox/any.h"
#include "av_toolbox/error.h"
#include "av_toolbox/media_sample.h"

namespace cor {

struct CacheItem;
class CutscenesDecoder;
class Interrupter;
class SimpleAssetCache;

class ClipFrameCacher {
 public:
  // toKeyFrame: the window runs on past endTime up to and including the first
  // key frame after it. cacheDir: the preview's cache base folder.
  ClipFrameCacher(std::string url, double startTime, double endTime, bool toKeyFrame,
                  std::string cacheDir, std::shared_ptr<Interrupter> interrupter,
                  std::string name, std::map<int, cor::any> options);
  ~ClipFrameCacher();

  ClipFrameCacher(const ClipFrameCacher&) = delete;
  ClipFrameCacher& operator=(const ClipFrameCacher&) = delete;

  // Loads the window from the index, or makes it (reading the source through
  // the asset cache when one is given).
  std::shared_ptr<Error> PrepareCache(const std::shared_ptr<SimpleAssetCache>& assetCache);
  std::shared_ptr<Error> MakeCache(const std::shared_ptr<SimpleAssetCache>& assetCache,
                                   bool hwaccel);

  // The next cached frame, decoded (pts in the set time base); no error and
  // no sample after the last one, until the next Seek or Reset.
  std::shared_ptr<Error> NextSample(std::shared_ptr<MediaSample>& sample);
  // The next sample is the first entry at or after pts (set time base); past
  // the last entry the read position stays.
  void Seek(int64_t pts);
  void Reset();
  // Drops the decoder and the decoded frames not handed out.
  void ReleaseDecoder();

  void SetTimeBase(AVRational tb) { timeBase = tb; }
  AVRational GetTimeBase() const { return timeBase; }
  // These require a prepared window.
  AVRational GetFramerate() const;
  double GetRotate() const;
  // Pts of the first and last entry in the set time base; AV_NOPTS_VALUE
  // when the window holds none.
  int64_t GetStartFramePts() const;
  int64_t GetEndFramePts() const;

  const std::string& GetName() const { return name; }
  // Diagnostics and tests.
  std::shared_ptr<const CacheItem> GetCacheItem() const { return cacheItem_; }

 private:
  void NewDecoder();
  int64_t ToItemTimeBase(int64_t pts) const;
  int64_t FromItemTimeBase(int64_t pts) const;

  std::string url;
  double startTime;
  double endTime;
  bool toKeyFrame;
  AVRational timeBase{1, 1};
  std::string cacheDir;
  std::shared_ptr<Interrupter> interrupter;
  std::shared_ptr<CacheItem> cacheItem_;
  uint64_t readIndex = 0;
  bool flushed = false;
  std::shared_ptr<CutscenesDecoder> decoder;
  std::list<std::shared_ptr<MediaSample>> decodedSamples;
  std::string name;
  std::map<int, cor::any> options;
};

}  // namespace cor
