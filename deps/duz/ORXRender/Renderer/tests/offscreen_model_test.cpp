// A frame through the offscreen renderer end to end: media textures of an
// equirectangular panorama, the plane model of that type and the RGBA
// read-back give the panorama back, in every frame format; the model's logo
// is flattened into the panorama at its direction.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "Base/MediaTextureGroup.h"
#include "RenderModel/PlaneRenderModels.h"
#include "RenderObject/tests/object_kit.h"
#include "Renderer/OffscreenRender.h"
#include "Source/ImageAsset.h"
#include "av_toolbox/media_sample.h"

namespace {

using namespace orxrender_test;
using orxrender::MediaTextureGroup;
using orxrender::OffscreenRender;
using orxrender::PlaneStitchingRenderModel;
using orxrender::RenderModelType;

class OffscreenModel : public ObjectTest {
 protected:
  // One frame of the picture (as a `kind` frame) through a plane stitching
  // model of the type on the renderer, read back as RGBA; `prepare` sees the
  // model before the frame. `expected` receives the frame's own RGBA form.
  cv::Mat renderPanorama(const RenderModelType& type, const cv::Mat& bgr, const char* kind, cv::Mat* expected = nullptr,
                         const std::function<void(PlaneStitchingRenderModel&)>& prepare = {}) {
    const int w = bgr.cols, h = bgr.rows;
    auto render = std::make_shared<OffscreenRender>(w, h, true);
    render->SetPreferOryolTextureReader(true);
    render->Init(ctx);
    auto model = std::make_shared<PlaneStitchingRenderModel>(type);
    render->SetRootRenderModel(model);
    if (prepare) prepare(*model);
    const Frame f = MakeFrame(bgr, kind);
    if (expected) *expected = f.expected;
    auto texture = upload(f.frame);
    cv::Mat out;
    if (texture) {
      auto group = std::make_shared<MediaTextureGroup>(
          std::make_shared<cor::VideoSampleGroup>(std::vector<std::shared_ptr<cor::MediaSample>>{SampleOf(f.frame)},
                                                  std::vector<std::shared_ptr<cor::MediaSample>>{}),
          std::vector<std::shared_ptr<orxrender::MediaTexture>>{texture});
      render->UpdateFrameGroup(group);
      auto sample = cor::NewMediaSampleWithFrame(cor::NewVideoFrame(w, h, AV_PIX_FMT_RGBA, 32));
      if (render->RenderToSample(sample)) {
        const AVFrame* frame = sample->GetFrame().get();
        out = cv::Mat(h, w, CV_8UC4, frame->data[0], size_t(frame->linesize[0])).clone();
      }
    }
    render->Deinit();
    return out;
  }
};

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
    cv::Mat expected;
    const cv::Mat got = renderPanorama(EquiPlane(), pano, kind, &expected);
    ASSERT_FALSE(got.empty());
    EXPECT_LE(MaxRgbDifference(got, expected), 2.0);
  }
}

// A white square logo of 0.6 rad at the nadir covers every direction within
// 0.3 rad of it (the bottom rows of the panorama) and nothing beyond its
// corners (0.3 sqrt 2 rad); the rest of the picture stays as it was.
TEST_F(OffscreenModel, LogoIsFlattenedIntoThePanoramaAtTheNadir) {
  const int w = 256, h = 128;
  const cv::Mat pano(h, w, CV_8UC3, cv::Scalar(40, 60, 80));
  std::vector<uint8_t> png;
  ASSERT_TRUE(cv::imencode(".png", cv::Mat(16, 16, CV_8UC4, cv::Scalar(255, 255, 255, 255)), png));
  cv::Mat expected;
  const cv::Mat got = renderPanorama(EquiPlane(), pano, "RGB", &expected, [&](PlaneStitchingRenderModel& model) {
    model.SetLogoImage(std::make_shared<orxrender::ImageAsset>(png));
    model.SetLogoSize(0.6f);
    model.SetLogoEnabled(true);
  });
  ASSERT_FALSE(got.empty());
  // The read-back's first row is the panorama's top (the plane keeps the
  // picture's first row first, as the test above shows).
  const int inner = int(h * 0.3 / kObjectPi);                 // rows within 0.3 rad of the nadir
  const int outer = int(h * 0.3 * std::sqrt(2.0) / kObjectPi);  // rows the corners reach
  for (int r = h - inner + 1; r < h; ++r) {
    for (int c = 0; c < w; ++c) ASSERT_GE(got.at<cv::Vec4b>(r, c)[0], 250) << r << " " << c;
  }
  EXPECT_LE(MaxRgbDifference(got.rowRange(0, h - outer - 2), expected.rowRange(0, h - outer - 2)), 2.0);
}

}  // namespace
