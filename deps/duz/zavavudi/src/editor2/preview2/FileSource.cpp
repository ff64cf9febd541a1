/*
 * Opens one media file for the preview and readies a reader at the position where playback begins.
 * Start positions are set first; Prepare then takes the asset from the cache or loads it, builds
 * the reader over the first wanted tracks, seeks and starts reading. Reset clears the prepared
 * state but keeps asset and reader, so the next Prepare seeks again without reopening. `mutex` is
 * held through the whole of Prepare, while assetMutex covers just the publishing of asset_, which
 * lets Interrupt cancel a load in progress. Buffer events take a separate path to the listener,
 * throttled under eventMutex_.
 */
#include "editor2/preview2/FileSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include "llog/llog.h"
#include "llog/stlog.h"
#include "llog/string_printf.h"

namespace cor {

// A missing key and a value of another type both read as false, so the any_cast below cannot
// throw.
bool PreviewOptionTrue(const std::map<int, cor::any>& options, int key) {
  auto itr = options.find(key);
  if (itr == options.end() || itr->second.type() != typeid(bool)) return false;
  return cor::any_cast<bool>(itr->second);
}

// any_cast needs the exact stored type, so int and int64_t are tried separately; other types count
// as no network id.
int64_t PreviewNetworkId(const std::map<int, cor::any>& options) {
  auto itr = options.find(kNetworkId);
  if (itr == options.end()) return kNoNetworkId;
  if (itr->second.type() == typeid(int64_t)) return cor::any_cast<int64_t>(itr->second);
  if (itr->second.type() == typeid(int)) return cor::any_cast<int>(itr->second);
  return kNoNetworkId;
}

namespace {

// INT64_MAX stands for "after the end" in every time base; rescaling it would
// overflow to AV_NOPTS_VALUE, which means "from the start".
int64_t RescaleStartPts(int64_t pts, AVRational from, AVRational to) {
  return pts == INT64_MAX ? INT64_MAX : av_rescale_q(pts, from, to);
}

}  // namespace

FileSource::FileSource(const std::string& url, int64_t mjpegScanLimit, double clipStartTime,
                       bool wantAudio, bool wantVideo, const std::map<int, cor::any>& options)
    : url_(url), mjpegScanLimit(mjpegScanLimit), clipStartTime(clipStartTime),
      wantAudio(wantAudio), wantVideo(wantVideo), options(options),
      lastEventTime(std::chrono::steady_clock::now()) {}

FileSource::~FileSource() {
  assetCache.reset();
  listener = nullptr;
  lastError.reset();
  reader.reset();
  asset_.reset();
}

// The clock must be callable, as it is invoked here at once. Restarting lastEventTime from it
// keeps the throttle from comparing times of two different clocks.
void FileSource::SetClockForTesting(std::function<std::chrono::steady_clock::time_point()> clock) {
  std::lock_guard<std::mutex> lock(eventMutex_);
  clock_ = std::move(clock);
  lastEventTime = clock_();
}

void FileSource::SetAssetCache(std::shared_ptr<SimpleAssetCache> cache) {
  assetCache = std::move(cache);
}

// With both types wanted, video drives, and seek times or resets sent for audio leave the stored
// seek time alone.
bool FileSource::IsDrivingMediaType(int mediaType) const {
  if (mediaType == AVMEDIA_TYPE_VIDEO) return wantVideo;
  if (mediaType == AVMEDIA_TYPE_AUDIO) return wantAudio && !wantVideo;
  return false;
}

// A repeated call returns the first call's result, errors included, until Reset clears `prepared`.
std::shared_ptr<Error> FileSource::Prepare() {
  std::lock_guard<std::mutex> lock(mutex);
  if (prepared) return lastError;
  prepared = true;
  const bool readBuffer = PreviewOptionTrue(options, kEnableReadBuffer);
  const bool reportEvents = readBuffer && PreviewOptionTrue(options, kReportBufferEvents);
  auto bufferListener = [this](BufferIOCBType type, int value, cor::any data) {
    OnBufferIOEvent(type, value, data);
  };
  if (assetCache && !asset_) {
    std::shared_ptr<MediaAsset> cached = assetCache->Take(url_);
    if (cached) {
      LLOG(INFO) << "clip: " << clipIndex << " take asset from cache. url: " << url_;
      if (reportEvents) cached->SetBufferEventListener(bufferListener);
      std::lock_guard<std::mutex> openLock(assetMutex);
      asset_ = cached;
    }
  }
  if (asset_) {
    CHECK_EQ(asset_->GetUrl(), url_);
  } else {
    PerformanceTrackingObj timer("FileSource prepare: load clip: " + url_);
    std::shared_ptr<MediaAsset> asset;
    {
      std::lock_guard<std::mutex> openLock(assetMutex);
      // Tested under the same lock that publishes asset_: an Interrupt either came earlier and is
      // seen here, or comes later and finds an asset to cancel.
      if (interrupted) {
        lastError = MakeError(-1, kFileSourceErrorDomain, "prepare interrupted");
        return lastError;
      }
      asset = std::make_shared<MediaAsset>(url_, mjpegScanLimit);
      asset->SetEnableMjpegDemuxer(true);
      asset->SetFastParse(true);
      if (readBuffer) {
        asset->SetReadBufferOptions(kPreviewReadBufferSize, kPreviewReadBufferReserve, nullptr);
        if (reportEvents) asset->SetBufferEventListener(bufferListener);
      }
      asset_ = asset;
    }
    // Runs with assetMutex released so that Interrupt can get in; `mutex` stays held, so GetAsset
    // and GetReader wait for the load.
    lastError = asset->Load(PreviewNetworkId(options));
    if (lastError) {
      std::lock_guard<std::mutex> openLock(assetMutex);
      // Dropping the failed asset makes a Prepare after Reset open the file anew.
      asset_.reset();
      return lastError;
    }
  }
  auto videoTracks = asset_->GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO);
  auto audioTracks = asset_->GetTracksWithMediaType(AVMEDIA_TYPE_AUDIO);
  if (!reader) {
    std::set<int> ids;
    if (wantVideo && !videoTracks.empty()) ids.insert(videoTracks.front()->stream_index);
    if (wantAudio && !audioTracks.empty()) ids.insert(audioTracks.front()->stream_index);
    reader = std::make_shared<PreviewerAssetReader>(asset_, ids);
  }
  int drivingIndex = -1;
  AVRational drivingTimeBase{1, 1};
  if (!videoTracks.empty() && wantVideo) {
    drivingIndex = videoTracks.front()->stream_index;
    drivingTimeBase = videoTracks.front()->time_base;
  } else if (!audioTracks.empty()) {
    drivingIndex = audioTracks.front()->stream_index;
    drivingTimeBase = audioTracks.front()->time_base;
  }
  // An explicit seek time wins over the clip's start; both are in milliseconds.
  double t = seekTimeSet ? seekTime : clipStartTime;
  if (trackStartPts != AV_NOPTS_VALUE && !videoTracks.empty()) {
    const auto& vt = videoTracks.front();
    int64_t startInVideo = RescaleStartPts(trackStartPts, trackStartTimeBase, vt->time_base);
    if (reader->HasSink(vt->stream_index)) reader->SetTrackStartPts(vt->stream_index, startInVideo);
    // Without audio the seek can jump ahead to the video's start pts; with audio it stays put, as
    // the sound before that point would be skipped. For example, pts 90000 in 1/90000 is 1000 ms,
    // so t = 400 becomes 1000. INT64_MAX is a marker and not a time, so it is left out.
    if (!wantAudio && trackStartPts != INT64_MAX) {
      double startMs = static_cast<double>(
          av_rescale_q(trackStartPts, trackStartTimeBase, AVRational{1, 1000000000}) / 1000000);
      t = std::max(t, startMs);
    }
  }
  reader->keyFramesOnly = keyFramesOnly;
  {
    PerformanceTrackingObj timer(
        StringPrintf("prepare: seek clip: %s, timestamp: %f", url_.c_str(), t));
    // Milliseconds go through microseconds to keep fractions: 1500.5 ms is 1500500 us, or 135045
    // in a 1/90000 time base. The backward flag picks a key frame at or before the target, from
    // which decoding can begin.
    lastError = reader->SeekTo(
        drivingIndex,
        av_rescale_q(std::llround(t * 1000), AVRational{1, 1000000}, drivingTimeBase),
        AVSEEK_FLAG_BACKWARD);
  }
  if (!lastError) lastError = reader->StartReading();
  return lastError;
}

