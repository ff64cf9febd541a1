/*
 * Sends video units through the night algorithm on the calling thread, with the base class's queue
 * matching results to units. Init has to succeed before the first unit, and sending and draining
 * share one processing method, which receives an empty matrix while draining.
 */
#include "exporter/denoise/SuperNightComponent.h"

#include "llog/llog.h"

namespace cor {

SuperNightComponent::SuperNightComponent(float noiseLevel, int32_t computeOption)
    : QueuedEnhancement("superNight", ExporterErrorSite::SuperNightQueue, ExporterErrorSite::SuperNightMapping, false),
      noiseLevel_(noiseLevel),
      computeOption_(computeOption) {}

std::shared_ptr<Error> SuperNightComponent::Init() {
  // An algorithm already in place is kept, and the default is made only when there is none.
  if (!night_) night_ = MakeSuperNightAlgorithm();
  rir::Status s = night_->open(ToComputeType(computeOption_, {}));
  if (!s.ok()) {
    LLOG(ERROR) << "open superNightVideo fail!";
    return MakeStatusError(s);
  }
  // The pixel format comes from the mapper's layout, so the mapper must be set before Init;
  // without one, -1 is converted instead.
  s = night_->setPixelFormat(ToPixelFormat(frameMapper ? frameMapper->GetPixelLayout() : -1));
  if (!s.ok()) {
    LLOG(ERROR) << "superNightVideo pixel format fail!" << s;
    return MakeStatusError(s);
  }
  s = night_->setNoiseLevel(noiseLevel_);
  if (!s.ok()) {
    LLOG(ERROR) << "superNightVideo noise level fail!" << s;
    return MakeStatusError(s);
  }
  LLOG(INFO) << "open superNightVideo success!";
  return nullptr;
}

std::shared_ptr<Error> SuperNightComponent::SendUnit(const std::shared_ptr<MediaUnit>& unit) {
  return SendThrough(unit, [this](const cv::Mat& in, std::vector<cv::Mat>& out) {
    return ProcessSuperNightMat(in, out);
  });
}

std::shared_ptr<Error> SuperNightComponent::SendEOF() {
  return DrainThrough(
      ended_, [this](const cv::Mat& in, std::vector<cv::Mat>& out) { return ProcessSuperNightMat(in, out); },
      "superNight");
}

std::shared_ptr<Error> SuperNightComponent::ProcessSuperNightMat(const cv::Mat& in, std::vector<cv::Mat>& out) {
  // Reached when a unit is sent before Init; SendThrough has already queued that unit by then.
  if (!night_) return MakeStatusError(rir::Status(-11, "not open"));
  return ReadListStatus(night_->run(in, out), out, ended_, "superNight EOF!", "superNight send unit  error!");
}

}  // namespace cor
