/*
 * Records the sample time of a source's current frame group and runs the registered callbacks at a
 * limited rate. Time is counted in ticks of 100 ns from one clock shared by all delegates, which
 * setTickClock can replace.
 */
#include "project/rendering/render_delegate_base.h"

#include <av_toolbox/media_sample.h>
#include <chrono>
#include <llog/llog.h>

namespace atelier {
namespace {

RenderDelegateBase::TickClock& tickClock() {
  static RenderDelegateBase::TickClock clock;
  return clock;
}

}  // namespace

void RenderDelegateBase::setTickClock(TickClock clock) { tickClock() = std::move(clock); }

int64_t RenderDelegateBase::nowTicks() {
  // An empty clock falls through to the steady clock, so setting an empty one restores the
  // default.
  if (const TickClock& clock = tickClock()) return clock();
  using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
  return std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

RenderDelegateBase::RenderDelegateBase() : lastCallbackTicks_(nowTicks()) {}

RenderDelegateBase::~RenderDelegateBase() = default;

void RenderDelegateBase::TakeScreenShot(QString /*path*/) {
  LLOG(WARNING) << "Please override this method in child class";
}

void RenderDelegateBase::AddFrameCallback(std::function<void()> callback) {
  // Calling an empty std::function throws, so none is let into the list.
  if (!callback) return;
  frameCallbacks_.push_back(std::move(callback));
}

void RenderDelegateBase::OnSequenceSourceChanged(orxrender::SequenceSource* /*source*/,
                                                 const std::shared_ptr<cor::VideoSampleGroup>& /*previous*/,
                                                 const std::shared_ptr<cor::VideoSampleGroup>& current) {
  // The source hands over an empty pointer when it has no frame group.
  currentSampleTime_ = 0;
  if (current && !current->samples.empty()) {
    currentSampleTime_ = static_cast<int64_t>(current->samples.front()->GetMeta()->sampleTime);
  }
  const int64_t now = nowTicks();
  // A change within the interval, or exactly at its end, skips the callbacks and does not make
  // them up later; the sample time above is updated regardless.
  if (now - lastCallbackTicks_ <= kCallbackIntervalTicks) return;
  lastCallbackTicks_ = now;
  for (const std::function<void()>& callback : frameCallbacks_) callback();
}

}  // namespace atelier
