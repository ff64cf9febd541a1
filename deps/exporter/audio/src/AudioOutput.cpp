/*
 * Lays audio clips over a stream of passing samples, and chains several such overlays. Each
 * AudioFileOutput passes samples through untouched until its clip's start on the timeline, then
 * reads the file just far enough to keep up with them and mixes the two. AudioOutputManager hands
 * every sample to its first output and feeds what each output makes to the next one, so order in
 * the list is order of mixing. Results gather in a queue_ and leave through TakeSamples, which
 * empties it. Init has to set the format before samples arrive, since the mixers are built from
 * it.
 */
#include "exporter/audio/AudioOutput.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include "llog/llog.h"

namespace cor {

namespace {
constexpr AVRational kMs{1, 1000};
}

AudioFileOutput::AudioFileOutput(std::shared_ptr<ExporterAudioClip> clip) : clip_(std::move(clip)) {}

std::shared_ptr<Error> AudioFileOutput::Init(const AudioStreamFormat& format) {
  format_ = format;
  return nullptr;
}

void AudioFileOutput::TakeSamples(std::vector<std::shared_ptr<MediaSample>>& out) {
  out.insert(out.end(), queue_.begin(), queue_.end());
  queue_.clear();
}

std::shared_ptr<Error> AudioFileOutput::SendEOF() {
  if (finished_) return nullptr;
  finished_ = true;
  if (mixer_) {
    if (auto err = mixer_->SendEOF()) return err;
    mixer_->TakeOutput(queue_);
    mixer_.reset();
  }
  reader_.reset();
  return nullptr;
}

// Ends the overlay at the sample that noticed the end. SendEOF first drains the mixer into queue_,
// so the mixed tail comes out ahead of this sample, which then passes unmixed.
std::shared_ptr<Error> AudioFileOutput::Finish(const std::shared_ptr<MediaSample>& sample) {
  if (auto err = SendEOF()) return err;
  queue_.push_back(sample);
  return nullptr;
}

std::shared_ptr<Error> AudioFileOutput::SendMediaSample(int64_t t, const std::shared_ptr<MediaSample>& sample) {
  if (finished_ || t < clip_->timelineStart) {
    queue_.push_back(sample);
    return nullptr;
  }
  if (!readerOpened_) {
    readerOpened_ = true;
    reader_ = std::make_shared<AudioReader>(clip_);
    if (auto err = reader_->Init()) return err;
    fileTimeBase_ = reader_->GetTrack()->time_base;
    fileSampleRate_ = reader_->GetTrack()->sample_rate;
    // Shift from file time to timeline time, in file units. With timelineStart 5000 ms, inPoint
    // 1000 ms and a 1/48000 time base it is 240000 - 48000 = 192000, so file pts 48000 lands on
    // 240000, which is 5 s.
    ptsOffset_ = av_rescale_q(clip_->timelineStart, kMs, fileTimeBase_) - av_rescale_q(clip_->inPoint, kMs, fileTimeBase_);
  }
  if (!mixer_) {
    mixer_ = std::make_shared<AudioSampleMixer>(format_.sampleRate, format_.sampleFormat, format_.channelLayout,
                                                format_.timeBase);
    // The clip's share of the mix; the passing stream gets the rest, so the weights add up to 1.
    // Volume 0.8 gives 0.8 and 0.2, and volume 1.0 silences the passing stream while the clip
    // plays.
    const double w = static_cast<float>(clip_->volume);
    mixer_->AddInput(format_.sampleRate, format_.sampleFormat, format_.channelLayout, format_.timeBase, w);
    mixer_->AddInput(format_.sampleRate, format_.sampleFormat, format_.channelLayout, format_.timeBase, 1.0 - w);
    mixer_->SetOutputFade(outputFade_);
    mixer_->SetVolumes(volumes_);
    mixer_->SetFades(fades_);
    if (auto err = mixer_->Init()) return err;
  }
  // As many units of the file as it takes to reach the passing sample's
  // time: a file whose packets are shorter than the export's frames would
  // otherwise fall behind.
  while (t > readPositionMs_) {
    std::shared_ptr<MediaUnit> unit;
    if (auto err = reader_->ReadSample(unit)) return err;
    if (!unit && clip_->repeat) {
      auto again = std::make_shared<ExporterAudioClip>(clip_->path, clip_->volume);
      reader_ = std::make_shared<AudioReader>(again);
      if (auto err = reader_->Init()) return err;
      if (auto err = reader_->ReadSample(unit)) return err;
      // The new clip carries only path and volume, so a later pass ignores the first one's
      // inPoint. A 3 s file entered at 1 s ends its first pass after 2 s, and the second pass is
      // shifted by those 2 s to keep the pts continuous.
      ptsOffset_ = lastEndPts_;
      LLOG(INFO) << this << " repeat audio clip!";
    }
    if (!unit) return Finish(sample);
    // Duration 0 means no limit. The test comes before the unit is mixed, so a unit read once the
    // limit is reached is dropped.
    if (clip_->duration != 0 && readPositionMs_ >= clip_->duration + clip_->timelineStart) return Finish(sample);
    for (const auto& s : unit->samples) {
      AVFrame* f = s->GetFrame().get();
      f->pts += ptsOffset_;
      // Must run before the pts is converted below, because lastEndPts_ stays in file units: it is
      // the offset for a repeat. 1024 samples at 48000 Hz in a 1/48000 time base add 1024.
      lastEndPts_ = static_cast<int64_t>(static_cast<double>(f->nb_samples) / fileSampleRate_ *
                                             fileTimeBase_.den / fileTimeBase_.num +
                                         static_cast<double>(f->pts));
      readPositionMs_ = av_rescale_q(lastEndPts_, fileTimeBase_, kMs);
      f->pts = av_rescale_q(f->pts, fileTimeBase_, format_.timeBase);
      if (auto err = mixer_->SendSample(0, s)) return err;
    }
  }
  if (auto err = mixer_->SendSample(1, sample)) return err;
  mixer_->TakeOutput(queue_);
  return nullptr;
}

std::shared_ptr<Error> AudioOutputManager::AddOutput(const std::shared_ptr<AudioOutput>& output) {
  outputs_.push_back(output);
  return output->Init(format_);
}

std::shared_ptr<Error> AudioOutputManager::AddOutputFront(const std::shared_ptr<AudioOutput>& output) {
  outputs_.push_front(output);
  return output->Init(format_);
}

std::shared_ptr<Error> AudioOutputManager::Init(const AudioStreamFormat& format) {
  format_ = format;
  for (const auto& o : outputs_)
    if (auto err = o->Init(format_)) return err;
  return nullptr;
}

std::shared_ptr<Error> AudioOutputManager::SendEOF() {
  std::shared_ptr<Error> first;
  for (const auto& o : outputs_) {
    auto err = o->SendEOF();
    if (err && !first) first = err;
  }
  return first;
}

std::shared_ptr<Error> AudioOutputManager::SendMediaSample(int64_t, const std::shared_ptr<MediaSample>& sample) {
  for (auto it = outputs_.begin(); it != outputs_.end(); ++it) {
    // At most one output goes per call, as erase invalidates the iterator. Other finished outputs
    // do no harm meanwhile: they pass samples through unchanged.
    if ((*it)->IsFinished()) {
      outputs_.erase(it);
      break;
    }
  }
  std::vector<std::shared_ptr<MediaSample>> batch;
  // A null sample adds nothing, but the walk below still collects what the outputs have queued.
  if (sample) batch.push_back(sample);
  for (const auto& o : outputs_) {
    for (const auto& s : batch) {
      // Worked out per sample from its own pts, as an earlier output may have replaced the
      // incoming sample with several mixed ones or with none.
      const int64_t t = av_rescale_q(s->GetFrame()->pts, format_.timeBase, kMs);
      if (auto err = o->SendMediaSample(t, s)) return err;
    }
    batch.clear();
    o->TakeSamples(batch);
  }
  queue_.insert(queue_.end(), batch.begin(), batch.end());
  return nullptr;
}

void AudioOutputManager::TakeSamples(std::vector<std::shared_ptr<MediaSample>>& out) {
  out.insert(out.end(), queue_.begin(), queue_.end());
  queue_.clear();
}

}  // namespace cor
