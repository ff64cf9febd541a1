#pragma once
// The library's dynamic-vertex fisheye stitch objects: the panorama grid in
// clip space with the lens mapping of every vertex computed on the
// processor, recomputed with rolling-shutter correction when the frame or
// the stabiliser's data changes (stabilisation on); with stabilisation off
// the set-up records stay as built.
//   DynamicVertexDoubleFisheyeStitchObject: 52-byte records (position 4,
//     texcoord0 2, texcoord1 2, lens-frame direction 4, blend weight 1).
//   DynamicVertexSingleFisheyeStitchObject: 40-byte records (position 4,
//     texcoord0 2, direction 4).
// These are the library's classes of these names; the render engine has
// its own, built differently (namespace orxrender).
#include <array>
#include <string>
#include <vector>

#include <glm/mat3x3.hpp>
#include <glm/vec4.hpp>

#include "LensObjects.h"

namespace cormedia {

struct DoubleStitchRecord {
  float position[4];
  float texcoord0[2];
  float texcoord1[2];
  float direction[4];
  float alpha;
};
static_assert(sizeof(DoubleStitchRecord) == 52, "the double records are 52 bytes");

struct SingleStitchRecord {
  float position[4];
  float texcoord0[2];
  float direction[4];
};
static_assert(sizeof(SingleStitchRecord) == 40, "the single records are 40 bytes");

class DynamicVertexDoubleFisheyeStitchObject : public TwoLensObject {
 public:
  DynamicVertexDoubleFisheyeStitchObject(const orxrender::FisheyeObjectParams& params, const std::string& name);
  ~DynamicVertexDoubleFisheyeStitchObject() override;

  int32_t SetupResources() override;
  void PrepareRender(Oryol::Camera* camera, bool newFrame) override;

  const std::vector<DoubleStitchRecord>& Records() const { return records_; }

 private:
  void recompute();

  std::vector<DoubleStitchRecord> records_;
  std::vector<glm::vec3> directions_;
  glm::mat3 l1_{1.0f}, l2_{1.0f};
  std::array<float, 4> fs_{};
};

class DynamicVertexSingleFisheyeStitchObject : public OneLensObject {
 public:
  DynamicVertexSingleFisheyeStitchObject(const orxrender::FisheyeObjectParams& params, float span,
                                         int32_t fisheyeIndex, const std::string& name);
  ~DynamicVertexSingleFisheyeStitchObject() override;

  int32_t SetupResources() override;
  void PrepareRender(Oryol::Camera* camera, bool newFrame) override;

  const std::vector<SingleStitchRecord>& Records() const { return records_; }

 private:
  void recompute();

  float span_;
  int32_t fisheyeIndex_;
  orxrender::FisheyeImageModel lens_;
  std::vector<SingleStitchRecord> records_;
  std::vector<glm::vec3> directions_;
  glm::mat3 l_{1.0f};
  std::unique_ptr<std::array<float, 4>> fs_;
};

}  // namespace cormedia
