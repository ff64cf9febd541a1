// The export frame render on the offscreen renderer (under X): render and
// delivery sizes (the 4-column rounding, the frame-insertion border), the
// output formats, the refused widths, the steps that fail instead of
// encoding an empty frame, and the messages of the steps it does not render.
#include <gtest/gtest.h>

#include <RenderModel/PlaneRenderModels.h>
#include <RenderModel/RenderModelType.h>
#include <Renderer/OffscreenRender.h>
#include <Source/SequenceSource.h>
#include <av_toolbox/frame_util.h>
#include <av_toolbox/media_sample.h>
#include <exporter/MediaUnit.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "llog_testing/log_capture.h"
#include "project/rendering/export_render_base.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace atelier {
namespace {

using llog_testing::LogCapture;
using llog_testing::occurrences;

// Luma of column c of the test panorama: a steep ramp, so that a frame one
// column off differs by 3 levels everywhere but at the wrap.
int Luma(int c) { return 16 + (3 * c) % 219; }

std::shared_ptr<cor::MediaUnit> PanoramaUnit(int width, int height) {
  auto frame = cor::NewVideoFrame(width, height, AV_PIX_FMT_YUV420P, 32);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) frame->data[0][r * frame->linesize[0] + c] = static_cast<uint8_t>(Luma(c));
  }
  for (int p = 1; p < 3; ++p) {
    for (int r = 0; r < height / 2; ++r) std::memset(frame->data[p] + r * frame->linesize[p], 128, width / 2);
  }
  auto unit = std::make_shared<cor::MediaUnit>(cor::kMediaUnitVideo, 0);
  unit->samples.push_back(cor::NewMediaSampleWithFrame(frame));
  return unit;
}

// The smallest render: it makes a flat equirectangular model once and
// pushes and applies each unit's group.
class PanoramaRender : public ExportRenderBase {
 public:
  using ExportRenderBase::ExportRenderBase;
  bool UpdateSample(const std::shared_ptr<cor::MediaUnit>& unit) override {
    if (!initialized() && !Init()) return false;
    if (!offscreenRender_->GetRootRenderModel()) {
      orxrender::RenderModelType type(orxrender::RenderModelType::PLANE_EQUIRECTANGULAR);
      offscreenRender_->SetRootRenderModel(std::make_shared<orxrender::PlaneStitchingRenderModel>(type));
    }
    sequenceSource_->PushFrameGroup(std::make_shared<cor::VideoSampleGroup>(
        unit->samples, std::vector<std::shared_ptr<cor::MediaSample>>{}));
    while (!sequenceSource_->HasNewFrame()) std::this_thread::yield();
    sequenceSource_->Update();
    return true;
  }
};

std::shared_ptr<PersistentExportParam> Param(int width, int height, bool software, int encodingFormat = 0,
                                             bool padding = false) {
  auto param = std::make_shared<PersistentExportParam>();
  param->setResolution(width, height);
  param->encodingFormat = encodingFormat;
  param->slowMotionPadding = padding;
  auto info = std::make_shared<cor::ExporterInfo>();
  info->width = width;
  info->height = height;
  info->softwareEncoder = software;
  param->exporterInfo = info;
  return param;
}

const cor::MediaPosition kAt(0, 0, 0, 0);

