/*
 * Draws each picture unit of a photo clip once and queues the result. InputUnit stamps the unit,
 * updates the render with it and appends the drawn frame to pending. NextOutputUnit hands out one
 * lead-in copy per call while some are due, and after them the pending units, moved on along the
 * lead-in's clock. SetVideoTiming has to come before the first unit, since both the pts and the
 * number of copies depend on it.
 */
#include "exporter/component/imageComponent.h"

#include "exporter/ExporterErrors.h"
#include "llog/llog.h"

namespace cor {

using namespace component_detail;

ImageComponent::ImageComponent(int32_t index, const std::shared_ptr<ClipItemInfo>& clip,
                               const std::shared_ptr<FrameRender>& frameRender)
    : clipIndex(index),
      cutsceneConverter(FrameConverterOrDefault(nullptr)),
      clipItemInfo(clip),
      render(frameRender) {}

ImageComponent::~ImageComponent() = default;

void ImageComponent::SetVideoTiming(AVRational timeBase, AVRational frameRate) {
  outputTimeBase = timeBase;
  outputFrameRate = frameRate;
}

void ImageComponent::SetCutsceneConverter(const std::shared_ptr<FrameConverter>& converter) {
  cutsceneConverter = FrameConverterOrDefault(converter);
}

std::shared_ptr<Error> ImageComponent::InputUnit(const std::shared_ptr<MediaUnit>& unit) {
  return NextUnit(unit, pending);
}

bool ImageComponent::FilterPosition(const MediaPosition& position) {
  // The position is moved by the lead-in's length, as the copies push the clip's own frames back
  // by that much.
  return FilterShifted(position, leadInMs);
}

std::shared_ptr<Error> ImageComponent::NextUnit(const std::shared_ptr<MediaUnit>& u, SuperMediaUnitList& list) {
  if (!u || u->type != kMediaUnitVideo) {
    list.clear();
    return nullptr;
  }
  const int64_t a = u->timeMs;
  if (!u->samples.empty()) {
    // A picture has no time in a file of its own: its export time serves.
    StampMetaPts(*u, static_cast<double>(a + contentStartMs), static_cast<double>(a + contentStartMs));
    if (!render->UpdateSample(u)) {
      LLOG(INFO) << "update unit failed ~~~~";
      return MakeExporterError(ExporterErrorSite::UpdateImageUnit);
    }
  }
  const MediaPosition P = PositionAt(clipIndex, a, a, contentStartMs);
  std::shared_ptr<MediaSample> s;
  // The filter's answer goes to the render as a hint; the frame is drawn either way.
  if (auto err = render->RenderMediaSample(P, s, 0, RenderHint{FilterPosition(P), 0})) return err;
  if (s) {
    AppendVideoOutput(list, s, FromMs(a, outputTimeBase), outputTimeBase, P);
    // AppendVideoOutput worked the time out from the pts, which can lose milliseconds: in a time
    // base of 1/30, 40 ms becomes pts 1 and comes back as 33. The unit's own time is put back.
    list.back()->unit->timeMs = a;
  }
  return nullptr;
}

bool ImageComponent::NextOutputUnit(SuperMediaUnitList& out, std::shared_ptr<Error>& error) {
  if (pending.empty()) return false;
  // The lead-in is worked out once, when the first drawn frame is there to be copied.
  if (firstOutput) {
    firstOutput = false;
    StartLeadIn(*clipItemInfo, clipIndex, outputFrameRate, outputTimeBase, leadInFrames, leadInMs,
                leadInVideoClock);
  }
  const auto& f = pending.front();
  if (f->unit->type == kMediaUnitVideo) {
    // A copy goes out alone and pending is kept, so the first frame itself follows after the last
    // copy.
    if (TakeLeadInCopy(pending, cutsceneConverter.get(), leadInVideoClock.get(), clipIndex, contentStartMs,
                       leadInFrames, out)) {
      error = nullptr;
      return true;
    }
    // With a lead-in the units go on from the last copy's time; without one they keep the times
    // they came with.
    if (leadInVideoClock) Retime(pending, *leadInVideoClock, contentStartMs);
  }
  return HandOut(pending, out, error);
}

std::shared_ptr<Error> ImageComponent::RenderCutUnit(const std::shared_ptr<SuperMediaUnit>& outgoing,
                                                     const std::shared_ptr<SuperMediaUnit>& incoming,
                                                     std::shared_ptr<SuperMediaUnit>& out) {
  return RenderCut(*render, *outgoing, *incoming, out);
}

void ImageComponent::EndCutRender(void* a, void* b, void* c) { render->EndCutRender(a, b, c); }

}  // namespace cor
