// A frame through the offscreen renderer end to end: media textures of an
// equirectangular panorama, the plane model of that type and the RGBA
// read-back give the panorama back, in every frame format; the model's logo
// is flattened into the panorama at its direction; at four samples, filter
// passes that take only whole-pixel quads are single-sample and give the
// bytes of the multisampled passes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "Filters/FilterObject/LookFilters.h"
#include "Filters/FilterObject/SharpenFilters.h"
#include "RenderModel/PlaneRenderModels.h"
#include "RenderModel/SphereRenderModel.h"
#include "Renderer/SceneRenderer.h"
#include "Renderer/tests/offscreen_kit.h"
#include "Source/FisheyeResolve.h"
#include "Source/ImageAsset.h"
#include "Util/BaseCameraController.h"
#include "synthcam/synth_camera.h"

namespace {

using namespace orxrender_test;
using orxrender::OffscreenRender;
using orxrender::PlaneStitchingRenderModel;
using orxrender::RenderModelType;
using orxrender::SphereRenderModel;

using OffscreenModel = OffscreenTest;

RenderModelType EquiPlane() {
  RenderModelType type(RenderModelType::PLANE_EQUIRECTANGULAR);
  type.SetSlice(64);
  type.SetStack(32);
  return type;
}

TEST_F(OffscreenModel, EquirectangularPlaneReproducesThePanorama) {
  const cv::Mat pano = SmoothPicture(128, 64);
  for (const char* kind : {"RGB", "NV12", "I420"}) {
    SCOPED_TRACE(kind);
    const Frame f = MakeFrame(pano, kind);
    const cv::Mat got = renderRgba(std::make_shared<PlaneStitchingRenderModel>(EquiPlane()), {f.frame}, 128, 64);
    ASSERT_FALSE(got.empty());
    EXPECT_LE(MaxRgbDifference(got, f.expected), 2.0);
  }
}

// A white square logo of 0.6 rad at the nadir covers every direction within
// 0.3 rad of it (the bottom rows of the panorama) and nothing beyond its
// corners (0.3 sqrt 2 rad); the rest of the picture stays as it was.
TEST_F(OffscreenModel, LogoIsFlattenedIntoThePanoramaAtTheNadir) {
  const int w = 256, h = 128;
  std::vector<uint8_t> png;
  ASSERT_TRUE(cv::imencode(".png", cv::Mat(16, 16, CV_8UC4, cv::Scalar(255, 255, 255, 255)), png));
  const Frame f = MakeFrame(cv::Mat(h, w, CV_8UC3, cv::Scalar(40, 60, 80)), "RGB");
  auto model = std::make_shared<PlaneStitchingRenderModel>(EquiPlane());
  const cv::Mat got = renderRgba(model, {f.frame}, w, h, [&] {
    model->SetLogoImage(std::make_shared<orxrender::ImageAsset>(png));
    model->SetLogoSize(0.6f);
    model->SetLogoEnabled(true);
  });
  ASSERT_FALSE(got.empty());
  // The read-back's first row is the panorama's top (the plane keeps the
  // picture's first row first, as the test above shows).
  const int inner = int(h * 0.3 / kObjectPi);                 // rows within 0.3 rad of the nadir
  const int outer = int(h * 0.3 * std::sqrt(2.0) / kObjectPi);  // rows the corners reach
  for (int r = h - inner + 1; r < h; ++r) {
    for (int c = 0; c < w; ++c) ASSERT_GE(got.at<cv::Vec4b>(r, c)[0], 250) << r << " " << c;
  }
  EXPECT_LE(MaxRgbDifference(got.rowRange(0, h - outer - 2), f.expected.rowRange(0, h - outer - 2)), 2.0);
}

class OffscreenMultisampled : public OffscreenTest {
 protected:
  OffscreenMultisampled() { sampleCount = 4; }
};

// Every byte of the sample's planes (rows without their padding).
std::string PlaneBytes(const std::shared_ptr<cor::MediaSample>& sample) {
  const AVFrame* f = sample->GetFrame().get();
  const bool yuv = f->format == AV_PIX_FMT_YUV420P;
  std::string bytes;
  for (int p = 0; p < (yuv ? 3 : 1); ++p) {
    const int rowBytes = yuv ? (p == 0 ? f->width : f->width / 2) : f->width * 4;
    const int rows = yuv && p > 0 ? f->height / 2 : f->height;
    for (int r = 0; r < rows; ++r)
      bytes.append(reinterpret_cast<const char*>(f->data[p]) + size_t(r) * f->linesize[p],
                   rowBytes);
  }
  return bytes;
}

// The export's kind of picture, a stitched sphere (here seen from outside)
// with the export's sharpness, at four samples: where the
// last filter draws whole-pixel quads over the whole main pass, the main pass
// is single-sample, and so are the chain's passes that such a filter fills;
// the scene keeps its four samples. Each case is drawn again with those
// passes multisampled (as before single-sample filter passes) and every byte
// of the RGBA and of the YUV 4:2:0 read-back (the export's) is the same.
TEST_F(OffscreenMultisampled, WholePixelFilterPassesAreSingleSampleWithTheSameBytes) {
  ASSERT_EQ(gfx->GfxSetup().SampleCount, 4);
  const int w = 480, h = 320;
  synthcam::Options o;
  std::string error;
  auto cam = synthcam::SynthCamera::Create(o, error);
  ASSERT_TRUE(cam) << error;
  const Frame lenses = MakeFrame(cam->RenderFrame(0), "RGB");
  RenderModelType type(RenderModelType::SPHERE_STITCHING);
  type.SetFisheyeModel(ZedeVazurozaRer::Func::ResolveFisheyeModel(synthcam::kDefaultOffset));
  type.SetDynamicVertex(true);
  const auto sharpness = [] {
    auto f = std::make_shared<orxrender::SharpnessFilter>();
    f->SetSharpness(0.2777778f);
    return std::shared_ptr<orxrender::FilterObject>(f);
  };
  const auto copy = [] {
    return std::shared_ptr<orxrender::FilterObject>(std::make_shared<orxrender::OriginFilter>());
  };
  const struct {
    const char* what;
    std::vector<std::shared_ptr<orxrender::FilterObject>> filters;
    bool region;      // a render region stretched over the target
    int mainSamples;  // the main pass's samples with single-sample filter passes
    // The scene pool's free passes afterwards with them: multisampled (the
    // scene's among them), single-sample.
    int multisampled, singleSample;
  } cases[] = {
      {"the export's sharpness", {sharpness()}, false, 1, 1, 0},
      {"sharpness twice", {sharpness(), sharpness()}, false, 1, 1, 1},
      {"sharpness, then a copy", {sharpness(), copy()}, false, 4, 1, 1},
      {"a copy, then sharpness", {copy(), sharpness()}, false, 1, 2, 0},
      {"sharpness over a render region", {sharpness()}, true, 1, 1, 0},
      {"no filter", {}, false, 4, 0, 0},
  };
  // The first case's and the last case's bytes per format: the sharpness
  // filter changes the picture (it has detail, and the filter drew).
  std::string sharpened[2], plain[2];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const AVPixelFormat format : {AV_PIX_FMT_RGBA, AV_PIX_FMT_YUV420P}) {
      SCOPED_TRACE(int(format));
      const int f = format == AV_PIX_FMT_RGBA ? 0 : 1;
      std::string bytes[2];
      for (const bool single : {true, false}) {
        SCOPED_TRACE(single);
        auto model = std::make_shared<SphereRenderModel>(type);
        model->SetFilters(c.filters);
        OffscreenRender render(w, h, true);
        render.SetPreferOryolTextureReader(true);
        render.Init(ctx);
        EXPECT_EQ(render.ResolvePixelFormat({int(format)}), int(format));
        render.GetSceneRenderer()->SetSingleSampleFilterPasses(single);
        if (c.region) render.SetRenderRegion(40.0f, 30.0f, 400.0f, 260.0f);
        render.SetRootRenderModel(model);
        orxrender::BaseCameraController& view = *model->GetCameraController();
        view.SetDistance(2.5f);
        view.SetFov(float(70.0 * kObjectPi / 180.0));
        view.SetYaw(float(30.0 * kObjectPi / 180.0));
        render.UpdateFrameGroup(std::make_shared<orxrender::MediaTextureGroup>(
            std::make_shared<cor::VideoSampleGroup>(
                std::vector<std::shared_ptr<cor::MediaSample>>{SampleOf(lenses.frame)},
                std::vector<std::shared_ptr<cor::MediaSample>>{}),
            std::vector<std::shared_ptr<orxrender::MediaTexture>>{upload(lenses.frame, false)}));
        const auto sample = cor::NewMediaSampleWithFrame(cor::NewVideoFrame(w, h, format, 32));
        EXPECT_TRUE(render.RenderToSample(sample));
        bytes[single ? 0 : 1] = PlaneBytes(sample);
        EXPECT_EQ(render.GetMainPassSampleCount(), single ? c.mainSamples : 4);
        int multisampled = 0, singleSample = 0;
        for (const auto& p : render.GetSceneRenderer()->GetScenePassPool()->FreePasses()) {
          (p.textureSetup.SampleCount == 1 ? singleSample : multisampled)++;
        }
        EXPECT_EQ(singleSample, single ? c.singleSample : 0);
        EXPECT_EQ(multisampled, c.multisampled + (single ? 0 : c.singleSample));
        render.Deinit();
      }
      ASSERT_EQ(bytes[0].size(), bytes[1].size());
      EXPECT_TRUE(bytes[0] == bytes[1]);
      if (&c == &cases[0]) sharpened[f] = bytes[0];
      if (c.filters.empty()) plain[f] = bytes[0];
    }
  }
  for (int f = 0; f < 2; ++f) {
    EXPECT_EQ(sharpened[f].size(), plain[f].size());
    EXPECT_FALSE(sharpened[f] == plain[f]);
  }
}

}  // namespace
