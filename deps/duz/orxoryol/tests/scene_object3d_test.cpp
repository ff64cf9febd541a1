// Scene-graph nodes: T*S*R composition, lazy world matrices along dirty
// paths, tree operations, LookAt and matrix decomposition (checked against
// glm's own constructions).
#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>

#include "Engine/Base/Camera.h"
#include "Engine/Base/Object3D.h"
#include "scene_log_capture.h"

using namespace Oryol;

namespace {

const glm::vec3 kUp(0, 1, 0);
constexpr float kPi = 3.14159265358979f;

void expectMatNear(const glm::mat4& a, const glm::mat4& b, float eps = 1e-5f) {
  for (int c = 0; c < 4; c++) {
    for (int r = 0; r < 4; r++) EXPECT_NEAR(a[c][r], b[c][r], eps) << "[" << c << "][" << r << "]";
  }
}

void expectVecNear(const glm::vec3& a, const glm::vec3& b, float eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

std::shared_ptr<Object3D> node(const char* name) { return std::make_shared<Object3D>(name, kUp); }

}  // namespace

TEST(Object3D, FreshNodeAndSimpleTransform) {
  auto n = node("n");
  expectMatNear(n->GetWorldMatrix(), glm::mat4(1.0f));
  n->SetPosition(glm::vec3(1, 2, 3));
  n->SetScale(2.0f);
  glm::mat4 expected(2.0f);
  expected[3] = glm::vec4(1, 2, 3, 1);
  expectMatNear(n->GetWorldMatrix(), expected);
}

TEST(Object3D, LocalMatrixIsTranslationScaleRotation) {
  auto n = node("n");
  n->RotateZ(kPi / 2);
  n->SetScale(2, 1, 1);
  n->SetPosition(glm::vec3(5, 6, 7));
  const glm::mat4 m = n->GetMatrix();
  // The scale stretches the parent's x axis after the rotation.
  expectVecNear(glm::vec3(m * glm::vec4(1, 0, 0, 0)), glm::vec3(0, 1, 0));
  expectVecNear(glm::vec3(m * glm::vec4(0, 1, 0, 0)), glm::vec3(-2, 0, 0));
  const glm::mat4 glmTsr = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(5, 6, 7)), glm::vec3(2, 1, 1)) *
                           glm::mat4_cast(glm::angleAxis(kPi / 2, glm::vec3(0, 0, 1)));
  expectMatNear(m, glmTsr);
}

TEST(Object3D, RotationOrderOnOwnAndWorldAxes) {
  const float a = 0.3f, b = 1.1f;
  auto n = node("n");
  n->RotateX(a);
  n->RotateOnWorldAxis(glm::vec3(0, 1, 0), b);
  const glm::quat expected = glm::angleAxis(b, glm::vec3(0, 1, 0)) * glm::angleAxis(a, glm::vec3(1, 0, 0));
  EXPECT_NEAR(glm::dot(n->Quaternion(), expected), 1.0f, 1e-6f);
  auto m = node("m");
  m->RotateOnWorldAxis(glm::vec3(0, 1, 0), b);
  m->RotateX(a);
  // Rotating about the own axis after a world rotation multiplies on the right: the same product.
  EXPECT_NEAR(glm::dot(m->Quaternion(), expected), 1.0f, 1e-6f);
  // An axis that is not unit length is normalised by RotateOnAxis.
  auto k = node("k");
  k->RotateOnAxis(glm::vec3(0, 0, 3), kPi / 2);
  expectVecNear(k->Quaternion() * glm::vec3(1, 0, 0), glm::vec3(0, 1, 0));
}

TEST(Object3D, TranslateOnAxisFollowsRotationAndScale) {
  auto n = node("n");
  n->RotateZ(kPi / 2);
  n->SetScale(2, 3, 1);
  n->TranslateX(1);
  // (1,0,0) rotated to (0,1,0), then scaled component-wise by (2,3,1).
  expectVecNear(n->Position(), glm::vec3(0, 3, 0));
}

TEST(Object3D, LazyWorldMatricesFollowTheParent) {
  auto parent = node("parent");
  parent->SetPosition(glm::vec3(10, 0, 0));
  parent->GetWorldMatrix();
  auto child = node("child");
  child->SetPosition(glm::vec3(0, 1, 0));
  parent->AddChild(child);
  EXPECT_EQ(child->Parent(), parent.get());
  expectVecNear(glm::vec3(child->GetWorldMatrix()[3]), glm::vec3(10, 1, 0));
  // Setters only mark; the child sees the move on its next query.
  parent->SetPosition(glm::vec3(20, 0, 0));
  EXPECT_TRUE(parent->IsMatrixDirty());
  EXPECT_FALSE(child->IsParentDirty());
  expectVecNear(glm::vec3(child->GetWorldMatrix()[3]), glm::vec3(20, 1, 0));
  // A clean path is not recomputed.
  EXPECT_FALSE(child->UpdateMatrices());
  // Grandchildren are refreshed root first.
  auto grand = node("grand");
  grand->SetPosition(glm::vec3(0, 0, 1));
  child->AddChild(grand);
  parent->SetScale(2.0f);
  expectVecNear(glm::vec3(grand->GetWorldMatrix()[3]), glm::vec3(20, 2, 2));
  // Removed: the former parent's transform is gone at the next query.
  parent->RemoveChild(child);
  EXPECT_EQ(child->Parent(), nullptr);
  expectVecNear(glm::vec3(child->GetWorldMatrix()[3]), glm::vec3(0, 1, 0));
  expectVecNear(glm::vec3(grand->GetWorldMatrix()[3]), glm::vec3(0, 1, 1));
}

