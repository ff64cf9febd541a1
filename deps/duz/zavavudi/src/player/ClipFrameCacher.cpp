/*
 * Serves the frames of one time window of a video from a disk cache, building it when needed.
 * PrepareCache has to succeed before reading: it looks the window up in the index, or has
 * MakeCache decode the source and store the frames as separate mjpeg files. NextSample then reads
 * those files in order through the decoder, with readIndex, decodedSamples and flushed holding the
 * position, which Seek and Reset change. A null decoder means that reading has ended, failed or
 * been released.
 */
#include "player/ClipFrameCacher.h"

#include <cmath>
#include <iomanip>
#include <sstream>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
}

#include "editor2/preview2/SampleGroupDecoder.h"
#include "editor2/preview2/SimpleAssetCache.h"
#include "editor2/preview2/clipcacher/CacheFileReader.h"
#include "editor2/preview2/cutscenes/CutscenesCacher.h"
#include "editor2/preview2/cutscenes/CutscenesDecoder.h"
#include "editor2/preview2/cutscenes/CutscenesEncoder.h"
#include "knifebase/Path.h"
#include "knifebase/Uuid.h"
#include "llog/llog.h"

namespace cor {

namespace {

constexpr AVRational kNanos{1, 1000000000};
constexpr const char* kCodec = "mjpeg";

// AV_NOPTS_VALUE marks a missing time and is passed through, since scaling would treat it as an
// ordinary number.
int64_t Rescale(int64_t pts, AVRational from, AVRational to) {
  return pts == AV_NOPTS_VALUE ? pts : av_rescale_q(pts, from, to);
}

int64_t MsToNanos(double ms) { return static_cast<int64_t>(ms * 1000 * 1000); }

AVRational ItemTimeBase(const CacheItem& item) {
  return AVRational{item.timebaseNum, item.timebaseDen};
}

// The info line of a window found in or added to the index.
std::string WindowText(const char* verb, const std::string& url, double startTime, double endTime,
                       const CacheItem& item) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(6) << verb << " disk cache for url: " << url
       << ", start time: " << startTime;
  if (item.cacheToKeyframe) {
    // The cast to double avoids integer division: pts 90000 at 1/90000 gives 1000 ms.
    const double endMs =
        static_cast<double>(item.srcEndTime) * item.timebaseNum / item.timebaseDen * 1000.0;
    text << " ms, to key frame, end sampe time: " << endMs << " ms(pts:" << item.srcEndTime
         << ")";
  } else {
    text << " ms, to  sampe time: " << endTime << " ms";
  }
  return text.str();
}

}  // namespace

ClipFrameCacher::ClipFrameCacher(std::string url_, double startTime_, double endTime_,
                                 bool toKeyFrame_, std::string cacheDir_,
                                 std::shared_ptr<Interrupter> interrupter_, std::string name_,
                                 std::map<int, cor::any> options_)
    : url(std::move(url_)), startTime(startTime_), endTime(endTime_), toKeyFrame(toKeyFrame_),
      cacheDir(std::move(cacheDir_)), interrupter(std::move(interrupter_)),
      name(std::move(name_)), options(std::move(options_)) {
  NewDecoder();
}

ClipFrameCacher::~ClipFrameCacher() = default;

void ClipFrameCacher::NewDecoder() { decoder = std::make_shared<CutscenesDecoder>(kCodec, name); }

std::shared_ptr<Error> ClipFrameCacher::PrepareCache(
    const std::shared_ptr<SimpleAssetCache>& assetCache) {
  auto index = CutscenesCacher::Instance(cacheDir);
  // The query is in nanoseconds, while MakeCache stores items in the stream's own time base, so
  // both carry their time base along.
  auto query = std::make_shared<CacheItem>();
  query->uriGroup = {url};
  query->srcStartTime = MsToNanos(startTime);
  query->srcEndTime = MsToNanos(endTime);
  query->timebaseNum = kNanos.num;
  query->timebaseDen = kNanos.den;
  query->cacheToKeyframe = toKeyFrame;
  std::shared_ptr<CacheItem> found;
  if (index->FindItem(query, found)) {
    cacheItem_ = found;
    LLOG(INFO) << WindowText("load", url, startTime, endTime, *cacheItem_);
  } else if (auto err = MakeCache(assetCache, false)) {
    return err;
  }
  // Either path has set cacheItem_ by now. With timeBase equal to the item's, pts conversions
  // change nothing unless timeBase is given another value.
  timeBase = ItemTimeBase(*cacheItem_);
  return nullptr;
}

