/*
 * Turns the units of one file clip into frames and sound at the output's times. InputUnit sends a
 * unit down the picture or sound path, which asks its pts rebuild for output times and appends the
 * results to pending. NextOutputUnit empties pending, draws slots still held, drains the raw
 * inserter, and puts lead-in copies with their silence before the first frame. The set-up calls
 * and Prepare come first. After each unit NextOutputUnit has to be called until it returns false,
 * before the next unit goes in.
 */
#include "exporter/component/renderComponent.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
}

#include "av_toolbox/frame_util.h"
#include "exporter/ExporterErrors.h"
#include "llog/llog.h"

namespace cor {

using namespace component_detail;

namespace {

// A video unit's time in milliseconds as exactly as its frame holds it; its
// whole milliseconds where the frame tells another time.
double ExactTimeMs(const MediaUnit& u, AVRational timeBase) {
  const AVFrame* f = !u.samples.empty() && u.samples[0] ? u.samples[0]->GetFrame().get() : nullptr;
  if (!f || f->pts == AV_NOPTS_VALUE || timeBase.num <= 0 || timeBase.den <= 0) return static_cast<double>(u.timeMs);
  const double ms = static_cast<double>(f->pts) * 1000.0 * timeBase.num / timeBase.den;
  // With a time base of 1/30000, pts 1001 is 33.37 ms; against a unit time of 33 that is within 1
  // ms, so the exact value is used.
  return std::fabs(ms - static_cast<double>(u.timeMs)) <= 1.0 ? ms : static_cast<double>(u.timeMs);
}

}  // namespace

RenderComponent::RenderComponent(int32_t index, const std::shared_ptr<ClipItemInfo>& clip,
                                 const std::shared_ptr<FrameRender>& frameRender,
                                 const std::shared_ptr<ExporterInfo>& exportInfo)
    : clipIndex(index),
      info(exportInfo),
      clipItemInfo(clip),
      cutsceneConverter(FrameConverterOrDefault(nullptr)),
      render(frameRender) {}

RenderComponent::~RenderComponent() = default;

void RenderComponent::SetCutsceneConverter(const std::shared_ptr<FrameConverter>& converter) {
  cutsceneConverter = FrameConverterOrDefault(converter);
}

void RenderComponent::InitVideo(AVRational B, AVRational R, AVRational S, AVRational F, double fpsScale) {
  outputTimeBase = B;
  outputFrameRate = R;
  sourceTimeBase = S;
  sourceFrameRate = F;
  int32_t c = 0, group = 0;
  // The tolerance lets 29.97 count as 30. At other output rates no frames are inserted, whatever
  // the source's rate.
  if (std::fabs(av_q2d(R) - 30.0) < 0.2) {
    const double x = av_q2d(F);
    if ((x > 24.5 && x < 26) || (x > 49 && x < 51) || (x > 99 && x < 101)) {
      c = 25, group = 5;
    } else if (x > 23 && x < 24.5) {
      c = 24, group = 4;
    } else if (x > 14 && x < 16) {
      c = 15, group = 1;
    }
    if (c > 0) {
      // Multiples of the base rate are thinned first: 50 fps gives 50 / 25 + 0.5 = 2.5, so scale
      // 2, and 100 fps gives 4. The max keeps a rate just below its base at 1.
      const int32_t scale = std::max(1, static_cast<int32_t>(x / c + 0.5));
      // One frame at rate c lasts exactly 1000 ticks in this time base, so no rounding builds up.
      rebuildTimeBase = AVRational{1, c * 1000};
      videoRebuild = std::make_shared<VideoPtsRebuild>();
      videoRebuild->SetTimeBase(rebuildTimeBase);
      videoRebuild->SetFps(static_cast<float>(c));
      // From here the rebuild counts in its own time base and not in the output's; its pts have to
      // pass through fps25To30 before they are output times. The fpsScale passed in is not used on
      // this path.
      videoRebuild->SetRateBase(scale);
      fps25To30 = std::make_shared<Fps25To30>(group);
      followInputTimes = false;  // the conversion numbers its own frames
      fps25To30->SetTimeBase(B);
      // For an output time base of 1/30000 this comes to 30.
      fps25To30->SetFps(static_cast<float>(static_cast<double>(B.den) / B.num / 1000));
      LLOG(INFO) << "need25to30: clip:" << clipIndex << " frameRate:" << (F.den ? F.num / F.den : 0)
                 << " fpsScale:" << scale;
      return;
    }
  }
  // Without a conversion the rebuild and the output share one time base, which the drawing methods
  // rely on when they read a rebuilt pts as an output pts.
  rebuildTimeBase = B;
  videoRebuild = std::make_shared<VideoPtsRebuild>();
  videoRebuild->SetFollowInputTimes(followInputTimes);
  videoRebuild->SetTimeBase(B);
  // The output's own rate, not info->fps (30000/1001 rounded to 30): the
  // rebuilt times are the written frames' times, which the frame render
  // takes for the source time it turns each frame at (the stabiliser's gyro
  // on a 29.97 fps file).
  if (R.num > 0 && R.den > 0) {
    videoRebuild->SetFps(R);
  } else {
    videoRebuild->SetFps(static_cast<float>(info ? info->fps : 0));
  }
  videoRebuild->SetRateBase(fpsScale);
  if (pictureStartsLate) videoRebuild->SetFirstFrameHeldFrom(streamsStartMs);
}

void RenderComponent::InitAudio(uint64_t channelLayout, int32_t sampleFormat, int32_t frameSize,
                                int32_t sampleRate, AVRational timeBase, bool mute) {
  muteAudio = mute;
  audioChannelLayout = channelLayout;
  audioSampleFormat = sampleFormat;
  audioSampleRate = sampleRate;
  audioTimeBase = timeBase;
  // The fallback sizes the silent frames of the lead-in; the rebuild below gets the size as it was
  // given.
  audioFrameSize = frameSize == 0 ? 1024 : frameSize;
  audioRebuild = std::make_shared<AudioPtsRebuild>();
  audioRebuild->SetTimeBase(audioTimeBase);
  audioRebuild->SetFrameFormat(frameSize, sampleRate);
}

std::shared_ptr<Error> RenderComponent::Prepare() {
  CHECK(videoRebuild) << "InitVideo comes before Prepare";
  for (const auto& seg : clipItemInfo->GetReadSegments()) {
    // Picture and sound get the same ranges, so a speed change or a repeat falls at the same media
    // time in both.
    videoRebuild->AddRange(static_cast<float>(seg.timeScale), seg.start, seg.end, seg.repeatFps);
    if (audioRebuild) {
      audioRebuild->AddRange(static_cast<float>(seg.timeScale), seg.start, seg.end, seg.repeatFps);
    }
  }
  // A clip may ask for more than the file holds; the shorter end counts. The default duration is
  // so large that it never cuts.
  const double endMs = std::min(static_cast<double>(clipItemInfo->GetReadEnd()), sourceDurationMs);
  const double inputFrameMs = 1000.0 * sourceFrameRate.den / sourceFrameRate.num;
  const double outputFrameMs = 1000.0 * outputFrameRate.den / outputFrameRate.num;
  videoRebuild->SetTiming(endMs, inputFrameMs, outputFrameMs);
  const int32_t frameInsertType = render->GetFrameInsertType(endMs, inputFrameMs, outputFrameMs);
  const FrameRenderInfo none;
  const FrameRenderInfo& fri = frameRenderInfo ? *frameRenderInfo : none;
  frameInsert = std::make_shared<VideoFrameInsert>(
      fri.extentLeft, fri.extentRight, fri.extentBottom, fri.extentTop, frameInsertType,
      info ? info->spherical : false, static_cast<int64_t>(info ? info->reserved1 : 0.0));
  // The hook holds the render weakly, so the interpolator does not keep it alive; once the render
  // is gone the hook does nothing.
  std::weak_ptr<FrameRender> weakRender = render;
  frameInsert->SetFrameHook([weakRender](cv::Mat& image, const std::shared_ptr<MediaPosition>& p) {
    if (auto r = weakRender.lock()) r->ClipExtensionCVMatEnd(*p, image, p);
  });
  // The gate keeps a bare pointer to this component, so frameInsert must not be used after the
  // component is gone.
  frameInsert->SetOverlayGate([this](const MediaPosition& p) { return FilterPosition(p); });
  if (frameRenderInfo) frameInsert->SetOverlay(*frameRenderInfo, info ? info->overlayEndMs : nullptr);
  // The step is in whole milliseconds: 33 for a source of 29.97 fps, 40 for 25.
  frameInsert->SetFrameRateConverter(
      fps25To30, static_cast<int64_t>(static_cast<double>(sourceFrameRate.den) / sourceFrameRate.num * 1000));
  frameInsert->SetOutputTiming(clipIndex, contentStartMs, outputTimeBase);
  return nullptr;
}

std::shared_ptr<Error> RenderComponent::InputUnit(const std::shared_ptr<MediaUnit>& unit) {
  return ActionUnit(unit, pending);
}

std::shared_ptr<Error> RenderComponent::ActionUnit(const std::shared_ptr<MediaUnit>& unit,
                                                   SuperMediaUnitList& list) {
  // A null unit or one of another type is passed over without an error.
  if (!unit) return nullptr;
  if (unit->type == kMediaUnitVideo) return ActionVideoUnit(unit, list);
  if (unit->type == kMediaUnitAudio) return ActionAudioUnit(unit, list);
  return nullptr;
}

bool RenderComponent::FilterPosition(const MediaPosition& position) {
  return FilterShifted(position, leadInMs);
}

std::shared_ptr<Error> RenderComponent::UpdateUnit(const std::shared_ptr<MediaUnit>& u, int64_t t) {
  // A unit without samples counts as done and the render is not told of it.
  if (u->samples.empty()) return nullptr;
  // The export's time for the cut-scene cache and the writer, the file's
  // (exactly as the frame holds it) for the stabiliser.
  StampMetaPts(*u, static_cast<double>(t + contentStartMs), ExactTimeMs(*u, sourceTimeBase));
  if (!render->UpdateSample(u)) {
    LLOG(INFO) << "update unit failed ~~~~";
    return MakeExporterError(ExporterErrorSite::UpdateUnit);
  }
  return nullptr;
}

std::shared_ptr<Error> RenderComponent::RenderOne(const MediaPosition& position, int32_t insertFollows,
                                                  int32_t inserted, int64_t pts, SuperMediaUnitList& list) {
  std::shared_ptr<MediaSample> s;
  // The filter is asked with the position not yet shifted; FilterPosition adds the lead-in itself.
  if (auto err = render->RenderMediaSample(position, s, insertFollows,
                                           RenderHint{FilterPosition(position), inserted})) {
    return err;
  }
  AppendVideoOutput(list, s, pts, outputTimeBase, position);
  return nullptr;
}

int64_t RenderComponent::InsertStep(int64_t mediaMs) const {
  const auto segments = clipItemInfo->GetReadSegments();
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    // Both ends belong to a range and the search runs from the last one, so a time where two
    // ranges meet gets the later one's speed. A timeScale of 2 gives 20, one of 0.5 gives 80.
    if (it->start <= mediaMs && mediaMs <= it->end) return static_cast<int64_t>(40 / it->timeScale);
  }
  return 40;
}

