// The reference time of a group of equal-time samples being gathered from
// several sources: the first sample's time, moved on (with a warning) by any
// later sample, since the earlier sources then have to skip forward to it.
#pragma once

#include "llog/llog.h"

namespace cor {

template <typename T>
class SampleGroupReference {
 public:
  void Offer(T time) {
    if (!set_) {
      set_ = true;
      time_ = time;
    } else if (time > time_) {
      LLOG(WARNING) << "sample group, sample may lost, expect: " << time_ << ", got: " << time;
      time_ = time;
    }
  }
  bool IsSet() const { return set_; }
  T Get() const { return time_; }

 private:
  bool set_ = false;
  T time_{};
};

}  // namespace cor