// Builds the cache and adopts it as cacheItem_ once it is complete; on an error the files listed
// so far are removed and nothing is added to the index.
std::shared_ptr<Error> ClipFrameCacher::MakeCache(
    const std::shared_ptr<SimpleAssetCache>& assetCache, bool hwaccel) {
  auto source = std::make_unique<SampleGroupDecoder>(std::vector<std::string>{url}, startTime,
                                                     interrupter, name, !hwaccel, options,
                                                     assetCache);
  if (auto err = source->GetError()) return err;
  CutscenesEncoder encoder(kCodec, hwaccel);
  auto index = CutscenesCacher::Instance(cacheDir);
  const std::string dir = index->GetCacheDir();
  auto item = std::make_shared<CacheItem>();
  item->uriGroup = {url};
  const AVRational tb = source->GetTimeBase(0);
  const AVRational rate = source->GetFramerate(0);
  item->timebaseNum = tb.num;
  item->timebaseDen = tb.den;
  item->framerateNum = rate.num;
  item->framerateDen = rate.den;
  item->rotate = source->GetRotate(0);
  const int64_t endPts = av_rescale_q(MsToNanos(endTime), kNanos, tb);
  const int64_t startPts = av_rescale_q(MsToNanos(startTime), kNanos, tb);
  bool keyFrameSeen = false;
  std::shared_ptr<Error> error;
  for (;;) {
    std::vector<std::shared_ptr<MediaSample>> sampleGroup;
    if ((error = source->NextSamplegGroup(sampleGroup))) break;
    CHECK_OP(sampleGroup.size(), 1u, <=);
    if (sampleGroup.empty()) break;
    const AVFrame* frame = sampleGroup.front()->GetFrame().get();
    const int64_t p = frame->pts;
    const bool k = frame->key_frame != 0;
    // A frame exactly at endPts is still stored. With toKeyFrame, storing goes on until a key
    // frame past the end is in: for endPts 100 and frames 90, 110, 120 (key) and 130, it keeps 90,
    // 110 and 120. Without it, just 90 is kept.
    if (p > endPts && (keyFrameSeen || !toKeyFrame)) break;
    if (p > endPts && k) keyFrameSeen = true;
    const std::string path = knife::JoinPath(dir, knife::GenerateUuid());
    // Listed before encoding, so that the cleanup below also covers the file of a frame whose
    // encoding failed.
    item->sampleGroupList.push_back(CacheSampleGroup{p, k, {path}});
    if ((error = encoder.Encode(sampleGroup.front(), path))) break;
  }
  source.reset();
  // A failure on closing discards the cache too. After an earlier error the call is skipped and
  // that error is kept.
  if (!error) error = encoder.CloseEncoder();
  if (error) {
    LLOG(VERBOSE) << "failed make cache: " << *error;
    for (const auto& entry : item->sampleGroupList) {
      for (const auto& path : entry.pathList) knife::RemovePath(path, false);
    }
    return error;
  }
  item->cacheToKeyframe = toKeyFrame;
  item->srcStartTime = startPts;
  // The window then ends at the last stored frame, 120 in the example above, not at the requested
  // end.
  if (toKeyFrame) {
    item->srcEndTime =
        item->sampleGroupList.empty() ? AV_NOPTS_VALUE : item->sampleGroupList.back().srcTime;
  } else {
    item->srcEndTime = endPts;
  }
  // Added before Save, so that the new item is in the index being saved.
  index->AddItem(item);
  LLOG(INFO) << WindowText("make", url, startTime, endTime, *item);
  index->Save();
  cacheItem_ = item;
  return nullptr;
}

int64_t ClipFrameCacher::ToItemTimeBase(int64_t pts) const {
  return Rescale(pts, timeBase, ItemTimeBase(*cacheItem_));
}

