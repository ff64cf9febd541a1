// atelier::FarsightClipPreviewer: the previewer of one auto-framed clip in a
// player canvas. It draws the footage's whole panorama on a sphere model of
// the live renderer, whose camera a FarSightRenderDelegate turns along the
// clip's tracked subject sequence on every rendered frame, and prepares the
// player at the clip's trim start.
//
// Threads: Start runs on the GUI thread and blocks it until the render
// thread has initialised (at most kRenderStartTimeoutMs; then
// playPreparedError and nothing is prepared), then prepares the player there
// too (the player prepares on its own threads); the renderer drops the model
// from its own thread when it cleans up.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "project/rendering/previewer_base.h"

namespace orxrender {
class RenderModel;
}

namespace atelier {

struct DetectedObject;
class FarSightRenderDelegate;

class FarsightClipPreviewer : public PreviewerBase {
  Q_OBJECT

 public:
  FarsightClipPreviewer(std::shared_ptr<DetectedObject> sequence, std::shared_ptr<ProjectSource> project,
                        Oryol::OryolWidget* widget);
  ~FarsightClipPreviewer() override;

  void Start() override;
  void InitRender() override;
  void Prepare() override;
  // No time scale: the clip plays at its own speed.
  std::vector<cor::TimeScale> GetTimeScales() override { return {}; }

  // The sequence's end time minus its start time (ms); 0 without one.
  int64_t clipDuration() const;
  void setSequence(std::shared_ptr<DetectedObject> sequence);
  std::shared_ptr<DetectedObject> sequence() const { return sequence_; }
  // Whether InitRender saw the render thread start.
  bool renderStarted() const { return renderStarted_; }
  // The sphere model on the live renderer (empty before InitRender and once
  // the renderer cleaned up).
  std::shared_ptr<orxrender::RenderModel> renderModel() const;
  std::shared_ptr<FarSightRenderDelegate> farsightDelegate() const;
  // Where Prepare starts: the trim start of the current preview's clip
  // configuration in the current project; 0 without either.
  static int64_t startPosition();

 private:
  void BuildModelAndDelegate();
  void RunFrameCallbacks();

  // The model, shared with the renderer's listener: the renderer reports
  // its clean-up from its own thread, possibly after this previewer went.
  struct ModelSlot {
    std::mutex mutex;
    std::shared_ptr<orxrender::RenderModel> model;
  };

  std::shared_ptr<DetectedObject> sequence_;
  std::shared_ptr<ModelSlot> renderModel_ = std::make_shared<ModelSlot>();
  bool renderStarted_ = false;
};

}  // namespace atelier
