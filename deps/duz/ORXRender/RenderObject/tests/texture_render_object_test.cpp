// The texture render object and the flat plane object on real GL: frames
// made from a BGR picture, uploaded as RGB and as NV12 and I420 (planes made
// by libyuv) through the loaders, drawn on the plane into an offscreen pass
// and read back, against OpenCV (cvtColor of the same planes, flip, rotate,
// resize) and the blend formula; the binding rules, the draw sequence and
// the filtering box size.
#include "RenderObject/PlaneRenderObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <libyuv.h>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/frame.h>
}

#include "Base/MediaTexture.h"
#include "Engine/Base/Camera.h"
#include "Media/ColorFormat.h"
#include "Media/FrameTextureData.h"
#include "Source/tests/log_lines.h"
#include "av_toolbox/frame_util.h"
#include "object_kit.h"

namespace orxrender_test {
namespace {

using namespace orxrender;
using Oryol::Camera;

constexpr double kPi = kObjectPi;

// A plane whose draws and texture count the test sees.
class ProbePlane : public PlaneRenderObject {
 public:
  explicit ProbePlane(ImageLayout layout = ImageLayout()) : PlaneRenderObject(1.0f, 1.0f, layout, "PlaneRenderObject") {}
  int32_t TextureCount() override { return count; }
  void PrepareRender(Camera* camera, bool fresh) override {
    prepared.push_back(fresh);
    PlaneRenderObject::PrepareRender(camera, fresh);
  }
  void SetTextureRotation(float degrees) { textureRotation = degrees; }
  int32_t count = 1;
  std::vector<bool> prepared;
};

// A child that counts its renders.
class CountingChild : public Oryol::RenderObject {
 public:
  CountingChild() : RenderObject("child", glm::vec3(0, 1, 0)) {}
  int32_t Render(Camera*) override {
    renders++;
    return 0;
  }
  int32_t SetupResources() override { return 0; }
  int renders = 0;
};

class TextureObjects : public ObjectTest {
 protected:
  // Draws a frame on a plane and returns the pass as shown, top row first
  // (the read-back flipped). The loaders mark their frames for the vertical
  // flip (decoded rows run top-down); `flip` 0 or 1 overrides the mark.
  cv::Mat drawFrame(const std::shared_ptr<AVFrame>& frame, ImageLayout layout = ImageLayout(), int flip = -1,
                    float rotation = 0.0f, const Oryol::PassColor& clear = Oryol::PassColor(0, 0, 0, 0)) {
    auto plane = add(std::make_shared<ProbePlane>(layout));
    auto texture = upload(frame);
    if (!texture) return cv::Mat();
    EXPECT_TRUE(texture->GetFlipVertical());
    if (flip >= 0) texture->SetFlipVertical(flip == 1);
    texture->SetRotation(rotation);
    held.push_back(texture);
    EXPECT_TRUE(plane->UpdateMediaTextures(frameOf({texture}), 0.5));
    const cv::Mat out = drawPass(frame->width, frame->height, clear);
    EXPECT_EQ(plane->prepared.size(), 1u);
    scene->RemoveChild(plane);
    return shown(out);
  }

};

// Drawn 1:1, the pass shows the picture: RGB within 1 level, NV12 and I420
// within 2 of OpenCV's conversion of the same planes.
TEST_F(TextureObjects, PlaneShowsTheFrameInEveryFormat) {
  const cv::Mat pic = SmoothPicture(160, 96);
  const struct {
    const char* kind;
    std::string format;
    double tolerance;
  } cases[] = {{"RGB", "RGB", 1.0}, {"NV12", "NV12", 2.0}, {"I420", "YUV", 2.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const Frame f = MakeFrame(pic, c.kind);
    ASSERT_TRUE(f.frame);
    auto texture = upload(f.frame);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetFormatName(), c.format);
    const cv::Mat out = drawFrame(f.frame);
    ASSERT_FALSE(out.empty());
    EXPECT_LE(MaxRgbDifference(out, f.expected), c.tolerance);
    if (std::string(c.kind) != "RGB") {
      // The conversion is no accident of the pictures: the planes really hold YUV.
      EXPECT_LE(MaxRgbDifference(f.expected, BgrToRgba(pic)), 12.0);
    }
  }
}

// The frame's vertical flip and its rotations about the texture centre
// equal cv::flip and cv::rotate of the picture: without the flip mark the
// picture shows upside down, and a rotation turns it clockwise.
TEST_F(TextureObjects, FlipAndRotationsFollowTheFrame) {
  const cv::Mat pic = SmoothPicture(96, 96);
  const Frame f = MakeFrame(pic, "RGB");
  const struct {
    int flip;
    float rotation;
    std::function<cv::Mat(const cv::Mat&)> expected;
  } cases[] = {
      {0, 0.0f, [](const cv::Mat& m) { cv::Mat o; cv::flip(m, o, 0); return o; }},
      {1, 0.0f, [](const cv::Mat& m) { return m; }},
      {-1, 90.0f, [](const cv::Mat& m) { cv::Mat o; cv::rotate(m, o, cv::ROTATE_90_CLOCKWISE); return o; }},
      {-1, 180.0f, [](const cv::Mat& m) { cv::Mat o; cv::rotate(m, o, cv::ROTATE_180); return o; }},
      {-1, 270.0f, [](const cv::Mat& m) { cv::Mat o; cv::rotate(m, o, cv::ROTATE_90_COUNTERCLOCKWISE); return o; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.flip) + " " + std::to_string(c.rotation));
    const cv::Mat out = drawFrame(f.frame, ImageLayout(), c.flip, c.rotation);
    EXPECT_LE(MaxRgbDifference(out, c.expected(f.expected)), 1.0);
  }
}

// Layout 4 shows the right half of a side-by-side picture over the whole
// quad, as cv::resize (bilinear) stretches it.
TEST_F(TextureObjects, RightHalfLayoutStretchesTheRightHalf) {
  const int w = 192, h = 96;
  const Frame f = MakeFrame(SmoothPicture(w, h), "RGB");
  const cv::Mat out = drawFrame(f.frame, ImageLayout::RIGHT_HALF);
  cv::Mat expected;
  cv::resize(f.expected(cv::Rect(w / 2, 0, w / 2, h)), expected, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
  EXPECT_LE(MaxRgbDifference(out, expected), 3.0);
}

// A half-transparent frame over a cleared pass: c = s a + d (1 - a) for the
// colour and a = a a + d_a (1 - a) for the alpha.
TEST_F(TextureObjects, SemiTransparentFramesBlendOverTheTarget) {
  const int w = 64, h = 48;
  cv::Mat bgra;
  cv::cvtColor(SmoothPicture(w, h), bgra, cv::COLOR_BGR2BGRA);
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) bgra.at<cv::Vec4b>(r, c)[3] = uint8_t(40 + 170 * c / (w - 1));
  }
  const Frame f = MakeFrame(bgra, "RGBA");
  const double clear[4] = {0.2, 0.4, 0.6, 1.0};
  const cv::Mat out = drawFrame(f.frame, ImageLayout(), -1, 0.0f, Oryol::PassColor(0.2f, 0.4f, 0.6f, 1.0f));
  double worst = 0;
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      const cv::Vec4b s = f.expected.at<cv::Vec4b>(r, c);
      const cv::Vec4b o = out.at<cv::Vec4b>(r, c);
      const double a = s[3] / 255.0;
      for (int k = 0; k < 3; k++) worst = std::max(worst, std::abs(o[k] - (s[k] * a + 255 * clear[k] * (1 - a))));
      worst = std::max(worst, std::abs(o[3] - (s[3] * a + 255 * clear[3] * (1 - a))));
    }
  }
  EXPECT_LE(worst, 1.5);
}

