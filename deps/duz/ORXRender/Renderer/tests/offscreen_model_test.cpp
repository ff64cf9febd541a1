// A frame through the offscreen renderer end to end: media textures of an
// equirectangular panorama, the plane model of that type and the RGBA
// read-back give the panorama back, in every frame format.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Base/MediaTextureGroup.h"
#include "RenderModel/PlaneRenderModels.h"
#include "RenderObject/tests/object_kit.h"
#include "Renderer/OffscreenRender.h"
#include "av_toolbox/media_sample.h"

namespace {

using namespace orxrender_test;
using orxrender::MediaTextureGroup;
using orxrender::OffscreenRender;
using orxrender::PlaneStitchingRenderModel;
using orxrender::RenderModelType;

using OffscreenModel = ObjectTest;

TEST_F(OffscreenModel, EquirectangularPlaneReproducesThePanorama) {
  const int w = 128, h = 64;
  const cv::Mat pano = SmoothPicture(w, h);
  for (const char* kind : {"RGB", "NV12", "I420"}) {
    SCOPED_TRACE(kind);
    auto render = std::make_shared<OffscreenRender>(w, h, true);
    render->SetPreferOryolTextureReader(true);
    render->Init(ctx);
    RenderModelType type(RenderModelType::PLANE_EQUIRECTANGULAR);
    type.SetSlice(64);
    type.SetStack(32);
    render->SetRootRenderModel(std::make_shared<PlaneStitchingRenderModel>(type));
    const Frame f = MakeFrame(pano, kind);
    auto texture = upload(f.frame);
    ASSERT_TRUE(texture);
    auto group = std::make_shared<MediaTextureGroup>(
        std::make_shared<cor::VideoSampleGroup>(std::vector<std::shared_ptr<cor::MediaSample>>{SampleOf(f.frame)},
                                                std::vector<std::shared_ptr<cor::MediaSample>>{}),
        std::vector<std::shared_ptr<orxrender::MediaTexture>>{texture});
    render->UpdateFrameGroup(group);
    auto sample = cor::NewMediaSampleWithFrame(cor::NewVideoFrame(w, h, AV_PIX_FMT_RGBA, 32));
    ASSERT_TRUE(render->RenderToSample(sample));
    const AVFrame* out = sample->GetFrame().get();
    const cv::Mat got(h, w, CV_8UC4, out->data[0], size_t(out->linesize[0]));
    EXPECT_LE(MaxRgbDifference(got, f.expected), 2.0);
    render->Deinit();
  }
}

}  // namespace
