#include "readers/SingleFrameReader.h"

#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

#include "Base/CorvanaCamera.h"
#include "Source/VideoAsset.h"
#include "av_toolbox/audio_resampler.h"
#include "av_toolbox/media_asset.h"
#include "av_toolbox/media_sample.h"
#include "editor2/reader/MediaAssetReader.h"
#include "editor2/reader/MediaAssetReaderOutput.h"
#include "helpers.h"
#include "llog/llog.h"
#include "player/Clip.h"
#include "player/ClipConfig.h"

namespace cormedia {
namespace {

constexpr AVRational kMilliseconds{1, 1000};

std::string FirstUrl(const std::shared_ptr<cor::FileClip>& clip) { return clip ? clip->GetUrl() : std::string(); }

double SourceStartMs(const std::shared_ptr<cor::FileClip>& clip) {
  if (!clip) return 0.0;
  auto config = std::dynamic_pointer_cast<cor::FileClipConfig>(clip->GetConfig());
  return config ? config->startTimeMsInSrc : 0.0;
}

// Camera metadata of the file's trailer (the parse and lookup flag).
constexpr int32_t kCameraMetadata = 1;

// The media-part size of a Quill static time-lapse ("sub_media_type" 8); 0
// for every other file.
int64_t StaticTimelapseMediaPartSize(const std::string& url) {
  auto asset = std::make_shared<orxrender::VideoAsset>(url, orxrender::kNoNetworkId);
  if (!asset->Parse(kCameraMetadata)) return 0;
  if (asset->GetCamera() != &orxrender::kQuillCamera) return 0;
  if (!asset->HasExtraMetadata("sub_media_type", kCameraMetadata)) return 0;
  const auto& value = asset->GetExtraMetadata("sub_media_type");
  int32_t subType = 0;
  std::memcpy(&subType, value.data(), std::min<std::size_t>(value.length(), sizeof subType));
  if (subType != 8) return 0;
  const int64_t size = Helper::getMediaPartSize(asset);
  LLOG(INFO) << "static timelapse video media part size: " << size;
  return size;
}

// One decoded audio frame as planar float planes.
struct AudioBlock {
  int samples = 0;
  std::vector<const float*> planes;
  std::vector<std::vector<float>> owned;
};

}  // namespace

SingleFrameReader::SingleFrameReader(std::shared_ptr<cor::FileClip> clip_, int kind_, int trackIndex_)
    : clip(std::move(clip_)), kind(kind_), trackIndex(trackIndex_) {
  LLOG(INFO) << "Construct " << (kind == 0 ? "video" : "audio") << " frame reader for: " << FirstUrl(clip);
}

SingleFrameReader::~SingleFrameReader() = default;

int SingleFrameReader::Channels() const { return track && track->codecpar ? track->codecpar->ch_layout.nb_channels : 0; }

bool SingleFrameReader::Prepare(const std::map<cor::OutputSettingKey, cor::any>& settings) {
  const std::string url = FirstUrl(clip);
  const int64_t mediaPart = StaticTimelapseMediaPartSize(url);
  auto asset = std::make_shared<cor::MediaAsset>(url, mediaPart);
  asset->SetEnableMjpegDemuxer(true);
  if (asset->Load(0)) {
    LLOG(ERROR) << "failed to load media asset" << url;
    return false;
  }
  const auto tracks = asset->GetTracksWithMediaType(kind == 0 ? 0 : 1);
  if (trackIndex < 0 || static_cast<std::size_t>(trackIndex) >= tracks.size()) return false;
  reader = std::make_shared<cor::MediaAssetReader>(asset);
  track = tracks[static_cast<std::size_t>(trackIndex)];
  output = std::make_shared<cor::MediaAssetReaderFrameOutput>(track, settings, nullptr);
  reader->AddOutput(output);
  return true;
}

// The seek runs on the track's own stream (a camera file's video is stream 0
// and its audio stream 1; a file with other streams seeks on the one read,
// never on a stream it does not have).
bool SingleFrameReader::Seek(int stream, int64_t streamTime) {
  ++seeks;
  reader->SeekTo(stream, streamTime, 1);
  output->Reset();
  return true;
}

int SingleFrameReader::Extract(std::shared_ptr<cor::MediaSample>& out, int64_t timeMs) {
  if (kind != 0) {
    LLOG(ERROR) << "Media type is not video";
    return -1;
  }
  std::lock_guard<std::mutex> lock(mutex);
  if (!reader) return -2;
  if (!started) {
    reader->StartReading();
    started = true;
  }
  const double x = static_cast<double>(timeMs) + SourceStartMs(clip);
  if (x == static_cast<double>(lastTimeMs) && lastSample) {
    out = lastSample;
    return 0;
  }
  const int64_t s = av_rescale_q(static_cast<int64_t>(x), kMilliseconds, track->time_base);
  if ((lastTimeMs != 0 && static_cast<double>(lastTimeMs) >= x) || x - static_cast<double>(lastTimeMs) >= 1000.0)
    Seek(track->stream_index, s);
  std::shared_ptr<cor::MediaSample> sample;
  const std::shared_ptr<cor::Error> error = output->NextSampleToTime(s, 0, sample);
  if (!sample || !sample->GetFrame()) {
    if (error)
      LLOG(ERROR) << "NextSampleToTime() on video extraction failed: " << error->desc;
    else
      LLOG(ERROR) << "NextSampleToTime() on video extraction failed, sample is empty, no error";
    return -2;
  }
  const double pts = static_cast<double>(av_rescale_q(sample->GetFrame()->pts, track->time_base, kMilliseconds));
  if (sample->GetMeta()) sample->GetMeta()->srcTime = pts;
  lastTimeMs = static_cast<int64_t>(pts);
  lastSample = sample;
  out = sample;
  return 0;
}

int SingleFrameReader::ExtractAudio(int64_t first, int64_t count, float** buffers) {
  std::lock_guard<std::mutex> lock(mutex);
  if (kind != 1) {
    LLOG(ERROR) << "Media type is not audio!";
    return -1;
  }
  if (!reader || count <= 0 || !buffers) return 0;
  const int channels = Channels();
  // What is not delivered stays silent.
  for (int c = 0; c < channels; ++c)
    if (buffers[c]) std::memset(buffers[c], 0, static_cast<std::size_t>(count) * sizeof(float));
  if (!started) {
    reader->StartReading();
    started = true;
  }
  const int rate = track->sample_rate > 0 ? track->sample_rate : 1;
  const int64_t t = static_cast<int64_t>(static_cast<double>(static_cast<int64_t>(
                                             static_cast<double>(first) / rate * 1000.0)) +
                                         SourceStartMs(clip));
  const int64_t s = av_rescale_q(t, kMilliseconds, track->time_base);
  if ((lastTimeMs != 0 && lastTimeMs >= t) || t - lastTimeMs >= 1000) {
    // One coded frame earlier: the frame output decodes the packet before
    // the requested one first, so the decoder starts warm.
    const int64_t frameSize = track->codecpar ? track->codecpar->frame_size : 0;
    Seek(track->stream_index, s - av_rescale_q(frameSize, AVRational{1, rate}, track->time_base));
  }
  LLOG(INFO) << "extract audio in time_ms: " << t << ", timestamp: " << s << ", req_nums: " << count
             << ", url: " << FirstUrl(clip);
  std::shared_ptr<cor::MediaSample> sample;
  std::shared_ptr<cor::Error> error = output->NextSampleToTime(s, 2, sample);
  if (error) LLOG(ERROR) << "NextSampleToTime() on audio extraction failed: " << error->desc;
  // A frame that ends before the requested time (the stream's last frame,
  // handed out for a time past the end) is no frame of the request.
  if (sample && sample->GetFrame() && sample->GetFrame()->sample_rate > 0) {
    const AVFrame& f = *sample->GetFrame();
    const int64_t end = f.pts + av_rescale_q(f.nb_samples, AVRational{1, f.sample_rate}, track->time_base);
    if (end <= s) sample.reset();
  }
  if (!sample || !sample->GetFrame()) {
    LLOG(ERROR) << "NextSampleToTime() on audio extraction failed, sample is empty, no error!";
    return 0;
  }
  int64_t done = 0;
  firstCopied = av_rescale_q(sample->GetFrame()->pts, track->time_base, AVRational{1, rate});
  for (;;) {
    std::shared_ptr<AVFrame> frame = sample->GetFrame();
    AudioBlock block;
    if (frame->format == AV_SAMPLE_FMT_FLTP) {
      block.samples = frame->nb_samples;
      for (int c = 0; c < frame->ch_layout.nb_channels; ++c)
        block.planes.push_back(reinterpret_cast<const float*>(frame->extended_data[c]));
    } else {
      // Another sample format: converted to planar float at the same rate and
      // layout (the conversion keeps no samples back at an unchanged rate).
      if (!resampler) {
        resampler = std::make_unique<cor::AudioResampler>(track->time_base);
        resampler->SetOutputSampleFormat(AV_SAMPLE_FMT_FLTP);
        resampler->SetOutputSampleRate(frame->sample_rate);
        resampler->SetOutputChannelLayout(frame->ch_layout.nb_channels, frame->ch_layout.u.mask);
      }
      std::vector<std::shared_ptr<AVFrame>> converted;
      resampler->Convert(frame, converted);
      block.owned.resize(static_cast<std::size_t>(frame->ch_layout.nb_channels));
      for (const auto& f : converted)
        for (int c = 0; c < f->ch_layout.nb_channels && c < static_cast<int>(block.owned.size()); ++c) {
          const auto* p = reinterpret_cast<const float*>(f->extended_data[c]);
          block.owned[static_cast<std::size_t>(c)].insert(block.owned[static_cast<std::size_t>(c)].end(), p,
                                                          p + f->nb_samples);
        }
      block.samples = block.owned.empty() ? 0 : static_cast<int>(block.owned[0].size());
      for (const auto& plane : block.owned) block.planes.push_back(plane.data());
    }
    const int64_t k = std::min<int64_t>(count - done, block.samples);
    for (int c = 0; c < static_cast<int>(block.planes.size()) && c < channels; ++c)
      if (buffers[c] && k > 0)
        std::memcpy(buffers[c] + done, block.planes[static_cast<std::size_t>(c)],
                    static_cast<std::size_t>(k) * sizeof(float));
    done += k;
    if (done >= count) return 0;
    lastTimeMs = av_rescale_q(frame->pts, track->time_base, kMilliseconds);
    sample.reset();
    error = output->NextSample(sample);
    if (!sample || !sample->GetFrame()) {
      if (error)
        LLOG(ERROR) << "NextSample() failed: " << error->desc;
      else
        LLOG(ERROR) << "NextSample() failed, sample is empty, no error!";
      return -3;
    }
  }
}

}  // namespace cormedia
