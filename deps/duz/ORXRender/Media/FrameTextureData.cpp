/*
 * Holds the parts of one picture with its side records, and takes the picture's size and time from
 * the first part. Index errors are fatal rather than reported, also in the size getters, so
 * callers must know the part count. Usages stay unique because adding first searches the list.
 */
#include "Media/FrameTextureData.h"

#include <algorithm>

#include "Base/MediaTexture.h"
#include "av_toolbox/media_sample.h"
#include "llog/llog.h"

namespace orxrender {

std::shared_ptr<FrameTextureData> FrameTextureData::MakeWithSubParts(const std::shared_ptr<FrameTextureData>& source,
                                                                    const std::vector<uint64_t>& indices) {
  CHECK(source != nullptr);
  auto made = std::make_shared<FrameTextureData>();
  const uint64_t count = source->textureDatas_.size();
  for (uint64_t index : indices) {
    CHECK(index < count);
    // Copying the entry shares its texture and sample. With three source parts, indices {2, 0, 2}
    // give three entries, the first and last sharing one texture.
    made->textureDatas_.push_back(source->textureDatas_[index]);
  }
  // The list is copied but its records are shared: adding or removing leaves the source's list
  // alone, while a change inside a record shows in both.
  made->sideDatas_ = source->sideDatas_;
  return made;
}

const TextureData* FrameTextureData::GetTextureData(int index) const {
  CHECK(index >= 0 && static_cast<size_t>(index) < textureDatas_.size()) << "bad index: " << index;
  return &textureDatas_[static_cast<size_t>(index)];
}

std::vector<std::shared_ptr<MediaTexture>> FrameTextureData::GetMediaTextures() const {
  std::vector<std::shared_ptr<MediaTexture>> textures;
  textures.reserve(textureDatas_.size());
  for (const TextureData& d : textureDatas_) textures.push_back(d.mediaTexture);
  return textures;
}

int FrameTextureData::GetWidth() const { return GetTextureData(0)->mediaTexture->GetWidth(); }

int FrameTextureData::GetHeight() const { return GetTextureData(0)->mediaTexture->GetHeight(); }

double FrameTextureData::GetSampleTime() const {
  // Unlike the size getters, this tolerates empty data, a missing sample and missing metadata, so
  // a result of 0 does not prove that a time was present.
  if (textureDatas_.empty() || !textureDatas_[0].sample) return 0.0;
  const auto meta = textureDatas_[0].sample->GetMeta();
  return meta ? meta->srcTime : 0.0;
}

std::shared_ptr<FrameSideData> FrameTextureData::GetSideData(int usage) const {
  for (const auto& s : sideDatas_) {
    if (s && s->GetUsage() == usage) return s;
  }
  return nullptr;
}

bool FrameTextureData::HasSideData(int usage) const { return GetSideData(usage) != nullptr; }

void FrameTextureData::AddSideData(const std::shared_ptr<FrameSideData>& sidedata) {
  CHECK(sidedata != nullptr);
  CHECK(!HasSideData(sidedata->GetUsage())) << "sidedata with usage: " << sidedata->GetUsage();
  sideDatas_.push_back(sidedata);
}

void FrameTextureData::RemoveSideData(const std::set<int>& usages) {
  sideDatas_.erase(std::remove_if(sideDatas_.begin(), sideDatas_.end(),
                                  [&](const std::shared_ptr<FrameSideData>& s) {
                                    return s && usages.count(s->GetUsage()) > 0;
                                  }),
                   sideDatas_.end());
}

}  // namespace orxrender