// An "OES" frame has no program here: refused with its message, every
// fragment slot invalid afterwards and nothing drawn from the old binding.
// A frame of mixed formats is refused and keeps the old binding.
TEST_F(TextureObjects, RefusedFramesAndTheirMessages) {
  auto plane = add(std::make_shared<ProbePlane>());
  EXPECT_TRUE(plane->HasPipeline("RGB") && plane->HasPipeline("NV12") && plane->HasPipeline("YUV"));
  EXPECT_FALSE(plane->HasPipeline("OES"));
  const cv::Mat pic = SmoothPicture(32, 16);
  auto rgb = upload(MakeFrame(pic, "RGB").frame);
  auto nv12 = upload(MakeFrame(pic, "NV12").frame);
  auto yuv = upload(MakeFrame(pic, "I420").frame);
  ASSERT_TRUE(rgb && nv12 && yuv);
  held = {rgb, nv12, yuv};

  // What each format binds: the image, and its chroma planes by "_sub0" and
  // "_sub1" (slots of the NormalProgram family: image, its planes, then the
  // second image).
  const struct {
    std::shared_ptr<MediaTexture> texture;
    std::vector<Oryol::Id> slots;
  } binds[] = {{rgb, {rgb->GetTexture()}},
               {nv12, {nv12->GetTexture(), nv12->GetSubPlaneTexture(0)}},
               {yuv, {yuv->GetTexture(), yuv->GetSubPlaneTexture(0), yuv->GetSubPlaneTexture(1)}}};
  for (const auto& b : binds) {
    SCOPED_TRACE(b.texture->GetFormatName());
    ASSERT_TRUE(plane->UpdateMediaTextures(frameOf({b.texture}), 1.0));
    EXPECT_EQ(plane->GetTextureFormat(), b.texture->GetFormatName());
    const Oryol::DrawState& ds = plane->GetDrawState();
    for (size_t i = 0; i < 16; i++) {
      EXPECT_EQ(ds.FSTexture[i], i < b.slots.size() ? b.slots[i] : Oryol::Id::InvalidId()) << i;
    }
  }

  // Mixed formats: refused, the YUV binding stays.
  {
    LogLines log;
    EXPECT_FALSE(plane->UpdateMediaTextures(frameOf({rgb, nv12}), 2.0));
    EXPECT_EQ(Only(log.Take(), 'E'), std::vector<std::string>{"E texture frames has different format"});
    EXPECT_EQ(plane->GetTextureFormat(), "YUV");
    EXPECT_EQ(plane->GetDrawState().FSTexture[2], yuv->GetSubPlaneTexture(1));
  }

  // An external texture.
  std::vector<std::unique_ptr<STex>> natives;
  natives.push_back(std::make_unique<STex>(0, Oryol::TextureType::TextureExternal, 0));
  natives.push_back(std::make_unique<STex>(0, Oryol::TextureType::TextureExternal, 0));
  auto external = std::make_shared<TextureFrame>(std::move(natives), 32, 16, NV12_VIDEO, 2, 0, false, false);
  auto oes = std::make_shared<MediaTexture>(gfx, 32, 16, external, Oryol::Id::InvalidId());
  ASSERT_EQ(oes->GetFormatName(), "OES");
  held.push_back(oes);
  {
    LogLines log;
    EXPECT_FALSE(plane->UpdateMediaTextures(frameOf({oes}), 3.0));
    EXPECT_EQ(Only(log.Take(), 'E'),
              std::vector<std::string>{"E current render object PlaneRenderObject not support texture frame format: OES"});
  }
  for (const Oryol::Id& id : plane->GetDrawState().FSTexture) EXPECT_FALSE(id.IsValid());
  plane->prepared.clear();
  drawPass(32, 16);
  EXPECT_TRUE(plane->prepared.empty());
  // Binding by name needs a format with a program.
  {
    LogLines log;
    EXPECT_FALSE(plane->BindTexture(1, "samplerImage", rgb->GetTexture()));
    EXPECT_EQ(Only(log.Take(), 'E'),
              std::vector<std::string>{"E can't bind texture: samplerImage, texture render object: PlaneRenderObject "
                                       "not support texture format: OES"});
  }
  ASSERT_TRUE(plane->UpdateMediaTextures(frameOf({yuv}), 4.0));
  {
    LogLines log;
    EXPECT_FALSE(plane->BindTexture(1, "samplerImageLeft", rgb->GetTexture()));
    EXPECT_TRUE(plane->BindTexture(1, "samplerImage_sub1", nv12->GetTexture()));
    EXPECT_EQ(Only(log.Take(), 'E'),
              std::vector<std::string>{"E can't bind texture: samplerImageLeft, texture symbol not found"});
  }
  EXPECT_EQ(plane->GetDrawState().FSTexture[2], nv12->GetTexture());
}

