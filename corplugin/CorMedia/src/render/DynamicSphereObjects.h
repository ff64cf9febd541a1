#pragma once
// The library's dynamic-vertex fisheye render objects: the sphere of the
// plain render objects with one 4x4 matrix per vertex, recomputed for
// rolling-shutter correction when stabilisation is on and the frame or the
// stabiliser's data changed.
//   DynamicVertexDoubleFisheyeRenderObject: 92-byte records (position 3,
//     texcoord0 2, texcoord1 2, matrix 16), type 2 with the dynamic flag.
//   DynamicVertexSingleFisheyeRenderObject: 84-byte records (position 3,
//     texcoord0 2, matrix 16), type 4 with the dynamic flag.
// The per-vertex matrices start as the identity, so that a sphere without
// stabilisation shows its frames as the plain objects do.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "LensObjects.h"

namespace cormedia {

struct DoubleSphereRecord {
  float position[3];
  float texcoord0[2];
  float texcoord1[2];
  float matrix[16];
};
static_assert(sizeof(DoubleSphereRecord) == 92, "the double records are 92 bytes");

struct SingleSphereRecord {
  float position[3];
  float texcoord0[2];
  float matrix[16];
};
static_assert(sizeof(SingleSphereRecord) == 84, "the single records are 84 bytes");

class DynamicVertexDoubleFisheyeRenderObject : public TwoLensObject {
 public:
  DynamicVertexDoubleFisheyeRenderObject(const orxrender::FisheyeObjectParams& params, const std::string& name);
  ~DynamicVertexDoubleFisheyeRenderObject() override;

  int32_t SetupResources() override;
  void PrepareRender(Oryol::Camera* camera, bool newFrame) override;

  const std::vector<DoubleSphereRecord>& Records() const { return records_; }

 private:
  // The blocks of both programs; the layout chooses the pair uploaded.
  struct Uniforms {
    int32_t layout = 0;
    glm::mat4 vsOne{1.0f};
    std::array<float, 4> fsOne{};
    glm::mat4 vsTwo{1.0f};
    std::array<float, 4> fsTwo{};
  };
  void recompute();

  std::vector<DoubleSphereRecord> records_;
  std::unique_ptr<Uniforms> uniforms_;
};

class DynamicVertexSingleFisheyeRenderObject : public OneLensObject {
 public:
  DynamicVertexSingleFisheyeRenderObject(const orxrender::FisheyeObjectParams& params, int32_t fisheyeIndex,
                                         const std::string& name);
  ~DynamicVertexSingleFisheyeRenderObject() override;

  int32_t SetupResources() override;
  void PrepareRender(Oryol::Camera* camera, bool newFrame) override;

  const std::vector<SingleSphereRecord>& Records() const { return records_; }

 private:
  void recompute();

  int32_t fisheyeIndex_;
  std::vector<SingleSphereRecord> records_;
  glm::mat4 vs_{1.0f};
  std::array<float, 4> fs_{};
};

}  // namespace cormedia
