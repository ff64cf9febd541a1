// The sticker render object on real GL. The sphere patch is seen by a
// perspective camera at the sphere's centre and checked against the test's
// own pinhole projection of the patch corners, against cv::flip when
// mirrored and against the blend formula; the flattened sticker is drawn
// into a 2048 x 1024 equirectangular pass and checked against the pixel of
// its direction, its angular extent and a cv::remap pinhole view of the
// panorama compared with the sphere patch.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Engine/Base/Camera.h"
#include "RenderModel/Features/SphereSceneFeature.h"
#include "RenderModel/Features/StickerFeature.h"
#include "RenderObject/Programs/RenderPrograms.h"
#include "RenderObject/Sticker/StickerRenderObject.h"
#include "RenderObject/tests/object_kit.h"
#include "Source/ImageAsset.h"

namespace orxrender_test {
namespace {

using orxrender::StickerParam;
using orxrender::StickerRenderObject;

constexpr double kPi = kObjectPi;

// A PNG image asset of a BGRA picture.
std::shared_ptr<orxrender::Asset> PngAsset(const cv::Mat& bgra) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(cv::imencode(".png", bgra, bytes));
  return std::make_shared<orxrender::ImageAsset>(bytes);
}

cv::Mat Opaque(const cv::Mat& bgr) {
  cv::Mat bgra;
  cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
  return bgra;
}

// Direction of polar angle theta from +Y and azimuth phi.
glm::dvec3 Direction(double theta, double phi) {
  return glm::dvec3(-std::sin(theta) * std::sin(phi), std::cos(theta), std::sin(theta) * std::cos(phi));
}

// Pixels that differ from black (the clear colour) in any of R, G, B.
cv::Mat DrawnMask(const cv::Mat& rgba) {
  cv::Mat mask(rgba.size(), CV_8UC1, cv::Scalar(0));
  for (int r = 0; r < rgba.rows; r++) {
    for (int c = 0; c < rgba.cols; c++) {
      const cv::Vec4b p = rgba.at<cv::Vec4b>(r, c);
      if (p[0] > 2 || p[1] > 2 || p[2] > 2) mask.at<uint8_t>(r, c) = 255;
    }
  }
  return mask;
}

// The pixel box (x0, y0, x1, y1 inclusive, read-back rows) of pixels that
// differ from the clear colour.
cv::Rect DrawnBox(const cv::Mat& rgba, const cv::Vec4b& clear) {
  cv::Mat mask(rgba.size(), CV_8UC1, cv::Scalar(0));
  for (int r = 0; r < rgba.rows; r++) {
    for (int c = 0; c < rgba.cols; c++) {
      const cv::Vec4b p = rgba.at<cv::Vec4b>(r, c);
      for (int k = 0; k < 3; k++) {
        if (std::abs(int(p[k]) - int(clear[k])) > 2) mask.at<uint8_t>(r, c) = 255;
      }
    }
  }
  return cv::boundingRect(mask);
}

class StickerObjects : public ObjectTest {
 protected:
  std::shared_ptr<StickerRenderObject> sticker(const StickerParam& param, int32_t meshKind) {
    auto object = std::make_shared<StickerRenderObject>(1.0f, param, meshKind, "sticker" + std::to_string(param.id));
    scene->AddChild(object);
    objects.push_back(object);
    EXPECT_EQ(scene->Init(ctx), 0);
    return object;
  }

  // A perspective camera at the centre whose -Z looks along `look`.
  std::shared_ptr<Oryol::PerspectiveCamera> pinhole(const glm::quat& look, double fov, int w, int h) {
    auto cam = std::make_shared<Oryol::PerspectiveCamera>(float(fov), float(w) / float(h), "view", glm::vec3(0, 1, 0));
    cam->SetQuaternion(look);
    return cam;
  }

  static glm::quat Looking(double yaw, double pitch) {
    return glm::angleAxis(float(yaw), glm::vec3(0, 1, 0)) * glm::angleAxis(float(pitch), glm::vec3(1, 0, 0));
  }

