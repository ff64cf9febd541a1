#pragma once
// The offscreen renderer's GL tests with the object kit's frames: a render
// model drawn by a renderer of its own for one frame group and read back
// into a sample of the asked pixel format.
#include <functional>
#include <memory>
#include <vector>

#include "Base/MediaTextureGroup.h"
#include "RenderModel/RenderModel.h"
#include "RenderObject/tests/object_kit.h"
#include "Renderer/OffscreenRender.h"
#include "av_toolbox/media_sample.h"

namespace orxrender_test {

class OffscreenTest : public ObjectTest {
 protected:
  // The frames (one media texture each, linear filtering as a decoder's
  // frames get) through `model` on a w x h renderer that reads back with
  // the OpenGL reader into a sample of `format`; `prepare` sees the model on
  // the renderer before the frame. Null when the read-back failed.
  std::shared_ptr<cor::MediaSample> renderSample(const std::shared_ptr<orxrender::RenderModel>& model,
                                                 const std::vector<std::shared_ptr<AVFrame>>& frames, int w, int h,
                                                 AVPixelFormat format = AV_PIX_FMT_RGBA,
                                                 const std::function<void()>& prepare = {}, bool nearest = true) {
    auto render = std::make_shared<orxrender::OffscreenRender>(w, h, true);
    render->SetPreferOryolTextureReader(true);
    render->Init(ctx);
    EXPECT_EQ(render->ResolvePixelFormat({int(format)}), int(format));
    render->SetRootRenderModel(model);
    if (prepare) prepare();
    std::vector<std::shared_ptr<cor::MediaSample>> samples;
    std::vector<std::shared_ptr<orxrender::MediaTexture>> textures;
    for (const auto& f : frames) {
      samples.push_back(SampleOf(f));
      textures.push_back(upload(f, nearest));
    }
    std::shared_ptr<cor::MediaSample> sample;
    if (!textures.empty() && textures.back()) {
      render->UpdateFrameGroup(std::make_shared<orxrender::MediaTextureGroup>(
          std::make_shared<cor::VideoSampleGroup>(samples, std::vector<std::shared_ptr<cor::MediaSample>>{}),
          textures));
      sample = cor::NewMediaSampleWithFrame(cor::NewVideoFrame(w, h, format, 32));
      if (!render->RenderToSample(sample)) sample.reset();
    }
    render->Deinit();
    return sample;
  }

  // renderSample into RGBA, as a CV_8UC4 picture (empty on failure).
  cv::Mat renderRgba(const std::shared_ptr<orxrender::RenderModel>& model,
                     const std::vector<std::shared_ptr<AVFrame>>& frames, int w, int h,
                     const std::function<void()>& prepare = {}, bool nearest = true) {
    const auto sample = renderSample(model, frames, w, h, AV_PIX_FMT_RGBA, prepare, nearest);
    if (!sample) return {};
    const AVFrame* f = sample->GetFrame().get();
    return cv::Mat(h, w, CV_8UC4, f->data[0], size_t(f->linesize[0])).clone();
  }
};

}  // namespace orxrender_test
