// cor::FileSource: one URL of one clip of the preview timeline. Opens the file
// once, on first demand, keeps the asset and its previewer asset reader, and
// on every (re)start positions the reader where playback of the clip begins.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/rational.h>
}

#include "av_toolbox/any.h"
#include "av_toolbox/error.h"
#include "av_toolbox/io_source.h"
#include "av_toolbox/media_asset.h"
#include "editor2/preview2/PreviewerAssetReader.h"
#include "editor2/preview2/SimpleAssetCache.h"

namespace cor {

inline constexpr const char* kFileSourceErrorDomain = "com.corvana.duz.FileSource";

// Keys of the preview option map read by the sources.
enum PreviewOptionKey : int {
  kEnableReadBuffer = 7,     // bool
  kReportBufferEvents = 8,   // bool
  kNetworkId = 10,           // int64
};

inline constexpr int kPreviewReadBufferSize = 31457280;
inline constexpr int kPreviewReadBufferReserve = 2097152;

struct BufferIOSourceEvent {
  BufferIOCBType type = kBufferIOProgress;
  int value = 0;
  int clipIndex = 0;
  int partIndex = 0;
};

using BufferIOSourceListener = std::function<void(const std::shared_ptr<BufferIOSourceEvent>&)>;

// Option lookups: a key counts only when present with the expected type.
bool PreviewOptionTrue(const std::map<int, cor::any>& options, int key);
int64_t PreviewNetworkId(const std::map<int, cor::any>& options);

class FileSource {
 public:
  FileSource(const std::string& url, int64_t mjpegScanLimit, double clipStartTime, bool wantAudio,
             bool wantVideo, const std::map<int, cor::any>& options);
  ~FileSource();

  void SetAssetCache(std::shared_ptr<SimpleAssetCache> cache);
  std::shared_ptr<Error> Prepare();
  void SetSeekTime(double ms, int mediaType);
  void Reset(int mediaType);
  void SetTrackStartPts(int64_t pts, AVRational timeBase);
  void SetTrackStartPtsToEnd();
  void Interrupt();
  void OnOutputDisconnected(int mediaType);
  // How often a reader reported its output stopped (OnOutputDisconnected).
  int GetStoppedReportCount() const { return stoppedReports_.load(); }
  // A new connection of a clip reader starts the stopped-reader count anew.
  void ResetStoppedReaderCount();
  std::shared_ptr<MediaAsset> GetAsset();
  std::shared_ptr<PreviewerAssetReader> GetReader();
  std::string GetUrl();
  double GetStartTime() const { return seekTimeSet ? seekTime : clipStartTime; }
  double GetClipStartTime() const { return clipStartTime; }
  bool IsDrivingMediaType(int mediaType) const;
  void OnBufferIOEvent(BufferIOCBType type, int value, cor::any data);

  // Set by the source manager after construction.
  void SetListener(BufferIOSourceListener l) { listener = std::move(l); }
  void SetClipIndex(int index) { clipIndex = index; }
  void SetPartIndex(int index) { partIndex = index; }
  int GetClipIndex() const { return clipIndex; }
  int GetPartIndex() const { return partIndex; }
  bool WantsAudio() const { return wantAudio; }
  bool WantsVideo() const { return wantVideo; }
  int64_t GetMjpegScanLimit() const { return mjpegScanLimit; }
  std::shared_ptr<SimpleAssetCache> GetAssetCache() const { return assetCache; }
  bool HasListener() const { return static_cast<bool>(listener); }

  // Time source of the buffering-event throttle (the steady clock by default).
  void SetClockForTesting(std::function<std::chrono::steady_clock::time_point()> clock);

  // Handed to the reader at each prepare; set by the video track reader.
  bool keyFramesOnly = false;

 private:
  std::string url_;
  int64_t mjpegScanLimit;
  double clipStartTime;
  bool seekTimeSet = false;
  double seekTime = 0.0;
  bool wantAudio;
  bool wantVideo;
  std::map<int, cor::any> options;
  int64_t trackStartPts = AV_NOPTS_VALUE;
  AVRational trackStartTimeBase{1, 1};
  std::mutex mutex;  // prepare lock
  std::shared_ptr<MediaAsset> asset_;
  std::shared_ptr<PreviewerAssetReader> reader;
  bool prepared = false;
  std::shared_ptr<Error> lastError;
  std::mutex assetMutex;  // open lock
  std::atomic<bool> interrupted{false};
  int disconnectCount = 0;
  std::atomic<int> stoppedReports_{0};
  BufferIOSourceListener listener;
  std::atomic<int> clipIndex{0};
  int partIndex = 0;
  std::mutex eventMutex_;  // lastEventTime: read-ahead and reading threads
  std::chrono::steady_clock::time_point lastEventTime;
  std::function<std::chrono::steady_clock::time_point()> clock_;
  std::shared_ptr<SimpleAssetCache> assetCache;
};

}  // namespace cor
