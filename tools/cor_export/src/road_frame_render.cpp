/*
 * Turns the unit last stored by UpdateSample into a frame for the encoder, either with the blend
 * plan (Stitch) or on an offscreen graphics context (EnsureGl and the rest of Draw). ChooseRoad
 * sets the flag that Draw branches on and that EncoderPixelFormat answers from, so it has to run
 * before either is used. The graphics objects and the plan are built by the first frame that needs
 * them, and ClipFinished ends the clip. Methods that return an error pointer return null on
 * success.
 */
#include "road_frame_render.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "Base/MediaTextureGroup.h"
#include "Engine/Offscreen/OffscreenEnv.h"
#include "Media/VideoTexture.h"
#include "RenderModel/PlaneRenderModels.h"
#include "RenderModel/RenderModelType.h"
#include "RenderModel/SphereRenderModel.h"
#include "Util/BaseCameraController.h"
#include "Renderer/OffscreenRender.h"
#include "Source/FisheyeResolve.h"
#include "Stabilization/SequenceStabilizer.h"
#include "av_toolbox/frame_util.h"
#include "av_toolbox/media_sample.h"
#include "exporter/component/component.h"
#include "llog/llog.h"

namespace cor_export {

namespace {

constexpr const char* kDomain = "cor_export render";

std::shared_ptr<cor::Error> Fail(const std::string& what) { return cor::MakeError(-1, kDomain, what); }

// The frame in another pixel format of the same size (swscale); empty when
// there is no such conversion.
std::shared_ptr<cor::MediaSample> ConvertTo(const AVFrame& f, AVPixelFormat format) {
  auto converted = cor::NewVideoFrame(f.width, f.height, format, 32);
  // Width and height stay the same, so the filter matters only where the two formats store chroma
  // at different resolutions.
  SwsContext* sws = sws_getContext(f.width, f.height, static_cast<AVPixelFormat>(f.format), f.width, f.height, format,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
  // Either allocation may have failed; sws_freeContext accepts null, so one branch serves both
  // cases.
  if (!sws || !converted) {
    sws_freeContext(sws);
    return nullptr;
  }
  sws_scale(sws, f.data, f.linesize, 0, f.height, converted->data, converted->linesize);
  sws_freeContext(sws);
  // sws_scale writes pixels only, so the timestamp has to be carried over by hand.
  converted->pts = f.pts;
  return cor::NewMediaSampleWithFrame(converted);
}

}  // namespace

// The graphics state of one clip. The textures and the render are initialised with the context of
// env, so env must outlive them.
struct RoadFrameRender::Gl {
  std::unique_ptr<Oryol::OffscreenEnv> env;
  std::unique_ptr<orxrender::OffscreenRender> render;
  std::unique_ptr<orxrender::VideoTexture> textures;
  std::shared_ptr<orxrender::RenderModel> model;