std::shared_ptr<Error> RenderComponent::RenderInserted(int64_t mediaMs, int64_t main, int64_t extra,
                                                       SuperMediaUnitList& list) {
  // The position takes its clip time from extra, while the frame is appended with main as its pts.
  MediaPosition p = PositionAt(clipIndex, mediaMs, ToMs(extra, outputTimeBase), contentStartMs);
  // The picture is drawn for the middle of the step: after a frame at 1000 ms in a range of
  // timeScale 1 that is 1020 ms.
  p.renderTimeMs = static_cast<double>(mediaMs) + static_cast<double>(InsertStep(mediaMs)) * 0.5;
  return RenderOne(p, 0, 1, main, list);
}

std::shared_ptr<Error> RenderComponent::ActionVideoUnit(const std::shared_ptr<MediaUnit>& u,
                                                        SuperMediaUnitList& list) {
  // The rebuild keeps count, so it has to see each video unit once and in order. The checks below
  // run from the special cases to the plain one, and each relies on the earlier ones having
  // returned.
  auto r = videoRebuild->RebuildPtsTime(u->timeMs, ExactTimeMs(*u, sourceTimeBase));
  if (!r) return nullptr;
  // These times belong to the frame before u, so they must not reach the paths below, which would
  // draw u at them.
  if (r->forPrevious) return FollowVideoUnit(*r, u, list);
  // A frame held for the one after it ends where another rule takes over.
  if (auto err = EndFollowing(r->pts.empty() ? videoRebuild->CurrentPts() : r->pts.front(), list)) return err;
  if (r->pts.empty()) {
    // A dropped unit is still reported to the render, at the time the rebuild has reached, though
    // no frame is drawn for it.
    const int64_t t = videoRebuild->CurrentPtsMs();
    if (!render->UpdateDiscardedSample(PositionAt(clipIndex, u->timeMs, t, contentStartMs), u,
                                       static_cast<double>(r->rate), static_cast<double>(r->speed))) {
      LLOG(INFO) << "update discard unit failed ~~~~";
      return MakeExporterError(ExporterErrorSite::UpdateDiscardUnit);
    }
    return nullptr;
  }
  if (r->repeatFps > 0 && !rawInsert) {
    rawInsert = std::make_shared<RawVideoFrameInsert>(videoRebuild->GetTimeBase(), renderAttachment);
    rawInsertDone = false;
    rawInsertFlush = false;
  }
  // This comes before rawInsertDone is set below. So the first unit after a repeat range still
  // goes to the inserter, which ends the range with it, and only the unit after that drops the
  // inserter and is drawn the normal way.
  if (rawInsertDone) rawInsert.reset();
  if (r->repeatFps <= 0) {
    rawInsertDone = true;
    // Lets the inserter's last unit be fetched once it has no further ones.
    rawInsertFlush = true;
  }
  if (rawInsert) {
    rawInsert->InputMediaUnit(u, r);
    return OutputFreezeVideoFrameInsert(list);
  }
  // A unit in a slowed range can have several output times; it is either drawn once for each or
  // drawn once and interpolated.
  if (r->speed > 1.0f) {
    return copySameFrame ? ActionVideoUnitRenderVideoFrameCopySameFrame(*r, u, list)
                         : ActionVideoUnitRenderVideoFrameInsert(*r, u, list);
  }
  frameInsert->Reset();
  auto err = ActionVideoUnitRenderVideoFrame(*r, u, list);
  if (!err && followInputTimes && r->speed == 1.0f) {
    // A range's first frame, written: its further slots come with the next.
    followed = u;
    followedWritten = true;
  }
  return err;
}

