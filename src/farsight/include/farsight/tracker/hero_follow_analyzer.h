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

  // How far (degrees) a hero state may point from a person sequence of the
  // multi-target analysis, and how far apart in time (ms) their nearest
  // states may be, for the hero to be that person there.
  static constexpr double kPersonAgreementDegrees = 10.0;
  static constexpr int64_t kPersonAgreementMs = 50;
  // The hero result where its track is a person over most of its frames as
  // the multi-target analysis labels them (more than half of its states
  // agree with a "person" sequence of `multiTarget`); empty otherwise, so
  // that no side file and no clip is made. The hero tracker follows person
  // boxes only, but a box the network calls a person for a few frames on a
  // dog would otherwise make a clip of its own.
  static std::shared_ptr<DetectedObjects> heldByPeople(const std::shared_ptr<DetectedObjects>& hero,
                                                       const std::shared_ptr<DetectedObjects>& multiTarget);
  const std::vector<Record>& records() const { return records_; }

 private:
  AnalyzerOptions options_;
  std::shared_ptr<bva::HeroTracker> hero_tracker_;
  std::vector<Record> records_;
};

}  // namespace atelier
