// The cube map of one lens: six S × S faces around the lens, each texel the
// normalised fisheye position (u, v) of its direction and the lens's weight w
// there (1 inside the cone the other lens cannot see, falling linearly to 0 at
// the lens's own field-of-view limit, 0 outside the lens).
//
// Faces 0 +x, 1 −x, 2 +y, 3 −y, 4 +z, 5 −z of the cube's frame, the frame of
// the rays the maps look up. With s = 1/(S·focal) texel (row i, column j) has
// face coordinates x = (2j − S)·s, y = (2i − S)·s and looks along
//   0 (1, y, −x)   1 (−1, y, x)   2 (x, 1, −y)   3 (x, −1, y)   4 (x, y, 1)   5 (−x, y, −1).
// Init turns those directions into the lens frame with M = L·R (L the upper
// 3 × 3 of the model's RotateMatrix) and projects them through the model.
//
// Every texel is (0, 0, 0) until the first Init, and stays so for a lens type
// without a field of view. LookupDirection and Sample only read and may run on
// any number of threads at once.
#pragma once

#include <array>
#include <cstdint>

#include <opencv2/core/mat.hpp>

#include "steadix/cuda/kernel_rules.h"
#include "steadix/fisheye_model.h"

namespace steadix {

class Cubic2FisheyeMap {
 public:
  Cubic2FisheyeMap();
  Cubic2FisheyeMap(int size, float focal);

  // New zeroed faces of S × S texels; the face and stacked views are rebuilt.
  void Allocate(int size);
  // Fills every texel for the lens; rotation: 3 × 3, column after column.
  // Re-allocates only when the size changes.
  void Init(const FisheyeModel& model, const float* rotation, int size, float focal);

  // The interpolated texel of a direction (any length).
  CubeTexel LookupDirection(const float* d) const;
  // The interpolated texel at (column, row) of a face: linear filtering with
  // clamp-to-edge addressing at texel centres.
  CubeTexel Sample(int face, float column, float row) const;

  // Fills every texel of `target`, at its own size and focal, with this cube's
  // interpolated texel along the texel's direction turned by `rotation` (3 × 3,
  // column after column): the lens seen from a frame rotated against this one.
  // `target` must be another cube.
  void Resample(Cubic2FisheyeMap& target, const float* rotation) const;
  // Draws a lens image into a cube image of size rows × 6·size columns of
  // CV_32FC4, the six size × size faces side by side in face order, their
  // directions laid out as this cube's (with its focal). Each texel holds the
  // first three channels of `source`, sampled bilinearly (edges clamped) at
  // this cube's (u, v) of the direction times the source size, and the weight
  // w; four zeros where w is 0. `source` is 8-bit (read as value / 255) or
  // float, with at least three channels.
  void RenderCubeImage(const cv::Mat& source, cv::Mat& cube, int size) const;

  int FaceCount() const { return face_count_; }
  int Size() const { return size_; }
  float Focal() const { return focal_; }
  const cv::Mat& Face(int f) const { return faces_[f]; }
  const cv::Mat& Stacked() const { return stacked_; }
  const cv::Mat& Data() const { return cube_data_; }

 private:
  int face_count_ = 6;
  float focal_ = 1.0f;
  int size_ = 256;
  cv::Mat cube_data_;  // 6 × S × S of CV_32FC3
  std::array<cv::Mat, 6> faces_;
  cv::Mat stacked_;  // 6S × S of CV_32FC3
};

// M = L·R, column after column: L the upper-left 3 × 3 of the model's
// RotateMatrix, R the caller's rotation (column after column).
void LensFrameMatrix(const FisheyeModel& model, const float* rotation, float* out);

// Host copies of a lens model's numbers (doubles narrowed to floats). The GPU's
// 48-byte record is FisheyeImageModel::PackLenModel.
struct LensRecord {
  float coefficients[5];
  float fieldOfView;  // degrees
  float cx;           // pixels
  float cy;
  float radius;
  int32_t lensType;
};
static_assert(sizeof(LensRecord) == 40, "the host lens record is 40 bytes");
LensRecord PackLensRecord(const FisheyeImageModel& model);
// 1 × 9 CV_32F: the five coefficients, field of view, cx, cy and radius; the
// image size and mirror flag come back through the three outputs.
cv::Mat PackLensRow(const FisheyeImageModel& model, int& width, int& height, int& mirrored);

}  // namespace steadix
