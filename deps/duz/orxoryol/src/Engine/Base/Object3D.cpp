/*
 * A scene-graph node that stores position, scale and rotation and derives its matrices on demand.
 * Setters only mark the local matrix dirty; GetWorldMatrix climbs to the root, then refreshes each
 * stale node on the way back down. A node shares ownership of its children but holds its parent as
 * a plain pointer, so each change to the tree must update that pointer and set parentDirty.
 */
#include "Engine/Base/Object3D.h"

#define GLM_ENABLE_EXPERIMENTAL
#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/matrix_decompose.hpp>
#include <glm/gtx/string_cast.hpp>

#include "Core/Assertion.h"

namespace Oryol {

Object3D::Object3D(const std::string& name_, const glm::vec3& up) : name(name_), upAxis(up) {}

Object3D::~Object3D() {
  // Children can outlive this node through other shared pointers, so their pointer back to it must
  // be cleared.
  for (const auto& child : children) {
    if (child && child->parent_ == this) child->parent_ = nullptr;
  }
  children.clear();
}

std::string Object3D::ToString() const {
  return "[" + name + " position: " + glm::to_string(position) + " quaternion: " + glm::to_string(quaternion) +
         " scale: " + glm::to_string(scale) + " upAxis: " + glm::to_string(upAxis) + "]";
}

// ------------------------------------------------------------------- tree

void Object3D::AddChild(const std::shared_ptr<Object3D>& child) {
  // A node has one parent at a time; remove it from the old one first.
  o_assert(child->parent_ == nullptr);
  child->parent_ = this;
  child->parentDirty = true;
  children.push_back(child);
  // Called last, so that the hook already sees the new parent.
  child->OnObjectAdded();
}

void Object3D::RemoveChild(const std::shared_ptr<Object3D>& child) {
  const auto it = std::find(children.begin(), children.end(), child);
  if (it == children.end()) return;
  o_assert(child->parent_ == this);
  child->parent_ = nullptr;
  child->parentDirty = true;
  // Erased last, since child may be a reference to this very element.
  children.erase(it);
}

Object3D::ChildList Object3D::RemoveAllChildren() {
  ChildList former;
  // The returned list keeps the nodes alive; any without another owner die when the caller drops
  // it.
  former.swap(children);
  for (const auto& child : former) {
    child->parent_ = nullptr;
    child->parentDirty = true;
  }
  return former;
}

std::shared_ptr<Object3D> Object3D::FindChildByName(const std::string& text) const {
  // Looks at direct children only and returns the first match.
  for (const auto& child : children) {
    if (child->name == text) return child;
  }
  return nullptr;
}

// -------------------------------------------------------------- transform

void Object3D::SetPosition(const glm::vec3& v) {
  position = v;
  matrixDirty = true;
}

void Object3D::SetScale(float32 x, float32 y, float32 z) { SetScale(glm::vec3(x, y, z)); }

void Object3D::SetScale(float32 s) { SetScale(glm::vec3(s)); }

void Object3D::SetScale(const glm::vec3& v) {
  scale = v;
  matrixDirty = true;
}

void Object3D::SetQuaternion(const glm::quat& q) {
  quaternion = q;
  matrixDirty = true;
}

namespace {
glm::quat axisAngle(const glm::vec3& axis, float32 angle) {
  // The axis must have unit length. A turn of pi/2 about Z gives w and z of about 0.707, with x
  // and y 0.
  const float32 s = std::sin(angle * 0.5f);
  return glm::quat(std::cos(angle * 0.5f), axis.x * s, axis.y * s, axis.z * s);
}
}  // namespace

void Object3D::RotateOnAxis(const glm::vec3& axis, float32 angle) {
  glm::vec3 a = axis;
  const float32 len = glm::length(a);
  if (std::fabs(len - 1.0f) > 0.001f) a /= len;
  // Multiplying on the right turns about the node's own axes; RotateOnWorldAxis multiplies on the
  // left and so turns about the parent's axes.
  quaternion = quaternion * axisAngle(a, angle);
  matrixDirty = true;
}

void Object3D::RotateX(float32 angle) { RotateOnAxis(glm::vec3(1, 0, 0), angle); }
void Object3D::RotateY(float32 angle) { RotateOnAxis(glm::vec3(0, 1, 0), angle); }
void Object3D::RotateZ(float32 angle) { RotateOnAxis(glm::vec3(0, 0, 1), angle); }

void Object3D::RotateOnWorldAxis(const glm::vec3& axis, float32 angle) {
  quaternion = axisAngle(axis, angle) * quaternion;
  matrixDirty = true;
}

void Object3D::TranslateOnAxis(const glm::vec3& v) {
  // Rotation comes before scale, as in UpdateMatrix. With scale 2 and a quarter turn about Z,
  // TranslateX(1) moves the node by 2 along Y.
  position += scale * (quaternion * v);
  matrixDirty = true;
}

void Object3D::TranslateX(float32 d) { TranslateOnAxis(glm::vec3(d, 0, 0)); }
void Object3D::TranslateY(float32 d) { TranslateOnAxis(glm::vec3(0, d, 0)); }
void Object3D::TranslateZ(float32 d) { TranslateOnAxis(glm::vec3(0, 0, d)); }

void Object3D::LookAt(const glm::vec3& target) {
  // A camera looks along its negative Z axis, so its Z points away from the target; other nodes
  // point Z at it. The target is in the same space as position, the parent's.
  glm::vec3 d = IsCamera() ? position - target : target - position;
  if (glm::length(d) <= 1e-6f) d.z = 1.0f;
  glm::vec3 z = d / glm::length(d);
  glm::vec3 x = glm::cross(upAxis, z);
  if (glm::length(x) <= 1e-6f) {
    // The up axis is parallel to the direction: nudge the direction.
    if (std::fabs(upAxis.z - 1.0f) <= 1e-6f) {
      // With up along +Z, changing z.z would leave the two vectors parallel, so x is changed
      // instead.
      z.x += 0.0001f;
    } else {
      z.z += 0.0001f;
    }
    z = glm::normalize(z);
    x = glm::cross(upAxis, z);
  }
  x = x / glm::length(x);
  const glm::vec3 y = glm::cross(z, x);
  quaternion = glm::quat_cast(glm::mat3(x, y, z));
  matrixDirty = true;
}

void Object3D::ResetTransform() {
  scale = glm::vec3(1.0f);
  quaternion = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  position = glm::vec3(0.0f);
  matrixDirty = true;
}

void Object3D::decompose(const glm::mat4& m) {
  glm::vec3 s, t, skew;
  glm::quat q;
  glm::vec4 perspective;
  // If the matrix cannot be decomposed, the old values stay: the identity after SetMatrix, the
  // previous transform after ApplyMatrix.
  if (glm::decompose(m, s, q, t, skew, perspective)) {
    // The stored rotation is the one whose matrix is the normalised basis;
    // glm versions differ in whether they return it or its conjugate.
    const glm::mat3 basis(glm::vec3(m[0]) / s.x, glm::vec3(m[1]) / s.y, glm::vec3(m[2]) / s.z);
    const glm::mat3 r = glm::mat3_cast(q);
    const glm::mat3 rc = glm::mat3_cast(glm::conjugate(q));
    float32 e = 0, ec = 0;
    for (int i = 0; i < 3; i++) {
      e += glm::length(r[i] - basis[i]);
      ec += glm::length(rc[i] - basis[i]);
    }
    if (ec < e) q = glm::conjugate(q);
    position = t;
    scale = s;
    quaternion = q;
  }
  matrixDirty = true;
}

void Object3D::SetMatrix(const glm::mat4& m) {
  ResetTransform();
  UpdateMatrix();
  decompose(m);
}

void Object3D::ApplyMatrix(const glm::mat4& m) {
  // Brings in any pending setter changes before the matrix is multiplied.
  UpdateMatrix();
  decompose(m * matrix);
}

// --------------------------------------------------------------- matrices

void Object3D::UpdateMatrix(glm::mat4& destination) {
  const glm::mat4 r = glm::mat4_cast(quaternion);
  glm::mat4 s(1.0f);
  s[0] *= scale.x;
  s[1] *= scale.y;
  s[2] *= scale.z;
  glm::mat4 t(1.0f);
  t[3] = glm::vec4(position, 1.0f);
  // Applied to a point from right to left: rotate, scale along the parent's axes, then translate.
  destination = (t * s) * r;
}

void Object3D::UpdateMatrixWorld(glm::mat4& destination) {
  destination = parent_ ? parentMatrixWorld * matrix : matrix;
}

void Object3D::UpdateMatrix() {
  UpdateMatrix(matrix);
  matrixDirty = false;
  matrixWorldDirty = true;
}

void Object3D::UpdateMatrixWorld() {
  UpdateMatrixWorld(matrixWorld);
  matrixWorldDirty = false;
  // Marking direct children is enough, as UpdateMatrices passes the change on to deeper nodes
  // through its return value.
  for (const auto& child : children) child->parentDirty = true;
}

glm::mat4 Object3D::GetMatrix() {
  if (matrixDirty) UpdateMatrix();
  return matrix;
}

glm::mat4 Object3D::GetWorldMatrix() {
  UpdateMatrices();
  return matrixWorld;
}

bool Object3D::UpdateMatrices() {
  bool changed = false;
  // The parent goes first because its world matrix is copied below. The result tells the child's
  // call whether that matrix was rebuilt.
  if (parent_) changed = parent_->UpdateMatrices();
  if (!changed && !parentDirty && !matrixDirty && !matrixWorldDirty) return false;
  if (parent_ && (changed || parentDirty)) parentMatrixWorld = parent_->matrixWorld;
  parentDirty = false;
  if (matrixDirty) UpdateMatrix();
  UpdateMatrixWorld();
  return true;
}

}  // namespace Oryol