  // The pass through the camera as a read-back.
  cv::Mat drawThrough(Oryol::Camera* cam, int w, int h, const Oryol::PassColor& clear) {
    return drawPass(w, h, clear, cam);
  }
};

// Without an image nothing is drawn (-1); an empty image keeps the texture.
TEST_F(StickerObjects, DrawsNothingWithoutAnImage) {
  for (int kind : {1, 0}) {
    SCOPED_TRACE(kind);
    StickerParam p;
    p.size = 0.5f;
    p.direction = glm::vec3(0, 0, -1);
    auto object = sticker(p, kind);
    EXPECT_EQ(object->InitResult(), 0);
    EXPECT_EQ(object->Render(camera.get()), -1);
    // An empty image keeps the (absent) texture.
    object->SetImage(nullptr);
    EXPECT_FALSE(object->GetDrawState().FSTexture[0].IsValid());
    object->SetImage(PngAsset(Opaque(SmoothPicture(32, 32))));
    EXPECT_TRUE(object->GetDrawState().FSTexture[0].IsValid());
    if (kind == 1) {
      // The sphere patch's program reads the image plainly: identity colour
      // matrix, chroma offset 0, no box, the image's size.
      auto* mesh = dynamic_cast<orxrender::SphereStickerMesh*>(object->GetMesh());
      ASSERT_NE(mesh, nullptr);
      const orxrender::TexFormatParams& t = mesh->GetTexFormatParams();
      EXPECT_EQ(t.transform, glm::mat4(1.0f));
      EXPECT_EQ(t.chromaOffset, 0.0f);
      EXPECT_EQ(t.boxSize[0], 0.0f);
      EXPECT_EQ(t.boxSize[1], 0.0f);
      EXPECT_EQ(t.textureSize[0], 32.0f);
      EXPECT_EQ(t.textureSize[1], 32.0f);
    }
    const Oryol::Id first = object->GetDrawState().FSTexture[0];
    object->SetImage(nullptr);
    EXPECT_EQ(object->GetDrawState().FSTexture[0], first);
    // A new image replaces the texture; the old one goes with its label at
    // the next frame's commit.
    object->SetImage(PngAsset(Opaque(SmoothPicture(16, 16))));
    gfx->CommitFrame(false);
    const Oryol::Id second = object->GetDrawState().FSTexture[0];
    EXPECT_TRUE(second.IsValid());
    EXPECT_FALSE(second == first);
    EXPECT_EQ(gfx->QueryResourceInfo(first).State, Oryol::ResourceState::InvalidState);
    EXPECT_EQ(gfx->QueryResourceInfo(second).State, Oryol::ResourceState::Valid);
    scene->RemoveChild(object);
  }
}

// The sphere patch of 0.5 rad seen from the centre, looking at its
// direction: the drawn box is the box of the pinhole projections of its four
// corners (the test's own projection), within a pixel.
TEST_F(StickerObjects, SpherePatchBoundsAreThePinholeProjectionOfItsCorners) {
  const int w = 400, h = 300;
  const double fov = 60 * kPi / 180;
  const struct {
    double yaw, pitch, angle;
    bool fromNadir;
  } cases[] = {{0, 0, 0, false}, {0.5, 0.3, 0.0, false}, {-1.2, -0.4, 0.35, false}, {2.0, 0.2, -0.6, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.yaw << " " << c.pitch << " " << c.angle << " " << c.fromNadir);
    const glm::quat look = Looking(c.yaw, c.pitch);
    StickerParam p;
    p.size = 0.5f;
    p.direction = look * glm::vec3(0, 0, -1);
    p.angle = float(c.angle);
    p.rotateFromNadir = c.fromNadir;
    p.image = PngAsset(Opaque(SmoothPicture(64, 64)));
    auto object = sticker(p, 1);
    auto cam = pinhole(look, fov, w, h);
    const cv::Mat out = drawThrough(cam.get(), w, h, Oryol::PassColor(0, 0, 0, 0));
    const cv::Rect box = DrawnBox(out, cv::Vec4b(0, 0, 0, 0));

    const glm::dmat3 toCamera = glm::transpose(glm::dmat3(glm::mat3_cast(look)));
    const glm::dmat3 m(glm::mat3(object->StickerMatrix()));
    const double th = std::tan(fov / 2);
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (double a : {-0.25, 0.25}) {
      for (double b : {-0.25, 0.25}) {
        const double sx = std::sin(b), sz = std::sin(a);
        const glm::dvec3 v = toCamera * (m * glm::dvec3(sx, -std::sqrt(1 - sx * sx - sz * sz), sz));
        const double px = (v.x / -v.z / (th * w / h) + 1) * 0.5 * w;
        const double py = (v.y / -v.z / th + 1) * 0.5 * h;
        x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
      }
    }
    EXPECT_NEAR(box.x, x0, 1.0);
    EXPECT_NEAR(box.x + box.width, x1, 1.0);
    EXPECT_NEAR(box.y, y0, 1.0);
    EXPECT_NEAR(box.y + box.height, y1, 1.0);
    scene->RemoveChild(object);
  }
}

// The pinhole of a perspective camera at the centre: directions to pixel
// positions of the read-back (x right, y up from the bottom row's edge).
class PinholeProjector : public orxrender::SphereSceneFeature {
 public:
  PinholeProjector(const glm::quat& look, double fov, int w, int h)
      : toCamera(glm::transpose(glm::dmat3(glm::mat3_cast(look)))), th(std::tan(fov / 2)), w(w), h(h) {}
  bool PointToDirection(const glm::vec2&, glm::vec3&) override { return false; }
  bool DirectionToPoint(const glm::vec3& d, glm::vec2& point) override {
    const glm::dvec3 v = toCamera * glm::dvec3(d);
    if (v.z >= 0) return false;
    point = glm::vec2(float((v.x / -v.z / (th * w / h) + 1) * 0.5 * w), float((v.y / -v.z / th + 1) * 0.5 * h));
    return true;
  }