TEST(Object3D, TreeOperations) {
  auto root = node("root");
  auto a = node("same");
  auto b = node("same");
  auto c = node("c");
  root->AddChild(a);
  root->AddChild(b);
  root->AddChild(c);
  EXPECT_EQ(root->FindChildByName("same"), a);
  EXPECT_EQ(root->FindChildByName("none"), nullptr);
  auto stranger = node("stranger");
  root->RemoveChild(stranger);  // not a child: nothing
  EXPECT_EQ(root->Children().size(), 3u);
  root->RemoveChild(a);
  ASSERT_EQ(root->Children().size(), 2u);
  EXPECT_EQ(root->Children()[0], b);
  EXPECT_EQ(root->Children()[1], c);
  const auto former = root->RemoveAllChildren();
  EXPECT_EQ(former.size(), 2u);
  EXPECT_TRUE(root->Children().empty());
  EXPECT_EQ(b->Parent(), nullptr);
  EXPECT_TRUE(b->IsParentDirty());
  // A destroyed parent leaves its surviving children without a parent.
  auto p = node("p");
  p->AddChild(c);
  p.reset();
  EXPECT_EQ(c->Parent(), nullptr);
}

TEST(Object3DDeathTest, ChildWithParent) {
  auto p = node("p");
  auto q = node("q");
  auto c = node("c");
  p->AddChild(c);
  EXPECT_ENGINE_DEATH(q->AddChild(c), "child->parent_ == nullptr");
}

TEST(Object3D, LookAtMatchesGlmLookAt) {
  // A camera looks along its -Z axis: its world matrix is the inverse of glm's view matrix.
  PerspectiveCamera cam(1.0f, 1.0f, "cam", kUp);
  const glm::vec3 eye(3, 2, 5), target(-1, 0.5f, 0);
  cam.SetPosition(eye);
  cam.LookAt(target);
  expectMatNear(cam.GetViewMatrix(), glm::lookAt(eye, target, kUp), 1e-4f);
  // A plain node turns its +Z axis toward the target.
  auto n = node("n");
  n->SetPosition(eye);
  n->LookAt(target);
  expectVecNear(n->Quaternion() * glm::vec3(0, 0, 1), glm::normalize(target - eye));
}

TEST(Object3D, LookAtDegenerateCases) {
  auto n = node("n");
  n->LookAt(glm::vec3(0, 0, 0));  // target at its own position
  EXPECT_NEAR(std::fabs(glm::dot(n->Quaternion(), glm::quat(1, 0, 0, 0))), 1.0f, 1e-6f);
  auto zUp = std::make_shared<Object3D>("z", glm::vec3(0, 0, 1));
  zUp->LookAt(glm::vec3(0, 0, 10));
  // The direction was nudged along x: the node's z axis is (0.0001, 0, 1) normalised.
  const glm::vec3 z = zUp->Quaternion() * glm::vec3(0, 0, 1);
  expectVecNear(z, glm::normalize(glm::vec3(0.0001f, 0, 1)));
  auto yUp = node("y");
  yUp->LookAt(glm::vec3(0, 10, 0));
  expectVecNear(yUp->Quaternion() * glm::vec3(0, 0, 1), glm::normalize(glm::vec3(0, 1, 0.0001f)));
}

TEST(Object3D, SetMatrixAndApplyMatrixDecompose) {
  const glm::quat q = glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 2, 3)));
  // glm's decomposition reads a matrix as T * R * S.
  const glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(4, 5, 6)) * glm::mat4_cast(q) *
                      glm::scale(glm::mat4(1.0f), glm::vec3(2, 3, 4));
  auto n = node("n");
  n->SetPosition(glm::vec3(100, 0, 0));
  n->SetMatrix(m);
  expectVecNear(n->Position(), glm::vec3(4, 5, 6));
  expectVecNear(n->Scale(), glm::vec3(2, 3, 4), 1e-4f);
  EXPECT_GT(glm::dot(n->Quaternion(), q), 1.0f - 1e-5f);  // the rotation itself, not its conjugate
  EXPECT_TRUE(n->IsMatrixDirty());
  // Recomposed in the node's own order, T * S * R.
  expectMatNear(n->GetMatrix(), glm::translate(glm::mat4(1.0f), glm::vec3(4, 5, 6)) *
                                    glm::scale(glm::mat4(1.0f), glm::vec3(2, 3, 4)) * glm::mat4_cast(q),
                1e-4f);
  // With a uniform scale the two orders agree: the round trip is exact.
  const glm::mat4 u = glm::translate(glm::mat4(1.0f), glm::vec3(-1, 2, 0.5f)) * glm::mat4_cast(q) *
                      glm::scale(glm::mat4(1.0f), glm::vec3(1.5f));
  n->SetMatrix(u);
  expectMatNear(n->GetMatrix(), u, 1e-4f);

  auto k = node("k");
  k->SetPosition(glm::vec3(1, 0, 0));
  const glm::mat4 rot = glm::mat4_cast(glm::angleAxis(kPi / 2, glm::vec3(0, 0, 1)));
  k->ApplyMatrix(rot);
  expectVecNear(k->Position(), glm::vec3(0, 1, 0));
  expectMatNear(k->GetMatrix(), rot * glm::translate(glm::mat4(1.0f), glm::vec3(1, 0, 0)));
}

TEST(Object3D, ToStringInGlmForm) {
  auto n = node("box");
  n->SetPosition(glm::vec3(1, 2, 3));
  EXPECT_EQ(n->ToString(),
            "[box position: vec3(1.000000, 2.000000, 3.000000) quaternion: quat(1.000000, {0.000000, 0.000000, "
            "0.000000}) scale: vec3(1.000000, 1.000000, 1.000000) upAxis: vec3(0.000000, 1.000000, 0.000000)]");
}
