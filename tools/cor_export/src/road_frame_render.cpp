#include "road_frame_render.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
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
#include "llog/llog.h"
#include "stitch_stage.h"

namespace cor_export {

namespace {

constexpr const char* kDomain = "cor_export render";

std::shared_ptr<cor::Error> Fail(const std::string& what) { return cor::MakeError(-1, kDomain, what); }

// The frame in another pixel format of the same size (swscale); empty when
// there is no such conversion.
std::shared_ptr<cor::MediaSample> ConvertTo(const AVFrame& f, AVPixelFormat format) {
  auto converted = cor::NewVideoFrame(f.width, f.height, format, 32);
  SwsContext* sws = sws_getContext(f.width, f.height, static_cast<AVPixelFormat>(f.format), f.width, f.height, format,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws || !converted) {
    sws_freeContext(sws);
    return nullptr;
  }
  sws_scale(sws, f.data, f.linesize, 0, f.height, converted->data, converted->linesize);
  sws_freeContext(sws);
  converted->pts = f.pts;
  return cor::NewMediaSampleWithFrame(converted);
}

}  // namespace

bool TurnsWithinAFrame(orxrender::SequenceStabilizer& stabilizer) {
  return stabilizer.GetSweepTimeMs() > 0.0f || stabilizer.GetSecondaryExposureRawData() != nullptr;
}

std::array<float, 9> StabilisingTurn(orxrender::SequenceStabilizer& stabilizer, double frameMs) {
  // The renderer's stitch shows at its direction d what the lenses see at
  // S^-1 d, S the stabilised orientation at the frame's exposure-centred
  // gyro time. Its axes are the blender's turned: the blender's x, y and z
  // are the renderer's -z, -x and y (the renderer counts longitude from the
  // other side), so the blender's turn is P^-1 S^-1 P with P that change.
  const glm::mat3 s = glm::mat3_cast(stabilizer.GetStabilizedQuaternion(stabilizer.GetGyroTimestamp(frameMs)));
  // glm is column-major: s[c][r] is row r, column c, and S^-1 = S^T is s[r][c].
  constexpr int axis[3] = {2, 0, 1};
  constexpr float sign[3] = {-1.0f, -1.0f, 1.0f};
  std::array<float, 9> turn{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) turn[r * 3 + c] = sign[r] * sign[c] * s[axis[r]][axis[c]];
  return turn;
}

bool IsSoftwareRenderer(const std::string& renderer) {
  std::string r = renderer;
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "swiftshader"}) {
    if (r.find(name) != std::string::npos) return true;
  }
  return false;
}

RendererFacts ProbeRenderer() {
  RendererFacts facts;
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) return facts;
  QOpenGLFunctions* gl = context.functions();
  const auto text = [gl](GLenum name) {
    const auto* s = reinterpret_cast<const char*>(gl->glGetString(name));
    return std::string(s ? s : "");
  };
  facts.vendor = text(GL_VENDOR);
  facts.renderer = text(GL_RENDERER);
  facts.version = text(GL_VERSION);
  facts.found = !facts.renderer.empty();
  facts.software = IsSoftwareRenderer(facts.renderer);
  context.doneCurrent();
  return facts;
}