  // Spelled out because Deinit has to run before each object goes and the context must go last.
  // The null checks matter: when EnsureGl fails halfway, this runs on an object that may hold
  // nothing but env.
  ~Gl() {
    if (textures) textures->Deinit();
    textures.reset();
    if (render) render->Deinit();
    render.reset();
    model.reset();
    env.reset();
  }
};

RoadFrameRender::RoadFrameRender(RoadRenderSetup setup) : setup_(std::move(setup)) {}

// Defaulted here and not in the header, because unique_ptr can delete a Gl only where the type is
// complete.
RoadFrameRender::~RoadFrameRender() = default;

bool RoadFrameRender::ChooseRoad(const cor::RendererFacts& facts, std::string& note, std::string& error) {
  // A flat view stays the renderer's.
  cor::RoadPicture picture;
  picture.stabilised = setup_.stabilizer != nullptr;
  // The null test comes first, as the stabiliser is dereferenced on the right.
  picture.turnsWithinAFrame = setup_.stabilizer && cor::TurnsWithinAFrame(*setup_.stabilizer);
  if (setup_.flat) picture.notForPlan = "flat view";
  picture.dynamicStitch = setup_.dynamicStitch;
  cor::RoadChoice choice;
  // A refusal leaves chosen_ as it was, so a failed first call does not fix the road.
  if (!cor::ChooseExportRoad(picture, setup_.road, facts, choice, error)) return false;
  // Later calls still run the choice above and can still be refused, but their answer is dropped:
  // if the first call took the CPU road and a second would take the renderer, cpuRoad_ stays true.
  // A change here would also change EncoderPixelFormat in the middle of an export.
  if (!chosen_) {
    chosen_ = true;
    cpuRoad_ = choice.cpu;
    note = choice.note;
    LLOG(INFO) << "cor_export road: " << note;
  } else {
    note = cpuRoad_ ? "the CPU blend plan" : "the renderer";
  }
  return true;
}

std::shared_ptr<cor::Error> RoadFrameRender::Stitch(std::shared_ptr<cor::MediaSample>& out) {
  if (!current_ || current_->samples.empty() || !current_->samples[0] || !current_->samples[0]->GetFrame())
    return Fail("no frame to render");
  if (!plan_) {
    // The dynamic stitcher's seam as the renderer's model would have it.
    orxrender::RenderModelType type(orxrender::RenderModelType::PLANE_STITCHING);
    // The type only carries settings to PlanStitchingOf; no render model is made from it.
    useDynamicStitching(type);
    plan_ = std::make_unique<cor::PlanRoad>(setup_.offset, setup_.width, setup_.height, setup_.stabilizer,
                                            cor::PlanStitchingOf(type));
  }
  // Both roads go by the file time: the plan gets it as a number, while Draw puts it on the
  // sample.
  const double frameMs = cor::FileTimeMs(*current_->samples[0]);
  std::shared_ptr<AVFrame> panorama;
  std::string error;
  if (!plan_->Stitch(*current_->samples[0]->GetFrame(), frameMs, panorama, error)) return Fail(error);
  out = cor::NewMediaSampleWithFrame(panorama);
  // Draw comes here only on the CPU road, where h264 and hevc both want planar 4:2:0 and take the
  // panorama unconverted. Only prores goes on to the conversion.
  if (EncoderPixelFormat() == AV_PIX_FMT_YUV420P) return nullptr;
  out = ConvertTo(*panorama, EncoderPixelFormat());
  return out ? nullptr : Fail("no conversion to the encoder's format");
}

// Changes the type in place, so it must be called before a model or a plan is built from that
// type.
void RoadFrameRender::useDynamicStitching(orxrender::RenderModelType& type) const {
  if (!setup_.dynamicStitch) return;
  // The video stitch type on the render thread: every frame gets its own
  // maps before it is drawn.
  type.SetDynamicStitchType(2);
  type.SetAsync(false);
}

std::shared_ptr<cor::Error> RoadFrameRender::EnsureGl() {
  if (gl_) return nullptr;
  // Built in a local and moved to gl_ at the very end, so a failure at any step leaves gl_ null
  // and the next frame starts afresh.
  auto gl = std::make_unique<Gl>();
  gl->env = std::make_unique<Oryol::OffscreenEnv>();
  if (!gl->env->IsValid()) return Fail("no offscreen graphics context");
  const auto lens = ZedeVazurozaRer::UtilResolveFisheyeModel(setup_.offset);
  if (!lens) return Fail("the lens offset does not parse: " + setup_.offset);
  gl->render = std::make_unique<orxrender::OffscreenRender>(setup_.width, setup_.height, true);
  gl->render->Init(gl->env->GetAppContext());
  // Only one format is offered and any other answer is an error, since Draw allocates its frames
  // in exactly this format.
  if (gl->render->ResolvePixelFormat({ReadBackFormat()}) != ReadBackFormat()) return Fail("no read-back in the encoder's format");
  if (setup_.flat) {
    auto type = orxrender::RenderModelType::MakeSphereStitching(lens, true, orxrender::ImageLayout(0),
                                                                orxrender::RenderModelType::SPHERE_STRETCH);
    type.SetSlice(128);
    type.SetStack(64);
    useDynamicStitching(type);
    auto sphere = std::make_shared<orxrender::SphereRenderModel>(type);
    auto* view = sphere->GetCameraController().get();
    view->RunLocked([&] {
      // Seen from the sphere's centre: a pinhole view.
      view->SetDistance(0.0f);
      // The setup's angles are already radians and pass through unconverted; the default fov of
      // 1.5707964 is 90 degrees.
      view->SetYaw(setup_.yaw);
      view->SetPitch(setup_.pitch);
      view->SetFov(setup_.fov);
    });
    if (setup_.stabilizer) {
      sphere->SetStabilizer(setup_.stabilizer);
      sphere->SetStabilizerEnabled(true);
    }
    gl->model = sphere;
  } else {
    auto type = orxrender::RenderModelType::MakePlaneStitching(lens, true, orxrender::ImageLayout(0), 0);
    type.SetSlice(128);
    type.SetStack(64);
    useDynamicStitching(type);
    auto plane = std::make_shared<orxrender::PlaneStitchingRenderModel>(type);
    if (setup_.stabilizer) {
      plane->SetStabilizer(setup_.stabilizer);
      plane->SetStabilizerEnabled(true);
    }
    gl->model = plane;
  }
  gl->render->SetRootRenderModel(gl->model);
  gl->textures = std::make_unique<orxrender::VideoTexture>(false, 2);
  gl->textures->Init(gl->env->GetAppContext());
  gl_ = std::move(gl);
  return nullptr;
}

int32_t RoadFrameRender::GetFrameInsertType(double, double, double) { return 0; }

bool RoadFrameRender::UpdateSample(const std::shared_ptr<cor::MediaUnit>& unit) {
  // Stored even when null or empty, so after a false return Draw reports a missing frame instead
  // of drawing the previous one again.
  current_ = unit;
  return unit && !unit->samples.empty();
}

// Shared by RenderMediaSample and RenderToMat, which ignore the position they are given: the
// picture is whatever UpdateSample stored last. The CPU road leaves before EnsureGl, so it never
// makes a graphics context here.
std::shared_ptr<cor::Error> RoadFrameRender::Draw(std::shared_ptr<cor::MediaSample>& out) {
  if (cpuRoad_) return Stitch(out);
  if (auto err = EnsureGl()) return err;
  if (!current_ || current_->samples.empty() || !current_->samples[0]) return Fail("no frame to render");
  gl_->textures->PushSampleGroup(std::make_shared<cor::VideoSampleGroup>(
      // The renderer reads the stabiliser's time from the sample.
      std::vector<std::shared_ptr<cor::MediaSample>>{cor::SampleAtFileTime(current_->samples[0])},
      std::vector<std::shared_ptr<cor::MediaSample>>{}));
  if (!gl_->textures->PrepareAndCheckUpdate()) return Fail("the frame did not upload");
  gl_->render->UpdateFrameGroup(gl_->textures->Update());
  // A handful of frames in flight between here and the encoder.
  constexpr size_t kPool = 8;
  auto frame = cor::TakePooledVideoFrame(framePool_, setup_.width, setup_.height, ReadBackFormat(), kPool, nullptr);
  if (!frame) return Fail("no memory for the rendered frame");
  out = cor::NewMediaSampleWithFrame(frame);
  if (!gl_->render->RenderToSample(out)) return Fail("the rendered frame could not be read back");
  if (EncoderPixelFormat() == ReadBackFormat()) return nullptr;
  // The argument is evaluated before out is assigned, so the read-back frame stays alive while it
  // is converted.
  out = ConvertTo(*out->GetFrame(), EncoderPixelFormat());
  return out ? nullptr : Fail("no conversion to the encoder's format");
}

AVPixelFormat RoadFrameRender::ReadBackFormat() const {
  return setup_.codec == "h264" ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
}

// For h264 the answer depends on the road: NV12 from the renderer, planar 4:2:0 from the plan.
// Read before ChooseRoad, it can therefore differ from the format of the frames that follow.
AVPixelFormat RoadFrameRender::EncoderPixelFormat() const {
  if (setup_.codec == "prores") return AV_PIX_FMT_YUV422P10LE;
  // The blend plan writes planar 4:2:0, which both encoders take as it is.
  return cpuRoad_ ? AV_PIX_FMT_YUV420P : ReadBackFormat();
}

std::shared_ptr<cor::Error> RoadFrameRender::RenderMediaSample(const cor::MediaPosition&,
                                                               std::shared_ptr<cor::MediaSample>& out, int32_t,
                                                               const cor::RenderHint&) {
  return Draw(out);
}

std::shared_ptr<cor::Error> RoadFrameRender::RenderToMat(const cor::MediaPosition&, std::shared_ptr<cv::Mat>& out) {
  std::shared_ptr<cor::MediaSample> sample;
  if (auto err = Draw(sample)) return err;
  const AVFrame* f = sample->GetFrame().get();
  if (f->format != AV_PIX_FMT_NV12 && f->format != AV_PIX_FMT_YUV420P) {
    // The encoder's own format (ProRes): the planar read-back again.
    sample = ConvertTo(*f, AV_PIX_FMT_YUV420P);
    if (!sample) return Fail("no conversion to a picture");
    // The raw pointer belongs to the sample, which was just replaced, so it has to be fetched
    // again.
    f = sample->GetFrame().get();
  }
  // OpenCV takes 4:2:0 as one single-channel image half as tall again: a 1920x960 frame needs 1440
  // rows, 960 of luma and 480 of chroma.
  cv::Mat yuv(f->height * 3 / 2, f->width, CV_8UC1);
  // Copied row by row because linesize may include padding after the pixels.
  for (int y = 0; y < f->height; ++y) std::memcpy(yuv.ptr(y), f->data[0] + y * f->linesize[0], f->width);
  if (f->format == AV_PIX_FMT_NV12) {
    // An NV12 chroma row holds width / 2 pairs of U and V, so it is as many bytes long as a luma
    // row.
    for (int y = 0; y < f->height / 2; ++y)
      std::memcpy(yuv.ptr(f->height + y), f->data[1] + y * f->linesize[1], f->width);
  } else {
    // I420: the U rows, then the V rows, each half a row wide.
    uint8_t* dst = yuv.ptr(f->height);
    // Two chroma rows fill one row of the Mat, which works because a freshly allocated Mat has no
    // gaps between rows. At 1920x960, U takes rows 960 to 1199 and V rows 1200 to 1439.
    for (int p = 1; p <= 2; ++p) {
      for (int y = 0; y < f->height / 2; ++y, dst += f->width / 2)
        std::memcpy(dst, f->data[p] + y * f->linesize[p], f->width / 2);
    }
  }
  out = std::make_shared<cv::Mat>();
  cv::cvtColor(yuv, *out, f->format == AV_PIX_FMT_NV12 ? cv::COLOR_YUV2BGR_NV12 : cv::COLOR_YUV2BGR_I420);
  return nullptr;
}

std::shared_ptr<cor::Error> RoadFrameRender::MatToMediaSample(std::shared_ptr<cor::MediaSample>& out,
                                                              const std::shared_ptr<cor::MediaPosition>&,
                                                              const cv::Mat& image) {
  // 4:2:0 halves both dimensions, so odd sizes are turned away before cvtColor sees them.
  if (image.empty() || image.type() != CV_8UC3 || image.cols % 2 || image.rows % 2) return Fail("not a BGR image");
  cv::Mat i420;
  cv::cvtColor(image, i420, cv::COLOR_BGR2YUV_I420);
  if (EncoderPixelFormat() == AV_PIX_FMT_YUV420P) {
    auto planar = cor::NewVideoFrame(image.cols, image.rows, AV_PIX_FMT_YUV420P, 32);
    if (!planar) return Fail("no memory for a frame");
    const uint8_t* src = i420.ptr(0);
    // The source is packed as Y, U, V without padding, so src simply advances by each row's width,
    // while the destination follows its own linesize.
    for (int p = 0; p < 3; ++p) {
      const int w = p ? image.cols / 2 : image.cols, h = p ? image.rows / 2 : image.rows;
      for (int y = 0; y < h; ++y, src += w) std::memcpy(planar->data[p] + y * planar->linesize[p], src, w);
    }
    out = cor::NewMediaSampleWithFrame(planar);
    return nullptr;
  }
  auto f = cor::NewVideoFrame(image.cols, image.rows, AV_PIX_FMT_NV12, 32);
  for (int y = 0; y < image.rows; ++y) std::memcpy(f->data[0] + y * f->linesize[0], i420.ptr(y), image.cols);
  const uint8_t* u = i420.ptr(image.rows);
  // V starts right after the quarter-size U plane: 960 * 480 = 460800 bytes further on for a
  // 1920x960 image.
  const uint8_t* v = u + (image.cols / 2) * (image.rows / 2);
  for (int y = 0; y < image.rows / 2; ++y) {
    uint8_t* row = f->data[1] + y * f->linesize[1];
    // Interleaves the two planes: chroma sample x lands in bytes 2x (U) and 2x + 1 (V).
    for (int x = 0; x < image.cols / 2; ++x) {
      row[2 * x] = u[y * (image.cols / 2) + x];
      row[2 * x + 1] = v[y * (image.cols / 2) + x];
    }
  }
  out = cor::NewMediaSampleWithFrame(f);
  return nullptr;
}

// Nothing is drawn, so neither the stored unit nor the graphics context is needed. A frame already
// in the encoder's format is handed on as the same shared sample, not copied; planar frames for
// h264 on the renderer's road are converted to NV12.
std::shared_ptr<cor::Error> RoadFrameRender::RenderTurnBackMediaSample(const cor::MediaPosition&,
                                                                       const std::shared_ptr<cor::MediaSample>& in,
                                                                       std::shared_ptr<cor::MediaSample>& out) {
  const AVFrame* f = in && in->GetFrame() ? in->GetFrame().get() : nullptr;
  if (!f) return Fail("no cached frame");
  // The cache gives planar 4:2:0 back.
  out = f->format == EncoderPixelFormat() ? in : ConvertTo(*f, EncoderPixelFormat());
  return out ? nullptr : Fail("no conversion to the encoder's format");
}

// Afterwards Draw fails until UpdateSample stores a new unit, and EnsureGl would then build a new
// context. The plan is finished but kept, and the road choice stands.
void RoadFrameRender::ClipFinished() {
  current_.reset();
  gl_.reset();
  if (plan_) plan_->Finish("cor_export");
}

}  // namespace cor_export
