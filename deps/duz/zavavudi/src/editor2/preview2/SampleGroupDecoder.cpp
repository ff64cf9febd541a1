/*
 * Decodes several videos side by side and returns groups of frames with equal pts, one frame per
 * source. OpenSource gives each url its own asset, reader, output and queue, whose callback runs
 * ReadOne; NextSamplegGroup then draws from the queues until all entries match. The first error is
 * stored and returned by every later call. Assets come from the asset cache when one is given and
 * go back to it on destruction.
 */
#include "editor2/preview2/SampleGroupDecoder.h"

#include <cmath>
#include <stdexcept>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include "av_toolbox/i_demuxer.h"
#include "av_toolbox/media_asset.h"
#include "av_toolbox/setting_keys.h"
#include "editor2/preview2/SampleGroupReference.h"
#include "editor2/preview2/SimpleAssetCache.h"
#include "editor2/preview2/SourceManager.h"
#include "editor2/reader/MediaAssetReader.h"
#include "editor2/reader/MediaAssetReaderOutput.h"
#include "knifebase/AutoQueue.h"
#include "llog/llog.h"

namespace cor {

namespace {

constexpr const char* kDomain = "com.corvana.duz.preview2";
constexpr int kLargeReadBuffer = 0x1E00000;
constexpr int kLargeReadReserve = 0x200000;
constexpr AVRational kNanos{1, 1000000000};

// Leaves value untouched when the key is missing, so whatever the caller put there acts as the
// default.
template <typename T>
bool OptionAs(const std::map<int, cor::any>& options, int key, T* value) {
  auto itr = options.find(key);
  if (itr == options.end()) return false;
  *value = any_cast<T>(itr->second);
  return true;
}

}  // namespace

SampleGroupDecoder::SampleGroupDecoder(const std::vector<std::string>& urls, double startTimeMs,
                                       std::shared_ptr<Interrupter> interrupter_,
                                       const std::string& name, bool copyHwFrames,
                                       const std::map<int, cor::any>& options,
                                       std::shared_ptr<SimpleAssetCache> assetCache_)
    : interrupter(std::move(interrupter_)), assetCache(std::move(assetCache_)) {
  CHECK(interrupter != nullptr);
  for (const auto& url : urls) {
    // A failure ends the loop and is kept in error; the constructor itself does not report it, but
    // NextSamplegGroup does.
    error = OpenSource(url, startTimeMs, name, copyHwFrames, options);
    if (error) break;
  }
}

std::shared_ptr<Error> SampleGroupDecoder::OpenSource(const std::string& url, double startTimeMs,
                                                      const std::string& name, bool copyHwFrames,
                                                      const std::map<int, cor::any>& options) {
  auto source = std::make_shared<Source>();
  source->url = url;
  if (assetCache) source->asset = assetCache->Take(url);
  if (source->asset) {
    LLOG(INFO) << "cscache take " << url << " from asset cache";
  } else {
    source->asset = std::make_shared<MediaAsset>(url);
    source->asset->SetFastParse(true);
    source->asset->SetEnableMjpegDemuxer(true);
    bool large = false;
    if (OptionAs(options, kSampleGroupLargeReadBuffer, &large) && large)
      source->asset->SetReadBufferOptions(kLargeReadBuffer, kLargeReadReserve, nullptr);
    // The callback holds the asset weakly, so a registration does not keep it alive.
    std::weak_ptr<MediaAsset> weak = source->asset;
    source->registrationId = interrupter->AddCallback([weak] {
      if (auto asset = weak.lock()) asset->CancelLoading();
    });
    int64_t demuxerOption = kNoNetworkId;
    OptionAs(options, kSampleGroupDemuxerOption, &demuxerOption);
    if (auto err = source->asset->Load(demuxerOption)) {
      // No record is kept for an asset that failed to load: its callback
      // goes now, and the asset never reaches the asset cache.
      interrupter->RemoveCallback(source->registrationId);
      return err;
    }
  }
  // Listed before the remaining steps, so if one of them fails the destructor still removes the
  // callback and releases the asset.
  sources.push_back(source);
  auto tracks = source->asset->GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO);
  if (tracks.empty()) return MakeError(-1, kDomain, "no video track, url: " + url);
  auto track = tracks.front();
  source->timeBase = track->time_base;
  source->reader = std::make_shared<MediaAssetReader>(source->asset);
  source->startPts =
      av_rescale_q(static_cast<int64_t>(std::trunc(startTimeMs * 1000 * 1000)), kNanos,
                   source->timeBase);
  // A backward seek can land before startPts, so the first read goes through NextSampleToTime with
  // that same value.
  source->reader->SeekTo(track->stream_index, source->startPts, AVSEEK_FLAG_BACKWARD);
  std::map<OutputSettingKey, any> settings;
  SetSetting<OutputSettingKey::kEnableVideoHwaccel>(settings, true);
  SetSetting<OutputSettingKey::kCopyVideoHwaccel>(settings, copyHwFrames);
  settings[OutputSettingKey::kEnableHighFpsMode] = any(true);
  SetSetting<OutputSettingKey::kOutputKeyFrameFlagAccordingPacket>(settings, true);
  SetSetting<OutputSettingKey::kDecodeThreads>(settings, 0);
  SetSetting<OutputSettingKey::kName>(settings, name);
  source->output = std::make_shared<MediaAssetReaderFrameOutput>(track, settings, nullptr);
  source->reader->AddOutput(source->output);
  if (auto err = source->reader->StartReading()) return err;
  // The queue callback uses this plain pointer and this object, so the queues must be gone before
  // the sources are.
  Source* raw = source.get();
  auto queue = std::make_shared<knife::AutoQueue<Data>>(1, [this, raw](bool* last) {
    Data data = ReadOne(*raw);
    // Only an error marks an item as the last one; a result without a sample does not.
    if (data.error) *last = true;
    return data;
  });
  queues.push_back(std::move(queue));
  return nullptr;
}