 private:
  glm::dmat3 toCamera;
  double th;
  int w, h;
};

// The sticker feature's screen rectangle of a sphere sticker (through the
// view's own pinhole) is the drawn sticker's box within a pixel.
TEST_F(StickerObjects, FeatureScreenRectIsTheDrawnBox) {
  const int w = 400, h = 300;
  const double fov = 60 * kPi / 180;
  const struct {
    double yaw, pitch;
  } cases[] = {{0, 0}, {0.5, 0.3}, {-1.2, -0.4}, {2.8, 0.6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.yaw << " " << c.pitch);
    const glm::quat look = Looking(c.yaw, c.pitch);
    PinholeProjector projector(look, fov, w, h);
    orxrender::StickerFeatureImpl feature(&projector, 1);
    StickerParam p;
    p.size = 0.5f;
    p.direction = look * glm::vec3(0, 0, -1);
    p.image = PngAsset(Opaque(SmoothPicture(64, 64)));
    auto object = sticker(p, 1);
    auto cam = pinhole(look, fov, w, h);
    const cv::Rect box = DrawnBox(drawThrough(cam.get(), w, h, Oryol::PassColor(0, 0, 0, 0)), cv::Vec4b(0, 0, 0, 0));
    glm::vec4 rect;
    ASSERT_TRUE(feature.GetStickerScreenRect(p, rect));
    EXPECT_NEAR(box.x, rect.x, 1.0);
    EXPECT_NEAR(box.y, rect.y, 1.0);
    EXPECT_NEAR(box.width, rect.z, 1.0);
    EXPECT_NEAR(box.height, rect.w, 1.0);
    scene->RemoveChild(object);
  }
}

// Mirrored, a sticker straight ahead of the view (the sphere patch through
// the pinhole) or at the middle of the panorama (the flattened one, whose
// sticker-space x axis is mirrored) is the horizontal flip of the unmirrored
// one.
TEST_F(StickerObjects, MirroredStickerIsTheFlip) {
  const int w = 320, h = 320;
  auto cam = pinhole(glm::quat(1, 0, 0, 0), 40 * kPi / 180, w, h);
  for (int kind : {1, 0}) {
    SCOPED_TRACE(kind);
    StickerParam p;
    p.size = 0.5f;
    p.direction = glm::vec3(0, 0, -1);
    p.image = PngAsset(Opaque(SmoothPicture(96, 96)));
    auto object = sticker(p, kind);
    auto draw = [&] {
      return kind == 1 ? drawThrough(cam.get(), w, h, Oryol::PassColor(0, 0, 0, 0))
                       : drawPass(2048, 1024, Oryol::PassColor(0, 0, 0, 0));
    };
    const cv::Mat plain = draw();
    object->SetMirror(true);
    EXPECT_TRUE(object->GetMirror());
    const cv::Mat mirrored = draw();
    cv::Mat flipped;
    cv::flip(plain, flipped, 1);
    EXPECT_GT(MaxRgbDifference(plain, mirrored), 40.0);
    EXPECT_LE(MaxRgbDifference(mirrored, flipped), 4.0);
    scene->RemoveChild(object);
  }
}

// Colour = source * alpha + background * (1 - alpha); the target's alpha
// stays the background's.
TEST_F(StickerObjects, BlendsOverTheBackground) {
  const int w = 200, h = 200;
  const cv::Vec4b colour(90, 30, 200, 0);  // B, G, R
  const Oryol::PassColor clear(40 / 255.f, 80 / 255.f, 160 / 255.f, 100 / 255.f);
  auto cam = pinhole(glm::quat(1, 0, 0, 0), 60 * kPi / 180, w, h);
  for (int kind : {1, 0}) {
    for (int alpha : {255, 128, 0}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " alpha " << alpha);
      cv::Mat image(16, 16, CV_8UC4, cv::Scalar(colour[0], colour[1], colour[2], alpha));
      StickerParam p;
      p.size = 0.5f;
      p.direction = glm::vec3(0, 0, -1);
      p.image = PngAsset(image);
      auto object = sticker(p, kind);
      // The sphere patch at the view's centre; the flattened one at the
      // panorama pixel of (0, 0, -1): polar pi/2, azimuth pi.
      const bool sphere = kind == 1;
      const cv::Mat out = sphere ? drawThrough(cam.get(), w, h, clear) : shown(drawPass(w * 2, w, clear));
      const cv::Vec4b px = sphere ? out.at<cv::Vec4b>(h / 2, w / 2) : out.at<cv::Vec4b>(w / 2, w);
      const double a = alpha / 255.0;
      const double rgb[3] = {200, 30, 90}, bg[3] = {40, 80, 160};
      for (int k = 0; k < 3; k++) EXPECT_NEAR(px[k], rgb[k] * a + bg[k] * (1 - a), 2.0) << k;
      EXPECT_NEAR(px[3], 100, 1.0);
      scene->RemoveChild(object);
    }
  }
}

