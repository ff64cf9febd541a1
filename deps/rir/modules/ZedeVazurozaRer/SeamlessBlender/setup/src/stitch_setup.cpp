/*
 * Builds a configured cor::SeamlessBlender and converts images between BGR and the planes such a
 * blender works on. The shorter MakeBlender hands default seam settings to the longer one, which
 * checks offset and sizes, creates the blender, applies the setters and ends in InitBlender. The
 * first failing step puts its reason in error and gives up the half-made blender. The plane
 * helpers keep no state and share one plane order per type code, so the output of ToPlanes can go
 * straight into FromPlanes.
 */
#include "stitch_setup.h"

#include <opencv2/imgproc.hpp>

#include "LensOffset/OffsetCheck.h"

namespace cor_stitch {

bool CheckOffset(const std::string& offset, std::string& error) { return cor::CheckLensOffset(offset, 2, error); }

std::unique_ptr<cor::SeamlessBlender> MakeBlender(int type, const std::string& offset, int in_width,
                                                  int in_height, int out_width, int out_height,
                                                  std::string& error) {
  return MakeBlender(type, offset, in_width, in_height, out_width, out_height, SeamSettings{}, error);
}

std::unique_ptr<cor::SeamlessBlender> MakeBlender(int type, const std::string& offset, int in_width,
                                                  int in_height, int out_width, int out_height,
                                                  const SeamSettings& seam, std::string& error) {
  if (!CheckOffset(offset, error)) return nullptr;
  // OR-ing the two panorama sizes leaves the lowest bit set when either is odd: 1920 | 961 is
  // 1985, so that pair is refused. Lens image sizes only have to reach 2.
  if (in_width < 2 || in_height < 2 || out_width < 2 || out_height < 2 ||
      ((out_width | out_height) & 1) != 0) {
    error = "no usable image or panorama size for stitching";
    return nullptr;
  }
  auto blender = std::make_unique<cor::SeamlessBlender>(type, 0);
  // The constructor does not throw for a code it cannot serve; it just leaves the blender without
  // a back end, so this has to be asked before anything is configured.
  if (!blender->hasBackEnd()) {
    error = "this build has no seamless blender of type " + std::to_string(type);
    return nullptr;
  }
  // The setter results are dropped because these setters return -1 only without a back end, which
  // has just been ruled out.
  blender->setSplitInput(0);
  blender->setSeamMode(4);
  blender->setBeltScaleLevel(0);
  // Only what differs from the tools' seam is set: back ends without a
  // setter log that they have none.
  if (seam.blendWidthScale != 1.0f) blender->setBlendWidthScale(seam.blendWidthScale);
  blender->setPanoramaSize(out_width, out_height);
  blender->setLensImageSize(in_width, in_height);
  // The shifted belt range blends from no smallest angle.
  if (seam.shiftedBelt) {
    blender->setShiftedBeltRange(true);
    blender->setSmallestBlendAngle(0.0f);
  } else {
    blender->setSmallestBlendAngle(1.0f);
  }
  if (seam.accuracyLevel != 0) blender->setBeltImgAccuracyLevel(seam.accuracyLevel);
  if (seam.drone) blender->setDroneFlag(1);
  if (!InitBlender(*blender, offset, error)) return nullptr;
  return blender;
}

bool InitBlender(cor::SeamlessBlender& blender, const std::string& offset, std::string& error) {
  // The order is fixed: a back end that has not been through init refuses the dynamic stitcher.
  if (blender.init(offset) != 0) {
    error = "the seamless blender could not be set up for the lens offset";
    return false;
  }
  if (blender.initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7) != 0) {
    error = "the seamless blender refused the dynamic seam stitcher for the lens offset";
    return false;
  }
  return true;
}

std::vector<cv::Mat> ToPlanes(const cv::Mat& bgr, int type) {
  // No pixels are copied here: the returned plane shares its buffer with bgr, while the planes of
  // types 4 and 9 are independent copies.
  if (type != 4 && type != 9) return {bgr};
  const int w = bgr.cols, h = bgr.rows;
  cv::Mat i420;
  cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
  // One continuous buffer: Y, then U and V of (w/2) × (h/2) each.
  uchar* base = i420.data;
  // For an 8 × 4 image Y takes 32 bytes and chroma is 4 * 2 = 8, so U starts at byte 32, V at byte
  // 40 and the buffer ends at 48.
  const size_t chroma = static_cast<size_t>(w / 2) * (h / 2);
  // A cv::Mat built on a raw pointer does not own its memory, and i420 is released on return, so
  // each plane must be cloned.
  cv::Mat y = cv::Mat(h, w, CV_8UC1, base).clone();
  cv::Mat u = cv::Mat(h / 2, w / 2, CV_8UC1, base + static_cast<size_t>(w) * h).clone();
  cv::Mat v = cv::Mat(h / 2, w / 2, CV_8UC1, base + static_cast<size_t>(w) * h + chroma).clone();
  if (type == 9) return {y, u, v};
  cv::Mat uv;
  cv::merge(std::vector<cv::Mat>{u, v}, uv);
  return {y, uv};
}

// Inverse of ToPlanes. A missing plane makes at() throw std::out_of_range; the size is taken from
// the Y plane alone.
cv::Mat FromPlanes(const std::vector<cv::Mat>& planes, int type) {
  if (type != 4 && type != 9) return planes.at(0);
  const cv::Mat& y = planes.at(0);
  const int w = y.cols, h = y.rows;
  cv::Mat u, v;
  if (type == 9) {
    u = planes.at(1);
    v = planes.at(2);
  } else {
    std::vector<cv::Mat> uv;
    cv::split(planes.at(1), uv);
    u = uv[0];
    v = uv[1];
  }
  cv::Mat i420(h + h / 2, w, CV_8UC1);
  uchar* base = i420.data;
  const size_t chroma = static_cast<size_t>(w / 2) * (h / 2);
  // These three are views into i420, so the copies below fill it in place. That holds only while
  // each source plane has the size and type of its view; otherwise copyTo would allocate a new
  // buffer for the view and leave i420 unfilled.
  cv::Mat yOut(h, w, CV_8UC1, base);
  cv::Mat uOut(h / 2, w / 2, CV_8UC1, base + static_cast<size_t>(w) * h);
  cv::Mat vOut(h / 2, w / 2, CV_8UC1, base + static_cast<size_t>(w) * h + chroma);
  y.copyTo(yOut);
  u.copyTo(uOut);
  v.copyTo(vOut);
  cv::Mat bgr;
  cv::cvtColor(i420, bgr, cv::COLOR_YUV2BGR_I420);
  return bgr;
}

// Types without a branch of their own get one 8-bit BGR plane; type 13 gets a single 16-bit plane
// instead.
std::vector<cv::Mat> PanoramaPlanes(int type, int width, int height) {
  if (type == 9)
    return {cv::Mat(height, width, CV_8UC1, cv::Scalar(0)),
            cv::Mat(height / 2, width / 2, CV_8UC1, cv::Scalar(128)),
            cv::Mat(height / 2, width / 2, CV_8UC1, cv::Scalar(128))};
  if (type == 4)
    return {cv::Mat(height, width, CV_8UC1, cv::Scalar(0)),
            cv::Mat(height / 2, width / 2, CV_8UC2, cv::Scalar(128, 128))};
  if (type == 13) return {cv::Mat(height, width, CV_16UC1, cv::Scalar(0))};
  return {cv::Mat(height, width, CV_8UC3, cv::Scalar::all(0))};
}

}  // namespace cor_stitch