int64_t ClipFrameCacher::FromItemTimeBase(int64_t pts) const {
  return Rescale(pts, ItemTimeBase(*cacheItem_), timeBase);
}

// Hands out one decoded frame per call. No error and an empty sample mean the end; after a failure
// later calls look the same, until Seek or Reset makes a new decoder.
std::shared_ptr<Error> ClipFrameCacher::NextSample(std::shared_ptr<MediaSample>& sample) {
  sample.reset();
  if (!decoder) return nullptr;
  CHECK(cacheItem_ != nullptr);
  const auto& entries = cacheItem_->sampleGroupList;
  std::vector<std::shared_ptr<MediaSample>> decoded;
  auto fail = [this](std::shared_ptr<Error> err) {
    decoder.reset();
    return err;
  };
  // The decoder may return no frame or several for one file, so reading goes on until the queue
  // holds something.
  while (decodedSamples.empty() && readIndex < entries.size()) {
    const CacheSampleGroup& entry = entries[readIndex++];
    CacheFilePacket packet;
    if (auto err = ReadCacheFilePacket(entry.pathList.front(), FromItemTimeBase(entry.srcTime),
                                       &packet))
      return fail(err);
    decoded.clear();
    if (auto err = decoder->Decode(packet.sample, packet.width, packet.height,
                                   packet.isFullRange, nullptr, 0, decoded))
      return fail(err);
    decodedSamples.insert(decodedSamples.end(), decoded.begin(), decoded.end());
  }
  // Frames the decoder still holds come out of Flush, and flushed keeps it from being called
  // again.
  if (decodedSamples.empty() && readIndex >= entries.size() && !flushed) {
    flushed = true;
    decoded.clear();
    if (auto err = decoder->Flush(decoded)) return fail(err);
    decodedSamples.insert(decodedSamples.end(), decoded.begin(), decoded.end());
  }
  if (decodedSamples.empty()) {
    decoder.reset();
    return nullptr;
  }
  sample = decodedSamples.front();
  decodedSamples.pop_front();
  return nullptr;
}

// Scans from the front for the first entry at or after pts: with entries 0, 40 and 80, a target of
// 50 sets readIndex to 2. The new decoder and emptied queue keep frames from the old position out.
void ClipFrameCacher::Seek(int64_t pts) {
  CHECK(cacheItem_ != nullptr);
  NewDecoder();
  decodedSamples.clear();
  flushed = false;
  const int64_t target = ToItemTimeBase(pts);
  const auto& entries = cacheItem_->sampleGroupList;
  for (uint64_t i = 0; i < entries.size(); ++i) {
    if (entries[i].srcTime >= target) {
      readIndex = i;
      return;
    }
  }
}

void ClipFrameCacher::Reset() {
  NewDecoder();
  readIndex = 0;
  flushed = false;
  decodedSamples.clear();
}

// readIndex stays, but NextSample gives nothing more until Seek or Reset creates a decoder.
void ClipFrameCacher::ReleaseDecoder() {
  decoder.reset();
  decodedSamples.clear();
}

AVRational ClipFrameCacher::GetFramerate() const {
  CHECK(cacheItem_ != nullptr);
  return AVRational{cacheItem_->framerateNum, cacheItem_->framerateDen};
}

double ClipFrameCacher::GetRotate() const {
  CHECK(cacheItem_ != nullptr);
  return cacheItem_->rotate;
}

// Expressed in timeBase; AV_NOPTS_VALUE when the cache holds no frames.
int64_t ClipFrameCacher::GetStartFramePts() const {
  CHECK(cacheItem_ != nullptr);
  const auto& entries = cacheItem_->sampleGroupList;
  return entries.empty() ? AV_NOPTS_VALUE : FromItemTimeBase(entries.front().srcTime);
}

int64_t ClipFrameCacher::GetEndFramePts() const {
  CHECK(cacheItem_ != nullptr);
  const auto& entries = cacheItem_->sampleGroupList;
  return entries.empty() ? AV_NOPTS_VALUE : FromItemTimeBase(entries.back().srcTime);
}

}  // namespace cor
