/*
 * Passes the handle's calls on to the one CircleFinderImpl it owns; a handle that holds none,
 * because it was never created or was destroyed, drops them. Settings live in that finder, so a
 * second Create starts again without the ones made before.
 */
#include "Stitcher/CircleFinder.h"

namespace cor {

// The new finder is built before the assignment frees the old one, so for a moment both exist, and
// a constructor that throws leaves the old one in place.
void CircleFinder::Create(CircleFinder& handle) { handle.finder_ = std::make_unique<CircleFinderImpl>(); }

void CircleFinder::Destroy(CircleFinder& handle) { handle.finder_.reset(); }

void CircleFinder::SetOption(int option) {
  if (finder_) finder_->setOption(option);
}

void CircleFinder::SetStrictCenterVote(bool strict) {
  if (finder_) finder_->setStrict(strict);
}

void CircleFinder::SetRadiusRange(float minimum, float maximum) {
  if (finder_) finder_->setRadiusRange(minimum, maximum);
}

void CircleFinder::SetImageInfo(int width, int height, int lensType, int cameraType) {
  if (finder_) finder_->setImageInfo(width, height, lensType, cameraType);
}

void CircleFinder::SetParams(float left, float top, float width, float height) {
  if (finder_) finder_->addRegion(left, top, width, height);
}

void CircleFinder::SetImage(const cv::Mat& frame) {
  if (finder_) finder_->setImage(frame);
}

void CircleFinder::AddImageFile(const std::string& path) {
  if (finder_) finder_->addImagePath(path);
}

void CircleFinder::AddImageData(const uint8_t* pixels, int width, int height, int format) {
  if (finder_) finder_->setImageData(pixels, width, height, format);
}

void CircleFinder::SetMaskData(const uint8_t* buffer, int rows, int columns) {
  // The finder is handed columns before rows, the reverse of this method's order; both are ints,
  // so the compiler would not notice a mix-up.
  if (finder_) finder_->setMaskData(buffer, columns, rows);
}

void CircleFinder::SetMask(const cv::Mat& mask) {
  if (finder_) finder_->setMask(mask);
}

int CircleFinder::GetResult(std::vector<float>& x, std::vector<float>& y, std::vector<float>& radius) {
  // The three vectors are left as they came in.
  if (!finder_) return -1;
  return finder_->getResult(x, y, radius);
}

}  // namespace cor
