// The textures of one picture: its parts in sample order, each with the
// decoded sample it was made from, and optional per-picture side data (at
// most one record per usage).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace cor {
class MediaSample;
}

namespace orxrender {

class MediaTexture;

// One part of a picture.
struct TextureData {
  std::shared_ptr<MediaTexture> mediaTexture;
  std::shared_ptr<cor::MediaSample> sample;
  int subImage = 0;  // 0 whole picture; 1 and 2 the halves of a two-part picture
};

// An extra per-picture record, told apart by its usage.
class FrameSideData {
 public:
  explicit FrameSideData(int usage) : usage_(usage) {}
  virtual ~FrameSideData() = default;
  int GetUsage() const { return usage_; }

 private:
  int usage_;
};

class FrameTextureData {
 public:
  FrameTextureData() = default;
  explicit FrameTextureData(const std::vector<TextureData>& textureDatas) : textureDatas_(textureDatas) {}

  // The source's entries at the indices, in list order (an index may
  // repeat), with a copy of its side data.
  static std::shared_ptr<FrameTextureData> MakeWithSubParts(const std::shared_ptr<FrameTextureData>& source,
                                                            const std::vector<uint64_t>& indices);

  size_t GetTextureDataCount() const { return textureDatas_.size(); }
  const std::vector<TextureData>& GetTextureDatas() const { return textureDatas_; }
  const TextureData* GetTextureData(int index) const;
  std::vector<std::shared_ptr<MediaTexture>> GetMediaTextures() const;
  // Of the first entry; call only on filled data.
  int GetWidth() const;
  int GetHeight() const;
  // The source time of the first entry's sample; 0 without one.
  double GetSampleTime() const;

  std::shared_ptr<FrameSideData> GetSideData(int usage) const;
  bool HasSideData(int usage) const;
  void AddSideData(const std::shared_ptr<FrameSideData>& sidedata);
  void RemoveSideData(const std::set<int>& usages);
  void ClearSideData() { sideDatas_.clear(); }

 private:
  std::vector<TextureData> textureDatas_;
  std::vector<std::shared_ptr<FrameSideData>> sideDatas_;
};

}  // namespace orxrender
