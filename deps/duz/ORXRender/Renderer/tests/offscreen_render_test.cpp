// The offscreen renderer on real GL: read-back into samples, size changes,
// the lifecycle, the reader's pixel formats, sub-pass accumulation and the
// root model's watermark. The root model is a type-14 plane model, which
// draws only the clear colour, so every expected picture is a known colour.
#include "Renderer/OffscreenRender.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "Filters/FilterObject/LookFilters.h"
#include "Filters/FilterObject/WatermarkFilter.h"
#include "RenderModel/PlaneRenderModels.h"
#include "Source/tests/log_lines.h"
#include "av_toolbox/frame_util.h"
#include "av_toolbox/media_sample.h"
#include "gl_program_fixture.h"

namespace {

using orxrender::OffscreenRender;
using orxrender::PlaneStitchingRenderModel;
using orxrender::RenderModelType;

std::shared_ptr<orxrender::RenderModel> ClearModel() {
  return std::make_shared<PlaneStitchingRenderModel>(RenderModelType(RenderModelType::PLANE_14));
}

std::shared_ptr<cor::MediaSample> RgbaSample(int w, int h) {
  return cor::NewMediaSampleWithFrame(cor::NewVideoFrame(w, h, AV_PIX_FMT_RGBA, 32));
}

// Largest channel distance of every pixel of the RGBA sample from c.
int MaxDistance(const std::shared_ptr<cor::MediaSample>& sample, const cv::Vec4b& c) {
  const AVFrame* f = sample->GetFrame().get();
  int worst = 0;
  for (int r = 0; r < f->height; ++r) {
    const uint8_t* row = f->data[0] + size_t(r) * f->linesize[0];
    for (int x = 0; x < f->width * 4; ++x) worst = std::max(worst, std::abs(int(row[x]) - int(c[x % 4])));
  }
  return worst;
}

using OffscreenRenderGl = orxrender_test::GLProgramTest;

TEST_F(OffscreenRenderGl, RendersReadsAndFollowsItsLifecycle) {
  auto render = std::make_shared<OffscreenRender>(32, 16, true);
  render->SetClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  render->SetPreferOryolTextureReader(true);
  render->Init(ctx);
  render->SetRootRenderModel(ClearModel());
  EXPECT_TRUE(render->GetRootRenderModel()->IsInited());

  // An empty sample draws and reads nothing.
  EXPECT_TRUE(render->RenderToSample(nullptr));
  auto sample = RgbaSample(32, 16);
  ASSERT_TRUE(render->RenderToSample(sample));
  EXPECT_LE(MaxDistance(sample, cv::Vec4b(51, 102, 153, 255)), 1);

  // The reader's choice, in the caller's order.
  const struct {
    std::vector<int> requested;
    int chosen;
  } formats[] = {
      {{AV_PIX_FMT_RGBA}, AV_PIX_FMT_RGBA},        {{AV_PIX_FMT_BGRA, AV_PIX_FMT_YUV420P}, AV_PIX_FMT_YUV420P},
      {{AV_PIX_FMT_CUDA, AV_PIX_FMT_NV12}, AV_PIX_FMT_NV12}, {{AV_PIX_FMT_VIDEOTOOLBOX}, -1},
      {{}, -1},
  };
  for (const auto& c : formats) EXPECT_EQ(render->ResolvePixelFormat(c.requested), c.chosen);

  // A size change rebuilds the target and logs once.
  orxrender_test::LogLines log;
  for (int i = 0; i < 2; ++i) {
    auto big = RgbaSample(48, 24);
    const int w = 48, h = 24;
    const bool noWatermark = false;
    ASSERT_TRUE(render->RenderToSample(big, w, h, noWatermark, nullptr));
    EXPECT_LE(MaxDistance(big, cv::Vec4b(51, 102, 153, 255)), 1);
  }
  int changes = 0;
  for (const std::string& l : log.Take()) changes += l.find("render w/h change from-to w (32,48) h(16,24)") != std::string::npos;
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(render->GetWidth(), 48);

  // Deinit twice, then Init again.
  render->Deinit();
  EXPECT_FALSE(render->GetRootRenderModel());
  render->Deinit();
  render->Init(ctx);
  render->SetRootRenderModel(ClearModel());
  auto again = RgbaSample(48, 24);
  EXPECT_TRUE(render->RenderToSample(again));
  EXPECT_LE(MaxDistance(again, cv::Vec4b(51, 102, 153, 255)), 1);
  render->Deinit();
}

// Weight 1.0 starts a frame from that sub-frame; 0.5 then mixes the next in.
TEST_F(OffscreenRenderGl, SubPassesAverageTheirFrames) {
  auto render = std::make_shared<OffscreenRender>(32, 16, true);
  render->SetPreferOryolTextureReader(true);
  render->Init(ctx);
  render->SetRootRenderModel(ClearModel());
  const int w = 32, h = 16;
  const bool noWatermark = true;
  for (int frame = 0; frame < 2; ++frame) {
    render->SetClearColor(0.8f, 0.0f, 0.4f, 1.0f);
    ASSERT_TRUE(render->RenderSubPass(w, h, 1.0f, noWatermark, nullptr));
    render->SetClearColor(0.0f, 0.8f, 0.0f, 1.0f);
    auto sample = RgbaSample(w, h);
    ASSERT_TRUE(render->RenderSubPass(w, h, 0.5f, noWatermark, sample));
    EXPECT_LE(MaxDistance(sample, cv::Vec4b(102, 102, 51, 255)), 2) << frame;
  }
  // A lone full-weight sub-frame is that frame alone: nothing of the last
  // frame's accumulation is left.
  render->SetClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  auto sample = RgbaSample(w, h);
  ASSERT_TRUE(render->RenderSubPass(w, h, 1.0f, noWatermark, sample));
  EXPECT_LE(MaxDistance(sample, cv::Vec4b(0, 0, 255, 255)), 1);
  render->Deinit();
}

TEST_F(OffscreenRenderGl, WatermarkOfTheRootModel) {
  auto render = std::make_shared<OffscreenRender>(32, 16, true);
  render->Init(ctx);
  auto marked = ClearModel();
  auto watermark = std::make_shared<orxrender::WatermarkFilter>();
  watermark->SetDisable(true);
  marked->SetFilters({std::make_shared<orxrender::OriginFilter>(), watermark});
  orxrender_test::LogLines log;
  render->SetRootRenderModel(marked);
  std::vector<std::string> errors;
  for (const std::string& l : orxrender_test::Only(log.Take(), 'E')) {
    if (l.find("watermark") != std::string::npos) errors.push_back(l);
  }
  EXPECT_EQ(errors, std::vector<std::string>{"E  default watermark disable is true, force to false"});
  EXPECT_EQ(render->GetWatermarkFilter(), watermark);
  EXPECT_FALSE(watermark->IsDisabled());  // drawn by default
  render->SetWatermarkDisable(true);
  EXPECT_TRUE(watermark->IsDisabled());
  // A model without a watermark drops the old model's.
  render->SetRootRenderModel(ClearModel());
  EXPECT_FALSE(render->GetWatermarkFilter());
  render->SetWatermarkDisable(false);
  EXPECT_TRUE(watermark->IsDisabled());
  render->Deinit();
}

TEST_F(OffscreenRenderGl, ProgrammingErrorsStopTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        OffscreenRender r(8, 8, true);
        r.Init(ctx);
      },
      "destruct without deinit");
  EXPECT_DEATH(
      {
        OffscreenRender r(8, 8, true);
        r.Init(ctx);
        r.RenderToSample(nullptr);
      },
      "rootRenderModel_");
  EXPECT_DEATH(
      {
        OffscreenRender r(8, 8, true);
        r.ResolvePixelFormat({AV_PIX_FMT_RGBA});
      },
      "inited_");
}

}  // namespace