std::shared_ptr<Error> RenderComponent::FollowVideoUnit(const RebuildTime& r, const std::shared_ptr<MediaUnit>& u,
                                                        SuperMediaUnitList& list) {
  // The old frame and its state are taken out before u replaces them; r speaks of the old one, u
  // only becomes the frame to wait for.
  const std::shared_ptr<MediaUnit> previous = followed;
  const bool previousWritten = followedWritten;
  followed = u;
  followedWritten = false;
  // Nothing was waiting, so there is no frame the times could belong to.
  if (!previous) return nullptr;
  if (r.pts.empty()) {
    // Replaced within its slot by this one: never written.
    if (!previousWritten &&
        !render->UpdateDiscardedSample(PositionAt(clipIndex, previous->timeMs, videoRebuild->CurrentPtsMs(),
                                                  contentStartMs),
                                       previous, static_cast<double>(r.rate), static_cast<double>(r.speed))) {
      LLOG(INFO) << "update discard unit failed ~~~~";
      return MakeExporterError(ExporterErrorSite::UpdateDiscardUnit);
    }
    return nullptr;
  }
  frameInsert->Reset();
  const int64_t t = ToMs(r.pts.front(), outputTimeBase);
  // The render is updated with the earlier frame, not with u, as that is the one about to be
  // drawn.
  if (auto err = UpdateUnit(previous, t)) return err;
  // This overwrites what is held, so slots not yet drawn would be lost if a unit came in before
  // NextOutputUnit had used them up.
  held = previous;
  heldSlots = r.pts;
  heldNext = 0;
  return RenderHeldSlots(list);
}

