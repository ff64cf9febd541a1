/*
 * Plays one video track and optional audio tracks as a preview with seeking, stepping and rate
 * control. Public calls mostly set state under a mutex and post an event; the handlers prepare the
 * readers, pump samples, seek and tear down. A pump event reposts itself, moving video groups into
 * VideoQueue and audio into PreviewAudioPlayer, which uses that queue as its clock. clockMutex_
 * guards the queue with the pause and seek state, audioMutex_ the audio player and volume,
 * lifecycleMutex_ the source manager. Tracks and callbacks are set before PrepareAsync, which runs
 * once, and Release must precede destruction.
 */
#include "editor2/preview2/Previewer2.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <sstream>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include "av_toolbox/demuxer.h"
#include "av_toolbox/ffmpeg_util.h"
#include "av_toolbox/media_asset.h"
#include "av_toolbox/media_sample.h"
#include "av_toolbox/stream_index.h"
#include "editor2/preview2/AudioTrackReader.h"
#include "editor2/preview2/PreviewAudioPlayer.h"
#include "editor2/preview2/SourceManager.h"
#include "editor2/preview2/VideoQueue.h"
#include "editor2/preview2/VideoTrackReader.h"
#include "editor2/utils/AudioMixer.h"
#include "eventloop/EventDispatcher.h"
#include "llog/llog.h"
#include "player/Clip.h"
#include "player/RenderTrack.h"

