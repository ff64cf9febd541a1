// A frame through the offscreen renderer end to end: media textures of an
// equirectangular panorama, the plane model of that type and the RGBA
// read-back give the panorama back, in every frame format; the model's logo
// is flattened into the panorama at its direction.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "RenderModel/PlaneRenderModels.h"
#include "Renderer/tests/offscreen_kit.h"
#include "Source/ImageAsset.h"

namespace {

using namespace orxrender_test;
using orxrender::PlaneStitchingRenderModel;
using orxrender::RenderModelType;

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

}  // namespace
