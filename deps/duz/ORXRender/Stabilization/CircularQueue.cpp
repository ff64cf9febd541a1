/*
 * Stores timed entries in the slots from head_ up to tail_ and answers time queries by exact match
 * or interpolation. Pushes, queries and resizes each hold mutex_ for their whole run, so the
 * indices, slots_ and capacity_ change together. One slot always stays free, which lets head_ ==
 * tail_ mean empty and nothing else. last_ carries the latest successful answer between queries,
 * and a query that cannot be answered returns it unchanged.
 */
#include "Stabilization/CircularQueue.h"

#include <algorithm>
#include <utility>

#include "llog/llog.h"

namespace orxrender {

namespace {
// A ring needs one slot at least (it then holds nothing).
size_t SlotCount(int capacity) { return capacity < 1 ? 1 : static_cast<size_t>(capacity); }
}  // namespace

CircularQueue::CircularQueue(std::string name, int capacity)
    : name_(std::move(name)), capacity_(SlotCount(capacity)) {}

// The caller must already hold mutex_, which is not recursive and so cannot be taken again here.
void CircularQueue::PushLocked(const GyroDataEntry& entry) {
  if (slots_.empty()) slots_.resize(capacity_);
  const size_t next = Next(tail_);
  // On a full ring the oldest entry gives way: with capacity 4, head 0 and tail 3, next is 0, so
  // head moves to 1 and three entries remain.
  if (next == head_) head_ = Next(head_);
  slots_[tail_] = entry;
  tail_ = next;
}

void CircularQueue::Push(const GyroDataEntry& entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  PushLocked(entry);
}

void CircularQueue::PushAll(const std::vector<GyroDataEntry>& entries) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const GyroDataEntry& e : entries) PushLocked(e);
}

GyroDataEntry CircularQueue::GetGyroData(double t) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t g = static_cast<int64_t>(t);
  if (head_ == tail_) {
    LLOG(ERROR) << name_ << " dequeue is empty!!!";
    return last_;
  }
  const GyroDataEntry& oldest = slots_[head_];
  const GyroDataEntry& newest = slots_[Newest()];
  if (oldest.timestamp > g) {
    LLOG(ERROR) << name_ << " Gyro timestamp ahead Frame timestamp! Frame timestamp is too late."
                << " frame timestamp:" << g << " earliest gyro timestamp:" << oldest.timestamp;
    return last_;
  }
  if (newest.timestamp < g) {
    LLOG(ERROR) << name_ << " frame ahead gyro! Gyro Timestamp is too late."
                << " frame timestamp:" << g << " latest gyro timestamp:" << newest.timestamp;
    return last_;
  }
  if (g == newest.timestamp) {
    last_ = newest;
    LLOG(INFO) << name_ << " hit latest timestamp/ms:" << g;
    return last_;
  }
  if (g == oldest.timestamp) {
    last_ = oldest;
    LLOG(INFO) << name_ << " hit earliest timestamp/ms:" << g;
    return last_;
  }
  // The last entry not later than g, by bisection over the unwrapped ring.
  const size_t n = slots_.size();
  size_t lo = head_;
  // hi starts at the tail slot, which holds no entry but is never read: that would need lo on the
  // newest entry, whose timestamp is above g here. For the same reason lo + 1 below is a stored
  // entry.
  size_t hi = tail_ < head_ ? tail_ + n : tail_;
  while (lo != hi) {
    const size_t mid = (lo + hi + 1) / 2;
    if (slots_[mid % n].timestamp <= g)
      lo = mid;
    else
      hi = mid - 1;
  }
  const GyroDataEntry& cur = slots_[lo % n];
  const GyroDataEntry& nxt = slots_[(lo + 1) % n];
  if (cur.timestamp == nxt.timestamp) {
    last_ = cur;
    return last_;
  }
  if (cur.timestamp < nxt.timestamp) {
    // The weight uses t before truncation: between stamps 100 and 110, t = 104.5 gives w = 0.45
    // and an answer stamped 104.
    const float w = static_cast<float>((t - static_cast<double>(cur.timestamp)) /
                                       static_cast<double>(nxt.timestamp - cur.timestamp));
    GyroDataEntry out;
    out.timestamp = g;
    out.orientationA = glm::slerp(cur.orientationA, nxt.orientationA, w);
    out.orientationB = glm::slerp(cur.orientationB, nxt.orientationB, w);
    last_ = out;
    return last_;
  }
  // Reached only when the next stamp is lower than the current one, since the bisection relies on
  // entries pushed in time order.
  LLOG(ERROR) << name_ << " second timestamp:" << nxt.timestamp << " first tmiestamp:" << cur.timestamp;
  return last_;
}

void CircularQueue::Resize(int capacity) {
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t n = SlotCount(capacity);
  if (slots_.empty()) {
    // Nothing stored yet: the slots come with the first push.
    capacity_ = n;
    return;
  }
  if (head_ <= tail_ && tail_ < n) {
    // The stored run [head, tail) stays where it is.
    slots_.resize(n);
    capacity_ = n;
    return;
  }
  std::vector<GyroDataEntry> stored;
  // Next wraps by the old capacity_, so capacity_ may change only after this walk. With capacity
  // 4, head 2 and tail 1, it visits slots 2, 3 and 0; resizing to 3 then keeps the entries from 3
  // and 0.
  for (size_t i = head_; i != tail_; i = Next(i)) stored.push_back(slots_[i]);
  const size_t keep = std::min(stored.size(), n - 1);
  std::vector<GyroDataEntry> slots(n);
  std::copy(stored.end() - static_cast<std::ptrdiff_t>(keep), stored.end(), slots.begin());
  slots_ = std::move(slots);
  capacity_ = n;
  head_ = 0;
  tail_ = keep;
}

}  // namespace orxrender