std::shared_ptr<Error> RenderComponent::RenderHeldSlots(SuperMediaUnitList& list) {
  // Slots drawn at a time; the rest when the writer has taken them.
  constexpr size_t kSlotsAtOnce = 8;
  // With 20 slots the calls draw 8, 8 and 4. When a slot fails, heldNext still points at it.
  for (size_t k = 0; k < kSlotsAtOnce && heldNext < heldSlots.size(); ++k, ++heldNext) {
    const int64_t pts = heldSlots[heldNext];
    // The media time is the same for all slots, as they show one frame; only the clip and output
    // times move.
    const MediaPosition p = PositionAt(clipIndex, held->timeMs, ToMs(pts, outputTimeBase), contentStartMs);
    if (auto err = RenderOne(p, 0, 0, pts, list)) return err;
  }
  // Letting go of the frame is what tells NextOutputUnit that no slots are left.
  if (heldNext >= heldSlots.size()) {
    held.reset();
    heldSlots.clear();
    heldNext = 0;
  }
  return nullptr;
}

std::shared_ptr<Error> RenderComponent::EndFollowing(int64_t pts, SuperMediaUnitList& list) {
  const std::shared_ptr<MediaUnit> last = followed;
  // Cleared before any drawing, so a second call does nothing, even after an error.
  followed.reset();
  if (!last || followedWritten) return nullptr;
  const int64_t t = ToMs(pts, outputTimeBase);
  if (auto err = UpdateUnit(last, t)) return err;
  return RenderOne(PositionAt(clipIndex, last->timeMs, t, contentStartMs), 0, 0, pts, list);
}

