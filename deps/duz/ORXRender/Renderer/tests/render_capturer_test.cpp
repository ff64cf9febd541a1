// The render capturer on real GL: a plane model showing a test picture
// captured into RGBA and NV12 frames (against the picture and
// cv::cvtColor), the frame count, the capture shown in the live pass
// (against cv::resize), and the requests that cannot give a frame.
#include "Renderer/HybridRenderCapturer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "RenderModel/PlaneRenderModels.h"
#include "RenderObject/tests/object_kit.h"
#include "Renderer/SceneRenderer.h"
#include "Source/tests/log_lines.h"

namespace orxrender_test {
namespace {

using orxrender::HybridRenderCapturer;
using orxrender::SnapShotRequest;

class RenderCapturer : public ObjectTest {
 protected:
  void SetUp() override {
    ObjectTest::SetUp();
    pool = std::make_unique<Oryol::RenderPassPool>(ctx, 1);
    livePass = pool->Obtain(kLiveW, kLiveH, true, false, 0);
    live.Init(ctx, &livePass);
  }
  void TearDown() override {
    model.reset();
    live.Cleanup();
    pool->Recycle(livePass);
    pool.reset();
    ObjectTest::TearDown();
  }
  // A plane model showing the picture (its RGBA form in `expected`).
  void showPicture(const cv::Mat& bgr) {
    const Frame f = MakeFrame(bgr, "RGB");
    expected = f.expected;
    held.push_back(upload(f.frame));
    model = std::make_shared<orxrender::PlaneRenderModel>(orxrender::RenderModelType(orxrender::RenderModelType::PLANE));
    model->Init(ctx);
    model->UpdateMediaTextures({frameOf({held.back()})}, 0.0);
  }
  cv::Mat rgbaOf(const std::shared_ptr<AVFrame>& f) {
    return cv::Mat(f->height, f->width, CV_8UC4, f->data[0], size_t(f->linesize[0]));
  }

