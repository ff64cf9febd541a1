/*
 * Reads packets from one shared MediaAsset and hands them out per track. AppendOutputSample serves
 * a track from its sink's cache when it can; otherwise it reads the asset under the reader mutex,
 * while ProccessSample picks out the requested track's packet and caches those of other tracks
 * that have an output. Code that needs both locks takes the reader mutex before a sink mutex. A
 * track needs AddOutput before it can be read, and once every sink is closed Reset makes them all
 * usable again.
 */
#include "editor2/preview2/PreviewerAssetReader.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavformat/avformat.h>
}

#include "llog/llog.h"

namespace cor {

namespace {

const char* MediaTypeName(int type) {
  const char* name = av_get_media_type_string(static_cast<AVMediaType>(type));
  return name ? name : "unknown";
}

}  // namespace

PreviewerAssetReader::PreviewerAssetReader(std::shared_ptr<MediaAsset> asset, std::set<int> trackIds)
    : asset_(std::move(asset)) {
  const auto& tracks = asset_->GetTracks();
  for (int id : trackIds) {
    auto sink = std::make_shared<Sink>();
    sink->streamIndex = id;
    // An id serves both as index into the asset's track list and as key of its sink. An id out of
    // range still gets a sink, but no media type is looked up for it.
    if (id >= 0 && id < static_cast<int>(tracks.size())) sink->mediaType = tracks[id]->media_type;
    sinks_[id] = sink;
    LLOG(VERBOSE) << "track id: " << id << ", type: " << MediaTypeName(sink->mediaType);
    if (sink->mediaType == AVMEDIA_TYPE_VIDEO) videoTrackIndex = tracks[id]->stream_index;
  }
}

PreviewerAssetReader::~PreviewerAssetReader() = default;

void PreviewerAssetReader::AddOutput(const std::shared_ptr<MediaAssetReaderOutput>& output,
                                     std::vector<TimeScale> timeScales) {
  std::shared_ptr<MediaAssetTrack> track = output->GetTrack();
  int index = track ? track->stream_index : -1;
  auto itr = sinks_.find(index);
  CHECK(itr != sinks_.end()) << "reader add output for invalid track: " << index;
  Sink* sink = itr->second.get();
  {
    std::lock_guard<std::mutex> lock(sink->mutex);
    CHECK(!sink->closed) << "sink of track: " << index << " is closed";
    sink->track = track;
    sink->timeScales = std::move(timeScales);
    sink->timeBase = track->time_base;
    // A rate with numerator 0 becomes 1.0, so the seek policy can divide by frameRate.
    sink->frameRate = track->frame_rate.num == 0
                          ? 1.0
                          : static_cast<double>(track->frame_rate.num) / track->frame_rate.den;
    sink->connected = true;
    // A seek moves the asset for all tracks at once, so the frame-skipping mode is chosen only
    // when this is the sole track of the reader.
    sink->allKeyFrames = track->codec_id == AV_CODEC_ID_MJPEG && sinks_.size() == 1;
  }
  // The output receives a weak reference and so does not keep the reader alive. shared_from_this
  // needs a reader already owned by a shared_ptr.
  output->AttachReader(std::weak_ptr<IMediaAssetReader>(shared_from_this()));
}

void PreviewerAssetReader::RemoveOutput(const std::shared_ptr<MediaAssetReaderOutput>& output) {
  std::shared_ptr<MediaAssetTrack> track = output->GetTrack();
  int index = track ? track->stream_index : -1;
  auto itr = sinks_.find(index);
  CHECK(itr != sinks_.end()) << "reader remove output for invalid track: " << index;
  {
    Sink* sink = itr->second.get();
    std::lock_guard<std::mutex> lock(sink->mutex);
    sink->cachedPackets.clear();
    sink->connected = false;
    sink->started = false;
    sink->track.reset();
    // A closed sink fails the CHECK in AddOutput until Reset reopens it.
    sink->closed = true;
  }
  output->DetachReader();
  bool anyOpen = false;
  for (auto& [id, sink] : sinks_) {
    std::lock_guard<std::mutex> lock(sink->mutex);
    if (!sink->closed) anyOpen = true;
  }
  // No sink lock is held at this point; Reset takes the reader mutex first and then each sink
  // mutex, so calling it under a sink lock would reverse the order.
  if (!anyOpen) {
    LLOG(VERBOSE) << "asset reader all consumer removed";
    Reset();
  }
}

// The caller holds the sink's mutex. Handing out the whole batch also marks the sink started, so
// packets that follow are accepted without waiting for a key frame.
bool PreviewerAssetReader::TakeCached(Sink* sink, std::vector<std::shared_ptr<MediaSample>>& out) {
  if (sink->cachedPackets.empty()) return false;
  for (auto& packet : sink->cachedPackets) out.push_back(packet);
  sink->cachedPackets.clear();
  sink->started = true;
  return true;
}

// Success with nothing appended to out means end of file. An unknown or disconnected track gets an
// error instead.
std::shared_ptr<Error> PreviewerAssetReader::AppendOutputSample(
    int trackIndex, std::vector<std::shared_ptr<MediaSample>>& out) {
  auto itr = sinks_.find(trackIndex);
  if (itr == sinks_.end())
    return MakeError(-1, kPreviewerAssetReaderErrorDomain, "output not add to reader");
  Sink* sink = itr->second.get();
  {
    std::lock_guard<std::mutex> lock(sink->mutex);
    if (!sink->connected)
      return MakeError(-1, kPreviewerAssetReaderErrorDomain, "output not add to reader");
    // This first look needs only the sink's mutex, so a track with cached packets does not wait
    // for a read that another thread has in progress.
    if (TakeCached(sink, out)) return nullptr;
  }
  std::lock_guard<std::mutex> readerLock(mutex);
  bool requestedIsVideo;
  {
    std::lock_guard<std::mutex> lock(sink->mutex);
    // While this thread waited for the reader mutex, another track's read may have cached packets
    // for this sink. Looking again before the eof test also delivers packets left over when the
    // file has ended.
    if (TakeCached(sink, out)) return nullptr;
    requestedIsVideo = sink->mediaType == AVMEDIA_TYPE_VIDEO;
  }
  if (eof) return nullptr;
  for (;;) {
    std::shared_ptr<MediaSample> sample;
    std::shared_ptr<Error> error = asset_->ReadPacket(sample);
    if (!error) {
      if (sample && sample->GetPacket() && ProccessSample(trackIndex, requestedIsVideo, sample)) {
        out.push_back(sample);
        return nullptr;
      }
      // Empty samples, packets of other tracks and dropped packets all end up here, so one call
      // may read many packets.
      continue;
    }
    if (error->code == AVERROR_EOF) {
      eof = true;
      state = 2;
      return nullptr;
    }
    state = 3;
    return error;
  }
}

// Runs under the reader mutex and returns true only when the sample belongs to the requested track
// and should go out now. With track 0 requested, a packet of track 1 is at most cached, and the
// result is false.
bool PreviewerAssetReader::ProccessSample(int trackIndex, bool requestedIsVideo,
                                          const std::shared_ptr<MediaSample>& sample) {
  const AVPacket* packet = sample->GetPacket().get();
  const int streamIndex = packet->stream_index;
  const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
  const int64_t pts = packet->pts;
  auto itr = sinks_.find(streamIndex);
  if (itr == sinks_.end()) return false;
  Sink* sink = itr->second.get();
  std::lock_guard<std::mutex> lock(sink->mutex);
  if (streamIndex == trackIndex) {
    // Output begins on a key frame not earlier than startPts. With startPts 100, a key frame at 80
    // is skipped, and one at 120 is taken with a warning.
    if (!sink->started) {
      if (!key) return false;
      if (sink->startPts != AV_NOPTS_VALUE) {
        if (pts < sink->startPts) return false;
        if (pts > sink->startPts) {
          LLOG(WARNING) << MediaTypeName(sink->mediaType) << " track "
                        << " expect start from key frame: " << sink->startPts
                        << ", but now start from: " << pts;
        }
      }
    }
    sink->started = true;
    bool drop = false;
    SeekForNextPacketIfNecessary(sample, requestedIsVideo, sink, drop);
    return !drop;
  }
  if (sink->closed || !sink->track) return false;
  // Once a run has begun, its later packets are kept whatever their flags or pts, since decoding
  // needs them after the key frame. Only the first packet of a run has to be a key frame at or
  // after startPts.
  const bool accept = sink->started || !sink->cachedPackets.empty() ||
                      (key && (sink->startPts == AV_NOPTS_VALUE || pts >= sink->startPts));
  if (!accept) return false;
  if (!sink->started && sink->cachedPackets.empty() && sink->startPts != AV_NOPTS_VALUE &&
      sink->startPts != pts) {
    LLOG(WARNING) << MediaTypeName(sink->mediaType) << " track "
                  << " expect start from key frame: " << sink->startPts
                  << ", but will start from: " << pts;
  }
  bool drop = false;
  SeekForNextPacketIfNecessary(sample, requestedIsVideo, sink, drop);
  if (!drop) {
    sink->cachedPackets.push_back(sample);
    ShrinkSinkCache(sink);
  }
  return false;
}

// Bounds what a track that nobody has read yet can pile up; a started sink is never trimmed. The
// caller holds the sink's mutex.
void PreviewerAssetReader::ShrinkSinkCache(Sink* sink) {
  size_t limit = 200;
  const bool video = sink->mediaType == AVMEDIA_TYPE_VIDEO;
  if (video) {
    auto videoTracks = asset_->GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO);
    if (videoTracks.empty()) {
      limit = 0;
    } else {
      const auto& vt = videoTracks.front();
      if ((vt->codec_id == AV_CODEC_ID_H264 || vt->codec_id == AV_CODEC_ID_HEVC) &&
          vt->frame_rate.den != 0) {
        // The limit is about one second of pictures: 30000/1001 gives 29 in integer division, plus
        // 1 makes 30.
        limit = static_cast<size_t>(vt->frame_rate.num / vt->frame_rate.den) + 1;
      } else {
        limit = 10;
      }
    }
  }
  if (sink->started || sink->cachedPackets.size() < limit) return;
  auto isKey = [](const std::shared_ptr<MediaSample>& s) {
    return (s->GetPacket()->flags & AV_PKT_FLAG_KEY) != 0;
  };
  if (video) {
    // Counting stops at the second key frame, because it only matters whether a later group
    // remains once the first is dropped.
    int keys = 0;
    for (const auto& s : sink->cachedPackets) {
      if (isKey(s) && ++keys == 2) break;
    }
    if (keys == 1) return;  // a single group of pictures stays whole
  }
  // Removes the front packet and all that follow up to the next key frame, so K P P K P becomes K
  // P. Where every packet is a key frame, one call drops just one.
  do {
    LLOG(WARNING) << "drop " << MediaTypeName(sink->mediaType)
                  << " packets, caching queue full, pts: "
                  << sink->cachedPackets.front()->GetPacket()->pts;
    sink->cachedPackets.pop_front();
  } while (!sink->cachedPackets.empty() && !isKey(sink->cachedPackets.front()));
  CHECK(sink->cachedPackets.empty() ||
        (sink->cachedPackets.front()->GetPacket()->flags & AV_PKT_FLAG_KEY));
}