std::shared_ptr<Error> RenderComponent::EndInput() {
  if (!followed) return nullptr;
  // The last frame lands in pending, so NextOutputUnit has to be drained once more after this
  // call.
  return EndFollowing(videoRebuild->EndFollowing(), pending);
}

std::shared_ptr<Error> RenderComponent::ActionVideoUnitRenderVideoFrame(const RebuildTime& r,
                                                                        const std::shared_ptr<MediaUnit>& u,
                                                                        SuperMediaUnitList& list) {
  // The unit gets one frame, at the last of its times; the caller has made sure there is at least
  // one.
  int64_t main = r.pts.back(), extra = 0;
  bool more = false;
  // The conversion replaces main with its own output pts, and more says that an inserted frame at
  // extra follows.
  if (fps25To30) more = fps25To30->NextPtsWithInsert(main, extra);
  const int64_t t = ToMs(main, outputTimeBase);
  if (auto err = UpdateUnit(u, t)) return err;
  // The render is told beforehand that an inserted frame comes next.
  if (auto err = RenderOne(PositionAt(clipIndex, u->timeMs, t, contentStartMs), more ? 1 : 0, 0, main, list)) {
    return err;
  }
  // Drawn from the unit the render was just given, so no other update may come between the two.
  if (more) return RenderInserted(u->timeMs, main, extra, list);
  return nullptr;
}

std::shared_ptr<Error> RenderComponent::ActionVideoUnitRenderVideoFrameCopySameFrame(
    const RebuildTime& r, const std::shared_ptr<MediaUnit>& u, SuperMediaUnitList& list) {
  // One update serves all the copies. The time is still in the rebuild's base here, as no pts has
  // gone through the conversion yet.
  if (auto err = UpdateUnit(u, ToMs(r.pts.back(), rebuildTimeBase))) return err;
  for (const int64_t v : r.pts) {
    int64_t main = v, extra = 0;
    bool more = false;
    // Each copy counts as a frame of the conversion, so an inserted frame can fall between two
    // copies of the same unit.
    if (fps25To30) more = fps25To30->NextPtsWithInsert(main, extra);
    const MediaPosition p = PositionAt(clipIndex, u->timeMs, ToMs(main, outputTimeBase), contentStartMs);
    if (auto err = RenderOne(p, more ? 1 : 0, 0, main, list)) return err;
    if (more) {
      if (auto err = RenderInserted(u->timeMs, main, extra, list)) return err;
    }
  }
  return nullptr;
}

