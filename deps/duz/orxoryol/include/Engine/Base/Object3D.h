#pragma once
// Scene-graph node: a transform (position, rotation, scale) with children.
// The local matrix is T * S * R (the scale acts along the parent's axes
// after the rotation); world matrices are computed lazily along dirty paths.
// glm conventions: column-major, column vectors, radians, quaternions x,y,z,w.
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <vector>

#include "Core/Types.h"

namespace Oryol {

class Object3D {
 public:
  using ChildList = std::vector<std::shared_ptr<Object3D>>;

  Object3D(const std::string& name, const glm::vec3& upAxis);
  // Releases the children; a child that stays alive elsewhere loses its
  // parent pointer.
  virtual ~Object3D();
  Object3D(const Object3D&) = delete;
  Object3D& operator=(const Object3D&) = delete;

  // Called by AddChild on the new child; returns a status (0 = success).
  virtual int32 OnObjectAdded() { return 0; }
  virtual bool IsCamera() { return false; }
  virtual bool IsRenderObject() { return false; }
  virtual std::string ToString() const;
  // Composes T * S * R into destination.
  virtual void UpdateMatrix(glm::mat4& destination);
  // parentMatrixWorld * matrix (or matrix for a root) into destination.
  virtual void UpdateMatrixWorld(glm::mat4& destination);

  // Tree.
  void AddChild(const std::shared_ptr<Object3D>& child);
  void RemoveChild(const std::shared_ptr<Object3D>& child);
  ChildList RemoveAllChildren();
  std::shared_ptr<Object3D> FindChildByName(const std::string& name) const;
  const ChildList& Children() const { return children; }
  Object3D* Parent() const { return parent_; }
  const std::string& Name() const { return name; }
  const glm::vec3& UpAxis() const { return upAxis; }

  // Transform (each only marks the local matrix dirty).
  void SetPosition(const glm::vec3& v);
  void SetScale(float32 x, float32 y, float32 z);
  void SetScale(float32 s);
  void SetScale(const glm::vec3& v);
  void SetQuaternion(const glm::quat& q);
  void RotateOnAxis(const glm::vec3& axis, float32 angle);
  void RotateX(float32 angle);
  void RotateY(float32 angle);
  void RotateZ(float32 angle);
  void RotateOnWorldAxis(const glm::vec3& axis, float32 angle);
  void TranslateOnAxis(const glm::vec3& v);
  void TranslateX(float32 d);
  void TranslateY(float32 d);
  void TranslateZ(float32 d);
  void LookAt(const glm::vec3& target);
  void ResetTransform();
  void SetMatrix(const glm::mat4& m);
  void ApplyMatrix(const glm::mat4& m);

  const glm::vec3& Position() const { return position; }
  const glm::vec3& Scale() const { return scale; }
  const glm::quat& Quaternion() const { return quaternion; }

  // Matrices.
  glm::mat4 GetMatrix();
  glm::mat4 GetWorldMatrix();
  void UpdateMatrix();
  void UpdateMatrixWorld();
  // Brings the world matrix up to date from the root down; true when it
  // was recomputed.
  bool UpdateMatrices();

  // Dirty state (for inspection).
  bool IsParentDirty() const { return parentDirty; }
  bool IsMatrixDirty() const { return matrixDirty; }
  bool IsMatrixWorldDirty() const { return matrixWorldDirty; }

 protected:
  void decompose(const glm::mat4& m);

  ChildList children;
  std::string name;
  glm::vec3 upAxis;
  Object3D* parent_ = nullptr;
  glm::vec3 scale{1.0f};
  glm::quat quaternion{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 position{0.0f};
  glm::mat4 matrix{1.0f};
  glm::mat4 matrixWorld{1.0f};
  glm::mat4 parentMatrixWorld{1.0f};
  bool parentDirty = true;
  bool matrixDirty = true;
  bool matrixWorldDirty = true;
};

}  // namespace Oryol
