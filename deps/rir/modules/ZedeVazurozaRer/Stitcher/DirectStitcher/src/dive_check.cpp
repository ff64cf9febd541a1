#include "dive_check.h"

#include "DiveClassify/DiveClassify.h"

namespace cor {
bool classifyDiveFrames(const std::string& offset, const std::string& modelPath,
                        const std::vector<cv::Mat>& frames) {
  // The classifier logs its own failures (a missing or unreadable model, an
  // offset it has no strips for) and then answers false.
  DiveClassify classifier(offset, modelPath);
  return classifier.Classify(frames);
}
}  // namespace cor
