/*
 * Turns a still image into a run of timed samples for a clip. The constructor queues one decode on
 * a shared worker pool, and the first NextSample that needs the picture waits for it and keeps the
 * outcome. Later calls clone that picture and stamp it with the time of frameIndex_, which
 * advances by one per sample until the clip's end. The seek methods just move frameIndex_, so no
 * new decode is needed.
 */
#include "editor2/preview2/ImageClipReader.h"

#include <cmath>
#include <cstdlib>

#include "av_toolbox/frame_util.h"
#include "editor2/preview2/ImageLoader.h"
#include "editor2/preview2/SourceManager.h"
#include "jobweaver/Job.h"
#include "jobweaver/JobWeaver.h"
#include "llog/llog.h"
#include "player/Clip.h"

namespace cor {

namespace {

knife::Any DecodeImage(knife::Job* job, const std::shared_ptr<ImageClip>& clip) {
  if (job->IsCanceled()) {
    job->SetCanceled();
    return knife::Any();
  }
  // A failed decode is reported inside the result, so the job itself still completes and
  // NextSample can read the error.
  DecodeJobResult result;
  if (clip->IsFromMemory()) {
    if (clip->GetFrame()) {
      result.sample = NewMediaSampleWithFrame(clip->GetFrame());
    } else {
      result.error = MakeError(-1, "com.corvana.duz.preview2", "Failed open image: ");
    }
  } else {
    result.error = NewSampleFromImageFile(clip->GetPath(), clip->GetMediaSize(), &result.sample);
  }
  return result;
}

}  // namespace

knife::JobWeaver& GlobalImageClipReaderPool() {
  // Never destroyed (readers may outlive any static), but its workers are
  // joined when the program ends: workers that left after their idle period
  // would otherwise stay unjoined, and queued decodes are dropped.
  static knife::JobWeaver* pool = [] {
    auto* weaver = new knife::JobWeaver(8, "GlobalImageClipReader");
    std::atexit([] {
      GlobalImageClipReaderPool().Cancel();
      GlobalImageClipReaderPool().Finish();
    });
    return weaver;
  }();
  return *pool;
}

ImageClipReader::ImageClipReader(std::shared_ptr<ImageClip> clip,
                                 std::shared_ptr<Interrupter> interrupter)
    : clip_(std::move(clip)), interrupter_(std::move(interrupter)) {
  // The job holds its own reference to the clip and none to the reader, so the reader may be
  // destroyed while decoding runs.
  std::shared_ptr<ImageClip> held = clip_;
  decodeJob_ = knife::Job::Create([held](knife::Job* job) { return DecodeImage(job, held); });
  GlobalImageClipReaderPool().AddJob(decodeJob_);
}

ImageClipReader::~ImageClipReader() {
  if (decodeJob_->GetStatus() != knife::Job::COMPLETE) {
    LLOG(INFO) << "cancel decoding image clip";
    decodeJob_->Cancel();
  }
}

// Each time is computed from the index, so rounding does not add up: at 30 fps, indexes 1, 2 and 3
// give 33, 66 and 100 ms after mediaStart.
double ImageClipReader::MediaTime(int32_t index) const {
  // 64-bit product: no overflow for any index.
  const double t = static_cast<double>(int64_t{index} * 1000) / clip_->GetFps();
  return clip_->mediaStart + std::trunc(t);
}

double ImageClipReader::ClipEnd() const {
  return clip_->mediaStart + clip_->startCutscenesDuration * 0.5 + clip_->duration +
         clip_->endCutscenesDuration * 0.5;
}

std::shared_ptr<Error> ImageClipReader::NextSample(std::shared_ptr<MediaSample>* sample) {
  const double t = MediaTime(frameIndex_);
  // Written as a negated test so that NaN, as from a frame rate of 0 at index 0, ends the clip
  // too.
  if (!(ClipEnd() - t > 0)) {
    sample->reset();
    return nullptr;
  }
  if (!decoded_) {
    // Waiting in short slices lets an interrupt be noticed. decoded_ is still false then, so a
    // later call can go on waiting for the same job.
    for (;;) {
      if (interrupter_ && interrupter_->IsInterrupted()) {
        LLOG(INFO) << "ImageClipReader interrupted";
        return MakeError(-1, kImageClipReaderErrorDomain, "interrupt");
      }
      if (decodeJob_->WaitFor(10)) break;
    }
    CHECK(decodeJob_->GetStatus() == knife::Job::COMPLETE);
    knife::Any result = decodeJob_->GetResult();
    const DecodeJobResult& decoded = result.AnyCast<DecodeJobResult>();
    error_ = decoded.error;
    sample_ = decoded.sample;
    decoded_ = true;
  }
  if (error_) return error_;

  // Own buffers per sample, so consumers may change theirs.
  auto frame = CloneAVFrame(sample_->GetFrame());
  CHECK(av_frame_make_writable(frame.get()) >= 0);
  frame->pts = 0;
  auto out = NewMediaSampleWithFrame(frame);
  double srcTime = 0, srcTimeExtend = 0;
  clip_->MapMediaTimeToSrcTime(t, &srcTime, &srcTimeExtend);
  MediaSampleMeta& meta = *out->GetMeta();
  // The copy comes first so that decoded values such as the rotation survive, while the clip's own
  // fields overwrite theirs below.
  meta = *sample_->GetMeta();
  const double S = clip_->startCutscenesDuration, E = clip_->endCutscenesDuration;
  meta.trackName = clip_->trackName;
  meta.clipIndex = clip_->index;
  meta.sampleTime = t;
  meta.srcTime = 0;
  meta.srcTimeMs = srcTimeExtend;
  meta.urlIndex = 0;
  meta.urlCount = 1;
  meta.clipMediaStartMs = clip_->mediaStart;
  // Equals ClipEnd less mediaStart: with S = 400, E = 200 and a duration of 3000, it gives 200 +
  // 3000 - 100 + 200 = 3300.
  meta.clipMediaLengthMs = S * 0.5 + clip_->duration - E * 0.5 + E;
  meta.startCutscenesMs = S;
  meta.endCutscenesMs = E;
  ++frameIndex_;
  *sample = out;
  return nullptr;
}

// A time that cannot be mapped leaves the position unchanged. Otherwise the index is rounded down:
// at 25 fps, 1039 ms past the origin is 25.975, so frame 25.
int32_t ImageClipReader::SeekToMediaTime(double mediaTime) {
  double srcTime = 0, srcTimeExtend = 0;
  if (!clip_->MapMediaTimeToSrcTime(mediaTime, &srcTime, &srcTimeExtend)) return frameIndex_;
  const double origin = clip_->GetSrcStart().second;
  frameIndex_ =
      static_cast<int32_t>(std::floor(clip_->GetFps() * (srcTimeExtend - origin) / 1000.0));
  return frameIndex_;
}

int32_t ImageClipReader::SeekToClipEnd() {
  const double S = clip_->startCutscenesDuration, E = clip_->endCutscenesDuration;
  // Picks the last frame that starts before the ending cutscene. At 30 fps with 1000 ms and no
  // cutscenes this is 30 - 1 = 29; with 1010 ms, 30.3 rounds up to 31 and gives 30.
  frameIndex_ =
      static_cast<int32_t>(std::ceil(clip_->GetFps() * (S * 0.5 + clip_->duration - E * 0.5) / 1000.0) - 1);
  return frameIndex_;
}

}  // namespace cor
