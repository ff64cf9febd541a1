#include "player/RenderTrack.h"

#include "llog/llog.h"

namespace cor {

RenderTrack::RenderTrack(std::string name, int media_type, bool background_music,
                         std::vector<std::shared_ptr<Clip>> clips)
    : name_(std::move(name)), media_type_(media_type), background_music_(background_music),
      clips_(std::move(clips)) {}

std::string RenderTrack::GetName() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return name_;
}

int RenderTrack::GetClipCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(clips_.size());
}

std::shared_ptr<Clip> RenderTrack::GetClip(int index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  CHECK(index < static_cast<int>(clips_.size()))
      << "GetClip, bad index: " << index << ", total clip count: " << clips_.size();
  return clips_[index];
}

int RenderTrack::GetMediaType() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return media_type_;
}

}  // namespace cor
