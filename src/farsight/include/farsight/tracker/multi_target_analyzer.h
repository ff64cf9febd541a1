// The multi-target analyzer: every person, car and dog that stays in the
// panorama for at least two seconds, one sequence each (ids 1, 2, ...),
// named by its class.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "farsight/tracker/abstract_analyzer.h"

namespace bva {
class FarsightSpericalTracker;
struct TrackSequence;
}  // namespace bva

namespace atelier {

class MultiTargetAnalyzer : public AbstractAnalyzer {
 public:
  // Sequences shorter than this (last sample time less first) are dropped.
  static constexpr int64_t kMinSequenceMs = 2000;
  // The classes followed.
  static const std::vector<std::string>& targetClasses();

  bool init(const AnalyzerOptions& options) override;
  void analyzeFrame(const std::shared_ptr<cor::VideoSampleGroup>& group, int64_t time) override;
  void finish() override;
  std::shared_ptr<DetectedObjects> getResult() override;

  // The subject sequences of merged tracks (whose frame indexes are ms);
  // empty for no tracks.
  static std::shared_ptr<DetectedObjects> resultOf(const std::vector<std::shared_ptr<bva::TrackSequence>>& merged,
                                                   int64_t duration);

 private:
  std::shared_ptr<bva::FarsightSpericalTracker> tracker_;
  AnalyzerOptions options_;
};

}  // namespace atelier