void FileSource::SetSeekTime(double ms, int mediaType) {
  if (prepared) LLOG(ERROR) << "source prepared, set seek time is invalid: " << ms;
  if (IsDrivingMediaType(mediaType)) {
    seekTime = ms;
    seekTimeSet = true;
  }
}

void FileSource::Reset(int mediaType) {
  std::lock_guard<std::mutex> lock(mutex);
  prepared = false;
  if (IsDrivingMediaType(mediaType)) seekTimeSet = false;
  if (reader) reader->Reset();
  if (mediaType == AVMEDIA_TYPE_VIDEO) trackStartPts = AV_NOPTS_VALUE;
}

// The value is stored for the next Prepare and also applied at once to an existing reader.
void FileSource::SetTrackStartPts(int64_t pts, AVRational timeBase) {
  std::lock_guard<std::mutex> lock(mutex);
  trackStartPts = pts;
  trackStartTimeBase = timeBase;
  if (!reader || !asset_) return;
  auto videoTracks = asset_->GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO);
  if (videoTracks.empty()) return;
  const auto& vt = videoTracks.front();
  if (reader->HasSink(vt->stream_index))
    reader->SetTrackStartPts(vt->stream_index, RescaleStartPts(pts, timeBase, vt->time_base));
}

void FileSource::SetTrackStartPtsToEnd() { SetTrackStartPts(INT64_MAX, AVRational{1, 1}); }

