/*
 * Caches configured scalers per thread so that repeated conversions between the same frame shapes
 * reuse one. A lookup compares size and format of both frames; a miss builds a scaler, prepares
 * its context from the source and appends it. The pool is thread-local, so it needs no lock, and
 * size() counts the calling thread's entries alone.
 */
#include "utilities/scaler_pool.h"

#include <deque>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace atelier {

namespace {

struct Entry {
  std::shared_ptr<cor::Scaler> scaler;
  int dstWidth, dstHeight, dstFormat;
  int srcFormat, srcWidth, srcHeight;
};

struct Pool {
  int capacity = 5;
  std::deque<Entry> entries;
};

Pool& ThreadPool() {
  thread_local Pool pool;
  return pool;
}

}  // namespace

std::shared_ptr<cor::Scaler> ScalerPool::getScaler(const std::shared_ptr<AVFrame>& source,
                                                   const std::shared_ptr<AVFrame>& target) {
  if (!source || !target) return nullptr;
  Pool& pool = ThreadPool();
  for (const Entry& e : pool.entries)
    if (e.dstWidth == target->width && e.dstHeight == target->height && e.dstFormat == target->format &&
        e.srcFormat == source->format && e.srcWidth == source->width && e.srcHeight == source->height)
      return e.scaler;
  auto scaler = std::make_shared<cor::Scaler>(target->width, target->height, target->format, SWS_BILINEAR | SWS_ACCURATE_RND);
  // A scaler whose context fails is not stored, so the next call for the same shapes tries again.
  if (!scaler->EnsureContext(source)) return nullptr;
  // Eviction follows insertion order and a hit does not move its entry: with five held, a sixth
  // combination drops the first one made, even if just used.
  if (static_cast<int>(pool.entries.size()) >= pool.capacity) pool.entries.pop_front();
  pool.entries.push_back(
      {scaler, target->width, target->height, target->format, source->format, source->width, source->height});
  return scaler;
}

int ScalerPool::size() { return static_cast<int>(ThreadPool().entries.size()); }

}  // namespace atelier