struct RoadFrameRender::Gl {
  std::unique_ptr<Oryol::OffscreenEnv> env;
  std::unique_ptr<orxrender::OffscreenRender> render;
  std::unique_ptr<orxrender::VideoTexture> textures;
  std::shared_ptr<orxrender::RenderModel> model;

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

RoadFrameRender::~RoadFrameRender() = default;

bool RoadFrameRender::ChooseRoad(const RendererFacts& facts, std::string& note, std::string& error) {
  // The blend plan draws the stitched panorama, turned per frame by the
  // stabiliser where there is one; a flat view and the dynamic stitcher's
  // seams stay the renderer's. A rolling shutter's sweep (or lenses of
  // their own exposure times) needs a turn per image row, which the plan's
  // one turn a frame does not give.
  const bool withinFrame = setup_.stabilizer && TurnsWithinAFrame(*setup_.stabilizer);
  const bool cpuDraws = !setup_.flat && !setup_.dynamicStitch && !withinFrame;
  // On a software renderer the plan is the faster road for both: the
  // turned plan is built again each frame a row at a time, which costs a
  // fraction of llvmpipe's draw (5760 x 2880: see the README's figures).
  const bool cpuFaster = cpuDraws;
  if (setup_.road == "cpu" && !cpuDraws) {
    error = "the CPU road draws the panorama only (no --flat, no --dynamic-stitch, stabilised only without a "
            "rolling shutter)";
    return false;
  }
  if (!chosen_) {
    chosen_ = true;
    const std::string renderer = facts.found ? facts.renderer + " (" + facts.vendor + ")" : "no renderer answered";
    const std::string picture = setup_.stabilizer ? "stabilised panorama" : "unstabilised panorama";
    if (setup_.road == "cpu") {
      cpuRoad_ = true;
      note = "the CPU blend plan, as asked (" + picture + "); renderer " + renderer;
    } else if (setup_.road == "gl") {
      cpuRoad_ = false;
      note = "the renderer, as asked: " + renderer;
    } else if (cpuFaster && facts.found && facts.software) {
      cpuRoad_ = true;
      note = "the CPU blend plan (" + picture + "): the renderer " + renderer + " is a software one" +
             (setup_.stabilizer ? ", slower than the plan turned per frame" : "");
    } else {
      cpuRoad_ = false;
      std::string why;
      if (!cpuDraws)
        why = std::string(": the blend plan draws no ") + (setup_.flat            ? "flat view"
                                                           : setup_.dynamicStitch ? "dynamic stitching"
                                                                                  : "rolling-shutter correction");
      else
        why = ": not a software one";
      note = "the renderer " + renderer + why;
    }
    LLOG(INFO) << "cor_export road: " << note;
  } else {
    note = cpuRoad_ ? "the CPU blend plan" : "the renderer";
  }
  return true;
}

std::shared_ptr<cor::Error> RoadFrameRender::Stitch(std::shared_ptr<cor::MediaSample>& out) {
  if (!current_ || current_->samples.empty() || !current_->samples[0] || !current_->samples[0]->GetFrame())
    return Fail("no frame to render");
  const AVFrame& lenses = *current_->samples[0]->GetFrame();
  if (lenses.format != AV_PIX_FMT_YUV420P && lenses.format != AV_PIX_FMT_YUVJ420P)
    return Fail("the CPU road takes planar 4:2:0 frames");
  std::string error;
  if (!stitch_) {
    auto stage = std::make_unique<cor_transcode::StitchStage>();
    if (!stage->Init(setup_.offset, lenses.width, lenses.height, setup_.width, setup_.height, error))
      return Fail("the blend plan refused the export: " + error);
    stitch_ = std::move(stage);
  }
  if (setup_.stabilizer) {
    const auto& meta = current_->samples[0]->GetMeta();
    const double frameMs = meta ? meta->srcTime : 0.0;
    const std::array<float, 9> turn = StabilisingTurn(*setup_.stabilizer, frameMs);
    stitch_->SetRotation(turn.data());
    // The next frame's plans are built while this one blends, where its
    // time shows (a frame that comes at another time builds its own).
    frameClock_.add(frameMs);
    double nextMs = 0.0;
    if (frameClock_.next(nextMs)) {
      const std::array<float, 9> next = StabilisingTurn(*setup_.stabilizer, nextMs);
      stitch_->SetNextRotation(next.data());
    } else {
      stitch_->SetNextRotation(nullptr);
    }
  }
  // The stage checks the format by name; full range stays in the frame's
  // colour range.
  std::shared_ptr<AVFrame> panorama;
  if (lenses.format == AV_PIX_FMT_YUVJ420P) {
    AVFrame view = lenses;
    view.format = AV_PIX_FMT_YUV420P;
    view.color_range = AVCOL_RANGE_JPEG;
    if (!stitch_->Stitch(view, panorama, error)) return Fail(error);
  } else if (!stitch_->Stitch(lenses, panorama, error)) {
    return Fail(error);
  }
  out = cor::NewMediaSampleWithFrame(panorama);
  if (EncoderPixelFormat() == AV_PIX_FMT_YUV420P) return nullptr;
  out = ConvertTo(*panorama, EncoderPixelFormat());
  return out ? nullptr : Fail("no conversion to the encoder's format");
}

void FrameClock::add(double ms) {
  if (count_ > 0) {
    // The steps of the last kSteps frames, newest at (count_ − 1) mod kSteps.
    steps_[(count_ - 1) % kSteps] = ms - last_;
  }
  last_ = ms;
  ++count_;
}

bool FrameClock::next(double& ms) const {
  const int steps = std::min(count_ - 1, kSteps);
  auto step = [&](int back) { return steps_[(count_ - 2 - back + 2 * kSteps) % kSteps]; };
  // The shortest period q whose steps repeat over all steps seen (three
  // times at least, so that a few steps alike by chance are not taken):
  // the next step is the one q back.
  for (int q = 1; 3 * q <= steps && q <= kMaxPeriod; ++q) {
    bool repeats = true;
    for (int b = 0; b + q < steps && repeats; ++b) repeats = step(b) == step(b + q);
    if (!repeats) continue;
    const double s = step(q - 1);
    if (!(s > 0.0)) return false;
    ms = last_ + s;
    return true;
  }
  return false;
}

void RoadFrameRender::useDynamicStitching(orxrender::RenderModelType& type) const {
  if (!setup_.dynamicStitch) return;
  // The video stitch type on the render thread: every frame gets its own
  // maps before it is drawn.
  type.SetDynamicStitchType(2);
  type.SetAsync(false);
}

std::shared_ptr<cor::Error> RoadFrameRender::EnsureGl() {
  if (gl_) return nullptr;
  auto gl = std::make_unique<Gl>();
  gl->env = std::make_unique<Oryol::OffscreenEnv>();
  if (!gl->env->IsValid()) return Fail("no offscreen graphics context");
  const auto lens = ZedeVazurozaRer::UtilResolveFisheyeModel(setup_.offset);
  if (!lens) return Fail("the lens offset does not parse: " + setup_.offset);
  gl->render = std::make_unique<orxrender::OffscreenRender>(setup_.width, setup_.height, true);
  gl->render->Init(gl->env->GetAppContext());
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
  current_ = unit;
  return unit && !unit->samples.empty();
}

std::shared_ptr<cor::Error> RoadFrameRender::Draw(std::shared_ptr<cor::MediaSample>& out) {
  if (cpuRoad_) return Stitch(out);
  if (auto err = EnsureGl()) return err;
  if (!current_ || current_->samples.empty() || !current_->samples[0]) return Fail("no frame to render");
  gl_->textures->PushSampleGroup(std::make_shared<cor::VideoSampleGroup>(
      std::vector<std::shared_ptr<cor::MediaSample>>{current_->samples[0]}, std::vector<std::shared_ptr<cor::MediaSample>>{}));
  if (!gl_->textures->PrepareAndCheckUpdate()) return Fail("the frame did not upload");
  gl_->render->UpdateFrameGroup(gl_->textures->Update());
  // A handful of frames in flight between here and the encoder.
  constexpr size_t kPool = 8;
  auto frame = cor::TakePooledVideoFrame(framePool_, setup_.width, setup_.height, ReadBackFormat(), kPool, nullptr);
  if (!frame) return Fail("no memory for the rendered frame");
  out = cor::NewMediaSampleWithFrame(frame);
  if (!gl_->render->RenderToSample(out)) return Fail("the rendered frame could not be read back");
  if (EncoderPixelFormat() == ReadBackFormat()) return nullptr;
  out = ConvertTo(*out->GetFrame(), EncoderPixelFormat());
  return out ? nullptr : Fail("no conversion to the encoder's format");
}

AVPixelFormat RoadFrameRender::ReadBackFormat() const {
  return setup_.codec == "h264" ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
}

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
    f = sample->GetFrame().get();
  }
  cv::Mat yuv(f->height * 3 / 2, f->width, CV_8UC1);
  for (int y = 0; y < f->height; ++y) std::memcpy(yuv.ptr(y), f->data[0] + y * f->linesize[0], f->width);
  if (f->format == AV_PIX_FMT_NV12) {
    for (int y = 0; y < f->height / 2; ++y)
      std::memcpy(yuv.ptr(f->height + y), f->data[1] + y * f->linesize[1], f->width);
  } else {
    // I420: the U rows, then the V rows, each half a row wide.
    uint8_t* dst = yuv.ptr(f->height);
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
  if (image.empty() || image.type() != CV_8UC3 || image.cols % 2 || image.rows % 2) return Fail("not a BGR image");
  cv::Mat i420;
  cv::cvtColor(image, i420, cv::COLOR_BGR2YUV_I420);
  if (EncoderPixelFormat() == AV_PIX_FMT_YUV420P) {
    auto planar = cor::NewVideoFrame(image.cols, image.rows, AV_PIX_FMT_YUV420P, 32);
    if (!planar) return Fail("no memory for a frame");
    const uint8_t* src = i420.ptr(0);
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
  const uint8_t* v = u + (image.cols / 2) * (image.rows / 2);
  for (int y = 0; y < image.rows / 2; ++y) {
    uint8_t* row = f->data[1] + y * f->linesize[1];
    for (int x = 0; x < image.cols / 2; ++x) {
      row[2 * x] = u[y * (image.cols / 2) + x];
      row[2 * x + 1] = v[y * (image.cols / 2) + x];
    }
  }
  out = cor::NewMediaSampleWithFrame(f);
  return nullptr;
}

std::shared_ptr<cor::Error> RoadFrameRender::RenderTurnBackMediaSample(const cor::MediaPosition&,
                                                                       const std::shared_ptr<cor::MediaSample>& in,
                                                                       std::shared_ptr<cor::MediaSample>& out) {
  const AVFrame* f = in && in->GetFrame() ? in->GetFrame().get() : nullptr;
  if (!f) return Fail("no cached frame");
  // The cache gives planar 4:2:0 back.
  out = f->format == EncoderPixelFormat() ? in : ConvertTo(*f, EncoderPixelFormat());
  return out ? nullptr : Fail("no conversion to the encoder's format");
}

void RoadFrameRender::ClipFinished() {
  current_.reset();
  gl_.reset();
  if (stitch_ && setup_.stabilizer)
    LLOG(INFO) << "cor_export turned plans: " << stitch_->PlansBuiltAhead() << " built ahead, "
               << stitch_->PlansBuiltInLine() << " when their frame came";
  stitch_.reset();
  frameClock_.reset();
}

}  // namespace cor_export