// The flattened sticker on the equator: its centre lands at the panorama
// pixel of its direction, turned by the view transform about +Y when one is
// set; pixels more than half the size away in longitude or latitude are
// background; the centre row and column reach half the size.
TEST_F(StickerObjects, FlatStickerSitsAtItsDirection) {
  const int w = 2048, h = 1024;
  const struct {
    double phi, width, turn;
  } cases[] = {{kPi, 0.5, 0.0}, {kPi / 3, 0.3, 0.0}, {-2.0, 0.8, 0.0}, {kPi, 0.5, 0.7}, {1.0, 0.4, -2.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.phi << " " << c.turn);
    StickerParam p;
    p.size = float(c.width);
    p.direction = glm::vec3(Direction(kPi / 2, c.phi));
    p.image = PngAsset(cv::Mat(32, 32, CV_8UC4, cv::Scalar(255, 255, 255, 255)));
    auto object = sticker(p, 0);
    if (c.turn != 0.0) object->SetTransform(glm::rotate(glm::mat4(1.0f), float(c.turn), glm::vec3(0, 1, 0)));
    const cv::Mat out = shown(drawPass(w, h, Oryol::PassColor(0, 0, 0, 0)));
    const cv::Rect box = DrawnBox(out, cv::Vec4b(0, 0, 0, 0));
    // A right-handed turn about +Y by t moves azimuth phi to phi - t
    // (Direction(pi/2, phi) = (-sin phi, 0, cos phi)).
    double u = (c.phi - c.turn) / (2 * kPi);
    u -= std::floor(u);
    const double cx = u * w, cy = 0.5 * h;
    const double halfW = c.width / 2 / (2 * kPi) * w, halfH = c.width / 2 / kPi * h;
    EXPECT_NEAR(box.x, cx - halfW, 1.5);
    EXPECT_NEAR(box.x + box.width, cx + halfW, 1.5);
    EXPECT_NEAR(box.y, cy - halfH, 1.5);
    EXPECT_NEAR(box.y + box.height, cy + halfH, 1.5);
    EXPECT_GT(out.at<cv::Vec4b>(int(cy), int(cx))[0], 250);
    scene->RemoveChild(object);
  }
}

