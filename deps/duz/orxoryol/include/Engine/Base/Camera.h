/*
 * Holds the parameters of a perspective or an orthographic projection beside a cached matrix and a
 * flag that says the matrix is out of date. Setters only store their value and raise the flag, so
 * several can be changed before the matrix is next needed. Renderer code can work through the
 * abstract base, which adds the view matrix from the node's place in the scene.
 */
#pragma once
// Cameras: scene-graph nodes with a projection (OpenGL clip space, depth -1
// to 1, looking along their -Z axis). The view matrix is the inverse of the
// node's world matrix.
#include <glm/mat4x4.hpp>
#include <string>

#include "Engine/Base/Object3D.h"

namespace Oryol {

class Camera : public Object3D {
 public:
  using Object3D::Object3D;
  bool IsCamera() override { return true; }
  bool IsRenderObject() override { return false; }
  virtual glm::mat4 GetProjectionMatrix() = 0;
  // Depends on the node's world transform, not on the projection parameters, so projectionDirty
  // tells nothing about whether the camera has moved.
  glm::mat4 GetViewMatrix();
};

class PerspectiveCamera : public Camera {
 public:
  // fov: vertical field of view in radians; aspect: width / height.
  PerspectiveCamera(float32 fov, float32 aspect, const std::string& name, const glm::vec3& upAxis);
  // near and far are distances along the viewing direction: a point at z = -5 in camera space lies
  // at distance 5. A perspective projection needs 0 < near < far and a non-zero aspect. An angle
  // of 60 degrees is passed as about 1.047.
  PerspectiveCamera(float32 fov, float32 aspect, float32 near, float32 far, const std::string& name,
                    const glm::vec3& upAxis);

  glm::mat4 GetProjectionMatrix() override;
  void UpdateProjectionMatrix();
  // Vertical field of view after zoom and vertical scale, radians.
  float32 GetEffectiveFov() const;
  // Copies the seven projection parameters (not the transform).
  void CopyParametersTo(PerspectiveCamera& other) const;

  float32 GetFov() const { return fov; }
  void SetFov(float32 v) { fov = v; projectionDirty = true; }
  float32 GetAspect() const { return aspect; }
  void SetAspect(float32 v) { aspect = v; projectionDirty = true; }
  float32 GetNear() const { return near_; }
  void SetNear(float32 v) { near_ = v; projectionDirty = true; }
  float32 GetFar() const { return far_; }
  void SetFar(float32 v) { far_ = v; projectionDirty = true; }
  float32 GetZoom() const { return zoom; }
  void SetZoom(float32 v) { zoom = v; projectionDirty = true; }
  float32 GetFrustumScaleX() const { return frustumScaleX; }
  void SetFrustumScaleX(float32 v) { frustumScaleX = v; projectionDirty = true; }
  float32 GetFrustumScaleY() const { return frustumScaleY; }
  void SetFrustumScaleY(float32 v) { frustumScaleY = v; projectionDirty = true; }
  bool IsProjectionDirty() const { return projectionDirty; }

 private:
  // This field and the next have no initialiser, so each constructor has to set them. The seven
  // floats from here to frustumScaleY are the ones CopyParametersTo carries; a new one needs
  // adding there and a setter that raises projectionDirty.
  float32 fov;
  float32 aspect;
  float32 near_ = 0.01f;
  float32 far_ = 2000.0f;
  float32 zoom = 1.0f;
  float32 frustumScaleX = 1.0f;
  float32 frustumScaleY = 1.0f;
  glm::mat4 projectionMatrix{1.0f};
  // Starts true because the identity in projectionMatrix is only a placeholder, not the projection
  // of the parameters above.
  bool projectionDirty = true;
};

class OrthographicCamera : public Camera {
 public:
  OrthographicCamera();
  // Top comes before bottom here, while glm::ortho takes bottom first; swapping them turns the
  // picture upside down.
  OrthographicCamera(float32 left, float32 right, float32 top, float32 bottom, const std::string& name,
                     const glm::vec3& upAxis);
  OrthographicCamera(float32 left, float32 right, float32 top, float32 bottom, float32 near, float32 far,
                     const std::string& name, const glm::vec3& upAxis);

  glm::mat4 GetProjectionMatrix() override;
  void UpdateProjectionMatrix();

  float32 GetZoom() const { return zoom; }
  void SetZoom(float32 v) { zoom = v; projectionDirty = true; }
  float32 GetLeft() const { return left; }
  void SetLeft(float32 v) { left = v; projectionDirty = true; }
  float32 GetRight() const { return right; }
  void SetRight(float32 v) { right = v; projectionDirty = true; }
  float32 GetTop() const { return top; }
  void SetTop(float32 v) { top = v; projectionDirty = true; }
  float32 GetBottom() const { return bottom; }
  void SetBottom(float32 v) { bottom = v; projectionDirty = true; }
  float32 GetNear() const { return near_; }
  void SetNear(float32 v) { near_ = v; projectionDirty = true; }
  float32 GetFar() const { return far_; }
  void SetFar(float32 v) { far_ = v; projectionDirty = true; }
  bool IsProjectionDirty() const { return projectionDirty; }

 private:
  float32 zoom = 1.0f;
  // The initial box is 2 by 2 units, which suits a square viewport. There is no aspect parameter,
  // so the edges must follow the viewport's shape: at 1600 x 900 a height of 2 needs left and
  // right at about -1.78 and 1.78.
  float32 left = -1.0f;
  float32 right = 1.0f;
  float32 top = 1.0f;
  float32 bottom = -1.0f;
  float32 near_ = 0.1f;
  float32 far_ = 2000.0f;
  bool projectionDirty = true;
  glm::mat4 projectionMatrix{1.0f};
};

}  // namespace Oryol
