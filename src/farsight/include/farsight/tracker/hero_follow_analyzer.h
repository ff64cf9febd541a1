// The hero-follow analyzer: one main person followed around the panorama
// for the whole clip, as one sequence (id 9999).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "farsight/tracker/abstract_analyzer.h"

namespace bva {
class HeroTracker;
}

namespace atelier {

class HeroFollowTracker : public AbstractAnalyzer {
 public:
  struct Record {
    double longitude = 0.0;   // radians, 0 to 2π
    double colatitude = 0.0;  // radians, 0 at the zenith
    int64_t time = 0;         // ms
  };
  static constexpr int32_t kSequenceId = 9999;

  bool init(const AnalyzerOptions& options) override;
  void analyzeFrame(const std::shared_ptr<cor::VideoSampleGroup>& group, int64_t time) override;
  std::shared_ptr<DetectedObjects> getResult() override;

  // The sequence of records (what getResult turns into its result).
  static std::shared_ptr<DetectedObjects> resultOf(const std::vector<Record>& records, int64_t duration);
  const std::vector<Record>& records() const { return records_; }

 private:
  AnalyzerOptions options_;
  std::shared_ptr<bva::HeroTracker> hero_tracker_;
  std::vector<Record> records_;
};

}  // namespace atelier