// A small flattened sticker seen through a pinhole (cv::remap of the
// panorama) is the sphere patch seen through the same pinhole, away from the
// rim (the two kinds bound the sticker slightly differently).
TEST_F(StickerObjects, FlatStickerSeenThroughAPinholeIsTheSpherePatch) {
  const int pw = 2048, ph = 1024, w = 240, h = 240;
  const double fov = 20 * kPi / 180, theta = 1.2, phi = 2.3;
  const glm::dvec3 d = Direction(theta, phi);
  StickerParam p;
  p.size = 0.25f;
  p.direction = glm::vec3(d);
  p.angle = 0.4f;
  p.image = PngAsset(Opaque(SmoothPicture(128, 128)));
  auto flat = sticker(p, 0);
  const cv::Mat panorama = shown(drawPass(pw, ph, Oryol::PassColor(0, 0, 0, 0)));
  scene->RemoveChild(flat);
  auto patch = sticker(p, 1);
  // A view whose -Z is the direction.
  const glm::quat look = glm::rotation(glm::vec3(0, 0, -1), glm::vec3(d));
  auto cam = pinhole(look, fov, w, h);
  const cv::Mat view = drawThrough(cam.get(), w, h, Oryol::PassColor(0, 0, 0, 0));

  const glm::dmat3 turn(glm::mat3_cast(look));
  const double th = std::tan(fov / 2);
  cv::Mat mapX(h, w, CV_32FC1), mapY(h, w, CV_32FC1);
  for (int r = 0; r < h; r++) {
    for (int col = 0; col < w; col++) {
      const glm::dvec3 ray = glm::normalize(turn * glm::dvec3((2 * (col + 0.5) / w - 1) * th, (2 * (r + 0.5) / h - 1) * th, -1));
      const double t = std::acos(std::clamp(ray.y, -1.0, 1.0));
      double f = std::atan2(-ray.x, ray.z);
      if (f < 0) f += 2 * kPi;
      mapX.at<float>(r, col) = float(f / (2 * kPi) * pw - 0.5);
      mapY.at<float>(r, col) = float(t / kPi * ph - 0.5);
    }
  }
  cv::Mat expected;
  cv::remap(panorama, expected, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_WRAP);
  // Inside both, three pixels from the rim.
  cv::Mat a = DrawnMask(view) & DrawnMask(expected);
  cv::erode(a, a, cv::Mat(), cv::Point(-1, -1), 3);
  EXPECT_GT(cv::countNonZero(a), w * h / 8);
  EXPECT_LE(MaxRgbDifference(view, expected, a), 6.0);
}

// A sticker whose program cannot be made (the context's shader pool is
// full) answers -1 from its set-up, for both kinds.
TEST_F(StickerObjects, AProgramThatCannotBeMadeFailsTheSetUp) {
  int made = 0;
  for (; made < 4096; ++made) {
    Oryol::ShaderSetup filler = orxrender::NormalProgram::Setup();
    filler.Locator = Oryol::Locator(("pool filler " + std::to_string(made)).c_str());
    if (!gfx->CreateResource(filler).IsValid()) break;
  }
  ASSERT_LT(made, 4096);
  for (int kind : {1, 0}) {
    SCOPED_TRACE(kind);
    StickerParam p;
    p.id = 10 + kind;
    p.size = 0.5f;
    p.direction = glm::vec3(0, 0, -1);
    auto object = std::make_shared<StickerRenderObject>(1.0f, p, kind, "sticker" + std::to_string(p.id));
    scene->AddChild(object);
    objects.push_back(object);
    EXPECT_EQ(scene->Init(ctx), -1);
    EXPECT_EQ(object->InitResult(), -1);
  }
}

}  // namespace
}  // namespace orxrender_test