std::shared_ptr<Error> RenderComponent::ActionVideoUnitRenderVideoFrameInsert(
    const RebuildTime& r, const std::shared_ptr<MediaUnit>& u, SuperMediaUnitList& list) {
  // Not an output pts yet when a conversion is on: the interpolator holds the converter and does
  // the numbering itself.
  const int64_t t = ToMs(r.pts.back(), rebuildTimeBase);
  if (auto err = UpdateUnit(u, t)) return err;
  std::shared_ptr<cv::Mat> image;
  if (auto err = render->RenderToMat(PositionAt(clipIndex, u->timeMs, t, contentStartMs), image)) return err;
  // No picture and no error: the unit yields no frames.
  if (!image) return nullptr;
  const auto records =
      frameInsert->InsertFrame(image, static_cast<int32_t>(r.pts.size()) - 1, u->timeMs, r.pts);
  for (const auto& rec : records) {
    std::shared_ptr<MediaSample> s;
    if (auto err = render->MatToMediaSample(s, rec->position, *rec->image)) return err;
    // The records carry their own pts and position, which are used as they are.
    AppendVideoOutput(list, s, rec->timestamp, outputTimeBase, *rec->position);
  }
  return nullptr;
}

// Draws at most one of the inserter's frames per call, plus an inserted one after the last.
// ActionVideoUnit calls it for each unit put in, and NextOutputUnit calls it again until nothing
// more comes.
std::shared_ptr<Error> RenderComponent::OutputFreezeVideoFrameInsert(SuperMediaUnitList& out) {
  MediaPosition P(clipIndex, 0, 0, 0);
  int64_t outMs = 0;
  auto m = rawInsert->NextMediaUnit(P, outMs);
  // The inserter fills in P, so the clip index is set again after each fetch.
  P.clipIndex = clipIndex;
  bool more = false;
  int64_t main = 0, extra = 0;
  if (m) {
    // The 30 fps numbering advances only for a unit that is written.
    if (fps25To30) P.clipTimeMs = ToMs(fps25To30->NextPts(), outputTimeBase);
  } else {
    // In the middle of a repeat range an empty answer just means that more input is needed.
    if (!rawInsertFlush) return nullptr;
    // Cleared first, so the last unit is fetched once only, even if drawing it fails.
    rawInsertFlush = false;
    m = rawInsert->LastMediaUnit(P, outMs);
    P.clipIndex = clipIndex;
    if (m && fps25To30) {
      more = fps25To30->NextPtsWithInsert(main, extra);
      P.clipTimeMs = ToMs(main, outputTimeBase);
    }
  }
  if (!m) return nullptr;
  // The inserter's position is relative to the clip; its place in the export is added here, after
  // the conversion may have changed the clip time.
  P.outputTimeMs = P.clipTimeMs + contentStartMs;
  if (!m->samples.empty() && !render->UpdateSample(m)) {
    LLOG(INFO) << "update unit failed ~~~~";
    return MakeExporterError(ExporterErrorSite::UpdateUnit);
  }
  // The raw inserter gives its output time in ms; the frame carries it in the
  // output time base.
  if (auto err = RenderOne(P, 0, 0, FromMs(outMs, outputTimeBase), out)) return err;
  // Only the range's last unit can get an inserted frame after it on this path.
  if (more) return RenderInserted(m->timeMs, extra, extra, out);
  return nullptr;
}

std::shared_ptr<Error> RenderComponent::RenderCutUnit(const std::shared_ptr<SuperMediaUnit>& outgoing,
                                                      const std::shared_ptr<SuperMediaUnit>& incoming,
                                                      std::shared_ptr<SuperMediaUnit>& out) {
  return RenderCut(*render, *outgoing, *incoming, out);
}

void RenderComponent::WillRenderTurnBack(void* a, void* b, void* c) { render->WillRenderTurnBack(a, b, c); }

void RenderComponent::EndCutRender(void* a, void* b, void* c) { render->EndCutRender(a, b, c); }