TEST(ExportRender, AWidthOfRemainderTwoRendersFourMoreAndDeliversTheMiddleColumns) {
  // 1922 wide: the render is 1924 wide and the delivery is its columns 1 to
  // 1922. The panorama is made at the render size, so each delivered
  // column is panorama column + 1: closer to it than to its neighbours.
  PanoramaRender render(Param(1922, 962, true), nullptr);
  ASSERT_TRUE(render.UpdateSample(PanoramaUnit(1924, 962)));
  EXPECT_EQ(render.offscreenRender()->GetWidth(), 1924);
  EXPECT_EQ(render.offscreenRender()->GetHeight(), 962);
  std::shared_ptr<cor::MediaSample> out;
  ASSERT_EQ(render.RenderMediaSample(kAt, out, 0, cor::RenderHint{}), nullptr);
  ASSERT_NE(out, nullptr);
  const AVFrame* f = out->GetFrame().get();
  EXPECT_EQ(f->width, 1922);
  EXPECT_EQ(f->height, 962);
  EXPECT_EQ(f->format, AV_PIX_FMT_YUV420P);
  double error[3] = {0, 0, 0};
  int counted = 0;
  for (int r = 100; r < 862; r += 50) {
    for (int c = 2; c < 1918; ++c) {
      if ((3 * (c + 1)) % 219 < 9 || (3 * (c + 1)) % 219 > 210) continue;  // near the wrap of the ramp
      const int got = f->data[0][r * f->linesize[0] + c];
      for (int s = 0; s < 3; ++s) error[s] += std::abs(got - Luma(c + s));
      ++counted;
    }
  }
  ASSERT_GT(counted, 0);
  for (double& e : error) e /= counted;
  EXPECT_LT(error[1], 1.0) << "columns 1 to 1922 of the render";
  EXPECT_GT(error[0], 2.0);
  EXPECT_GT(error[2], 2.0);
  render.ClipFinished();
  EXPECT_EQ(render.offscreenRender(), nullptr);
}

TEST(ExportRender, SizesAndFormatsOfTheDeliveredFrames) {
  struct Case {
    const char* what;
    int width, height;
    bool software;
    int encodingFormat;
    bool padding;
    int renderWidth, renderHeight;
    int format;
    int matWidth, matHeight;
  };
  const std::vector<Case> cases = {
      {"plain software", 1920, 960, true, 0, false, 1920, 960, AV_PIX_FMT_YUV420P, 1920, 960},
      {"frame-insertion border", 1920, 1080, true, 0, true, 2112, 1272, AV_PIX_FMT_YUV420P, 2112, 1272},
      {"ProRes, software", 640, 320, true, 2, false, 640, 320, AV_PIX_FMT_UYVY422, 640, 320},
      {"ProRes, hardware", 640, 320, false, 2, false, 640, 320, AV_PIX_FMT_UYVY422, 640, 320},
      {"hardware encoding", 640, 320, false, 0, false, 640, 320, AV_PIX_FMT_NV12, 640, 320},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PanoramaRender render(Param(c.width, c.height, c.software, c.encodingFormat, c.padding), nullptr);
    ASSERT_TRUE(render.UpdateSample(PanoramaUnit(c.renderWidth, c.renderHeight)));
    EXPECT_EQ(render.offscreenRender()->GetWidth(), c.renderWidth);
    EXPECT_EQ(render.offscreenRender()->GetHeight(), c.renderHeight);
    std::shared_ptr<cor::MediaSample> out;
    ASSERT_EQ(render.RenderMediaSample(kAt, out, 0, cor::RenderHint{}), nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetFrame()->width, c.width);
    EXPECT_EQ(out->GetFrame()->height, c.height);
    EXPECT_EQ(out->GetFrame()->format, c.format) << av_get_pix_fmt_name(AVPixelFormat(out->GetFrame()->format));
    std::shared_ptr<cv::Mat> image;
    ASSERT_EQ(render.RenderToMat(kAt, image), nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->cols, c.matWidth) << "the border stays on the image of frame insertion";
    EXPECT_EQ(image->rows, c.matHeight);
    EXPECT_EQ(image->type(), CV_8UC3);
    // An image of frame insertion comes back as a frame of the output format.
    std::shared_ptr<cor::MediaSample> inserted;
    ASSERT_EQ(render.MatToMediaSample(inserted, nullptr, *image), nullptr);
    EXPECT_EQ(inserted->GetFrame()->width, c.matWidth);
    EXPECT_EQ(inserted->GetFrame()->format, c.format);
    render.ClipFinished();
  }
}

// The luma rows of a frame, without their padding.
std::vector<uint8_t> LumaRows(const AVFrame& f) {
  std::vector<uint8_t> rows;
  for (int r = 0; r < f.height; ++r) {
    const uint8_t* row = f.data[0] + r * f.linesize[0];
    rows.insert(rows.end(), row, row + f.width);
  }
  return rows;
}

