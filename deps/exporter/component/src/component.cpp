/*
 * Holds what the image and render components share: default hooks of the base class, and helpers
 * that turn rendered samples into timed units. Components append frames to a pending list. When
 * output is asked for, TakeLeadInCopy first hands out copies of the front frame without removing
 * it; later Retime moves the real units on along the same clock and HandOut passes them on. Times
 * are either milliseconds or pts in a given time base, and ToMs and FromMs convert between them,
 * rounding to the nearest.
 */
#include "exporter/component/component.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include "av_toolbox/frame_util.h"
#include "llog/llog.h"

namespace cor {

Component::~Component() { LLOG(INFO) << "component release ~~~~"; }

void Component::WillRenderTurnBack(void*, void*, void*) {}

std::shared_ptr<Error> Component::RenderTurnBackUnit(const std::shared_ptr<SuperMediaUnit>& in,
                                                     std::shared_ptr<SuperMediaUnit>& out) {
  // By default a unit passes through turn-back rendering unchanged; in and out then share the same
  // object.
  out = in;
  return nullptr;
}

bool Component::FilterPosition(const MediaPosition& position) {
  // Without a filter every position is let through.
  return positionFilter ? positionFilter(position) : true;
}

bool Component::FilterShifted(const MediaPosition& position, int32_t shiftMs) {
  MediaPosition shifted = position;
  shifted.clipTimeMs += shiftMs;
  shifted.outputTimeMs += shiftMs;
  // The base version is named outright: the components' overrides call FilterShifted, so a virtual
  // call here would recurse without end.
  return Component::FilterPosition(shifted);
}

namespace component_detail {

namespace {
constexpr AVRational kMs{1, 1000};
}

int64_t ToMs(int64_t pts, AVRational timeBase) { return av_rescale_q(pts, timeBase, kMs); }
int64_t FromMs(int64_t ms, AVRational timeBase) { return av_rescale_q(ms, kMs, timeBase); }

MediaPosition PositionAt(int32_t clipIndex, int64_t unitTimeMs, int64_t t, int64_t contentStartMs) {
  // The output time is the clip time moved by the clip's start: with contentStartMs 5000 and t 40
  // it is 5040.
  return MediaPosition(clipIndex, unitTimeMs, t, contentStartMs + t);
}

void AppendVideoOutput(SuperMediaUnitList& pending, const std::shared_ptr<MediaSample>& sample,
                       int64_t pts, AVRational timeBase, const MediaPosition& position) {
  // A render may succeed without giving a sample; then nothing is appended, and a caller can't
  // count on list.back() being its own frame.
  if (!sample) return;
  if (auto frame = sample->GetFrame()) frame->pts = pts;
  auto unit = std::make_shared<MediaUnit>(kMediaUnitVideo, ToMs(pts, timeBase));
  unit->samples.push_back(sample);
  pending.push_back(std::make_shared<SuperMediaUnit>(
      SuperMediaUnit{unit, std::make_shared<MediaPosition>(position)}));
}

void StampMetaPts(MediaUnit& unit, double ptsMs, double fileMs) {
  for (const auto& s : unit.samples) {
    // Samples without a meta are skipped; none is created for them.
    if (!s || !s->GetMeta()) continue;
    s->GetMeta()->srcTime = ptsMs;
    s->GetMeta()->srcTimeMs = fileMs;
  }
}

bool StartLeadIn(const ClipItemInfo& clip, int32_t clipIndex, AVRational frameRate, AVRational timeBase,
                 int32_t& frames, int32_t& ms, std::shared_ptr<VideoTimeManager>& videoClock) {
  frames = clip.GetLeadInFrames(av_q2d(frameRate));
  if (frames > 0) {
    videoClock = std::make_shared<VideoTimeManager>();
    videoClock->InitNextVideo(frameRate, timeBase);
    // The clock starts afresh here and then runs on through the copies and the clip's own units,
    // so it must not be reset between them.
    videoClock->Reset();
    // The fraction is cut off: 2 frames at 30 fps give 66 ms. Without a lead-in, ms and the clock
    // stay as the caller had them.
    ms = static_cast<int32_t>(static_cast<double>(frameRate.den) / frameRate.num * frames * 1000);
  }
  LLOG(INFO) << "clip " << clipIndex << " repeat first frame:" << frames;
  return frames > 0;
}

std::shared_ptr<SuperMediaUnit> MakeLeadInCopy(const SuperMediaUnit& first, FrameConverter& converter,
                                               VideoTimeManager& clock, int32_t clipIndex,
                                               int64_t startMs) {
  const auto& unit = *first.unit;
  // Without a picture to copy, the clock is not stepped and the caller goes on as if no copy were
  // due.
  if (unit.samples.empty() || !unit.samples[0] || !unit.samples[0]->GetFrame()) return nullptr;
  const auto& frame = unit.samples[0]->GetFrame();
  clock.Step();
  const int64_t t = clock.NowMs();
  auto copy = converter.CopyFrame(frame);
  if (!copy) {
    LLOG(WARNING) << "clip " << clipIndex << " first frame copy failed; the copy shares its pixels";
    copy = CloneAVFrame(frame);
  }
  // The properties bring the first frame's pts along, and the unit below keeps its timeMs too; the
  // copy's own place in the output stands in its position.
  av_frame_copy_props(copy.get(), frame.get());
  auto sample = std::make_shared<MediaSample>(copy);
  auto copyUnit = std::make_shared<MediaUnit>(kMediaUnitVideo, unit.timeMs);
  copyUnit->samples.push_back(sample);
  const int64_t m = first.position ? first.position->mediaTimeMs : unit.timeMs;
  return std::make_shared<SuperMediaUnit>(
      SuperMediaUnit{copyUnit, std::make_shared<MediaPosition>(clipIndex, m, t, startMs + t)});
}

bool TakeLeadInCopy(const SuperMediaUnitList& pending, FrameConverter* converter, VideoTimeManager* clock,
                    int32_t clipIndex, int64_t startMs, int32_t& framesLeft, SuperMediaUnitList& out) {
  if (framesLeft <= 0 || !converter || !clock || pending.empty()) return false;
  // The front unit stays in pending, so the next call copies the same frame again until framesLeft
  // is 0. A copy that can't be made leaves framesLeft as it is.
  auto copy = MakeLeadInCopy(*pending.front(), *converter, *clock, clipIndex, startMs);
  if (!copy) return false;
  out.clear();
  out.push_back(copy);
  --framesLeft;
  return true;
}

bool HandOut(SuperMediaUnitList& pending, SuperMediaUnitList& out, std::shared_ptr<Error>& error) {
  // Units are added behind what out already holds; out is not cleared here.
  out.insert(out.end(), pending.begin(), pending.end());
  pending.clear();
  error = nullptr;
  return true;
}

void Retime(SuperMediaUnitList& units, StretchClock& clock, int64_t startMs) {
  for (const auto& u : units) {
    // A sound frame is stepped over by its own samples.
    const bool sound = u->unit->type == kMediaUnitAudio && !u->unit->samples.empty() && u->unit->samples[0] &&
                       u->unit->samples[0]->GetFrame();
    // Each unit moves the clock on, a picture with 0 samples and sound with its own count, so
    // calling this twice for the same units would shift all that follow.
    clock.Step(sound ? u->unit->samples[0]->GetFrame()->nb_samples : 0);
    const int64_t now = clock.NowMs();
    u->unit->timeMs = now;
    // The position object is changed in place, so whoever shares it sees the new times. Its media
    // time stays, as does the frame's pts.
    if (u->position) {
      u->position->clipTimeMs = now;
      u->position->outputTimeMs = startMs + now;
    }
  }
}

std::shared_ptr<Error> RenderCut(FrameRender& render, const SuperMediaUnit& outgoing,
                                 const SuperMediaUnit& incoming, std::shared_ptr<SuperMediaUnit>& out) {
  std::shared_ptr<MediaSample> s;
  // Both positions are dereferenced unchecked, so the two units must carry one.
  if (auto err = render.RenderCutMediaSample(*outgoing.position, outgoing.unit, *incoming.position,
                                             incoming.unit, s)) {
    return err;
  }
  // No sample and no error leaves out untouched.
  if (!s) return nullptr;
  const auto& q = *incoming.unit;
  if (s->GetFrame() && !q.samples.empty() && q.samples[0] && q.samples[0]->GetFrame()) {
    // The mixed frame takes the incoming unit's pts, time and position, and so stands in that
    // unit's place in the output.
    s->GetFrame()->pts = q.samples[0]->GetFrame()->pts;
  }
  auto unit = std::make_shared<MediaUnit>(kMediaUnitVideo, q.timeMs);
  unit->samples.push_back(s);
  out = std::make_shared<SuperMediaUnit>(SuperMediaUnit{unit, incoming.position});
  return nullptr;
}

}  // namespace component_detail

double FileTimeMs(const MediaSample& sample) {
  const auto meta = sample.GetMeta();
  return meta ? meta->srcTimeMs : 0.0;
}

std::shared_ptr<MediaSample> SampleAtFileTime(const std::shared_ptr<MediaSample>& sample) {
  // The same sample comes back when there is nothing to change.
  if (!sample || !sample->GetMeta() || sample->GetMeta()->srcTime == sample->GetMeta()->srcTimeMs) return sample;
  auto moved = std::make_shared<MediaSample>(sample->GetFrame());
  moved->SetAttachment(sample->GetAttachment());
  // The meta is copied before it is changed, so the sample passed in keeps its export time; the
  // frame itself is not copied.
  auto meta = std::make_shared<MediaSampleMeta>(*sample->GetMeta());
  meta->srcTime = meta->srcTimeMs;
  moved->SetMeta(meta);
  return moved;
}

}  // namespace cor