// End of file alone is not enough, as packets cached earlier still have to be delivered. A track
// without a sink counts as ended once the file is.
bool PreviewerAssetReader::IsTrackEnded(int trackIndex) {
  std::lock_guard<std::mutex> readerLock(mutex);
  if (!eof) return false;
  auto itr = sinks_.find(trackIndex);
  if (itr == sinks_.end()) return true;
  std::lock_guard<std::mutex> lock(itr->second->mutex);
  return itr->second->cachedPackets.empty();
}

// Takes effect only before the track has started. AV_NOPTS_VALUE lifts the bound and leaves the
// cache alone; any other value also removes packets from the front until one is not earlier than
// pts.
void PreviewerAssetReader::SetTrackStartPts(int trackIndex, int64_t pts) {
  CHECK(sinks_.count(trackIndex) > 0) << "no this track: " << trackIndex;
  Sink* sink = sinks_[trackIndex].get();
  std::lock_guard<std::mutex> lock(sink->mutex);
  if (sink->started) {
    LLOG(ERROR) << "set track " << trackIndex << " start pts to: " << pts
                << ", but track has started";
    return;
  }
  sink->startPts = pts;
  if (pts == AV_NOPTS_VALUE) return;
  while (!sink->cachedPackets.empty() && sink->cachedPackets.front()->GetPacket()->pts < pts)
    sink->cachedPackets.pop_front();
}

