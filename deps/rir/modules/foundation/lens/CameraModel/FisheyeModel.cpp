/*
 * Groups the lens images of a camera and forwards projections to the one chosen by index.
 * ToOffsetString writes the geometry back as underscore-separated text, joining variant and
 * lensType into one lens code, the reverse of the split in the three-argument constructor.
 */
#include "CameraModel/FisheyeModel.h"

#include "Source/OffsetText.h"

#include <charconv>
#include <utility>

namespace orxrender {
namespace {

}  // namespace

FisheyeModel::FisheyeModel(std::vector<FisheyeImageModel> imageModels)
    : models(std::move(imageModels)) {}

FisheyeModel::FisheyeModel(std::vector<FisheyeImageModel> imageModels, int32_t parameter)
    : models(std::move(imageModels)), fisheyeParameter(parameter) {}

// 0x129 splits into lensType 41 and variant 1.
FisheyeModel::FisheyeModel(std::vector<FisheyeImageModel> imageModels, int32_t parameter,
                           int32_t lensCode)
    : models(std::move(imageModels)),
      lensType(lensCode & 0xFF),
      variant(lensCode >> 8),
      fisheyeParameter(parameter) {}

float FisheyeModel::Project(size_t index, const glm::vec3& direction, float* u, float* v) const {
  return models.at(index).Project(direction, u, v);
}

float FisheyeModel::ProjectFirstLens(const glm::vec3& direction, float* u, float* v) const {
  return Project(0, direction, u, v);
}

float FisheyeModel::ProjectSecondLens(const glm::vec3& direction, float* u, float* v) const {
  return Project(1, direction, u, v);
}

std::string FisheyeModel::ToOffsetString() const {
  std::string text;
  AppendInt(text, static_cast<int64_t>(models.size()));
  text += '_';
  for (const FisheyeImageModel& m : models) {
    for (float value : {m.radius, m.centerX, m.centerY, m.yaw, m.pitch, m.roll}) {
      AppendFixed(text, value, 3);
      text += '_';
    }
  }
  // The first lens's picture size stands for all lenses; the check keeps front() off an empty
  // vector.
  AppendInt(text, models.empty() ? 0 : models.front().width);
  text += '_';
  AppendInt(text, models.empty() ? 0 : models.front().height);
  text += '_';
  // Shifting as unsigned keeps a negative variant well defined: -1 becomes 0xFFFFFF00, which reads
  // back as -256.
  AppendInt(text, static_cast<int32_t>(static_cast<uint32_t>(variant) << 8) | lensType);
  return text;
}

}  // namespace orxrender
