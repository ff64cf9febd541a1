// The set-up that cor_stitch and cor_transcode share: a seamless blender of a
// type code made ready for lens images of one size and a panorama of another,
// with the dynamic seam on, and the planes of the pixel formats they feed it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "SeamlessBlender/SeamlessBlender.h"

namespace cor_stitch {

// Checks a camera offset text as the stitcher reads it: the lens offset
// check (cor::CheckLensOffset) with two lenses at least.
bool CheckOffset(const std::string& offset, std::string& error);

// How the dynamic seam is set up besides the panorama and lens sizes: the
// blend zone's width scale (1: the blender's own width), the shifted belt
// range, the belt accuracy level and the drone flag. The defaults are the
// tools' seam; the render engine's dynamic stitcher sets the four from its
// render model.
struct SeamSettings {
  float blendWidthScale = 1.0f;
  bool shiftedBelt = false;
  int accuracyLevel = 0;
  bool drone = false;
};

// A blender of `type` for both lenses side by side in images of
// in_width × in_height and a panorama of out_width × out_height: seam mode 4,
// belt scale level 0, the seam settings, then init with the offset and the
// dynamic stitcher with the values every caller of the program passes. Null
// with a message when the offset is unusable, the build has no back end for
// the type, init fails or the dynamic stitcher is refused.
std::unique_ptr<cor::SeamlessBlender> MakeBlender(int type, const std::string& offset, int in_width,
                                                  int in_height, int out_width, int out_height,
                                                  std::string& error);
std::unique_ptr<cor::SeamlessBlender> MakeBlender(int type, const std::string& offset, int in_width,
                                                  int in_height, int out_width, int out_height,
                                                  const SeamSettings& seam, std::string& error);
// The last step of MakeBlender on a configured blender: init with the offset,
// then the dynamic stitcher. False with a message when either refuses.
bool InitBlender(cor::SeamlessBlender& blender, const std::string& offset, std::string& error);

// BGR to and from the planes of a format: 4 NV12 (Y, interleaved UV of two
// channels), 9 YUV420P (Y, U, V); sizes must be even. Other types: the image
// itself as the one plane.
std::vector<cv::Mat> ToPlanes(const cv::Mat& bgr, int type);
cv::Mat FromPlanes(const std::vector<cv::Mat>& planes, int type);
// Zeroed panorama planes of a format (chroma at its neutral 128).
std::vector<cv::Mat> PanoramaPlanes(int type, int width, int height);

}  // namespace cor_stitch