// Takes assetMutex and not `mutex`, which Prepare holds during the load this call has to cut
// short.
void FileSource::Interrupt() {
  std::lock_guard<std::mutex> openLock(assetMutex);
  interrupted = true;
  if (asset_) asset_->CancelLoading();
}

void FileSource::OnOutputDisconnected(int) {
  ++stoppedReports_;
  std::lock_guard<std::mutex> lock(mutex);
  if (!asset_) return;
  ++disconnectCount;
  // The buffer is released when the last wanted output has gone: with audio and video, the first
  // call leaves the count at 1 and the second releases and starts again from 0.
  const int wanted = (wantAudio ? 1 : 0) + (wantVideo ? 1 : 0);
  if (disconnectCount >= wanted) {
    asset_->ReleaseBuffer(wanted);
    disconnectCount = 0;
  }
}

void FileSource::ResetStoppedReaderCount() {
  std::lock_guard<std::mutex> lock(mutex);
  disconnectCount = 0;
}

std::shared_ptr<MediaAsset> FileSource::GetAsset() {
  std::lock_guard<std::mutex> lock(mutex);
  return asset_;
}

std::shared_ptr<PreviewerAssetReader> FileSource::GetReader() {
  std::lock_guard<std::mutex> lock(mutex);
  return reader;
}

std::string FileSource::GetUrl() {
  std::lock_guard<std::mutex> lock(mutex);
  return url_;
}

void FileSource::OnBufferIOEvent(BufferIOCBType type, int value, cor::any) {
  if (interrupted || !listener) return;
  // Values below 5 pass unthrottled and leave the timer alone; higher ones need 50 ms since the
  // last one let through. After one at 0 ms, an event at 30 ms is dropped and one at 60 ms passes.
  if (value >= 5) {
    std::lock_guard<std::mutex> lock(eventMutex_);
    auto now = clock_ ? clock_() : std::chrono::steady_clock::now();
    if (now - lastEventTime < std::chrono::milliseconds(50)) return;
    lastEventTime = now;
  }
  auto event = std::make_shared<BufferIOSourceEvent>();
  event->type = type;
  event->value = value;
  event->clipIndex = clipIndex;
  event->partIndex = partIndex;
  // Called after eventMutex_ is released, so a slow listener does not hold up other events.
  listener(event);
}

}  // namespace cor