// Two textures wanted, one given: refused with the counts and nothing bound.
TEST_F(TextureObjects, TooFewTexturesAreRefusedWithTheCounts) {
  auto plane = std::make_shared<ProbePlane>();
  plane->count = 2;
  add(plane);
  EXPECT_EQ(plane->TextureNames(), (std::vector<std::string>{"samplerImage", "samplerImageRight"}));
  EXPECT_EQ(plane->TextureIndices("RGB"), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(plane->TextureIndices("YUV"), (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(plane->TextureIndicesSubPlane("YUV", 1), (std::vector<int32_t>{2, 5}));
  EXPECT_TRUE(plane->TextureIndicesSubPlane("RGB", 0).empty());
  auto rgb = upload(MakeFrame(SmoothPicture(32, 16), "RGB").frame);
  held = {rgb};
  LogLines log;
  EXPECT_FALSE(plane->UpdateMediaTextures(frameOf({rgb}), 1.0));
  EXPECT_EQ(Only(log.Take(), 'E'), std::vector<std::string>{"E required texture count: 2, current have: 1"});
  for (const Oryol::Id& id : plane->GetDrawState().FSTexture) EXPECT_FALSE(id.IsValid());
  drawPass(32, 16);
  EXPECT_TRUE(plane->prepared.empty());
}

// A second pass of the same frame draws again with newFrame false; a texture
// that died before the pass suppresses the draw, the children still render.
TEST_F(TextureObjects, DrawSequenceAcrossPassesAndExpiredTextures) {
  auto plane = add(std::make_shared<ProbePlane>());
  auto child = std::make_shared<CountingChild>();
  plane->AddChild(child);
  const Frame f = MakeFrame(SmoothPicture(32, 16), "RGB");
  auto texture = upload(f.frame);
  ASSERT_TRUE(plane->UpdateMediaTextures(frameOf({texture}), 1.0));
  const cv::Mat first = drawPass(32, 16);
  const cv::Mat second = drawPass(32, 16);
  EXPECT_LE(MaxRgbDifference(shown(first), f.expected), 1.0);

  EXPECT_EQ(plane->prepared, (std::vector<bool>{true, false}));
  EXPECT_LE(MaxRgbDifference(shown(second), f.expected), 1.0);
  EXPECT_EQ(child->renders, 2);
  texture.reset();  // the frame source let the frame go
  const cv::Mat third = drawPass(32, 16);
  EXPECT_EQ(plane->prepared.size(), 2u);
  EXPECT_EQ(child->renders, 3);
  EXPECT_EQ(cv::countNonZero(third.reshape(1)), 0);
}

// The box size: a fixed size whatever the camera; the orthographic form
// |top - bottom| / zoom / 2 x the texture side over the viewport height, in
// integers; nothing without an orthographic camera or a viewport.
TEST_F(TextureObjects, FilteringBoxSize) {
  auto plane = add(std::make_shared<ProbePlane>());
  auto perspective = std::make_shared<Oryol::PerspectiveCamera>(1.0f, 1.0f, "p", glm::vec3(0, 1, 0));
  const glm::quat rolled = glm::angleAxis(float(kPi / 2), glm::vec3(0, 0, 1));
  const glm::quat nearlyRolled = glm::angleAxis(float(80 * kPi / 180), glm::vec3(0, 0, 1));
  const struct {
    const char* what;
    float fixed;
    Camera* camera;
    float zoom;
    float rotation;
    glm::quat orientation;
    int viewportHeight;
    float expected;
  } cases[] = {
      {"fixed size", 3.0f, nullptr, 1, 0, glm::quat(1, 0, 0, 0), 0, 3.0f},
      {"fixed size, any camera", 3.0f, camera.get(), 1, 0, glm::quat(1, 0, 0, 0), 720, 3.0f},
      {"orthographic", 0, camera.get(), 1, 0, glm::quat(1, 0, 0, 0), 720, 2.0f},
      {"zoomed", 0, camera.get(), 2, 0, glm::quat(1, 0, 0, 0), 720, 1.0f},
      {"texture turned 90", 0, camera.get(), 1, 90, glm::quat(1, 0, 0, 0), 720, 1.0f},
      {"camera rolled 90", 0, camera.get(), 1, 0, rolled, 720, 1.0f},
      {"camera rolled 80", 0, camera.get(), 1, 0, nearlyRolled, 720, 2.0f},
      {"smaller than a pixel", 0, camera.get(), 1, 0, glm::quat(1, 0, 0, 0), 4000, 0.0f},
      {"no camera", 0, nullptr, 1, 0, glm::quat(1, 0, 0, 0), 720, 0.0f},
      {"perspective camera", 0, perspective.get(), 1, 0, glm::quat(1, 0, 0, 0), 720, 0.0f},
      {"no viewport", 0, camera.get(), 1, 0, glm::quat(1, 0, 0, 0), 0, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    plane->SetFixedFilteringBoxSize(c.fixed);
    plane->SetTextureRotation(c.rotation);
    camera->SetZoom(c.zoom);
    camera->SetQuaternion(c.orientation);
    scene->SetViewport(0, 0, 1280, c.viewportHeight);
    scene->OnBeforeRenderPass(c.camera, glm::vec4(0, 0, 1280, c.viewportHeight));
    EXPECT_EQ(plane->GetCurrentCamera(), c.camera);
    EXPECT_EQ(plane->GetFilteringBoxSize(1000, 2000), glm::vec2(c.expected));
    scene->OnAfterRenderPass(c.camera);
    EXPECT_EQ(plane->GetCurrentCamera(), nullptr);
  }
}

// The object's own invariants end the program: an update before the
// pipelines exist, and a texture count without default texture names.
TEST(TextureObjectDeathTest, BrokenInvariantsAreFailedChecks) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(
      {
        ProbePlane plane;
        plane.UpdateMediaTextures(std::make_shared<FrameTextureData>(), 0.0);
      },
      "Check failed \\(!pipelineGroup_.empty\\(\\)\\).*Must call SetupPipelineGroup before render");
  EXPECT_DEATH(
      {
        ProbePlane plane;
        plane.count = 3;
        plane.TextureNames();
      },
      "texture render object: PlaneRenderObject no pre-defined texture name, require override TextureNames\\(\\)");
}

}  // namespace
}  // namespace orxrender_test
