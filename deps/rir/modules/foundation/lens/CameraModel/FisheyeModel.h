// The lens images of one camera, in offset order, with the camera's lens code
// and the predefined values of its lens type; written back as offset text.
// Shared read-only (make_shared) by renderers, the stabiliser and the offset
// conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "CameraModel/FisheyeImageModel.h"

namespace orxrender {

class FisheyeModel {
 public:
  // No image models, every number 0, flags false.
  FisheyeModel() = default;
  explicit FisheyeModel(std::vector<FisheyeImageModel> imageModels);
  FisheyeModel(std::vector<FisheyeImageModel> imageModels, int32_t parameter);
  // lensType = lensCode & 0xFF, variant = lensCode >> 8.
  FisheyeModel(std::vector<FisheyeImageModel> imageModels, int32_t parameter, int32_t lensCode);

  size_t GetModelCount() const { return models.size(); }
  // The image model of a lens; throws std::out_of_range for a missing lens.
  const FisheyeImageModel& GetModel(size_t index) const { return models.at(index); }

  // FisheyeImageModel::Project of the lens at `index`; an index at or beyond the
  // model count throws std::out_of_range.
  float Project(size_t index, const glm::vec3& direction, float* u = nullptr,
                float* v = nullptr) const;
  float ProjectFirstLens(const glm::vec3& direction, float* u = nullptr, float* v = nullptr) const;
  float ProjectSecondLens(const glm::vec3& direction, float* u = nullptr,
                          float* v = nullptr) const;

  // "N_" then per lens radius, centre x, centre y, yaw, pitch, roll ("%0.3f"
  // each, "_" after each), then the first picture's width, height and the lens
  // code (variant << 8 | lensType). Numbers use full stops whatever the
  // locale. Without image models width and height are 0.
  std::string ToOffsetString() const;

  std::vector<FisheyeImageModel> models;
  int32_t lensType = 0;          // lens type of the camera (low byte of the lens code)
  int32_t variant = 0;           // variant code (lens code >> 8)
  int32_t fisheyeParameter = 0;  // predefined integer parameter of the lens type
  bool fisheyeFlag1 = false;     // predefined flags of the lens type
  bool fisheyeFlag2 = false;
};

}  // namespace orxrender
