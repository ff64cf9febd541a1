// atelier::RenderDelegateBase: the common base of the objects that drive a
// render model for one consumer (the live preview, the auto-framing clip
// preview, the export renders). It listens to the render engine's sequence
// source: every new frame group records the time of its first sample, and at
// most once every 60 ms the frame callbacks registered by the owner run, in
// the order they were added. The other operations are hooks that the derived
// delegates fill in.
//
// Threads: OnSequenceSourceChanged and the callbacks run on the thread that
// updates the frame source (the render thread of a preview, the exporter's
// working thread of an export). Nothing here is locked: the owner adds its
// callbacks before frames flow, and the list does not change afterwards.
#pragma once

#include <QObject>
#include <QString>
#include <Source/SequenceSource.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

Q_DECLARE_INTERFACE(orxrender::SequenceSourceListener, "orxrender::SequenceSourceListener")

namespace atelier {

class RenderDelegateBase : public QObject, public orxrender::SequenceSourceListener {
  Q_OBJECT
  Q_INTERFACES(orxrender::SequenceSourceListener)

 public:
  // The throttle's clock: a steady clock in 100-nanosecond ticks. Tests put
  // their own in place before they make a delegate; an empty function puts
  // the steady clock back. Not meant to change while delegates run.
  using TickClock = std::function<int64_t()>;
  static void setTickClock(TickClock clock);
  static int64_t nowTicks();

  // Callbacks run when more than this many ticks (60 ms) passed since they
  // last ran.
  static constexpr int64_t kCallbackIntervalTicks = 600000;

  RenderDelegateBase();
  ~RenderDelegateBase() override;
  RenderDelegateBase(const RenderDelegateBase&) = delete;
  RenderDelegateBase& operator=(const RenderDelegateBase&) = delete;

  // The base only warns that the delegate has no screenshot of its own.
  virtual void TakeScreenShot(QString path);
  // Appends the callback; an empty one is not added.
  virtual void AddFrameCallback(std::function<void()> callback);
  virtual void ApplyProjectView() {}
  // After every output frame rendered into a media sample.
  virtual void OnFrameRendered() = 0;
  // After a frame rendered but not written to the output.
  virtual void OnDiscardFrameRendered() = 0;

  void OnSequenceSourceChanged(orxrender::SequenceSource* source,
                               const std::shared_ptr<cor::VideoSampleGroup>& previous,
                               const std::shared_ptr<cor::VideoSampleGroup>& current) override;

  // Presentation time (ms, truncated) of the first sample of the newest group;
  // 0 before the first group and for a group without samples.
  int64_t currentSampleTime() const { return currentSampleTime_; }

 protected:
  std::vector<std::function<void()>> frameCallbacks_;
  int64_t lastCallbackTicks_ = 0;
  int64_t currentSampleTime_ = 0;
};

}  // namespace atelier