std::shared_ptr<Error> PreviewerAssetReader::StartReading() {
  std::lock_guard<std::mutex> readerLock(mutex);
  state = 1;
  return nullptr;
}

// Caches are emptied even when the seek fails, and eof is cleared so reading can go on.
std::shared_ptr<Error> PreviewerAssetReader::SeekTo(int streamIndex, int64_t timestamp, int flags) {
  std::lock_guard<std::mutex> readerLock(mutex);
  state = 1;
  eof = false;
  std::shared_ptr<Error> error = asset_->Seek(streamIndex, timestamp, flags);
  for (auto& [id, sink] : sinks_) {
    std::lock_guard<std::mutex> lock(sink->mutex);
    sink->cachedPackets.clear();
    // A started sink stays started, so its consumer finds this marker ahead of the packets from
    // the new position. Sinks not yet started have delivered nothing and need none.
    if (!error && sink->started) sink->cachedPackets.push_back(DiscontinuityMediaSample());
  }
  return error;
}

void PreviewerAssetReader::Reset() {
  std::lock_guard<std::mutex> readerLock(mutex);
  for (auto& [id, sink] : sinks_) {
    std::lock_guard<std::mutex> lock(sink->mutex);
    sink->cachedPackets.clear();
    sink->started = false;
    sink->connected = false;
    sink->startPts = AV_NOPTS_VALUE;
    sink->closed = false;
    sink->track.reset();
  }
  state = 0;
  eof = false;
  asset_->Flush();
}

