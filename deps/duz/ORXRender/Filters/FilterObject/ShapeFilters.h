// Geometric filters: the frame on a quad moved by a 4 x 4 matrix, a
// rectangular cut-out stretched over the viewport, a disc of the input
// placed anywhere, and rounded (transparent white) corners with a margin.
// Each keeps its parameters in a block it owns; Draw rewrites what depends
// on the viewport.
#pragma once

#include <glm/glm.hpp>

#include "Filters/FilterObject/FilterObject.h"

namespace orxrender {

class Transform3DFilter : public FilterObject {
 public:
  Transform3DFilter();
  std::string GetName() const override { return "Transform3DFilter"; }
  std::string GetTypeTag() const override { return "Transform3D"; }
  // Column-major; not checked (a singular matrix collapses the quad).
  void SetTransform(const glm::mat4& transform);
  glm::mat4 GetTransform() const;
  void SetInputTexture(const Oryol::Id& texture) override { drawState_.FSTexture[0] = texture; }
  void ApplyUniforms() override;
  Oryol::ShaderSetup GetShaderSetup() override;

 private:
  float params_[16];
};

class CutFilter : public FilterObject {
 public:
  std::string GetName() const override { return "CutFilter"; }
  std::string GetTypeTag() const override { return "Cut"; }
  // Pixels; the centre in source pixels.
  void SetCutSize(int width, int height);
  void SetCutCenter(int x, int y);
  void SetSourceSize(int width, int height);
  void SetInputTexture(const Oryol::Id& texture) override { drawState_.FSTexture[0] = texture; }
  // Writes the viewport size. Without a source size (0, the default) the
  // input is copied.
  void Draw(const FilterRect& rect) override;
  void ApplyUniforms() override;
  Oryol::ShaderSetup GetShaderSetup() override;
  const float* Params() const { return params_; }

 private:
  float params_[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  float upload_[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

class CircleFilter : public FilterObject {
 public:
  std::string GetName() const override { return "CircleFilter"; }
  std::string GetTypeTag() const override { return "Circle"; }
  // Destination centre in pixels from the viewport's bottom-left corner;
  // source centre in input pixels (an input of the viewport's size).
  void SetCenter(int x, int y) { centre_ = glm::vec2(float(x), float(y)); }
  void SetSourceCenter(int x, int y) { sourceCentre_ = glm::vec2(float(x), float(y)); }
  void SetRadius(int r) { radius_ = float(r); }
  int GetRadius() const { return static_cast<int>(radius_); }
  void SetSourceRadius(int r) { sourceRadius_ = float(r); }
  int GetSourceRadius() const { return static_cast<int>(sourceRadius_); }
  void SetInputTexture(const Oryol::Id& texture) override { drawState_.FSTexture[0] = texture; }
  // The disc mesh (65 vertices, 64 triangles) instead of the quad.
  void InitResources() override;
  void Draw(const FilterRect& rect) override;
  void ApplyUniforms() override;
  Oryol::ShaderSetup GetShaderSetup() override;
  // VSParams as last written by Draw.
  const float* Params() const { return params_; }

 private:
  float params_[24] = {};
  glm::vec2 centre_{0.0f, 0.0f};
  float radius_ = 240.0f;
  glm::vec2 sourceCentre_{0.0f, 0.0f};
  float sourceRadius_ = 240.0f;
};

class RoundedRectangleFilter : public FilterObject {
 public:
  RoundedRectangleFilter() : RoundedRectangleFilter(10.0f) {}
  explicit RoundedRectangleFilter(float cornerRadius) { params_[0] = cornerRadius; }
  std::string GetName() const override { return "RoundedRectangleFilter"; }
  std::string GetTypeTag() const override { return "RoundedRectangle"; }
  void SetCornerRadius(float r) { params_[0] = r; }
  float GetCornerRadius() const { return params_[0]; }
  void SetMargin(float m) { params_[1] = m; }
  float GetMargin() const { return params_[1]; }
  void SetInputTexture(const Oryol::Id& texture) override { drawState_.FSTexture[0] = texture; }
  void Draw(const FilterRect& rect) override;
  void ApplyUniforms() override;
  Oryol::ShaderSetup GetShaderSetup() override;

 private:
  float params_[4] = {10.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace orxrender