std::shared_ptr<Error> RenderComponent::RenderTurnBackUnit(const std::shared_ptr<SuperMediaUnit>& in,
                                                           std::shared_ptr<SuperMediaUnit>& out) {
  // An empty unit is passed over without an error and out stays as it was, so the caller has to
  // look at out too.
  if (in->unit->samples.empty()) return nullptr;
  std::shared_ptr<MediaSample> s;
  if (auto err = render->RenderTurnBackMediaSample(*in->position, in->unit->samples[0], s)) return err;
  if (!s) return nullptr;
  // The new unit's time is the position's clip time, not the old unit's timeMs, and the position
  // object is shared with the input.
  auto unit = std::make_shared<MediaUnit>(kMediaUnitVideo, in->position->clipTimeMs);
  unit->samples.push_back(s);
  out = std::make_shared<SuperMediaUnit>(SuperMediaUnit{unit, in->position});
  return nullptr;
}

// Audio and the drain.

std::shared_ptr<Error> RenderComponent::ActionAudioUnit(const std::shared_ptr<MediaUnit>& u,
                                                        SuperMediaUnitList& list) {
  // A clip without InitAudio ignores its sound units, as does one whose rebuild gives no times for
  // the unit.
  if (!audioRebuild) return nullptr;
  auto r = audioRebuild->RebuildPtsTime(u->timeMs);
  if (!r) return nullptr;
  if (!firstAudioSeen) {
    // The delay is settled once, by the first unit that gets output times; later units reuse it.
    firstAudioSeen = true;
    // Sound that starts after the clip does is placed after its delay, where
    // the picture follows the source's times (a 30 fps conversion and speed
    // ranges number their own frames from the first).
    const AVFrame* f = !u->samples.empty() && u->samples[0] ? u->samples[0]->GetFrame().get() : nullptr;
    if (soundStartsLate && followInputTimes && !fps25To30 && r->speed == 1.0f && f && f->pts != AV_NOPTS_VALUE) {
      // With a time base of 1/48000, a first pts of 24000 is 500 ms; if the clip starts at 200 ms
      // the delay is 300 ms, or 14400 ticks. Sound that starts before the clip gets none.
      const double delayMs = static_cast<double>(f->pts) * 1000.0 * audioTimeBase.num / audioTimeBase.den -
                             streamsStartMs;
      if (delayMs > 0)
        soundDelayPts = static_cast<int64_t>(std::llround(delayMs * audioTimeBase.den / (1000.0 * audioTimeBase.num)));
    }
  }
  for (int64_t& v : r->pts) v += soundDelayPts;
  std::vector<std::shared_ptr<MediaSample>> samples;
  if (!(r->speed == 1.0f) || muteAudio) {
    // Silence copies its shape from the unit's first frame, so without one there is nothing to
    // build and the unit is passed over.
    if (u->samples.empty()) return nullptr;
    const auto& first = u->samples[0]->GetFrame();
    if (!first) return nullptr;
    // The mask is valid only for a layout in native order; otherwise the layout given to InitAudio
    // is used.
    const uint64_t layout =
        first->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? first->ch_layout.u.mask : audioChannelLayout;
    // One silent frame for each output time, so muted sound keeps the same timing as audible
    // sound.
    for (const int64_t v : r->pts) {
      auto frame = NewAudioFrame(layout, first->sample_rate, first->nb_samples, first->format);
      if (!frame) continue;
      frame->pts = v;
      samples.push_back(std::make_shared<MediaSample>(frame));
    }
  } else {
    samples = u->samples;
    if (samples.size() != r->pts.size()) {
      LLOG(INFO) << "input sample size != audio pts rebuild size ~~~~~~~~~~~~";
    }
    // The two counts can differ; the smaller one keeps the loop inside both lists.
    const size_t n = std::min(samples.size(), r->pts.size());
    for (size_t i = 0; i < n; ++i) {
      if (samples[i] && samples[i]->GetFrame()) samples[i]->GetFrame()->pts = r->pts[i];
    }
  }
  const double d = std::trunc(audioRebuild->FrameDurationMs());
  const size_t n = samples.size();
  for (size_t i = 0; i < n; ++i) {
    const auto& s = samples[i];
    if (!s || !s->GetFrame()) continue;
    const int64_t timeMs = ToMs(s->GetFrame()->pts, audioTimeBase);
    // Each sample gets a unit of its own, as Retime steps the clock by the first sample's length
    // only.
    auto unit = std::make_shared<MediaUnit>(kMediaUnitAudio, timeMs);
    unit->samples.push_back(s);
    // The unit's media time is spread evenly over its samples: with d 21, two samples of a unit at
    // 100 ms get 100 and 110.
    const auto m = static_cast<int64_t>(static_cast<double>(u->timeMs) + d * static_cast<double>(i) / n);
    list.push_back(std::make_shared<SuperMediaUnit>(
        SuperMediaUnit{unit, std::make_shared<MediaPosition>(clipIndex, m, timeMs, contentStartMs + timeMs)}));
  }
  return nullptr;
}

