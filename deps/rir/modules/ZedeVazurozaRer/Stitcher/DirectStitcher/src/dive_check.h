// The underwater check of the candidate scoring, reached only with a model
// path.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace cor {
// True when the classifier built from `offset` and the model at `modelPath`
// takes the frames for underwater footage.
bool classifyDiveFrames(const std::string& offset, const std::string& modelPath,
                        const std::vector<cv::Mat>& frames);
}  // namespace cor