// The software road renders into buffers it keeps across frames: a frame
// still held (by the encoder) is never drawn over, a released one is drawn
// into again, and each frame handed out is a fresh one whatever its last
// holder set on it; the picture is the one a new frame gets.
TEST(ExportRender, SoftwareFramesReuseOnlyReleasedBuffersAndStartWithFreshProperties) {
  PanoramaRender render(Param(640, 320, true), nullptr);
  const auto render1 = [&render](const std::shared_ptr<cor::MediaUnit>& unit) {
    std::shared_ptr<cor::MediaSample> out;
    EXPECT_TRUE(render.UpdateSample(unit));
    EXPECT_EQ(render.RenderMediaSample(kAt, out, 0, cor::RenderHint{}), nullptr);
    return out ? out->GetFrame() : nullptr;
  };
  auto flat = PanoramaUnit(640, 320);
  const AVFrame& lenses = *flat->samples.front()->GetFrame();
  for (int r = 0; r < 320; ++r) std::memset(lenses.data[0] + r * lenses.linesize[0], 200, 640);

  std::shared_ptr<AVFrame> first = render1(PanoramaUnit(640, 320));
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->format, AV_PIX_FMT_YUV420P);
  const std::vector<uint8_t> ramp = LumaRows(*first);
  EXPECT_NE(ramp, std::vector<uint8_t>(ramp.size(), ramp.front())) << "the ramp is rendered";
  // What an encoder marks on the frame it was given.
  first->pts = 1234;
  first->pict_type = AV_PICTURE_TYPE_I;
  const uint8_t* firstBuffer = first->data[0];

  const std::shared_ptr<AVFrame> second = render1(flat);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->data[0], firstBuffer) << "a held frame's buffers are not drawn into";
  EXPECT_EQ(LumaRows(*first), ramp) << "the held frame keeps its picture";
  EXPECT_NE(LumaRows(*second), ramp);

  first.reset();
  const std::shared_ptr<AVFrame> again = render1(PanoramaUnit(640, 320));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->data[0], firstBuffer) << "the released buffers are drawn into again";
  EXPECT_EQ(again->pts, AV_NOPTS_VALUE) << "the last holder's time stamp stays off";
  EXPECT_EQ(again->pict_type, AV_PICTURE_TYPE_NONE);
  EXPECT_EQ(LumaRows(*again), ramp) << "the same picture as in a new frame";
  render.ClipFinished();
}

TEST(ExportRender, OddWidthsAreRefusedWithTheWidth) {
  for (int width : {1921, 1923}) {
    PanoramaRender render(Param(width, 960, true), nullptr);
    ASSERT_TRUE(render.UpdateSample(PanoramaUnit(1924, 960)));
    LogCapture log;
    std::shared_ptr<cor::MediaSample> out;
    const auto error = render.RenderMediaSample(kAt, out, 0, cor::RenderHint{});
    ASSERT_NE(error, nullptr) << width;
    EXPECT_NE(error->desc.find(std::to_string(width)), std::string::npos) << error->desc;
    EXPECT_EQ(out, nullptr);
    std::shared_ptr<cv::Mat> image;
    EXPECT_NE(render.RenderToMat(kAt, image), nullptr);
    EXPECT_NE(log.text().find(std::to_string(width)), std::string::npos) << "an E line names the width";
    render.ClipFinished();
  }
}

