// Scoring of candidate offsets: which of several offset texts (the bare camera
// and its lens accessories) stitches a dual-fisheye footage best.
//
// Each candidate renders both lenses' views of the seam ring; its score is
// 0.3 × coverage (share of band pixels above 20) + 0.7 × the SSIM of the two
// views. Candidates are grouped by the lens type of lens 0 into three slots
// (slot 1: 17, 27, 39, 42; slot 2: 24, 40; slot 0: every other type); a later
// candidate of a slot replaces an earlier one. Candidates that are not
// two-lens offsets with centres and radii are left out of the grouping and
// never win.
//
// Frames are 8-bit BGR, lenses side by side; every candidate gives its
// centres in full-frame coordinates.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "LensOffset/LensOffset.h"

namespace cor {

std::string CheckInputOffsets(const std::vector<std::string>& candidates,
                              const std::vector<cv::Mat>& frames, const std::string& modelPath,
                              const std::vector<float>& thresholds);
std::string CheckInputOffsetsOnImage(const std::vector<std::string>& candidates,
                                     const cv::Mat& frame, const std::string& modelPath,
                                     const std::vector<float>& thresholds);
std::vector<std::string> GroupOffsetCandidates(const std::vector<std::string>& candidates);
// Index and score of the winner over `grouped` (at most three candidates) on
// one frame; a candidate that cannot be prepared is never chosen.
void ScoreOffsetCandidates(const std::vector<std::string>& grouped, const cv::Mat& frame,
                           int& index, float& score, const std::vector<float>& thresholds);

// SSIM (11 × 11 Gaussian, σ 1.5, reflect-101, C1 6.5025, C2 58.5225): the map,
// and its mean per channel.
cv::Mat ComputeSsimMap(const cv::Mat& a, const cv::Mat& b);
cv::Scalar ComputeMeanSsim(cv::Mat a, cv::Mat b);

float ComputeSeamSsim(const std::string& offset, const cv::Mat& frame);
std::string SelectOffsetBySsim(const std::vector<std::string>& candidates, const cv::Mat& frame);
std::string CompareOffsetsBySsim(const std::string& a, const std::string& b, const cv::Mat& frame);

// Parses a two-lens offset with centres and radii given in full-frame
// coordinates of a side-by-side frame and rewrites it so that each lens lies
// in its own half: widths halved, lens 1's centre moved left by lens 0's new
// width. False (record unspecified) for any other text.
bool PrepareSideBySideRecord(const std::string& text, LensOffset& record);

namespace offset_scoring {
// The decision rules, apart from rendering.
// Winner of one frame: highest score (ties keep the lower index; entries with
// `valid` false never win), then the margin rule against candidate 0.
// Returns the index (-1 when none is valid) and writes its score.
int pickByMargin(const std::vector<float>& scores, const std::vector<bool>& valid,
                 const std::vector<float>& thresholds, float& score);
// Winner over frames: most votes, then strictly higher mean score; ties keep
// the lower index.
int pickByVotes(const std::vector<int>& votes, const std::vector<float>& sums);
// The slot of a lens type of lens 0.
int slotOfLensType(int lensType);
}  // namespace offset_scoring

}  // namespace cor
