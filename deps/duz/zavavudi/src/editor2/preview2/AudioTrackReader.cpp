/*
 * Pulls decoded audio from the clips of several tracks and mixes it into stereo 16-bit samples at
 * 48 kHz. NextSample feeds the mixer one sample at a time, from the track that is furthest behind,
 * until a mixed sample comes out. Within a track, currentClip is the clip wanted and connectedClip
 * the one in use; when they differ, NextSampleOfTrack switches readers. Seek stops the readers,
 * clears queues and track state, and sets up clips and filters for the new time, so it has to run
 * before the first read; the constructor does this for time 0. Times are in milliseconds.
 */
#include "editor2/preview2/AudioTrackReader.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include "av_toolbox/frame_util.h"
#include "editor2/preview2/FileClipFrameReader.h"
#include "editor2/preview2/FileSource.h"
#include "editor2/preview2/SampleCache.h"
#include "editor2/preview2/SourceManager.h"
#include "editor2/utils/AudioEmptyClipReader.h"
#include "editor2/utils/AudioMixer.h"
#include "editor2/utils/SisoFilter.h"
#include "llog/llog.h"
#include "player/Clip.h"
#include "player/RenderTrack.h"

namespace cor {

namespace {

constexpr int kAudioStream = 1;
constexpr int kOutRate = 48000;
constexpr AVRational kMillis{1, 1000};

// Code and domain stay as they were, so callers can still test them; only the text gains a label.
std::shared_ptr<Error> Prefixed(const std::string& prefix, const std::shared_ptr<Error>& error) {
  return MakeError(error->code, error->domain, prefix + error->desc);
}

// The result tells whether the key is present, not what the option says. A missing key leaves
// *value alone, so the member keeps its default.
bool OptionBool(const std::map<int, cor::any>& options, int key, bool* value) {
  auto itr = options.find(key);
  if (itr == options.end()) return false;
  *value = any_cast<bool>(itr->second);
  return true;
}

}  // namespace

AudioTrackReader::AudioTrackReader(SourceManager* sourceManager,
                                   const std::vector<std::shared_ptr<RenderTrack>>& tracks,
                                   const std::map<int, cor::any>& options)
    : sourceManager_(sourceManager), options_(options) {
  if (OptionBool(options_, kAudioDisableLeftChannel, &disableLeftChannel_))
    LLOG(INFO) << "disable left channel? " << (disableLeftChannel_ ? "yes" : "no");
  if (OptionBool(options_, kAudioDisableRightChannel, &disableRightChannel_))
    LLOG(INFO) << "disable right channel? " << (disableRightChannel_ ? "yes" : "no");
  CHECK(!tracks.empty());
  for (size_t i = 0; i < tracks.size(); ++i) {
    auto state = std::make_shared<TrackState>();
    // The index is the position in tracks_ and also the input id in the mixer, so the order of
    // tracks_ must not change afterwards.
    state->index = static_cast<int>(i);
    state->trackName = tracks[i]->GetName();
    state->track = tracks[i];
    state->sourceManager = sourceManager_;
    for (int c = 0; c < tracks[i]->GetClipCount(); ++c) {
      auto clipState = std::make_shared<ClipState>();
      auto clip = tracks[i]->GetClip(c);
      const ClipType type = clip->GetClipType();
      if (type == ClipType::FILE) {
        // SeekTrack sets and clears seek positions on file clips. Those calls go to this copy, not
        // to the clip object held by the caller's track.
        auto copy = std::make_shared<FileClip>(*std::static_pointer_cast<FileClip>(clip));
        clipState->clip = copy;
        FileSource* source = sourceManager_->GetSource(state->trackName, c, 0);
        clipState->frameReader =
            std::make_shared<FileClipFrameReader>(copy, source, nullptr, options_);
      } else {
        CHECK(type == ClipType::EMPTY) << "audio track clip of type " << static_cast<int>(type);
        clipState->clip = clip;
        clipState->emptyReader =
            std::make_shared<AudioEmptyClipReader>(clip, kOutRate, AV_CH_LAYOUT_STEREO);
      }
      state->clips.push_back(std::move(clipState));
    }
    tracks_.push_back(std::move(state));
  }
  // This has to happen before ResetMixer, which derives the track weights from bgmWeight_. With
  // several bgm tracks, the last one in the list decides.
  for (const auto& t : tracks_)
    if (t->track->IsBgm()) bgmWeight_ = t->track->GetWeight();
  ResetMixer();
  Seek(0);
}

AudioTrackReader::~AudioTrackReader() {
  // Disconnect still calls into the clip's FileSource and joins a worker, so it runs while the
  // track state is intact.
  for (const auto& t : tracks_)
    for (const auto& c : t->clips)
      if (c->frameReader) c->frameReader->Disconnect();
  error_.reset();
  options_.clear();
  mixer_.reset();
  outputQueue_.clear();
  tracks_.clear();
}

// Builds a mixer with one input per track. Replacing the old one drops the samples it had buffered
// and the end marks it was sent.
void AudioTrackReader::ResetMixer() {
  mixer_.reset();
  mixer_ = std::make_shared<AudioMixer>(kOutRate, AV_SAMPLE_FMT_S16, AV_CH_LAYOUT_STEREO);
  weights_.clear();
  for (const auto& t : tracks_) {
    double weight = t->track->GetWeight();
    // A negative bgmWeight_ leaves each track its own weight. Otherwise bgm tracks get the value
    // and the others the rest: 0.3 gives 0.3 to bgm and 0.7 to each other track.
    if (bgmWeight_ >= 0) weight = t->track->IsBgm() ? bgmWeight_ : 1 - bgmWeight_;
    mixer_->AddInput(t->index, kMillis, kOutRate, AV_SAMPLE_FMT_FLTP, AV_CH_LAYOUT_STEREO, weight);
    weights_.push_back(weight);
  }
}

void AudioTrackReader::Seek(double mediaTime) {
  // When the constructor calls Seek(0) it has just built a mixer, and that unused one is kept.
  // After a read, or for another time, it is rebuilt.
  if (mixerUsed_ || std::fabs(mediaTime) > 1e-6) ResetMixer();
  for (const auto& t : tracks_) {
    for (const auto& c : t->clips) {
      if (c->frameReader) {
        // Disconnect comes first because it joins the worker, which may still be reading from the
        // FileSource that is reset next.
        c->frameReader->Disconnect();
        c->frameReader->GetFileSource()->Reset(kAudioStream);
        c->frameReader->ReportSourceStopped();
      }
      if (c->emptyReader) c->emptyReader->Reset();
    }
  }
  outputQueue_.clear();
  for (const auto& t : tracks_) {
    t->nextTime = kFirstTime;
    t->eof = false;
    t->lastMute = false;
  }
  for (size_t i = 0; i < tracks_.size(); ++i) SeekTrack(static_cast<int>(i), mediaTime);
}

void AudioTrackReader::SeekTrack(int index, double mediaTime) {
  const auto& t = tracks_[index];
  // File clips other than the chosen one are prepared too: reading runs on into later clips, and
  // they need a filter chain and must not keep an old seek position or old samples.
  for (const auto& c : t->clips) {
    if (!c->frameReader) continue;
    auto fileClip = std::static_pointer_cast<FileClip>(c->clip);
    fileClip->ClearSeekPosition();
    auto config = std::static_pointer_cast<FileClipConfig>(c->clip->GetConfig());
    std::vector<std::shared_ptr<SisoFilter>> filters;
    if (config->denoise) {
      filters.push_back(std::make_shared<RnnDenoiseFilter>(config->denoiseBgmWeight,
                                                           config->denoiseVoiceWeight, kMillis));
    }
    filters.push_back(std::make_shared<AudioVolume>(config->volume, kMillis));
    const int64_t fadeIn = std::llround(config->afadeIn);
    const int64_t fadeOut = std::llround(config->afadeOut);
    // The fade is added when either length rounds to at least 1 ms; a length of 0.4 rounds to 0
    // and counts as none.
    if (fadeIn > 0 || fadeOut > 0) {
      filters.push_back(std::make_shared<AFadeFilter>(fadeIn, fadeOut,
                                                      std::llround(c->clip->mediaStart),
                                                      std::llround(c->clip->GetMediaEnd()),
                                                      kMillis));
    }
    c->filterChain = std::make_shared<SisoFilterChain>(std::move(filters));
    c->pending.clear();
  }
  // The last clip is the fallback when no clip contains the time, and a track without clips gives
  // -1. A clip owns its start but not its end: with clips 0-1000 and 1000-3000, time 1000 picks
  // the second.
  int chosen = static_cast<int>(t->clips.size()) - 1;
  for (size_t i = 0; i < t->clips.size(); ++i) {
    const auto& clip = t->clips[i]->clip;
    if (clip->mediaStart <= mediaTime && mediaTime < clip->GetMediaEnd()) {
      chosen = static_cast<int>(i);
      break;
    }
  }
  if (chosen >= 0) {
    const auto& c = t->clips[chosen];
    if (c->frameReader) {
      auto fileClip = std::static_pointer_cast<FileClip>(c->clip);
      // The seek position has to be set before GetReadStart is asked, since that start is what the
      // source is told to seek to.
      fileClip->SeekToMediaTime(mediaTime);
      c->frameReader->GetFileSource()->SetSeekTime(fileClip->GetReadStart().first, kAudioStream);
    } else if (c->emptyReader) {
      c->emptyReader->SeekTo(mediaTime);
    }
  }
  t->currentClip = chosen;
  // -1 differs from every valid index, so the next read connects the chosen clip even if it was
  // the one in use before.
  t->connectedClip = -1;
}

// The error sticks: later NextSample calls return it at once and read nothing more.
std::shared_ptr<Error> AudioTrackReader::Fail(std::shared_ptr<Error> error) {
  error_ = error;
  return error;
}

std::shared_ptr<Error> AudioTrackReader::NextSample(std::shared_ptr<MixedAudioSample>& out) {
  out.reset();
  if (error_) return error_;
  mixerUsed_ = true;
  // One pass through the mixer can yield several samples, so the leftovers go out before a track
  // is read again.
  if (!outputQueue_.empty()) {
    out = outputQueue_.front();
    outputQueue_.pop_front();
    return nullptr;
  }
  for (;;) {
    std::shared_ptr<TrackState> t;
    for (const auto& track : tracks_) {
      if (track->eof) continue;
      // nextTime is the start of the last sample fed, not its end. With 40 and 21 the second track
      // is read next; on a tie the lower index wins.
      if (!t || track->nextTime < t->nextTime) t = track;
    }
    // All tracks have ended and nothing is queued. A null out without an error is how the caller
    // learns of the end.
    if (!t) return nullptr;
    std::shared_ptr<MediaSample> sample;
    if (auto err = NextSampleOfTrack(t->index, sample)) return Fail(err);
    if (sample) {
      sample = PostFilter(sample);
      t->nextTime = sample->GetMeta()->sampleTime;
      mixer_->AddFrame(t->index, sample);
      t->lastMute = sample->GetMeta()->GetBool(kIsMuteAudioData, false);
    } else {
      // A track with eof set is not picked again before the next Seek, so the mixer gets its end
      // mark once.
      t->eof = true;
      mixer_->SendEOF(t->index);
    }
    std::vector<std::shared_ptr<MixedAudioSample>> mixed;
    if (auto err = mixer_->GetMixedSamples(&mixed)) return Fail(Prefixed("AudioMixer failed. ", err));
    // A mixed sample counts as mute only if the latest sample of every track was mute. A finished
    // track keeps its last flag in this vote.
    bool allMute = true;
    for (const auto& track : tracks_) allMute = allMute && track->lastMute;
    for (const auto& m : mixed) {
      m->sample->GetMeta()->SetBool(kIsMuteAudioData, allMute);
      outputQueue_.push_back(m);
    }
    if (!outputQueue_.empty()) {
      out = outputQueue_.front();
      outputQueue_.pop_front();
      return nullptr;
    }
  }
}

// A null out without an error means that the track has ended. Moving on only raises currentClip
// and loops, so a clip that yields nothing is passed over within the same call.
std::shared_ptr<Error> AudioTrackReader::NextSampleOfTrack(int index,
                                                           std::shared_ptr<MediaSample>& out) {
  out.reset();
  const auto& t = tracks_[index];
  const int count = static_cast<int>(t->clips.size());
  for (;;) {
    if (t->connectedClip != t->currentClip) {
      if (t->connectedClip != -1 && t->connectedClip < count) {
        const auto& old = t->clips[t->connectedClip];
        if (old->frameReader) {
          old->frameReader->Disconnect();
          old->frameReader->ReportSourceStopped();
        }
        // Only SeekTrack builds filter chains, so a clip that has been left cannot be read again
        // without a seek.
        old->filterChain.reset();
      }
      t->connectedClip = t->currentClip;
      if (t->connectedClip < 0 || t->connectedClip >= count) return nullptr;
      const auto& now = t->clips[t->connectedClip];
      if (now->frameReader) {
        if (auto err = now->frameReader->Connect())
          return Fail(Prefixed(now->clip->GetLabel(), err));
      }
    }
    if (t->connectedClip < 0 || t->connectedClip >= count) return nullptr;
    const auto& c = t->clips[t->connectedClip];
    if (c->frameReader) {
      // A filter call may return several samples. The rest wait here and are used up before the
      // reader is asked for more.
      if (!c->pending.empty()) {
        out = c->pending.front();
        c->pending.pop_front();
        return nullptr;
      }
      std::shared_ptr<MediaSample> sample;
      if (auto err = c->frameReader->NextSample(sample))
        return Fail(Prefixed(c->clip->GetLabel(), err));
      if (!sample) {
        t->currentClip = t->connectedClip + 1;
        continue;
      }
      SampleList filtered;
      if (!c->filterChain) return Fail(MakeError(-1, kPreview2ErrorDomain, c->clip->GetLabel() + " no filter chain"));
      if (auto err = c->filterChain->Filter(sample, &filtered))
        return Fail(Prefixed(c->clip->GetLabel() + " Filter failed. ", err));
      // No output from the filters is not the end of the clip, as a filter may hold its input
      // back; the next sample is read instead.
      if (filtered.empty()) continue;
      c->pending.insert(c->pending.end(), filtered.begin(), filtered.end());
      out = c->pending.front();
      c->pending.pop_front();
      return nullptr;
    }
    std::shared_ptr<MediaSample> sample;
    if (auto err = c->emptyReader->NextSample(&sample))
      return Fail(Prefixed(c->clip->GetLabel(), err));
    if (sample) {
      out = sample;
      return nullptr;
    }
    t->currentClip = t->connectedClip + 1;
  }
}

std::shared_ptr<MediaSample> AudioTrackReader::PostFilter(const std::shared_ptr<MediaSample>& sample) {
  if (!disableLeftChannel_ && !disableRightChannel_) return sample;
  const AVFrame* frame = sample->GetFrame().get();
  if (!frame || frame->ch_layout.nb_channels != 2) {
    LLOG(WARNING) << "source has only one channel, can't disalbe any channel";
    return sample;
  }
  const int format = frame->format;
  if (format != AV_SAMPLE_FMT_FLTP && format != AV_SAMPLE_FMT_S16) {
    LLOG(WARNING) << "sample format not support to select channel: " << format;
    return sample;
  }
  auto silent = NewAudioFrame(AV_CH_LAYOUT_STEREO, frame->sample_rate, frame->nb_samples, format);
  if (!silent) return sample;
  av_frame_copy_props(silent.get(), frame);
  const int n = frame->nb_samples;
  if (format == AV_SAMPLE_FMT_FLTP) {
    // In the planar format each channel has its own plane of 4-byte floats, so 1024 samples are
    // 4096 bytes.
    if (disableRightChannel_) std::memcpy(silent->data[0], frame->data[0], n * 4);
    if (disableLeftChannel_) std::memcpy(silent->data[1], frame->data[1], n * 4);
  } else {
    const auto* in = reinterpret_cast<const int16_t*>(frame->data[0]);
    auto* o = reinterpret_cast<int16_t*>(silent->data[0]);
    for (int i = 0; i < n; ++i) {
      // This format interleaves the channels, left at even and right at odd positions: sample 5
      // sits at 10 and 11.
      if (disableRightChannel_) o[2 * i] = in[2 * i];
      if (disableLeftChannel_) o[2 * i + 1] = in[2 * i + 1];
    }
  }
  // The whole meta is carried over because NextSample reads the sample time and the mute flag from
  // the result.
  auto result = NewMediaSampleWithFrame(silent);
  *result->GetMeta() = *sample->GetMeta();
  return result;
}

void AudioTrackReader::SetBgmWeight(double weight) {
  if (!mixer_) {
    LLOG(WARNING) << "SetBgmWeight with null mixer";
    return;
  }
  // The weights are collected in tracks_ order, the same order in which ResetMixer added the
  // inputs.
  std::vector<double> weights;
  bool hasBgm = false;
  for (const auto& t : tracks_) {
    hasBgm = hasBgm || t->track->IsBgm();
    weights.push_back(t->track->IsBgm() ? weight : 1 - weight);
  }
  if (!hasBgm) {
    LLOG(WARNING) << "Ignore SetBgmWeight, AudioTrackReader has no bgm track";
    return;
  }
  // Keeping the value lets a later ResetMixer, such as one after a seek, use the same balance.
  // Samples already in outputQueue_ keep the old mix.
  bgmWeight_ = weight;
  mixer_->UpdateWeights(weights);
  weights_ = weights;
}

}  // namespace cor
