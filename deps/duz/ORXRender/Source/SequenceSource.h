// The decoded video frames that the media side pushes, through a video
// texture: pushes run on the media threads (dropping or blocking when the
// queue is full, by the policy), Update on the render thread takes the
// oldest loaded group and tells the listener, or the callback in its place,
// about (previous, new) sample groups.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Media/VideoTexture.h"
#include "Source/Source.h"

namespace cor {
class VideoSampleGroup;
}

namespace orxrender {

class SequenceSource;

class SequenceSourceListener {
 public:
  virtual void OnSequenceSourceChanged(SequenceSource* source, const std::shared_ptr<cor::VideoSampleGroup>& previous,
                                       const std::shared_ptr<cor::VideoSampleGroup>& current) = 0;
  virtual ~SequenceSourceListener() = default;
};

class SequenceSource : public Source {
 public:
  using ChangedCallback = std::function<void(SequenceSource*, const std::shared_ptr<cor::VideoSampleGroup>&,
                                             const std::shared_ptr<cor::VideoSampleGroup>&)>;

  explicit SequenceSource(bool async);

  void Init() override;
  void Deinit() override;
  bool HasNewFrame() override;
  void Update() override;
  std::shared_ptr<MediaTextureGroup> GetFrameGroup() override { return frameGroup_; }
  // Nothing delivered depends on it.
  void SetRealtime(bool realtime) override { realtime_ = realtime; }

  void PushFrameGroup(const std::shared_ptr<cor::VideoSampleGroup>& group);
  void PushFrameGroup(const std::shared_ptr<MediaTextureGroup>& group);
  // 0 the push drops the oldest waiting group, 1 the push blocks.
  void SetQueueFullPolicy(int32_t policy);
  int32_t GetQueueFullPolicy() const { return queueFullPolicy_.load(); }
  void SetListener(SequenceSourceListener* listener) { listener_ = listener; }
  SequenceSourceListener* GetListener() const { return listener_; }
  void SetChangedCallback(ChangedCallback callback) { changedCallback_ = std::move(callback); }
  void SetLoadedCallback(VideoTexture::LoadedCallback callback);
  // Frees waiting pushes; nothing is torn down.
  void Interrupt();

  VideoTexture& GetVideoTexture() { return *videoTexture_; }

 private:
  SequenceSourceListener* listener_ = nullptr;
  ChangedCallback changedCallback_;
  std::atomic<int32_t> queueFullPolicy_{0};
  std::shared_ptr<VideoTexture> videoTexture_;
  std::shared_ptr<MediaTextureGroup> frameGroup_;
  bool realtime_ = false;
};

}  // namespace orxrender
