// Rate policies: which rate entries a footage may use, by its frame rate and
// kind, and the entry it starts with.
#pragma once

#include <memory>
#include <vector>

#include "models/timeline/play_rate_track.h"

namespace play_rate {

class VideoPlayRate {
 public:
  VideoPlayRate() : current_(noneRate()) {}
  virtual ~VideoPlayRate() = default;
  virtual std::vector<RateEntry> allowedRates() const { return {}; }
  virtual std::shared_ptr<VideoPlayRate> clone() const { return std::make_shared<VideoPlayRate>(*this); }
  const RateEntry& current() const { return current_; }
  void setCurrent(const RateEntry& entry) { current_ = entry; }

 protected:
  explicit VideoPlayRate(const RateEntry& current) : current_(current) {}
  // The table entries from first to last, in table order.
  static std::vector<RateEntry> tableFrom(const RateEntry& first);

 private:
  RateEntry current_;
};

// X(class, base, first allowed entry or nullptr for none, current at construction)
#define PLAY_RATE_POLICIES(X)                                                \
  X(HighFpsVideoPlayRate, VideoPlayRate, &eighthRate, eighthRate)            \
  X(MiddleFpsVideoPlayRate, VideoPlayRate, &quarterRate, quarterRate)        \
  X(LowFpsVideoPlayRate, VideoPlayRate, &quarterRate, noneRate)              \
  X(NoLowRateVideoPlayRate, VideoPlayRate, &noneRate, noneRate)              \
  X(UnsupportedVideoPlayRate, VideoPlayRate, nullptr, noneRate)              \
  X(BulletVideoPlayRate, UnsupportedVideoPlayRate, nullptr, quarterRate)

#define PLAY_RATE_DECLARE_POLICY(Name, Base, First, Current)                                         \
  class Name : public Base {                                                                         \
   public:                                                                                           \
    Name() : Base(Current()) {}                                                                      \
    std::vector<RateEntry> allowedRates() const override;                                            \
    std::shared_ptr<VideoPlayRate> clone() const override { return std::make_shared<Name>(*this); } \
                                                                                                     \
   protected:                                                                                        \
    explicit Name(const RateEntry& current) : Base(current) {}                                       \
  };
PLAY_RATE_POLICIES(PLAY_RATE_DECLARE_POLICY)
#undef PLAY_RATE_DECLARE_POLICY

}  // namespace play_rate
