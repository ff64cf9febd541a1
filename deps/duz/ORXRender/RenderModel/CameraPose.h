// Small view records of the render engine: the pose of a view camera and the
// perspective parameters with their projection matrix.
#pragma once

#include <glm/mat4x4.hpp>

namespace orxrender {

// Yaw, pitch and roll in radians, and the camera's distance from the centre.
struct CameraPose {
  CameraPose() = default;
  CameraPose(float yaw, float pitch, float roll, float distance)
      : yaw(yaw), pitch(pitch), roll(roll), distance(distance) {}
  float yaw = 0.0f;
  float pitch = 0.0f;
  float roll = 0.0f;
  float distance = 0.0f;
};

struct PerspectiveParams {
  PerspectiveParams() = default;
  PerspectiveParams(float fov, float aspect, float nearPlane, float farPlane, float zoom, float scaleX,
                    float scaleY)
      : fov(fov), aspect(aspect), nearPlane(nearPlane), farPlane(farPlane), zoom(zoom), scaleX(scaleX),
        scaleY(scaleY) {}
  float fov = 0.0f;  // vertical, radians
  float aspect = 1.0f;
  float nearPlane = 0.01f;
  float farPlane = 2000.0f;
  float zoom = 1.0f;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
};

// The OpenGL frustum matrix of the parameters (column-major).
glm::mat4 ProjectionMatrix(const PerspectiveParams& params);

}  // namespace orxrender
