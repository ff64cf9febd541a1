/*
 * Prepares frames for a ring of sample groups and remembers which loader made each one. A load
 * asks IsReusable, calls ResetPool if the answer is no, fills CurrentSlot and then calls Advance.
 * CurrentSlot is fatal while the pool is empty, whereas IsReusable merely answers false.
 * Rebuilding and destruction both hand the frames back to their loaders.
 */
#include "Media/TextureFramePool.h"

#include "av_toolbox/media_sample.h"
#include "llog/llog.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace orxrender {

TextureFramePool::TextureFramePool(uint64_t slotCount, const std::vector<std::shared_ptr<TextureLoader>>* loaders)
    : slotCount_(slotCount), loaders_(loaders) {
  CHECK(slotCount_ >= 1);
  CHECK(loaders_ != nullptr);
}

TextureFramePool::~TextureFramePool() { recycleAll(); }

void TextureFramePool::recycleAll() {
  for (Slot& slot : slots_) {
    for (Entry& entry : slot) {
      if (entry.second) entry.second->RecycleTextureFrame(entry.first);
    }
  }
  slots_.clear();
}

bool TextureFramePool::anyLoaderAccepts(const std::shared_ptr<cor::MediaSample>& sample) const {
  for (const auto& loader : *loaders_) {
    if (loader && loader->CanLoad(sample)) return true;
  }
  return false;
}

bool TextureFramePool::IsReusable(const Samples& samples) const {
  if (slots_.empty()) return false;
  const Slot& slot = slots_[currentIndex_ % slots_.size()];
  if (slot.size() != samples.size()) return false;
  for (size_t i = 0; i < samples.size(); i++) {
    const Entry& entry = slot[i];
    // A position without a loader still fits while no loader accepts its sample, so an unsupported
    // format does not force a rebuild for every group.
    if (entry.second) {
      if (!entry.second->CanLoad(samples[i]) || !entry.second->CanReuse(entry.first, samples[i])) return false;
    } else if (anyLoaderAccepts(samples[i])) {
      return false;  // a loader has become available for this position
    }
  }
  return true;
}

void TextureFramePool::ResetPool(const Samples& samples) {
  recycleAll();
  for (uint64_t n = 0; n < slotCount_; n++) {
    Slot slot;
    slot.reserve(samples.size());
    for (const auto& sample : samples) {
      Entry entry;
      for (const auto& loader : *loaders_) {
        // The first loader that accepts wins, so the list order is the priority.
        if (loader && loader->CanLoad(sample)) {
          entry = {loader->CreateTextureFrame(sample), loader};
          break;
        }
      }
      if (!entry.second) {
        const AVFrame* f = sample ? sample->GetFrame().get() : nullptr;
        LLOG(ERROR) << "Unsupported format " << (f ? f->format : -1);
      }
      slot.push_back(std::move(entry));
    }
    slots_.push_back(std::move(slot));
  }
}

TextureFramePool::Slot& TextureFramePool::CurrentSlot() {
  CHECK(!slots_.empty());
  return slots_[currentIndex_ % slots_.size()];
}

// Wraps by slotCount_ rather than by the slots present, so it also works on an empty pool; with 3
// slots the index runs 0, 1, 2, 0.
void TextureFramePool::Advance() { currentIndex_ = (currentIndex_ + 1) % slotCount_; }

}  // namespace orxrender
