#include "stitch_stage.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <opencv2/core.hpp>

#include "SeamlessBlender/SeamlessBlender.h"
#include "SeamlessBlender/SeamlessBlenderImpl.h"
#include "av_toolbox/frame_util.h"
#include "knifebase/Processors.h"
#include "maps/row_bands.h"
#include "stitch_setup.h"

namespace cor_transcode {
namespace {

// The YUV420P seamless blender.
constexpr int kBlenderType = 9;

std::vector<cv::Mat> Planes(const AVFrame& f) {
  return {cv::Mat(f.height, f.width, CV_8UC1, f.data[0], static_cast<size_t>(f.linesize[0])),
          cv::Mat(f.height / 2, f.width / 2, CV_8UC1, f.data[1], static_cast<size_t>(f.linesize[1])),
          cv::Mat(f.height / 2, f.width / 2, CV_8UC1, f.data[2], static_cast<size_t>(f.linesize[2]))};
}

// While it lives, the calling thread and the threads it starts (they inherit
// it) yield to other threads when they wake: SCHED_BATCH keeps their share
// of the processors but does not preempt a running thread on wake-up, so a
// frame's burst of blend bands on every processor does not stall the
// encoder's frame threads, which wait on each other. The thread's own
// policy comes back at the end.
class BatchScope {
 public:
  BatchScope() {
    if (pthread_getschedparam(pthread_self(), &policy_, &param_) != 0 || policy_ != SCHED_OTHER) return;
    const sched_param batch{};
    set_ = pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch) == 0;
  }
  ~BatchScope() {
    if (set_) pthread_setschedparam(pthread_self(), policy_, &param_);
  }
  BatchScope(const BatchScope&) = delete;
  BatchScope& operator=(const BatchScope&) = delete;

 private:
  int policy_ = SCHED_OTHER;
  sched_param param_{};
  bool set_ = false;
};

}  // namespace

bool CheckStitchOffset(const std::string& offset, std::string& error) {
  if (cor_stitch::CheckOffset(offset, error)) return true;
  error = "trailer: " + error;
  return false;
}

StitchStage::StitchStage() = default;
StitchStage::~StitchStage() = default;

bool StitchStage::Init(const std::string& offset, int in_width, int in_height, int out_width,
                       int out_height, std::string& error) {
  return Init(offset, in_width, in_height, out_width, out_height, cor_stitch::SeamSettings{}, error);
}

bool StitchStage::Init(const std::string& offset, int in_width, int in_height, int out_width,
                       int out_height, const cor_stitch::SeamSettings& seam, std::string& error) {
  // (The blender's pool starts its workers here.)
  const BatchScope batch;
  blender_ = cor_stitch::MakeBlender(kBlenderType, offset, in_width, in_height, out_width,
                                     out_height, seam, error);
  if (!blender_) return false;
  // The blend takes as many pool workers as this process has processors
  // (the decoder and the encoder keep their own threads beside it).
  template_ = nullptr;
  impl_ = nullptr;
  if (auto impl = std::dynamic_pointer_cast<cor::SeamlessBlenderImpl>(blender_->backEnd())) {
    impl_ = impl.get();
    if (impl->templateBlender()) {
      template_ = impl->templateBlender().get();
      template_->setThreadCount(knife::ProcessorsInUse());
    }
  }
  in_width_ = in_width;
  in_height_ = in_height;
  out_width_ = out_width;
  out_height_ = out_height;
  return true;
}

void StitchStage::SetRotation(const float* r) {
  if (!blender_) return;
  // The blender keeps the matrix it is given: each turn gets its own.
  cv::Mat rotation;
  if (r) rotation = cv::Mat(3, 3, CV_32F, const_cast<float*>(r)).clone();
  blender_->setRotationMatrix(rotation);
}

void StitchStage::SetNextRotation(const float* r) {
  if (!template_) return;
  template_->setNextRotationMatrix(r ? cv::Mat(3, 3, CV_32F, const_cast<float*>(r)) : cv::Mat());
}

bool StitchStage::BlendMaps(cv::Mat& lens0, cv::Mat& lens1, cv::Mat& lens0Weight) const {
  if (!blender_) return false;
  // The blender's alpha of the weight set it blends with, as the render
  // engine's dynamic stitcher takes it.
  std::vector<cv::Mat> weights;
  if (blender_->getLeftMap(lens0) != 0 || blender_->getRightMap(lens1) != 0 ||
      blender_->getLeftTemplateAlpha(weights, 0) != 0)
    return false;
  const int index = blender_->getAlphaIndex();
  if (index < 0 || index >= static_cast<int>(weights.size())) return false;
  lens0Weight = weights[static_cast<size_t>(index)];
  return !lens0.empty() && !lens1.empty() && lens0Weight.type() == CV_32FC1;
}

