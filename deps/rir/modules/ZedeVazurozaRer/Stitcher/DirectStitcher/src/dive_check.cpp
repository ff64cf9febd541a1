#include "dive_check.h"

#include "llog/llog.h"

namespace cor {
bool classifyDiveFrames(const std::string&, const std::string& modelPath,
                        const std::vector<cv::Mat>&) {
  // The classifier is not part of this build yet: no frame counts as
  // underwater.
  LLOG(WARNING) << "no underwater classifier for model " << modelPath;
  return false;
}
}  // namespace cor