TEST(ExportRender, StepsThatRenderNothingSaySo) {
  PanoramaRender render(Param(640, 320, true), nullptr);
  // Before a model: success, nothing rendered.
  {
    LogCapture log;
    std::shared_ptr<cor::MediaSample> out;
    EXPECT_EQ(render.RenderMediaSample(kAt, out, 0, cor::RenderHint{}), nullptr);
    EXPECT_EQ(out, nullptr);
    std::shared_ptr<cv::Mat> image;
    EXPECT_EQ(render.RenderToMat(kAt, image), nullptr);
    EXPECT_EQ(image, nullptr);
  }
  EXPECT_EQ(render.GetFrameInsertType(1000, 40, 40), 0);
  EXPECT_TRUE(render.UpdateDiscardedSample(kAt, PanoramaUnit(640, 320), 1.0, 1.0));
  {
    LogCapture log;
    ASSERT_TRUE(render.UpdateSample(PanoramaUnit(640, 320)));
    EXPECT_EQ(occurrences(log.text(), "failed to load CUDA runtime, disable cuda accel context for exporter~~~~"), 1u)
        << "no CUDA context: the render runs without interop";
  }
  LogCapture log;
  std::shared_ptr<cor::MediaSample> out;
  const auto turnBack = render.RenderTurnBackMediaSample(kAt, nullptr, out);
  ASSERT_NE(turnBack, nullptr);
  EXPECT_EQ(out, nullptr);
  const auto cut = render.RenderCutMediaSample(kAt, nullptr, kAt, nullptr, out);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(out, nullptr);
  render.WillRenderTurnBack(nullptr, nullptr, nullptr);
  render.EndCutRender(nullptr, nullptr, nullptr);
  cv::Mat image(16, 16, CV_8UC3, cv::Scalar::all(0));
  for (int i = 0; i < 5; ++i) render.ClipExtensionCVMatEnd(kAt, image, nullptr);
  // An empty image gives no frame: an error, not an empty sample.
  std::shared_ptr<cor::MediaSample> inserted;
  EXPECT_NE(render.MatToMediaSample(inserted, nullptr, cv::Mat()), nullptr);
  EXPECT_EQ(inserted, nullptr);
  const std::string& text = log.text();
  for (const char* line :
       {"ExportRenderBase::RenderTurnBackMediaSample NOT IMPLEMENTED", "ExportRenderBase::RenderCutMediaSample NOT IMPLEMENTED",
        "ExportRenderBase::WillRenderTurnBack() NOT IMPLEMENTED", "ExportRenderBase::EndCutRender NOT IMPLEMENTED",
        "ExportRenderBase::ClipExtensionCVMatEnd NOT IMPLEMENTED"}) {
    EXPECT_EQ(occurrences(text, line), 1u) << line << "\n" << text;
  }
  render.ClipFinished();
}

// The render binds its offscreen context on the thread of its first call;
// a later call from another thread is a programming error that ends the
// program with the check's message.
TEST(ExportRenderDeathTest, ACallFromAnotherThreadThanInitsEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        PanoramaRender render(Param(640, 320, true), nullptr);
        if (!render.UpdateSample(PanoramaUnit(640, 320))) std::abort();
        std::thread other([&render] {
          std::shared_ptr<cor::MediaSample> out;
          render.RenderMediaSample(kAt, out, 0, cor::RenderHint{});
        });
        other.join();
      },
      "the export render is used on another thread than its Init's");
}

}  // namespace
}  // namespace atelier

#include "project/rendering/default_frame_mapper.h"
#include "utilities/frame_conversion.h"

namespace atelier {
namespace {

TEST(DefaultFrameMapperTest, BgrImagesAndFramesOfTheStoredFormat) {
  DefaultFrameMapper mapper;
  EXPECT_EQ(mapper.GetPixelLayout(), 2) << "images pass the frame insertion unconverted";
  EXPECT_EQ(mapper.pixelFormat(), AV_PIX_FMT_YUV420P);
  cv::Mat image(64, 128, CV_8UC3);
  cv::randu(image, cv::Scalar::all(0), cv::Scalar::all(255));
  mapper.SetPixelFormat(0);
  const auto frame = mapper.MapCVMat2MediaSample(image);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->format, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(frame->width, 128);
  EXPECT_EQ(frame->height, 64);
  // The same planes as the application's own conversion.
  const auto reference = util::FrameConversion::matToFrame(image, AV_PIX_FMT_YUV420P);
  ASSERT_NE(reference, nullptr);
  for (int p = 0; p < 3; ++p) {
    const int rows = p == 0 ? 64 : 32, cols = p == 0 ? 128 : 64;
    for (int r = 0; r < rows; ++r) {
      ASSERT_EQ(std::memcmp(frame->data[p] + r * frame->linesize[p], reference->data[p] + r * reference->linesize[p], cols),
                0)
          << "plane " << p << " row " << r;
    }
  }
  const auto back = mapper.MapMediaSample2CVMat(frame);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->type(), CV_8UC3);
  EXPECT_EQ(back->size(), image.size());
  mapper.SetPixelFormat(AV_PIX_FMT_NV12);
  EXPECT_EQ(mapper.MapCVMat2MediaSample(image)->format, AV_PIX_FMT_NV12);
}

}  // namespace
}  // namespace atelier