bool RenderComponent::NextOutputUnit(SuperMediaUnitList& out, std::shared_ptr<Error>& error) {
  // Held slots are drawn only when pending is empty, so earlier frames have gone out before them
  // and no more than one batch waits.
  if (pending.empty() && held) {
    if (auto err = RenderHeldSlots(pending)) {
      error = err;
      return false;
    }
  }
  if (pending.empty()) {
    if (rawInsert) {
      auto err = OutputFreezeVideoFrameInsert(out);
      // This test takes anything in out as new, so out has to come in empty.
      if (!out.empty()) {
        // A frame and an error can come back together: true is returned and error is set.
        error = err;
        return true;
      }
      if (err) {
        error = err;
        return false;
      }
    }
    // False without an error means that all output so far has been taken and more input is needed.
    error = nullptr;
    return false;
  }
  if (firstOutput) {
    firstOutput = false;
    if (StartLeadIn(*clipItemInfo, clipIndex, outputFrameRate, outputTimeBase, leadInFrames, leadInMs,
                    leadInVideoClock) &&
        audioRebuild) {
      leadInAudioClock = std::make_shared<AudioTimeManager>();
      leadInAudioClock->InitNextAudio(audioFrameSize, audioSampleRate, audioTimeBase);
      leadInAudioClock->Reset();
    }
  }
  if (silencePending && leadInVideoClock && leadInAudioClock) {
    // Silence is made in a call of its own, right after the copy it belongs to, before pending is
    // looked at again.
    silencePending = false;
    out.clear();
    // Whole frames are added until the sound has caught up with the picture. It may run a little
    // ahead, and the next copy then needs fewer frames or none.
    while (leadInAudioClock->NowMs() < leadInVideoClock->NowMs()) {
      leadInAudioClock->Step();
      const int64_t p = leadInAudioClock->NowPts();
      const int64_t t = leadInAudioClock->NowMs();
      auto frame = NewAudioFrame(audioChannelLayout, audioSampleRate, audioFrameSize, audioSampleFormat);
      // If a frame can't be made, what has been built so far goes out; with nothing built the call
      // goes on to the pending units.
      if (!frame) break;
      frame->pts = p;
      auto unit = std::make_shared<MediaUnit>(kMediaUnitAudio, t);
      unit->samples.push_back(std::make_shared<MediaSample>(frame));
      out.push_back(std::make_shared<SuperMediaUnit>(
          SuperMediaUnit{unit, std::make_shared<MediaPosition>(clipIndex, 0, t, clipOutputStartMs + t)}));
    }
    if (!out.empty()) {
      error = nullptr;
      return true;
    }
  }
  // The first unit's type decides for the whole list, which holds one kind as long as pending is
  // emptied after each input.
  const auto& f = pending.front();
  if (f->unit->type == kMediaUnitVideo) {
    // Pending stays as it is while copies go out, so the first real frame waits until the last
    // copy and its silence are gone.
    if (TakeLeadInCopy(pending, cutsceneConverter.get(), leadInVideoClock.get(), clipIndex, clipOutputStartMs,
                       leadInFrames, out)) {
      silencePending = true;
      error = nullptr;
      return true;
    }
    if (leadInVideoClock) Retime(pending, *leadInVideoClock, clipOutputStartMs);
  } else if (f->unit->type == kMediaUnitAudio) {
    if (leadInFrames > 0) {
      // The clip's sound that arrives while copies are still due is thrown away, as silence fills
      // that time. HandOut then returns true without adding a unit.
      pending.clear();
    } else if (leadInAudioClock) {
      // The clip's sound goes on from the last silent frame, on the same clock.
      Retime(pending, *leadInAudioClock, clipOutputStartMs);
    }
  }
  return HandOut(pending, out, error);
}

}  // namespace cor