const cor::BlendZoneRuns* StitchStage::SeamZone(int lens) const {
  if (!impl_ || (lens != 0 && lens != 1)) return nullptr;
  return &impl_->seamZone(lens);
}

int64_t StitchStage::PlansBuiltAhead() const { return template_ ? template_->plansAheadTaken : 0; }
int64_t StitchStage::PlansBuiltInLine() const { return template_ ? template_->plansBuiltInLine : 0; }
int64_t StitchStage::PlansBuiltBlending() const { return template_ ? template_->plansBuiltBlending : 0; }
int64_t StitchStage::PlanPairsBuiltTogether() const { return template_ ? template_->planPairsBuiltTogether : 0; }

int64_t StitchStage::SeamRunsRewritten() const { return impl_ ? impl_->seamStepTimes.rewrittenRuns : 0; }

void StitchStage::RunRows(int rows, const std::function<void(int first, int end)>& body) const {
  if (rows <= 0) return;
  if (!template_ || !template_->threadPool) {
    body(0, rows);
    return;
  }
  // Two strips a worker, taken as each comes free (the pool shares its cores).
  const int workers = template_->blendBandCount();
  const int strip = std::max(1, rows / (2 * workers));
  cor::runRowStripsOnPool(*template_->threadPool, workers, rows, strip, [&](int first, int end) {
    body(first, end);
    return true;
  });
}

std::vector<std::pair<int, bool>> StitchStage::TurnedPlanForms() const {
  return template_ ? template_->turnedPlanForms() : std::vector<std::pair<int, bool>>{};
}

std::vector<StitchStage::TurnedPlanTurn> StitchStage::TurnedPlanTurns() const {
  std::vector<TurnedPlanTurn> turns;
  if (!template_) return turns;
  for (const auto& t : template_->turnedPlanTurns())
    turns.push_back({t.cols, t.grid.cols, t.grid.rows, t.zoneStep, t.counts.formula, t.counts.closedForm,
                     t.counts.alongTheLine, t.counts.onLargerGrid, t.byCells, t.updatesInPart, t.updatesByCells,
                     t.rebuiltForRewrites, t.zoneCells, t.zonePixels, t.counts.zoneInFull});
  return turns;
}

std::shared_ptr<AVFrame> StitchStage::FreeFrame(std::string& error) {
  // Beyond a handful in flight the frame is not kept.
  constexpr size_t kPool = 8;
  bool made = false;
  std::shared_ptr<AVFrame> out =
      cor::TakePooledVideoFrame(pool_, out_width_, out_height_, AV_PIX_FMT_YUV420P, kPool, &made);
  if (!out) {
    error = "cannot allocate a panorama frame";
    return nullptr;
  }
  if (made) {
    // What no lens covers is black.
    std::vector<cv::Mat> pano = Planes(*out);
    pano[0].setTo(0);
    pano[1].setTo(128);
    pano[2].setTo(128);
  }
  return out;
}

bool StitchStage::Stitch(const AVFrame& lenses, std::shared_ptr<AVFrame>& panorama, std::string& error,
                         const std::function<void()>& afterSeamStep) {
  if (!blender_) {
    error = "the stitcher is not set up";
    return false;
  }
  if (lenses.format != AV_PIX_FMT_YUV420P || lenses.width != in_width_ || lenses.height != in_height_) {
    error = "a frame changed its size or format";
    return false;
  }
  std::shared_ptr<AVFrame> out = FreeFrame(error);
  if (!out) return false;
  std::vector<cv::Mat> pano = Planes(*out);
  const std::vector<cv::Mat> in = Planes(lenses);
  // (The pools that build turned plans ahead start their workers in the
  // first turned blend.)
  const BatchScope batch;
  // The call is the blender's only while this frame blends.
  struct Hook {
    cor::SeamlessBlenderImpl* impl;
    ~Hook() {
      if (impl) impl->setAfterSeamStep(nullptr);
    }
  } hook{afterSeamStep ? impl_ : nullptr};
  if (hook.impl) hook.impl->setAfterSeamStep(afterSeamStep);
  const int blended = blender_->blendFrame(in, pano);
  if (afterSeamStep && !hook.impl) afterSeamStep();
  if (blended != 0) {
    error = "the seamless blender wrote no panorama";
    return false;
  }
  out->pts = lenses.pts;
  out->best_effort_timestamp = lenses.best_effort_timestamp;
  out->color_range = lenses.color_range;
  panorama = std::move(out);
  return true;
}

}  // namespace cor_transcode
