// The Steadix lens model: where a direction in a lens's frame falls in that
// lens's fisheye image, through the lens type's angle-to-radius polynomial, the
// image-circle radius and centre; the lens's mounting rotation; and the
// offset-text readers and writer that make one model per lens.
//
// Lens frame: the optical axis is +z; a direction (x, y, z) lands at the
// azimuth atan2(y, x) around the circle centre (mirrored horizontally when
// `mirrored` is 1). Normalised positions are pixels divided by the width and
// height. Numbers in offset texts are read and written in the "C" locale.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

namespace steadix {

// A lens type's polynomial (c0..c4, φ in degrees) and field of view in degrees,
// from the render engine's lens tables. Types without a row give (0, 1, 0, 0, 0)
// and a field of view of 0.
struct LensTypeRecord {
  int32_t lensType = 0;
  double coefficients[5] = {0, 0, 0, 0, 0};
  double fieldOfView = 0;
};
LensTypeRecord LookupLensType(int lensType);

// The GPU's fixed-width copy of a lens model (48 bytes, twelve 4-byte fields).
namespace cuda::compatible {
struct LenModel {
  float coefficients[5];
  float fieldOfView;  // degrees
  float cx;           // pixels
  float cy;
  float radius;
  int32_t width;
  int32_t height;
  int32_t mirrored;  // 1 mirrors the horizontal image axis
};
static_assert(sizeof(LenModel) == 48, "the GPU lens record is 48 bytes");
}  // namespace cuda::compatible

class FisheyeModel {
 public:
  virtual ~FisheyeModel() = default;
  virtual double GetFieldOfView() const = 0;
  virtual double AngleToRadius(double degrees) const = 0;
  virtual float AngleToNormalizedRadius(double degrees) const = 0;
  virtual void ProjectToImage(const float* direction, float* uv) const = 0;
  // Writes u and v; returns the angle between the direction and the optical
  // axis in radians.
  virtual float ProjectToImageWithAngle(const float* direction, float& u, float& v) const = 0;
  virtual void HalveHeight() = 0;
  virtual const double* GetPolynomial() const = 0;
  virtual void SetMirrored() = 0;

  // The lens's mounting rotation, column-major, acting on column vectors:
  // Ry(angle 2 + 90°)·Rz(angle 1)·Rx(angle 3), times Rz(180°) on the right when
  // the half-turn flag is set.
  glm::mat4 RotateMatrix() const;

#if COR_WITH_CUDA
  // Packs the model (a FisheyeImageModel) into its GPU record and copies it to
  // *device, allocating the 48 bytes first when *device is null. False when the
  // model is of another kind or a CUDA call fails.
  bool UploadLenModel(cuda::compatible::LenModel** device) const;
#endif

  float angles[3] = {0.0f, 0.0f, 90.0f};  // the offset's three angles, text order
  int32_t width = 0;
  int32_t height = 0;
  uint8_t halfTurn = 0;  // 1 adds a half turn about the optical axis
  int32_t mirrored = 0;
};

#if COR_WITH_CUDA
void ReleaseLenModel(cuda::compatible::LenModel* device);
#endif

class FisheyeImageModel : public FisheyeModel {
 public:
  FisheyeImageModel() = default;
  explicit FisheyeImageModel(int lensType);
  FisheyeImageModel(int lensType, double cx, double cy, double radius, float angle1, float angle2,
                    float angle3, int width, int height);

  // Stores the lens type and takes its polynomial and field of view.
  void Init(int lensType);

  double GetFieldOfView() const override { return fieldOfView; }
  // P(φ) / P(fov / 2) · radius, each polynomial rounded to float.
  double AngleToRadius(double degrees) const override;
  float AngleToNormalizedRadius(double degrees) const override;
  void ProjectToImage(const float* direction, float* uv) const override;
  float ProjectToImageWithAngle(const float* direction, float& u, float& v) const override;
  // Halves the height (integer division) and moves cy: up by the new height
  // for lens type 19, else by the other rule (HalveHeightShifted).
  void HalveHeight() override;
  // cy += width·24/1152 + 0.5 − new height (single precision), whatever the type.
  void HalveHeightShifted();
  const double* GetPolynomial() const override { return polynomial; }
  void SetMirrored() override { mirrored = 1; }

  // The GPU record, doubles narrowed to floats.
  cuda::compatible::LenModel PackLenModel() const;

  int32_t lensTypeCode = -1;
  double polynomial[5] = {0, 0, 0, 0, 0};
  double fieldOfView = 0;
  double cx = 0;
  double cy = 0;
  double radius = 0;
  int32_t lensType = 0;
};

// One model per lens of an offset text: two lenses sharing one image, one
// lens, or six or eight lenses of nine (or twelve) numbers each. A text of
// another lens count, a failed first read or too few numbers leave `models`
// as it was.
void ParseFisheyeModels(const std::string& offset,
                        std::vector<std::shared_ptr<FisheyeModel>>& models);

// Two lenses with the camera's lens type, filled from the stitching library's
// offset record and written back as a two-lens text.
class FisheyeModelPair {
 public:
  FisheyeModelPair() = default;
  ~FisheyeModelPair() = default;

  // False for lens counts other than 1 and 2, or a text without circle
  // centres and radii.
  bool FromOffset(const std::string& offset);
  std::string ToOffsetString() const;
  void HalveHeights();
  float ProjectLens0(const float* direction, float& u, float& v) const;
  float ProjectLens1(const float* direction, float& u, float& v) const;

  FisheyeImageModel lens0;
  FisheyeImageModel lens1;
  int32_t lensType = 0;
  int32_t subVersion = 0;
  double typeValue = 10;  // 25 for type 2, 30 for 4, 20 for 13, else 10

 private:
  void SetLensType(int32_t type);
};

}  // namespace steadix
