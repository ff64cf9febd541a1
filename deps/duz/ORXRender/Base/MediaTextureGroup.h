#pragma once
// Everything rendered for one instant: the clip's picture (element 0) and,
// during a transition, the incoming clip's picture (element 1, from the
// sample group's cut-scene samples), over the decoded sample group. Filled
// once by SetTextures.
#include <cstdint>
#include <memory>
#include <vector>

#include "Base/MediaTexture.h"
#include "Media/FrameTextureData.h"

namespace cor {
class VideoSampleGroup;
}

namespace orxrender {

class MediaTextureGroup {
 public:
  explicit MediaTextureGroup(const std::shared_ptr<cor::VideoSampleGroup>& sampleGroup);
  MediaTextureGroup(const std::shared_ptr<cor::VideoSampleGroup>& sampleGroup,
                    const std::vector<std::shared_ptr<MediaTexture>>& textures);

  // One media texture per sample: the primary samples' first, then the
  // cut-scene samples'. A shorter list is refused (an E line; the group
  // keeps no frame texture data). Called at most once.
  void SetTextures(const std::vector<std::shared_ptr<MediaTexture>>& textures);

  const std::vector<std::shared_ptr<FrameTextureData>>& GetFrameTextures() const { return frameTextures_; }
  size_t GetFrameTextureCount() const { return frameTextures_.size(); }
  const std::shared_ptr<FrameTextureData>& GetFrameTexture(int index) const;
  const std::shared_ptr<cor::VideoSampleGroup>& GetSampleGroup() const { return sampleGroup_; }
  std::vector<std::shared_ptr<MediaTexture>> GetMediaTextures() const;
  // The source time of the first primary sample.
  double GetSampleTime() const;

 private:
  std::vector<std::shared_ptr<FrameTextureData>> frameTextures_;
  std::shared_ptr<cor::VideoSampleGroup> sampleGroup_;
  bool texturesSet_ = false;
};

// Appends one entry per sample (textures from `offset` on); false with an E
// line and nothing appended for more than two samples.
bool WrapToTextureData(const std::vector<std::shared_ptr<cor::MediaSample>>& samples,
                       const std::vector<std::shared_ptr<MediaTexture>>& textures, int offset,
                       std::vector<TextureData>& out);

}  // namespace orxrender
