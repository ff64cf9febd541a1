/*
 * Passes frame groups pushed by the media side through a video texture and publishes the one the
 * render side takes. Update swaps the held group and reports the old and new sample groups to the
 * callback, or to the listener if no callback is set.
 */
#include "Source/SequenceSource.h"

#include "av_toolbox/media_sample.h"

namespace orxrender {

SequenceSource::SequenceSource(bool async) : videoTexture_(std::make_shared<VideoTexture>(async, 2)) {}

void SequenceSource::Init() {
  // The policy is handed over before Init, so a value chosen earlier already holds when the
  // texture starts.
  videoTexture_->SetQueueFullPolicy(queueFullPolicy_.load());
  videoTexture_->Init(appContext);
}

void SequenceSource::Deinit() {
  frameGroup_.reset();
  // Stop comes before Deinit because it frees pushes still waiting on the queue.
  videoTexture_->Stop();
  videoTexture_->Deinit();
}

bool SequenceSource::HasNewFrame() { return videoTexture_->PrepareAndCheckUpdate(); }

void SequenceSource::Update() {
  // Must be read before the reset, which drops the group it comes from.
  std::shared_ptr<cor::VideoSampleGroup> previous = frameGroup_ ? frameGroup_->GetSampleGroup() : nullptr;
  frameGroup_.reset();
  frameGroup_ = videoTexture_->Update();
  const std::shared_ptr<cor::VideoSampleGroup> current = frameGroup_ ? frameGroup_->GetSampleGroup() : nullptr;
  if (changedCallback_) {
    changedCallback_(this, previous, current);
  } else if (listener_) {
    listener_->OnSequenceSourceChanged(this, previous, current);
  }
}

void SequenceSource::PushFrameGroup(const std::shared_ptr<cor::VideoSampleGroup>& group) {
  videoTexture_->PushMediaGroup(std::make_shared<MediaTextureGroup>(group));
}

void SequenceSource::PushFrameGroup(const std::shared_ptr<MediaTextureGroup>& group) {
  videoTexture_->PushMediaGroup(group);
}

void SequenceSource::SetQueueFullPolicy(int32_t policy) {
  queueFullPolicy_.store(policy);
  videoTexture_->SetQueueFullPolicy(policy);
}

void SequenceSource::SetLoadedCallback(VideoTexture::LoadedCallback callback) {
  videoTexture_->SetLoadedCallback(std::move(callback));
}

void SequenceSource::Interrupt() { videoTexture_->Stop(); }

}  // namespace orxrender
