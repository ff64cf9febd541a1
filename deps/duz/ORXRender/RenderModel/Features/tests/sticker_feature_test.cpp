// The logo and sticker features without GL: ids, picking (rim, nearest
// centre, ties), the screen rectangle through a projector, updates in place
// or by a new object, removal, and what happens before the model hands over
// its node. The objects hang under a plain node (no graphics context: they
// are never initialised here; their drawing is the sticker object's GL
// tests').
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include "Engine/Base/Object3D.h"
#include "RenderModel/Features/LogoFeature.h"
#include "RenderModel/Features/SphereSceneFeature.h"
#include "RenderModel/Features/StickerFeature.h"
#include "Source/ImageAsset.h"

namespace orxrender_test {
namespace {

using namespace orxrender;

constexpr float kPi = 3.14159265358979f;

// Screen points are (polar angle from +Y, azimuth) of the direction
// (-sin t sin p, cos t, sin t cos p); points with a negative x have none.
class AngleProjector : public SphereSceneFeature {
 public:
  bool PointToDirection(const glm::vec2& point, glm::vec3& direction) override {
    if (point.x < 0.0f) return false;
    direction = glm::vec3(-std::sin(point.x) * std::sin(point.y), std::cos(point.x), std::sin(point.x) * std::cos(point.y));
    return true;
  }
  bool DirectionToPoint(const glm::vec3& d, glm::vec2& point) override {
    if (refuseAll) return false;
    const glm::vec3 n = glm::normalize(d);
    point = glm::vec2(std::acos(n.y), std::atan2(-n.x, n.z));
    return true;
  }
  bool refuseAll = false;
};

std::shared_ptr<Asset> SomeImage() { return std::make_shared<ImageAsset>(std::vector<uint8_t>{1, 2, 3}); }

StickerParam Sticker(float size, const glm::vec3& direction) {
  StickerParam p;
  p.size = size;
  p.direction = direction;
  return p;
}

class Stickers : public testing::Test {
 protected:
  std::shared_ptr<Oryol::Object3D> node = std::make_shared<Oryol::Object3D>("model", glm::vec3(0, 1, 0));
  AngleProjector projector;
  StickerFeatureImpl feature{&projector, 1};
};

TEST_F(Stickers, IdsCountOnAndObjectsAreNamedByThem) {
  feature.SetParentNode(node.get());
  StickerParam p = Sticker(0.3f, glm::vec3(0, 0, -1));
  p.id = 77;  // ignored
  EXPECT_EQ(feature.AddSticker(p), 1);
  EXPECT_EQ(feature.AddSticker(p), 2);
  feature.RemoveSticker(1);
  EXPECT_EQ(feature.AddSticker(p), 3);
  ASSERT_EQ(feature.GetStickers().stickers.size(), 2u);
  EXPECT_EQ(feature.GetStickers().stickers[0].id, 2);
  EXPECT_EQ(feature.GetStickers().stickers[1].id, 3);
  EXPECT_EQ(feature.GetStickers().nextId, 4);
  EXPECT_EQ(node->FindChildByName("sticker1"), nullptr);
  for (int id : {2, 3}) {
    auto object = feature.StickerObject(id);
    ASSERT_NE(object, nullptr) << id;
    EXPECT_EQ(object->Name(), "sticker" + std::to_string(id));
    EXPECT_EQ(object->GetMeshKind(), 1);
  }
  EXPECT_EQ(node->Children().size(), 2u);
  // Unknown ids change nothing.
  feature.RemoveSticker(9);
  StickerParam unknown = p;
  unknown.id = 9;
  feature.UpdateSticker(unknown);
  EXPECT_EQ(feature.GetStickers().stickers.size(), 2u);
  EXPECT_EQ(node->Children().size(), 2u);
}

// Screen points given as (polar, azimuth). Sticker 1 at the horizon
// straight ahead (azimuth 0), 2 a little to its side, 3 straight ahead too.
TEST_F(Stickers, PickingTakesTheNearestCentreAndCountsTheRim) {
  feature.SetParentNode(node.get());
  // Ahead = (0, 0, 1) (polar pi/2, azimuth 0); (1, 0, 0) lies a quarter turn
  // away exactly (dot 0): a sticker of size pi has it on its rim.
  feature.AddSticker(Sticker(kPi, glm::vec3(0, 0, 1)));
  feature.AddSticker(Sticker(0.6f, glm::vec3(-std::sin(0.2f), 0, std::cos(0.2f))));
  feature.AddSticker(Sticker(0.4f, glm::vec3(0, 0, 1)));
  const struct {
    const char* what;
    glm::vec2 point;
    bool hit;
    int32_t id;
  } cases[] = {
      {"on the rim of the wide one", {kPi / 2, -kPi / 2}, true, 1},  // (1, 0, 0)
      {"same centre: the earlier wins the tie", {kPi / 2, 0.0f}, true, 1},
      {"nearer to the second's centre", {kPi / 2, 0.19f}, true, 2},
      {"behind everything", {kPi / 2, kPi}, false, 0},
      {"no direction for the point", {-1.0f, 0.0f}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StickerParam out;
    out.id = 0;
    EXPECT_EQ(feature.PickSticker(c.point, out), c.hit);
    EXPECT_EQ(out.id, c.id);
  }
}

// The rectangle spans twice the largest offset of the sphere patch's corners
// from the projected centre on each axis; without a projection of the
// centre there is none.
TEST_F(Stickers, ScreenRectSpansTheProjectedCorners) {
  const float size = 0.4f;
  const StickerParam p = Sticker(size, glm::vec3(0, 0, 1));  // polar pi/2, azimuth 0
  glm::vec4 rect;
  ASSERT_TRUE(feature.GetStickerScreenRect(p, rect));
  // The corners (+-sin h, +-sin h, -sqrt(1 - 2 sin^2 h)) turned onto +Z lie
  // at azimuth +-atan(sin h / sqrt(1 - 2 sin^2 h)) and polar pi/2 -+ asin(sin h).
  const double h = size / 2.0, s = std::sin(h);
  EXPECT_NEAR(rect.x + rect.z / 2, kPi / 2, 1e-5);
  EXPECT_NEAR(rect.y + rect.w / 2, 0.0, 1e-5);
  EXPECT_NEAR(rect.z, 2 * std::asin(s), 1e-5);
  EXPECT_NEAR(rect.w, 2 * std::atan(s / std::sqrt(1 - 2 * s * s)), 1e-5);
  projector.refuseAll = true;
  EXPECT_FALSE(feature.GetStickerScreenRect(p, rect));
}

// A new angle keeps the object and changes only its angle; a new size, or
// a NaN, replaces the object; direction, mirror and image change in place.
TEST_F(Stickers, UpdatesInPlaceOrByANewObject) {
  feature.SetParentNode(node.get());
  StickerParam p = Sticker(0.3f, glm::vec3(0, 0, -1));
  p.image = SomeImage();
  p.id = feature.AddSticker(p);
  auto first = feature.StickerObject(p.id);
  ASSERT_NE(first, nullptr);

  p.angle = 0.7f;
  feature.UpdateSticker(p);
  EXPECT_EQ(feature.StickerObject(p.id), first);
  EXPECT_EQ(first->GetAngle(), 0.7f);
  EXPECT_EQ(first->GetDirection(), glm::vec3(0, 0, -1));
  EXPECT_FALSE(first->GetMirror());
  EXPECT_EQ(first->GetImage(), p.image);

  p.direction = glm::vec3(1, 0, 0);
  p.mirror = true;
  p.image = SomeImage();
  feature.UpdateSticker(p);
  EXPECT_EQ(feature.StickerObject(p.id), first);
  EXPECT_EQ(first->GetDirection(), glm::vec3(1, 0, 0));
  EXPECT_TRUE(first->GetMirror());
  EXPECT_EQ(first->GetImage(), p.image);

  for (float size : {0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(size);
    auto before = feature.StickerObject(p.id);
    p.size = size;
    feature.UpdateSticker(p);
    auto after = feature.StickerObject(p.id);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    EXPECT_EQ(node->Children().size(), 1u);
    EXPECT_EQ(after->GetAngle(), 0.7f);
    EXPECT_TRUE(after->GetMirror());
  }
  EXPECT_TRUE(std::isnan(feature.GetStickers().stickers[0].size));
}

// Before the node arrives the list is kept and no node is touched; the node
// then gets the objects of the listed stickers, as they stand.
TEST_F(Stickers, ChangesBeforeTheNodeAreKeptAndMadeWhenItArrives) {
  const int32_t a = feature.AddSticker(Sticker(0.3f, glm::vec3(0, 0, -1)));
  const int32_t b = feature.AddSticker(Sticker(0.3f, glm::vec3(0, 0, 1)));
  const int32_t c = feature.AddSticker(Sticker(0.3f, glm::vec3(1, 0, 0)));
  StickerParam changed = feature.GetStickers().stickers[1];
  changed.size = 0.6f;
  changed.angle = 0.2f;
  feature.UpdateSticker(changed);
  feature.RemoveSticker(a);
  EXPECT_EQ(feature.StickerObject(b), nullptr);
  ASSERT_EQ(feature.GetStickers().stickers.size(), 2u);

  feature.SetParentNode(node.get());
  EXPECT_EQ(node->Children().size(), 2u);
  EXPECT_EQ(feature.StickerObject(a), nullptr);
  auto objectB = feature.StickerObject(b);
  ASSERT_NE(objectB, nullptr);
  EXPECT_EQ(objectB->GetSize(), 0.6f);
  EXPECT_EQ(objectB->GetAngle(), 0.2f);
  EXPECT_NE(feature.StickerObject(c), nullptr);
  // Handing the node over again makes no second objects.
  feature.SetParentNode(node.get());
  EXPECT_EQ(node->Children().size(), 2u);
}

TEST(Logo, AppearsUnderTheNodeAndIsRemadeBySizeAndSwitch) {
  auto node = std::make_shared<Oryol::Object3D>("model", glm::vec3(0, 1, 0));
  LogoFeatureImpl logo(1, 0);
  EXPECT_FALSE(logo.GetLogoParam().enabled);
  EXPECT_EQ(logo.GetLogoParam().direction, glm::vec3(0, -1, 0));
  logo.SetLogoSize(0.5f);
  logo.SetLogoEnabled(true);
  EXPECT_EQ(logo.GetLogoObject(), nullptr);  // no node yet

  logo.SetParentNode(node.get());
  auto first = logo.GetLogoObject();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(node->FindChildByName("LogoObject"), first);
  EXPECT_EQ(first->GetSize(), 0.5f);
  EXPECT_EQ(first->GetAngle(), 0.0f);

  // Direction and image in place.
  const auto image = SomeImage();
  logo.SetLogoDirection(glm::vec3(0, 0, -1));
  logo.SetLogoImage(image);
  EXPECT_EQ(logo.GetLogoObject(), first);
  EXPECT_EQ(first->GetDirection(), glm::vec3(0, 0, -1));
  EXPECT_EQ(first->GetImage(), image);

  // A new size remakes it, with the stored values.
  logo.SetLogoSize(0.8f);
  auto second = logo.GetLogoObject();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(node->Children().size(), 1u);
  EXPECT_EQ(second->GetSize(), 0.8f);
  EXPECT_EQ(second->GetDirection(), glm::vec3(0, 0, -1));
  EXPECT_EQ(second->GetImage(), image);

  logo.SetLogoEnabled(false);
  EXPECT_EQ(logo.GetLogoObject(), nullptr);
  EXPECT_TRUE(node->Children().empty());
}

// Orientation code 1 turns the logo by pi about its centre: at the bottom
// pole +X goes to -X; the view transform reaches the object (its node, for
// the sphere kind).
TEST(Logo, OrientationCodeOneTurnsItByPi) {
  auto node = std::make_shared<Oryol::Object3D>("model", glm::vec3(0, 1, 0));
  const glm::mat4 view = glm::rotate(glm::mat4(1.0f), 0.4f, glm::vec3(0, 1, 0));
  for (int32_t code : {0, 1}) {
    SCOPED_TRACE(code);
    LogoFeatureImpl logo(1, code);
    logo.SetTransform(view);
    logo.SetLogoSize(0.5f);
    logo.SetLogoEnabled(true);
    logo.SetParentNode(node.get());
    auto object = logo.GetLogoObject();
    ASSERT_NE(object, nullptr);
    EXPECT_FLOAT_EQ(object->GetAngle(), code == 1 ? kPi : 0.0f);
    const glm::vec3 x = glm::vec3(object->StickerMatrix() * glm::vec4(1, 0, 0, 0));
    EXPECT_NEAR(x.x, code == 1 ? -1.0f : 1.0f, 1e-5f);
    const glm::mat4 m = object->GetMatrix();
    for (int col = 0; col < 4; col++) {
      for (int r = 0; r < 4; r++) EXPECT_NEAR(m[col][r], view[col][r], 1e-5f);
    }
    logo.SetLogoEnabled(false);
  }
}

}  // namespace
}  // namespace orxrender_test