SampleGroupDecoder::Data SampleGroupDecoder::ReadOne(Source& source) {
  Data data;
  if (!source.started) {
    source.started = true;
    data.error = source.output->NextSampleToTime(source.startPts, kNextSampleAtOrAfterOnly,
                                                 data.sample);
  } else {
    data.error = source.output->NextSample(data.sample);
  }
  // A sample without a frame counts as none, so NextSamplegGroup can read the pts of any sample it
  // receives.
  if (data.sample && !data.sample->GetFrame()) data.sample.reset();
  return data;
}

// A null result with a filled group is a match; a null result with an empty group means that a
// source ran out or that there are no queues.
std::shared_ptr<Error> SampleGroupDecoder::NextSamplegGroup(
    std::vector<std::shared_ptr<MediaSample>>& group) {
  if (error) return error;
  group.assign(queues.size(), nullptr);
  SampleGroupReference<int64_t> reference;
  // Compares plain ticks, with no conversion between the time bases of the sources.
  auto atReference = [&](const std::shared_ptr<MediaSample>& s) {
    return s && reference.IsSet() && s->GetFrame()->pts == reference.Get();
  };
  for (;;) {
    bool aligned = !group.empty();
    for (const auto& entry : group) aligned = aligned && atReference(entry);
    if (aligned) return nullptr;
    for (size_t i = 0; i < queues.size(); ++i) {
      // Matching entries stay and the others are replaced from their queue. With a reference of
      // 200 and entries at 200 and 160, only the second queue is read again. A new frame may
      // change the reference, so the next pass checks all entries afresh.
      if (atReference(group[i])) continue;
      group[i].reset();
      Data item = queues[i]->Next();
      if (item.error) {
        error = item.error;
        return error;
      }
      if (!item.sample) {
        group.clear();
        return nullptr;
      }
      group[i] = item.sample;
      reference.Offer(item.sample->GetFrame()->pts);
    }
    if (group.empty()) return nullptr;
  }
}

AVRational SampleGroupDecoder::GetTimeBase(size_t index) const {
  return sources.at(index)->timeBase;
}

// A rate with a zero part is returned as 1/1, so callers can divide by either number. An index out
// of range throws.
AVRational SampleGroupDecoder::GetFramerate(size_t index) const {
  const AVRational rate = sources.at(index)->output->GetTrack()->frame_rate;
  return rate.num == 0 || rate.den == 0 ? AVRational{1, 1} : rate;
}

double SampleGroupDecoder::GetRotate(size_t index) const {
  return sources.at(index)->output->GetTrack()->rotation;
}

SampleGroupDecoder::~SampleGroupDecoder() {
  // The queues go first, as their callbacks still point into the sources.
  queues.clear();
  for (const auto& source : sources) {
    // Removed before the asset is handed on, so a later interrupt cannot cancel loading for its
    // next user.
    if (source->registrationId != 0) interrupter->RemoveCallback(source->registrationId);
    // The reader goes before its asset is handed on.
    source->output.reset();
    source->reader.reset();
    // With a cache the asset is stored under its url for another Take; without one, its loading is
    // cancelled.
    if (assetCache) {
      LLOG(INFO) << "cscache release " << source->url << " to asset cache";
      assetCache->AddItem(source->url, source->asset);
    } else {
      source->asset->CancelLoading();
    }
  }
  sources.clear();
  assetCache.reset();
  error.reset();
  interrupter.reset();
}

}  // namespace cor
