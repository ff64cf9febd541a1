/*
 * Pairs decoded samples with their media textures and sorts them into frame texture data, primary
 * picture first and cut-scene picture second. The textures arrive as one flat list in that same
 * order, so the number of primary samples is the offset at which the cut-scene part starts. The
 * sample group must be non-null and is kept, and the sample time is read from it rather than from
 * the textures.
 */
#include "Base/MediaTextureGroup.h"

#include "av_toolbox/media_sample.h"
#include "llog/llog.h"

namespace orxrender {

bool WrapToTextureData(const std::vector<std::shared_ptr<cor::MediaSample>>& samples,
                       const std::vector<std::shared_ptr<MediaTexture>>& textures, int offset,
                       std::vector<TextureData>& out) {
  if (samples.empty()) return true;
  const size_t n = samples.size();
  if (n > 2) {
    LLOG(ERROR) << "more than 2 sub image of a virutal texture is not support yet: " << n;
    return false;
  }
  for (size_t i = 0; i < n; i++) {
    const size_t t = static_cast<size_t>(offset) + i;
    CHECK(t < textures.size());
    // A lone sample gets sub-image 0, two samples get 1 and 2. With two primary samples and one
    // cut-scene sample, the latter is called with offset 2 and takes textures[2] as sub-image 0.
    out.push_back({textures[t], samples[i], n == 1 ? 0 : static_cast<int>(i) + 1});
  }
  return true;
}

MediaTextureGroup::MediaTextureGroup(const std::shared_ptr<cor::VideoSampleGroup>& sampleGroup)
    : sampleGroup_(sampleGroup) {
  CHECK(sampleGroup != nullptr);
}

MediaTextureGroup::MediaTextureGroup(const std::shared_ptr<cor::VideoSampleGroup>& sampleGroup,
                                     const std::vector<std::shared_ptr<MediaTexture>>& textures)
    : MediaTextureGroup(sampleGroup) {
  SetTextures(textures);
}

void MediaTextureGroup::SetTextures(const std::vector<std::shared_ptr<MediaTexture>>& textures) {
  CHECK(frameTextures_.empty() && !texturesSet_) << "frameTextures_.empty()";
  // Set before the length check, so a refused list also uses up the one permitted call.
  texturesSet_ = true;
  const auto& primary = sampleGroup_->samples;
  const auto& cutScene = sampleGroup_->csSamples;
  const size_t needed = primary.size() + cutScene.size();
  if (textures.size() < needed) {
    LLOG(ERROR) << "media texture list too short: " << textures.size() << " textures for " << needed
                << " samples";
    return;
  }
  std::vector<TextureData> datas;
  WrapToTextureData(primary, textures, 0, datas);
  // Pushed even when it holds no entries, as with three primary samples, so index 0 stays the
  // primary picture and index 1 the cut-scene one.
  frameTextures_.push_back(std::make_shared<FrameTextureData>(datas));
  if (!cutScene.empty()) {
    std::vector<TextureData> csDatas;
    WrapToTextureData(cutScene, textures, static_cast<int>(primary.size()), csDatas);
    frameTextures_.push_back(std::make_shared<FrameTextureData>(csDatas));
  }
}

const std::shared_ptr<FrameTextureData>& MediaTextureGroup::GetFrameTexture(int index) const {
  CHECK(index >= 0 && static_cast<size_t>(index) < frameTextures_.size()) << "bad index: " << index;
  return frameTextures_[static_cast<size_t>(index)];
}

std::vector<std::shared_ptr<MediaTexture>> MediaTextureGroup::GetMediaTextures() const {
  std::vector<std::shared_ptr<MediaTexture>> all;
  for (const auto& data : frameTextures_) {
    const auto t = data->GetMediaTextures();
    all.insert(all.end(), t.begin(), t.end());
  }
  return all;
}

double MediaTextureGroup::GetSampleTime() const {
  const auto& primary = sampleGroup_->samples;
  // No primary sample, a null first one or one without metadata gives 0.0, which a caller cannot
  // tell from a real time of zero.
  if (primary.empty() || !primary[0]) return 0.0;
  const auto meta = primary[0]->GetMeta();
  return meta ? meta->srcTime : 0.0;
}

}  // namespace orxrender