namespace cor {

namespace {

std::atomic<int> gSerialCounter{0};
std::atomic<int> gPlayerCounter{1000};

// The pump reads audio until the last queued sample starts at least this far past the newest video
// group.
constexpr double kAudioLeadMs = 150.0;
constexpr int kBufferingRepostMs = 10;
// Rebuffering is announced only when no sample group has been requested for longer than this.
constexpr int64_t kBufferingIdleMs = 100;

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Times of -1 mean "none yet"; the small tolerance avoids an exact floating-point comparison.
bool IsMinusOne(double t) { return std::fabs(t + 1.0) <= 1e-6; }

std::string Addr(const void* p) {
  std::ostringstream os;
  os << p;
  return os.str();
}

// One error record per failure of the player's own.
std::shared_ptr<Error> NoError() { return nullptr; }

}  // namespace

// Callback depth on the current thread. A counter rather than a flag, so a nested callback that
// returns does not clear the mark of the outer one.
thread_local int Previewer2::inCallback_ = 0;

const char* PreviewerNotifyTypeName(PreviewerNotifyType type) {
  switch (type) {
    case PreviewerNotifyType::PREPARE: return "PREPARE";
    case PreviewerNotifyType::COMPLETE: return "COMPLETE";
    case PreviewerNotifyType::SEEK: return "SEEK";
    case PreviewerNotifyType::FAIL: return "FAIL";
    case PreviewerNotifyType::REBUFFER: return "REBUFFER";
    case PreviewerNotifyType::VIDEO_DECODER_HWACCEL_REPORT: return "VIDEO_DECODER_HWACCEL_REPORT";
    case PreviewerNotifyType::PREPARE_CACHE_PROGRESS: return "PREPARE_CACHE_PROGRESS";
  }
  return "Unknown";
}

const char* Previewer2::StateName(int state) {
  switch (state) {
    case IDLE: return "IDLE";
    case PREPARED: return "PREPARED";
    case PLAYING: return "PLAYING";
    default: return "Unknown";
  }
}

Previewer2::Previewer2() {
  LLOG(INFO) << "Previewer2: " << this;
  InitFFmpeg();
  videoRender_ = [](const std::shared_ptr<VideoSampleGroup>&) {};
  notifier_ = [](Previewer2*, PreviewerNotifyType, int, int, const std::string&,
                 const std::string&, const cor::any&) {};
  steadyMs_ = SteadyMs;
  dispatcher_ = std::make_shared<EventDispatcher>();
  dispatcher_->SetName("Previewer2");
  dispatcher_->Run();
  serialId_ = gSerialCounter.fetch_add(1);
  id_ = gPlayerCounter.fetch_add(1);
}

// Release cannot be left to the destructor: it posts an event made with shared_from_this, which no
// longer works here.
Previewer2::~Previewer2() {
  CHECK_MSG(released_, "Previewer2 MUST release before destruct: " + Addr(this));
}

// Release blocks until the dispatcher has handled its event, so calling it on the dispatcher
// thread would wait forever.
void Previewer2::CheckNotOnOwnThreads(const char* what) {
  CHECK_MSG(!dispatcher_ || !dispatcher_->IsLoopThread(),
            std::string(what) + " called on the player's own dispatcher thread: " + Addr(this));
  CHECK_MSG(inCallback_ == 0,
            std::string(what) + " called from the notifier or the video render callback: " +
                Addr(this));
}

// Requires the player to be owned by a shared_ptr, as shared_from_this throws otherwise.
std::shared_ptr<Event> Previewer2::NewEvent(int type) {
  return Event::Create(type, shared_from_this(), dispatcher_);
}

void Previewer2::PostEventForTesting(int type) { NewEvent(type)->Post(); }

void Previewer2::SetSteadyClockForTesting(std::function<int64_t()> nowMs) {
  CHECK_MSG(!prepared_, "the steady clock is replaced before prepare");
  steadyMs_ = std::move(nowMs);
}

// Blocks until HandleRelease has run. The source manager is interrupted and the queue stopped from
// this thread first, because the release event cannot run while an earlier handler is still busy
// reading or waiting for the queue.
void Previewer2::Release() {
  LLOG(INFO) << "Previewer2 release: " << this;
  if (released_) return;
  CheckNotOnOwnThreads("Release");
  {
    // PerformPrepareAsync tests released_ and creates the source manager under this same lock. So
    // either it sees the release and returns, or the manager already exists here and is
    // interrupted.
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    released_ = true;
    releasedFlag_ = true;
    if (sourceManager_) sourceManager_->Interrupt();
  }
  {
    std::lock_guard<std::mutex> lock(clockMutex_);
    if (videoQueue_) videoQueue_->Stop();
  }
  std::promise<int> reply;
  auto future = reply.get_future();
  // The event carries a pointer to the local promise, so this function must not return before the
  // handler has answered.
  NewEvent(kEventRelease)->SetData("reply", &reply)->Post();
  future.wait();
  dispatcher_->Release();
  prepared_ = false;
  LLOG(INFO) << "Previewer2 released: " << this;
}

// Tears down users before what they use: the audio player reads the queue as its clock through a
// raw pointer, and both readers were given a raw pointer to the source manager.
void Previewer2::HandleRelease(const std::shared_ptr<Event>& event) {
  {
    std::shared_ptr<PreviewAudioPlayer> player;
    {
      std::lock_guard<std::mutex> lock(audioMutex_);
      // Swapped out under the lock but destroyed outside it, since the destructor joins the
      // feeding thread and callers of GetStatus or SetVolume would have to wait for that.
      player.swap(audioPlayer_);
    }
    player.reset();
  }
  {
    std::shared_ptr<VideoQueue> queue;
    {
      std::lock_guard<std::mutex> lock(clockMutex_);
      queue.swap(videoQueue_);
    }
    queue.reset();
  }
  videoTrackReader_.reset();
  audioTrackReader_.reset();
  {
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    sourceManager_.reset();
  }
  dispatcher_->Stop();
  std::promise<int>* reply = nullptr;
  if (event->GetDataCopy("reply", reply) && reply) reply->set_value(1);
}

// Refused after prepare, because the video queue works with a copy of the callback taken at that
// time.
void Previewer2::SetVideoRender(VideoRender render) {
  if (prepared_) {
    LLOG(WARNING) << "set video render after prepare";
    return;
  }
  LLOG(INFO) << "set video render: " << this;
  videoRender_ = std::move(render);
}

void Previewer2::SetNotifier(Notifier notifier) {
  if (prepared_) {
    LLOG(WARNING) << "set notifier after prepare";
    return;
  }
  LLOG(INFO) << "set notifier: " << this;
  notifier_ = std::move(notifier);
}

void Previewer2::SetCacheDir(std::string path) {
  if (path.rfind("file://", 0) == 0) path = path.substr(7);
  cacheDir_ = std::move(path);
}

void Previewer2::SetOptions(const std::map<int, cor::any>& options) { options_ = options; }

void Previewer2::BuildRenderTracks(const std::vector<std::shared_ptr<RenderTrackConfig>>& configs) {
  std::vector<std::shared_ptr<RenderTrack>> tracks;
  for (const auto& c : configs) tracks.push_back(std::make_shared<RenderTrack>(c));
  SetRenderTracks(tracks);
}

void Previewer2::SetRenderTracks(const std::vector<std::shared_ptr<RenderTrack>>& tracks) {
  if (prepared_) {
    LLOG(VERBOSE) << "set source after prepare";
    return;
  }
  LLOG(INFO) << "set source: " << this;
  std::shared_ptr<RenderTrack> candidate;
  if (!tracks.empty()) {
    for (const auto& t : tracks) {
      if (t->GetType() != AVType::VIDEO) continue;
      t->BuildTrack();
      // Picks the first video track with a positive duration, or the last one if none has. With
      // durations 0, 5000 and 3000 the second becomes the main track.
      if (!candidate || candidate->GetDuration() <= 0) candidate = t;
    }
    // An audio track is laid out along the main track; without one the
    // prepare reports the track set, so the audio tracks stay unbuilt.
    for (const auto& t : tracks) {
      if (t->GetType() == AVType::AUDIO && candidate) t->BuildTrack(candidate);
    }
    mainTrack_ = candidate;
    if (mainTrack_) duration_ = mainTrack_->GetDuration();
  }
  renderTracks_ = tracks;
}

void Previewer2::PrepareAsync(double startMs) {
  CHECK_MSG(!prepared_, "prepare multiple times");
  LLOG(INFO) << "prepare async: " << this << ", start time: " << startMs;
  // Set here rather than in the handler, so the setters are closed and Seek is accepted as soon as
  // this returns.
  prepared_ = true;
  NewEvent(kEventPrepare)
      ->SetData("mediaTimeMs", startMs)
      ->SetData("serialId", serialId_.load())
      ->Post();
}

void Previewer2::Play() {
  LLOG(INFO) << "play: " << this;
  if (released_) {
    LLOG(VERBOSE) << "play on bad state, released: " << this;
    return;
  }
  if (!prepared_) {
    LLOG(VERBOSE) << "play on bad state, not prepare: " << this;
    return;
  }
  std::lock_guard<std::mutex> lock(clockMutex_);
  if (paused_) {
    paused_ = false;
    // While the state is IDLE the queue is not started here; the end of the prepare does it once
    // it finds paused_ cleared.
    if (state_ != IDLE && videoQueue_) videoQueue_->Start(0);
  }
  // Posted even if nothing was paused, so HandlePlay can deliver a completion that was held back.
  NewEvent(kEventPlay)->Post();
}

// Also works before the prepare: the flag is kept and applied to the queue when it is created.
void Previewer2::Pause() {
  if (released_) {
    LLOG(VERBOSE) << "pause on bad state, released: " << this;
    return;
  }
  LLOG(INFO) << "pause: " << this;
  std::lock_guard<std::mutex> lock(clockMutex_);
  if (!paused_) {
    paused_ = true;
    if (videoQueue_) videoQueue_->Pause();
  }
}

// Runs the notifier synchronously on the calling thread. Call it with clockMutex_ and audioMutex_
// free, since a Seek or SetVolume made inside the notifier locks them.
void Previewer2::Notify(PreviewerNotifyType kind, int value, int extra, const std::string& domain,
                        const std::string& desc, const cor::any& payload) {
  if (kind != PreviewerNotifyType::SEEK) {
    LLOG(INFO) << "previewer notify: " << PreviewerNotifyTypeName(kind) << ", value: " << value
               << ", extra: " << extra << ", domian: " << domain << ", desc: " << desc;
  }
  ++inCallback_;
  notifier_(this, kind, value, extra, domain, desc, payload);
  --inCallback_;
}

// The error must not be null; a missing domain is passed on as an empty string.
void Previewer2::NotifyError(PreviewerNotifyType kind, const std::shared_ptr<Error>& error,
                             int extra) {
  Notify(kind, error->code, extra, error->domain ? error->domain : "", error->desc);
}

Previewer2::Status Previewer2::GetStatus() {
  Status status;
  // During a seek the position is the target and no tracks are listed, so a caller does not see
  // the old position jump back.
  if (seeking_) {
    status.positionMs = seekTime_;
    return status;
  }
  // Video and audio are copied under separate locks, one after the other, so the two may come from
  // slightly different moments.
  VideoQueue::PresentedSample presented;
  {
    std::lock_guard<std::mutex> lock(clockMutex_);
    if (videoQueue_) presented = videoQueue_->GetLastPresented();
  }
  PreviewAudioPlayer::Status audio;
  {
    std::lock_guard<std::mutex> lock(audioMutex_);
    if (audioPlayer_) audio = audioPlayer_->GetStatus();
  }
  // The last presented picture decides the position; the audio time is used only while no picture
  // has been shown.
  if (!IsMinusOne(presented.mediaTimeMs)) {
    status.positionMs = presented.mediaTimeMs;
  } else if (!IsMinusOne(audio.audioTime)) {
    status.positionMs = audio.audioTime;
  }
  if (!presented.trackId.empty()) {
    status.tracks[presented.trackId] = {
        presented.trackId, presented.clipIndex, presented.srcTimeMs, presented.time2Ms,
        IsMinusOne(presented.time3Ms) ? presented.srcTimeMs : presented.time3Ms};
  }
  for (const auto& [key, t] : audio.tracks) {
    if (t.trackId.empty()) continue;
    status.tracks[t.trackId] = {t.trackId, t.clipIndex, t.srcTime, -1.0, t.srcTime};
  }
  return status;
}

bool Previewer2::MapMediaTimeToSrcTime(double mediaTime, int* clipIndex, double* srcTime,
                                       double* srcTimeExtend, double* repeatOffset) {
  if (!mainTrack_) return false;
  return mainTrack_->AccurateMapMediaTimeToSrcTime(mediaTime, clipIndex, srcTime, srcTimeExtend,
                                                   repeatOffset);
}

bool Previewer2::MapSrcTimeToMediaTime(int clipIndex, double srcTime, double* mediaTime) {
  if (!mainTrack_) return false;
  return mainTrack_->AccurateMapSrcTimeToMediaTime(clipIndex, srcTime, mediaTime);
}

// Counts half of each transition: with mediaStart 1000, a start transition of 400, duration 3000
// and an end transition of 600, the result is 1000 + 200 + 3000 - 300 = 3900. Without a main track
// or with an index out of range it is 0.
double Previewer2::GetClipEndTime(int clipIndex) {
  if (!mainTrack_ || clipIndex < 0 || clipIndex >= mainTrack_->GetClipCount()) return 0;
  auto c = mainTrack_->GetClip(clipIndex);
  return c->mediaStart + c->startCutscenesDuration / 2 + c->duration - c->endCutscenesDuration / 2;
}

void Previewer2::HandleEvent(const std::shared_ptr<Event>& event) {
  switch (event->type()) {
    case kEventPrepare: PerformPrepareAsync(event); break;
    case kEventPlay: HandlePlay(); break;
    case kEventRelease: HandleRelease(event); break;
    case kEventSeek: HandleSeek(event); break;
    case kEventIgnored: break;
    case kEventBgmWeight: {
      double weight = 0;
      event->GetDataCopy("bgmWeight", weight);
      // Before the reader exists the event has no effect; the prepare then applies the stored
      // bgmWeight_.
      if (audioTrackReader_) audioTrackReader_->SetBgmWeight(weight);
      break;
    }
    case kEventPump: HandlePump(event); break;
    default: LLOG(VERBOSE) << "unknown event: " << event->type(); break;
  }
}

// ---- preparing and pumping ----

void Previewer2::PerformPrepareAsync(const std::shared_ptr<Event>& event) {
  double mediaTimeMs = 0;
  int serialId = 0;
  CHECK(event->GetDataCopy("mediaTimeMs", mediaTimeMs));
  CHECK(event->GetDataCopy("serialId", serialId));
  {
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    if (released_) return;
    // The player owns the source manager, so a strong reference in its callback would form a cycle
    // and keep the player alive.
    std::weak_ptr<Previewer2> weak = weak_from_this();
    sourceManager_ = std::make_shared<SourceManager>(
        renderTracks_, options_, [weak](const std::shared_ptr<BufferIOSourceEvent>& r) {
          if (auto self = weak.lock()) self->OnBufferIOSourceEvent(r);
        });
  }
  {
    std::lock_guard<std::mutex> lock(clockMutex_);
    VideoRender render = videoRender_;
    videoQueue_ = std::make_shared<VideoQueue>(
        [render](const std::shared_ptr<VideoSampleGroup>& g) {
          // The counter is thread-local, so it marks whichever thread the queue uses for
          // rendering.
          ++inCallback_;
          render(g);
          --inCallback_;
        },
        mediaTimeMs, playRate_, 1);
    // Honours a Pause made before the queue existed.
    if (paused_) videoQueue_->Pause();
  }
  std::vector<std::shared_ptr<RenderTrack>> video, audio;
  std::string errors;
  for (const auto& t : renderTracks_) {
    t->DumpDesc();
    if (!t->IsValid()) {
      LLOG(INFO) << "track invalid";
      errors += "track invalid [" + t->GetName() + "]. reason: " + t->GetErrorMessage() + "\n";
    }
    (t->GetType() == AVType::VIDEO ? video : audio).push_back(t);
  }
  // The count is tested before the collected track errors, so with a wrong number of video tracks
  // only the count is reported.
  if (video.size() != 1) {
    char text[96];
    std::snprintf(text, sizeof(text), "unsupported video render track count: %d",
                  static_cast<int>(video.size()));
    Notify(PreviewerNotifyType::PREPARE, -2, 0, kPreviewErrorDomain, text);
    return;
  }
  if (!errors.empty()) {
    Notify(PreviewerNotifyType::PREPARE, -2, 0, kPreviewErrorDomain, errors);
    return;
  }
  LLOG(INFO) << "audio track count: " << audio.size() << ", video track count: " << 1;
  videoTrackReader_ = std::make_shared<VideoTrackReader>(
      sourceManager_.get(), video[0], options_, cacheDir_,
      [this](int kind, int value, bool extra, const std::string& domain, const std::string& desc,
             const cor::any& payload) {
        Notify(static_cast<PreviewerNotifyType>(kind), value, extra ? 1 : 0, domain, desc,
               payload);
      });
  if (!audio.empty()) {
    audioTrackReader_ = std::make_shared<AudioTrackReader>(sourceManager_.get(), audio, options_);
    // SetBgmWeight accepts only 0 to 1, so a negative value means that no weight has been set.
    if (bgmWeight_ >= 0) audioTrackReader_->SetBgmWeight(bgmWeight_);
    std::lock_guard<std::mutex> lock(audioMutex_);
    // Needs the queue created above, which serves as its clock.
    audioPlayer_ = std::make_shared<PreviewAudioPlayer>(videoQueue_.get());
    audioPlayer_->silent_ = forceVideoKeyFrameOnly_;
    audioPlayer_->StartPlay();
    if (volume_ != 1.0) audioPlayer_->SetVolume(volume_);
  }
  videoTrackReader_->keyFrameOnly_ = forceVideoKeyFrameOnly_;
  auto err = videoTrackReader_->PrepareCache([this](int clip, double fraction) {
    // The fraction becomes a rounded percentage, with the clip index as the extra value: 0.256 is
    // reported as 26.
    Notify(PreviewerNotifyType::PREPARE_CACHE_PROGRESS,
           static_cast<int>(std::lround(fraction * 100)), clip, "", "");
  });
  if (err) {
    failed_ = true;
    NotifyError(PreviewerNotifyType::PREPARE, err, 0);
    return;
  }
  videoTrackReader_->Seek(mediaTimeMs);
  if (audioTrackReader_) audioTrackReader_->Seek(mediaTimeMs);
  // Must be set before the first read, as NextSampleGroup stamps this id on the samples.
  currentSerialId_ = serialId;
  if (auto e = NextSampleGroup(false)) {
    if (!releasedFlag_) NotifyError(PreviewerNotifyType::PREPARE, e, 0);
    failed_ = true;
    return;
  }
  if (audioTrackReader_) {
    // Reads one audio sample ahead, so an audio failure is reported as part of the prepare. The
    // sample is kept, and the first pump queues it before reading more.
    if (auto e = audioTrackReader_->NextSample(pendingAudioSample_)) {
      if (!releasedFlag_) NotifyError(PreviewerNotifyType::PREPARE, e, 0);
      failed_ = true;
      return;
    }
  }
  if (!videoEnded_) NewEvent(kEventPump)->Post();
  {
    // Play tests state_ and clears paused_ under this lock. So a Play that came too early is
    // caught here, and a later one finds PREPARED and starts the queue itself.
    std::lock_guard<std::mutex> lock(clockMutex_);
    state_ = PREPARED;
    if (!paused_ && videoQueue_) videoQueue_->Start(0);
  }
  Notify(PreviewerNotifyType::PREPARE, 0, 0, "", "");
}

// Reads one video group and, when pumping, enough audio to go with it. With fromPump false, as in
// prepare and seek, it waits until the queue is idle and leaves audio alone. End of video is not
// an error: it sets videoEnded_ and returns null.
std::shared_ptr<Error> Previewer2::NextSampleGroup(bool fromPump) {
  lastPumpTimeMs_ = steadyMs_();
  bool queued = false;
  double videoTime = 0;
  if (videoTrackReader_) {
    // Noted before the read, because buffering reports that arrive while the read is blocked are
    // matched against this clip.
    bufferSourceId_ = videoTrackReader_->currentClip_;
    std::shared_ptr<VideoSampleGroup> group;
    if (auto e = videoTrackReader_->NextSampleGroup(group)) return e;
    if (group) {
      if (!group->samples.empty() && group->samples[0]->GetMeta())
        videoTime = group->samples[0]->GetMeta()->sampleTime;
      for (const auto& s : group->samples) {
        if (s->GetMeta()) s->GetMeta()->serialId = currentSerialId_;
      }
      group->index = id_;
      videoQueue_->QueueSampleGroup(group, !fromPump);
      if (!fromPump) videoQueue_->WaitUntilIdle();
      queued = true;
    } else {
      LLOG(INFO) << "wait video render finish: " << this;
      // The queue is drained first, so COMPLETE does not overtake pictures that are still waiting.
      videoQueue_->WaitUntilIdle();
      LLOG(INFO) << "video render finished: " << this;
      videoEnded_ = true;
      if (videoQueue_->IsRunning()) {
        Notify(PreviewerNotifyType::COMPLETE, 0, currentSerialId_, "", "");
      } else {
        // A queue that is not running keeps the completion back; HandlePlay sends it, and a seek
        // discards it.
        completePending_ = true;
      }
    }
  }
  if (fromPump && audioTrackReader_ && queued && !audioEnded_) {
    // For a group at 1000 ms, samples are read until one starting at 1150 ms or later has been
    // queued. The loop also ends when the audio tracks run out.
    while (videoTime + kAudioLeadMs > lastAudioTimeMs_) {
      std::shared_ptr<MixedAudioSample> sample;
      if (pendingAudioSample_) {
        sample.swap(pendingAudioSample_);
      } else if (auto e = audioTrackReader_->NextSample(sample)) {
        audioEnded_ = true;
        return e;
      }
      if (sample && sample->sample) {
        audioPlayer_->EnqueueSample(sample);
        lastAudioTimeMs_ = sample->sample->GetMeta()->sampleTime;
      } else {
        audioEnded_ = true;
        LLOG(INFO) << "audio tracks end";
      }
      if (audioEnded_) break;
    }
  }
  return NoError();
}

// Keeps a single pump event going by posting a clone of itself. The chain stops at the end of
// video or on an error, and HandleSeek starts it again.
void Previewer2::HandlePump(const std::shared_ptr<Event>& event) {
  if (videoEnded_) return;
  if (seeking_) {
    // Goes back through the event queue instead of waiting here, so the dispatcher is free to run
    // the seek.
    event->Clone()->Post();
    return;
  }
  if (buffering_) {
    event->Clone()->PostWithDelay(kBufferingRepostMs);
    return;
  }
  if (auto e = NextSampleGroup(true)) {
    videoEnded_ = true;
    if (!releasedFlag_ && !failed_) NotifyError(PreviewerNotifyType::FAIL, e, 0);
    // Keeps FAIL to a single report; later failures find the flag set.
    failed_ = true;
    return;
  }
  if (!videoEnded_) event->Clone()->Post();
}

void Previewer2::HandlePlay() {
  if (completePending_) {
    completePending_ = false;
    Notify(PreviewerNotifyType::COMPLETE, 0, currentSerialId_, "", "");
  }
}

void Previewer2::OnBufferIOSourceEvent(const std::shared_ptr<BufferIOSourceEvent>& report) {
  if (releasedFlag_) return;
  ProcessBufferIOEvent(report);
}

// Turns read progress into REBUFFER notifications: 500 for the start, 501 for progress and 502 for
// the end. buffering_ holds the state in between and makes the pump pause.
void Previewer2::ProcessBufferIOEvent(const std::shared_ptr<BufferIOSourceEvent>& report) {
  // Only the clip now being read counts, and the part must be 0 or 1 because it indexes
  // bufferProgress_.
  if (!report || bufferSourceId_ == -1 || report->clipIndex != bufferSourceId_ ||
      report->partIndex > 1 || report->partIndex < 0)
    return;
  const int code = report->type;
  const int progress = report->value;
  bool renderStarted = false, idle = false;
  {
    std::lock_guard<std::mutex> lock(clockMutex_);
    if (!videoQueue_) return;
    renderStarted = videoQueue_->IsRenderStarted();
    idle = videoQueue_->IsIdle();
  }
  // Waiting is expected before the first picture and during a seek, so neither counts as
  // rebuffering and a state already begun is dropped without a notification.
  if (!renderStarted || seeking_) {
    if (buffering_) {
      LLOG(INFO) << "clear rebuffering state. isRenderStarted " << (renderStarted ? 1 : 0)
                 << "; isSeeking " << (seeking_ ? 1 : 0);
      buffering_ = false;
    }
    return;
  }
  if (!buffering_) {
    // Low progress alone is not enough: the queue must have run dry and the pump must have been
    // silent for over 100 ms, otherwise playback is still being fed.
    if (progress >= 0 && progress <= 4 && code != 502 && idle &&
        steadyMs_() > lastPumpTimeMs_ + kBufferingIdleMs) {
      LLOG(INFO) << "Notify.Buffering: start, progress: " << progress;
      Notify(PreviewerNotifyType::REBUFFER, 500, progress, "", "");
      bufferProgress_[0] = bufferProgress_[1] = -1;
      buffering_ = true;
    }
    return;
  }
  int value = progress > 100 ? 100 : progress;
  bufferProgress_[report->partIndex] = value;
  if (bufferProgress_[1] > 0) value = (value + bufferProgress_[1]) / 2;
  // Buffering ends at 100, on a negative progress or on code 502; anything else is reported as
  // progress and the pump stays paused.
  if (value < 100 && progress >= 0 && code != 502) {
    Notify(PreviewerNotifyType::REBUFFER, 501, value, "", "");
    return;
  }
  LLOG(INFO) << "Notify.Buffering: end, progress: " << value;
  Notify(PreviewerNotifyType::REBUFFER, 502, value, "", "");
  buffering_ = false;
}

// ---- seeking, stepping and settings ----

int Previewer2::Seek(double targetMs) {
  if (released_ || !prepared_) {
    LLOG(VERBOSE) << "seek on bad state, released: " << released_ << ", prepared: " << prepared_
                  << ", " << this;
    return -1;
  }
  LLOG(INFO) << "seek to: " << targetMs;
  // Ids come from a counter shared by all players. A first player takes 0 when created, and if no
  // other player exists its first seek returns 2.
  const int id = gSerialCounter.fetch_add(1) + 1;
  {
    // Flag, target, id and flush change together, so HandleSeek never pairs an old id with a new
    // target. Flushing begins on this thread, before the dispatcher reaches the event.
    std::lock_guard<std::mutex> lock(clockMutex_);
    seeking_ = true;
    seekTime_ = targetMs;
    serialId_ = id;
    if (videoQueue_) videoQueue_->BeginFlush();
  }
  NewEvent(kEventSeek)->SetData("serialId", id)->SetData("seekTime", targetMs)->Post();
  return id;
}

void Previewer2::HandleSeek(const std::shared_ptr<Event>& event) {
  int latest = 0;
  {
    std::lock_guard<std::mutex> lock(clockMutex_);
    latest = serialId_;
  }
  int id = 0;
  double seekTime = 0;
  event->GetDataCopy("serialId", id);
  event->GetDataCopy("seekTime", seekTime);
  // Only the newest seek is carried out. If ids 5 and 6 are both pending, the event for 5 finds 6
  // as the latest and is answered with -302, leaving the flags for 6 to clear.
  if (id != latest) {
    Notify(PreviewerNotifyType::SEEK, -302, id, "", "");
    return;
  }
  // PREPARED is set near the end of the prepare, so in IDLE the queue and readers used below may
  // not exist.
  if (state_ == IDLE) {
    Notify(PreviewerNotifyType::SEEK, 0, id, "", "");
    return;
  }
  // Without this reset a backward seek would stay silent: after audio up to 9000 ms, a picture at
  // 2000 ms asks only for 2150 ms, so the pump would read nothing.
  lastAudioTimeMs_ = -1.0;
  audioEnded_ = false;
  pendingAudioSample_.reset();
  completePending_ = false;
  std::shared_ptr<PreviewAudioPlayer> player;
  {
    std::lock_guard<std::mutex> lock(audioMutex_);
    player = audioPlayer_;
  }
  if (player) {
    // Old buffers are thrown away and the clock is detached before the queue restarts, so no audio
    // is timed against a clock that is about to jump.
    player->Flush();
    player->SetClock(nullptr);
  }
  {
    std::lock_guard<std::mutex> lock(clockMutex_);
    videoQueue_->Clear();
    videoQueue_->Start(seekTime);
    if (paused_) videoQueue_->Pause();
  }
  if (player) player->SetClock(videoQueue_.get());
  // A new pump event is needed only if the chain had stopped. Otherwise the old event is still
  // being reposted, and a second one would pump twice.
  if (videoEnded_) {
    videoEnded_ = false;
    NewEvent(kEventPump)->Post();
  }
  if (videoTrackReader_) {
    // The key-frame setting is copied on this thread before the reader seeks; the audio player is
    // silenced to match further down.
    videoTrackReader_->keyFrameOnly_ = forceVideoKeyFrameOnly_;
    videoTrackReader_->Seek(seekTime);
  }
  if (audioTrackReader_) audioTrackReader_->Seek(seekTime);
  if (player) player->silent_ = forceVideoKeyFrameOnly_;
  currentSerialId_ = id;
  auto err = NextSampleGroup(false);
  {
    std::lock_guard<std::mutex> lock(clockMutex_);
    // If a newer seek came in meanwhile, its target and flush state must stay, and its own event
    // will clear them.
    if (serialId_ == id) {
      seekTime_ = -1.0;
      videoQueue_->EndFlush();
      seeking_ = false;
    }
  }
  if (!err) {
    Notify(PreviewerNotifyType::SEEK, 0, id, "", "");
    return;
  }
  NotifyError(PreviewerNotifyType::SEEK, err, id);
  // A failed seek is reported both for its id and as a failure of the player, the latter only
  // once.
  if (!failed_ && !releasedFlag_) {
    NotifyError(PreviewerNotifyType::FAIL, err, id);
    failed_ = true;
  }
}

void Previewer2::SetForceVideoKeyFrameOnly(bool on) {
  // During a pending seek GetStatus returns its target, so the seek posted below does not bring
  // back the old position.
  const double position = GetStatus().positionMs;
  LLOG(INFO) << "set ForceVideoKeyFrameOnly: " << this << " " << (on ? "true" : "false")
             << " seek " << position;
  // Stored before the state checks, so a call made before the prepare takes effect there.
  // Afterwards a seek to the current position is what applies it.
  forceVideoKeyFrameOnly_ = on;
  if (released_) {
    LLOG(VERBOSE) << "call on bad state, released: " << this;
    return;
  }
  if (!prepared_) return;
  int id = 0;
  {
    std::lock_guard<std::mutex> lock(clockMutex_);
    seeking_ = true;
    seekTime_ = position;
    // Reuses the current id, so HandleSeek does not reject this event as outdated; the SEEK
    // notification therefore carries that id again.
    id = serialId_;
    if (videoQueue_) videoQueue_->BeginFlush();
  }
  NewEvent(kEventSeek)->SetData("serialId", id)->SetData("seekTime", position)->Post();
}

void Previewer2::SetPlayRate(double rate) {
  LLOG(INFO) << "set play rate: " << this << " " << rate;
  // The clock runs only at positive finite rates; anything else would stall
  // it or run it backwards.
  if (!std::isfinite(rate) || rate <= 0) {
    LLOG(WARNING) << "SetPlayRate invalid value " << rate;
    return;
  }
  std::lock_guard<std::mutex> lock(clockMutex_);
  // Kept as well as passed on, because a queue created later starts with this rate.
  playRate_ = rate;
  if (videoQueue_) videoQueue_->SetRate(rate);
}

double Previewer2::GetPlayRate() {
  std::lock_guard<std::mutex> lock(clockMutex_);
  return playRate_;
}

void Previewer2::SetVolume(double volume) {
  std::lock_guard<std::mutex> lock(audioMutex_);
  volume_ = volume;
  if (audioPlayer_) audioPlayer_->SetVolume(volume);
}

double Previewer2::GetVolume() {
  std::lock_guard<std::mutex> lock(audioMutex_);
  return audioPlayer_ ? audioPlayer_->GetVolume() : volume_;
}

void Previewer2::SetBgmWeight(double weight) {
  // NaN needs its own test, since both range comparisons are false for it.
  if (std::isnan(weight) || weight < 0 || weight > 1) {
    LLOG(WARNING) << "SetBgmWeight invalid value " << weight;
    return;
  }
  LLOG(VERBOSE) << "SetBgmWeight: " << weight;
  bgmWeight_ = weight;
  NewEvent(kEventBgmWeight)->SetData("bgmWeight", weight)->Post();
}

// Returns 0 once the steps are handed to the queue, not when the pictures are shown. The player
// must be paused.
int Previewer2::StepForward(int count) {
  if (released_) {
    LLOG(VERBOSE) << "StepForward on bad state, released: " << this;
    return -1;
  }
  if (!prepared_) {
    LLOG(VERBOSE) << "StepForward on bad state, not prepared: " << this;
    return -1;
  }
  std::lock_guard<std::mutex> lock(clockMutex_);
  if (!paused_) {
    LLOG(VERBOSE) << "StepForward can only be called in paused state: " << this;
    return -1;
  }
  LLOG(INFO) << "StepForward " << count;
  if (!videoQueue_) return -1;
  videoQueue_->AddSteps(count);
  return 0;
}

// Works out the media time that lies count frames back and seeks there, so on success it returns a
// seek id, not 0 as StepForward does. It needs a paused player that has already presented a
// picture.
int Previewer2::StepBack(int count) {
  if (released_) {
    LLOG(VERBOSE) << "StepBack on bad state, released: " << this;
    return -1;
  }
  if (!prepared_) {
    LLOG(VERBOSE) << "StepBack on bad state, not prepared: " << this;
    return -1;
  }
  VideoQueue::PresentedSample presented;
  {
    std::lock_guard<std::mutex> lock(clockMutex_);
    if (!paused_) {
      LLOG(VERBOSE) << "StepBack can only be called in paused state: " << this;
      return -1;
    }
    if (videoQueue_) presented = videoQueue_->GetLastPresented();
  }
  if (IsMinusOne(presented.mediaTimeMs)) {
    LLOG(WARNING) << "StepBack with invalid media time";
    return -1;
  }
  LLOG(INFO) << "StepBack " << count;
  if (presented.clipIndex == 0 && presented.srcTimeMs == 0) {
    LLOG(WARNING) << "StepBack on start";
    return -1;
  }
  int remaining = count;
  double t = presented.mediaTimeMs;
  double target = 0;
  bool found = false;
  // Walks back clip by clip. A clip too short for the remaining steps uses up the frames it has
  // before t, and the search goes on in the clip before it, from the point where this one starts.
  for (int j = presented.clipIndex; j >= 0 && mainTrack_ && !found; --j) {
    auto clip = mainTrack_->GetClip(j);
    if (!clip) break;
    if (clip->GetClipType() == ClipType::IMAGE) {
      const double frame = 1000.0 / std::static_pointer_cast<ImageClip>(clip)->GetFps();
      // At 25 fps a frame lasts 40 ms, so 100 ms into the clip there are 2 frames behind t. Asked
      // for 5, it leaves 3 to the previous clip; asked for 2, it stops 80 ms back.
      const int frames = static_cast<int>((t - clip->mediaStart) / frame);
      if (frames >= remaining) {
        target = t - remaining * frame;
        found = true;
        break;
      }
      remaining -= frames;
      t = clip->mediaStart;
      continue;
    }
    CHECK_MSG(clip->GetClipType() == ClipType::FILE, "clip->GetClipType() == ClipType::FILE");
    auto file = std::static_pointer_cast<FileClip>(clip);
    // The presented source time is valid only for the clip on screen; for earlier clips it is
    // mapped from t.
    double s = presented.srcTimeMs;
    if (j != presented.clipIndex) {
      double ext = 0;
      file->MapMediaTimeToSrcTime(t, &s, &ext);
    }
    // In the first half of the start transition the source time is still 0 and gives no frames to
    // count, so steps of 33 ms in media time are used. At 100 ms into the clip, 2 steps lead to 34
    // ms.
    if (s == 0 && clip->mediaStart + clip->startCutscenesDuration / 2 > t) {
      const int frames = static_cast<int>((t - clip->mediaStart) / 33);
      if (frames >= remaining) {
        target = t - remaining * 33;
        found = true;
        break;
      }
      remaining -= frames;
      t = clip->mediaStart;
      continue;
    }
    double targetSrc = 0;
    // Below 0 is a failure, 0 means the target was found in this clip, and a positive result is
    // the number of steps still to go.
    remaining = BackStepsInFileClip(clip, s, remaining, &targetSrc);
    if (remaining < 0) return -1;
    if (remaining == 0) {
      file->MapSrcTimeToMediaTime(targetSrc, &target);
      found = true;
      break;
    }
    t = clip->mediaStart;
  }
  // Stepping back past the first clip ends at the beginning.
  if (!found) target = 0;
  return Seek(target);
}

// Steps back in source time and returns 0 with targetSrc set, the number of steps that did not fit
// before the clip's source start, or -1 if the stream cannot be examined. targetSrc is written
// only on 0.
int Previewer2::BackStepsInFileClip(const std::shared_ptr<Clip>& clip, double s, int remaining,
                                    double* targetSrc) {
  auto file = std::static_pointer_cast<FileClip>(clip);
  const double start = file->GetSrcStart().first;
  FileSource* source =
      sourceManager_ ? sourceManager_->GetSource(mainTrack_->GetName(), clip->index, 0) : nullptr;
  if (!source) {
    LLOG(WARNING) << "GetSource failed, clip " << clip->index;
    return -1;
  }
  auto asset = source->GetAsset();
  if (!asset) {
    LLOG(WARNING) << "source asset not prepared, clip " << clip->index;
    return -1;
  }
  auto demuxer = asset->demuxer();
  AVStream* stream = demuxer ? demuxer->GetVideoStream() : nullptr;
  if (!stream) {
    LLOG(WARNING) << "source asset no video stream, clip " << clip->index;
    return -1;
  }
  // For MJPEG the frame length comes from the average rate instead of the index. At 25 fps with s
  // = 1000 and start = 0 there are 25 frames behind, so 3 steps give 1000 - 3 * 40 = 880.
  if (stream->codecpar->codec_id == AV_CODEC_ID_MJPEG) {
    const AVRational fps = stream->avg_frame_rate;
    // Either zero would make the frame length unusable, through a division by zero or a length of
    // 0.
    if (fps.num == 0 || fps.den == 0) {
      LLOG(WARNING) << "mjpeg source asset has no fps, clip " << clip->index;
      return -1;
    }
    const double frame = 1000.0 * fps.den / fps.num;
    const int frames = static_cast<int>((s - start) / frame);
    if (frames < remaining) return remaining - frames;
    *targetSrc = s - remaining * frame;
    return 0;
  }
  // The stream's index: every packet's position and time stamp.
  const std::vector<StreamIndexEntry> entries = ReadStreamIndex(stream);
  if (entries.empty()) {
    LLOG(WARNING) << "source asset has no index_entries, clip " << clip->index;
    return -1;
  }
  const AVRational tb = stream->time_base;
  const AVRational us{1, 1000000};
  // Goes from milliseconds through microseconds to stream ticks: with a time base of 1/90000, 1000
  // ms becomes 90000.
  const int64_t sTs = av_rescale_q(static_cast<int64_t>(s * 1000), us, tb);
  const int64_t startTs = av_rescale_q(static_cast<int64_t>(start * 1000), us, tb);
  int first = -1;
  int current = -1;
  // Finds the first entries at or after the clip start and the current position. Taking the first
  // match relies on the time stamps being in ascending order.
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    if (first < 0 && entries[i].timestamp >= startTs) first = i;
    if (entries[i].timestamp >= sTs) {
      current = i;
      break;
    }
  }
  // A position beyond the last entry counts as being on that entry.
  if (current < 0) current = static_cast<int>(entries.size()) - 1;
  if (first < 0) {
    LLOG(WARNING) << "clip " << clip->index << " can't find start index entry " << start;
    return -1;
  }
  // With first = 10 and current = 12, only 2 of 5 steps fit and 3 are returned. Otherwise the
  // entry that many places before current gives the target, converted back to milliseconds.
  if (current - first < remaining) return remaining - (current - first);
  *targetSrc = av_rescale_q(entries[current - remaining].timestamp, tb, us) / 1000.0;
  return 0;
}

}  // namespace cor