// Takes no reader mutex: AppendOutputSample holds it during ReadPacket, so waiting for it here
// would last as long as the read to be cancelled.
void PreviewerAssetReader::Interrupt() {
  std::shared_ptr<MediaAsset> asset = asset_;
  if (asset) asset->CancelLoading();
}

// The value is 0 after Reset, 1 after StartReading or SeekTo, 2 at end of file and 3 after a read
// error. The call can wait for a running read.
int PreviewerAssetReader::GetState() {
  std::lock_guard<std::mutex> readerLock(mutex);
  return state;
}

size_t PreviewerAssetReader::GetCachedPacketCount(int trackIndex) {
  auto itr = sinks_.find(trackIndex);
  if (itr == sinks_.end()) return 0;
  std::lock_guard<std::mutex> lock(itr->second->mutex);
  return itr->second->cachedPackets.size();
}

bool PreviewerAssetReader::IsAllKeyFrames(int trackIndex) {
  auto itr = sinks_.find(trackIndex);
  if (itr == sinks_.end()) return false;
  std::lock_guard<std::mutex> lock(itr->second->mutex);
  return itr->second->allKeyFrames;
}

int64_t PreviewerAssetReader::GetLastAudioSeekPts() {
  std::lock_guard<std::mutex> readerLock(mutex);
  return lastAudioSeekPts;
}

// The swap empties the list, so each recorded seek is handed out once. The list has its own mutex
// and can be fetched during a read.
std::vector<PreviewerAssetReader::PolicySeek> PreviewerAssetReader::TakePolicySeeks() {
  std::lock_guard<std::mutex> lock(policySeeksMutex_);
  std::vector<PolicySeek> seeks;
  seeks.swap(policySeeks_);
  return seeks;
}

}  // namespace cor