  static constexpr int kLiveW = 480, kLiveH = 270;
  std::unique_ptr<Oryol::RenderPassPool> pool;
  Oryol::PooledPass livePass;
  orxrender::SceneRenderer live;
  std::shared_ptr<orxrender::PlaneRenderModel> model;
  cv::Mat expected;
};

// A snapshot: one RGBA frame equal to the picture, then the capturer is
// done; the live pass shows the captured picture.
TEST_F(RenderCapturer, SnapshotReadsThePictureAndShowsIt) {
  showPicture(SmoothPicture(1920, 1080));
  std::vector<std::shared_ptr<AVFrame>> frames;
  HybridRenderCapturer capturer(SnapShotRequest(1920, 1080, [&](const std::shared_ptr<AVFrame>& f) { frames.push_back(f); }));
  EXPECT_FALSE(capturer.IsInitialised());
  capturer.Init(ctx);
  ASSERT_TRUE(capturer.IsInitialised());
  EXPECT_TRUE(capturer.IsActive());
  capturer.OnRender(glm::vec4(0, 0, kLiveW, kLiveH), &live, model);
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_TRUE(frames[0]);
  EXPECT_EQ(frames[0]->format, AV_PIX_FMT_RGBA);
  EXPECT_EQ(frames[0]->width, 1920);
  EXPECT_EQ(frames[0]->height, 1080);
  EXPECT_LE(MaxRgbDifference(rgbaOf(frames[0]), expected), 1.0);
  EXPECT_FALSE(capturer.IsActive());
  Target shownTarget;
  shownTarget.pass = livePass.pass;
  shownTarget.texture = livePass.texture;
  shownTarget.width = kLiveW;
  shownTarget.height = kLiveH;
  const cv::Mat preview = shown(ReadTarget(gfx, shownTarget));
  cv::Mat small;
  cv::resize(expected, small, cv::Size(kLiveW, kLiveH), 0, 0, cv::INTER_AREA);
  EXPECT_GE(RgbPsnr(preview, small, cv::Mat(small.size(), CV_8U, cv::Scalar(255))), 30.0);
}

// A count of 3: three callbacks in three frames, active until the third.
TEST_F(RenderCapturer, FrameCountThreeGivesThreeFrames) {
  showPicture(SmoothPicture(64, 32));
  int calls = 0;
  SnapShotRequest request(64, 32, [&](const std::shared_ptr<AVFrame>& f) { calls += f ? 1 : 100; });
  request.frameCount = 3;
  HybridRenderCapturer capturer(request);
  capturer.Init(ctx);
  for (int i = 1; i <= 3; ++i) {
    capturer.OnRender(glm::vec4(0, 0, kLiveW, kLiveH), &live, model);
    EXPECT_EQ(calls, i);
    EXPECT_EQ(capturer.IsActive(), i < 3);
  }
}

// The first format the reader lacks (BGRA), the second (NV12) it reads: Y
// and the chroma of each 2 x 2 block as cv::cvtColor gives them (the block's
// chroma from its lower left pixel of the picture, as the read-back takes it).
TEST_F(RenderCapturer, ReadsTheFirstSupportedFormat) {
  const int w = 128, h = 64;
  showPicture(SmoothPicture(w, h));
  std::shared_ptr<AVFrame> got;
  SnapShotRequest request(w, h, [&](const std::shared_ptr<AVFrame>& f) { got = f; });
  request.pixelFormats = {AV_PIX_FMT_BGRA, AV_PIX_FMT_NV12};
  HybridRenderCapturer capturer(request);
  capturer.Init(ctx);
  capturer.OnRender(glm::vec4(0, 0, kLiveW, kLiveH), &live, model);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->format, AV_PIX_FMT_NV12);
  cv::Mat rgb, blocks(h, w, CV_8UC3), yuv, yuvBlocks;
  cv::cvtColor(expected, rgb, cv::COLOR_RGBA2RGB);
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) blocks.at<cv::Vec3b>(r, c) = rgb.at<cv::Vec3b>(r | 1, c & ~1);
  }
  cv::cvtColor(rgb, yuv, cv::COLOR_RGB2YUV_I420);
  cv::cvtColor(blocks, yuvBlocks, cv::COLOR_RGB2YUV_I420);
  double worstY = 0, worstUv = 0;
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      worstY = std::max(worstY, std::abs(double(got->data[0][r * got->linesize[0] + c]) - yuv.at<uint8_t>(r, c)));
    }
  }
  const uint8_t* u = yuvBlocks.ptr(h);
  const uint8_t* v = u + (w / 2) * (h / 2);
  for (int r = 0; r < h / 2; r++) {
    for (int c = 0; c < w / 2; c++) {
      const uint8_t* uv = got->data[1] + r * got->linesize[1] + 2 * c;
      worstUv = std::max(worstUv, std::abs(double(uv[0]) - u[r * (w / 2) + c]));
      worstUv = std::max(worstUv, std::abs(double(uv[1]) - v[r * (w / 2) + c]));
    }
  }
  EXPECT_LE(worstY, 2.0);
  EXPECT_LE(worstUv, 2.0);
}

// No frame can be made: no supported format, a CUDA format without an
// allocator, an allocator that gives none. The callback gets an empty frame
// (never one of undefined content), with one E line, and the count goes on.
TEST_F(RenderCapturer, NoFrameGivesAnEmptyFrame) {
  showPicture(SmoothPicture(32, 16));
  const struct {
    std::vector<int32_t> formats;
    bool allocator;   // the default allocator kept
    bool givesNone;   // an allocator that makes nothing
  } cases[] = {
      {{AV_PIX_FMT_BGRA}, true, false},
      {{AV_PIX_FMT_CUDA, AV_PIX_FMT_BGRA}, false, false},
      {{AV_PIX_FMT_RGBA}, true, true},
  };
  for (const auto& c : cases) {
    LogLines log;
    int calls = 0;
    std::shared_ptr<AVFrame> got = cor::NewVideoFrame(2, 2, AV_PIX_FMT_RGBA, 1);
    SnapShotRequest request(32, 16, [&](const std::shared_ptr<AVFrame>& f) {
      got = f;
      calls++;
    });
    request.pixelFormats = c.formats;
    if (!c.allocator) request.frameAllocator = nullptr;
    if (c.givesNone) request.frameAllocator = [](int, int, int) { return std::shared_ptr<AVFrame>(); };
    HybridRenderCapturer capturer(request);
    capturer.Init(ctx);
    capturer.OnRender(glm::vec4(0, 0, kLiveW, kLiveH), &live, model);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(got);
    EXPECT_EQ(Only(log.Take(), 'E').size(), 1u);
    EXPECT_FALSE(capturer.IsActive());
  }
}

}  // namespace
}  // namespace orxrender_test
