// The calling thread's last few scalers (at most five), so that converting
// frames of one geometry sets up a scaling context once. No lock: each
// thread has its own pool. A scaler handed out stays valid after eviction.
#pragma once

#include <memory>

#include <av_toolbox/scaler.h>

struct AVFrame;

namespace atelier {

class ScalerPool {
 public:
  // The scaler from the source frame's size and format to the target
  // frame's (bilinear); null when FFmpeg cannot make one.
  static std::shared_ptr<cor::Scaler> getScaler(const std::shared_ptr<AVFrame>& source,
                                                const std::shared_ptr<AVFrame>& target);
  // Scalers this thread's pool holds now.
  static int size();
};

}  // namespace atelier
