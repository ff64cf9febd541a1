#pragma once
// The ring of texture frames into which the video texture loads its sample
// groups. A slot holds one texture frame per sample of a group, each with the
// loader that created it. While the groups keep their shape the slots are
// handed out in turn and no texture is created; a new shape rebuilds every
// slot (the ring position survives). Used only on the loading thread.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "Media/TextureLoader/TextureLoader.h"

namespace cor {
class MediaSample;
}

namespace orxrender {

class TextureFramePool {
 public:
  // Frame and loader of one sample position; both empty when no loader
  // accepted the sample.
  using Entry = std::pair<std::shared_ptr<TextureFrame>, std::shared_ptr<TextureLoader>>;
  using Slot = std::vector<Entry>;
  using Samples = std::vector<std::shared_ptr<cor::MediaSample>>;

  // slotCount >= 1; the loader list is not owned and must outlive the pool.
  TextureFramePool(uint64_t slotCount, const std::vector<std::shared_ptr<TextureLoader>>* loaders);
  ~TextureFramePool();
  TextureFramePool(const TextureFramePool&) = delete;
  TextureFramePool& operator=(const TextureFramePool&) = delete;

  // Whether the current slot fits this group.
  bool IsReusable(const Samples& samples) const;
  // Rebuilds all slots for the shape of this group.
  void ResetPool(const Samples& samples);
  Slot& CurrentSlot();
  void Advance();

  uint64_t GetCurrentIndex() const { return currentIndex_; }
  uint64_t GetSlotCount() const { return slotCount_; }
  bool IsEmpty() const { return slots_.empty(); }

 private:
  void recycleAll();
  bool anyLoaderAccepts(const std::shared_ptr<cor::MediaSample>& sample) const;

  uint64_t slotCount_;
  const std::vector<std::shared_ptr<TextureLoader>>* loaders_;
  uint64_t currentIndex_ = 0;
  std::vector<Slot> slots_;
};

}  // namespace orxrender
