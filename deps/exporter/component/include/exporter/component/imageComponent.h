// cor::ImageComponent: the component of a photo clip. Its reader already
// gives one video unit per output frame at output times, so every unit is
// drawn once; a photo clip after a transition whose widened start lies
// before the clip gets copies of its first frame first, as file clips do.
// No audio, no rebuild, no frame-rate conversion.
#pragma once

#include <cstdint>
#include <memory>

#include "exporter/component/component.h"

namespace cor {

class ImageComponent : public Component {
 public:
  ImageComponent(int32_t clipIndex, const std::shared_ptr<ClipItemInfo>& clipItemInfo,
                 const std::shared_ptr<FrameRender>& render);
  ~ImageComponent() override;

  void SetVideoTiming(AVRational outputTimeBase, AVRational outputFrameRate);
  // Empty: the software converter (lead-in copies are deep copies).
  void SetCutsceneConverter(const std::shared_ptr<FrameConverter>& converter);

  std::shared_ptr<Error> Prepare() override { return nullptr; }
  std::shared_ptr<Error> InputUnit(const std::shared_ptr<MediaUnit>& unit) override;
  bool NextOutputUnit(SuperMediaUnitList& out, std::shared_ptr<Error>& error) override;
  std::shared_ptr<Error> RenderCutUnit(const std::shared_ptr<SuperMediaUnit>& outgoing,
                                       const std::shared_ptr<SuperMediaUnit>& incoming,
                                       std::shared_ptr<SuperMediaUnit>& out) override;
  void EndCutRender(void* a, void* b, void* c) override;
  bool FilterPosition(const MediaPosition& position) override;
  virtual std::shared_ptr<Error> NextUnit(const std::shared_ptr<MediaUnit>& unit, SuperMediaUnitList& pending);

  int32_t LeadInFramesLeft() const { return leadInFrames; }
  int32_t LeadInMs() const { return leadInMs; }

 private:
  int32_t clipIndex;
  bool firstOutput = true;
  int32_t leadInFrames = 0;
  int32_t leadInMs = 0;
  AVRational outputFrameRate{30, 1};
  std::shared_ptr<VideoTimeManager> leadInVideoClock;
  std::shared_ptr<FrameConverter> cutsceneConverter;
  std::shared_ptr<ClipItemInfo> clipItemInfo;
  AVRational outputTimeBase{1, 30000};
  std::shared_ptr<FrameRender> render;
  SuperMediaUnitList pending;
};

}  // namespace cor
