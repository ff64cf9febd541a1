// The work behind the CPU seamless blender's entry points: seam maps and
// alphas at init, the per-frame belts, seam flow and map update, the template
// seam band and the radial colour gain image.
#include <algorithm>
#include <chrono>

#include <opencv2/imgproc.hpp>

#include "SeamlessBlender/SeamlessBlenderImpl.h"
#include "SeamlessBlender/parallel_remap.h"
#include "SeamlessBlender/seam_setup.h"
#include "SeamlessBlender/seamless_samplers.h"
#include "maps/row_bands.h"
#include "llog/llog.h"

namespace cor {

// ---------------------------------------------------------------------------
// Seam maps

void SeamlessBlenderImpl::calcLeftSphereAlpha(cv::Mat& alpha, int lens, int jobs) {
  cor::calcLeftSphereAlpha(alpha, directionMap_, seamGeometry(), lens, workerPool_, jobs);
}

void SeamlessBlenderImpl::calcLeftSphere2LineMap(cv::Mat& map, int lens, int jobs) {
  cor::calcLeftSphere2LineMap(map, seamGeometry(), lens, workerPool_, jobs);
}

void SeamlessBlenderImpl::calcRightSphere2LineMap(cv::Mat& map, int lens, int jobs) {
  cor::calcRightSphere2LineMap(map, seamGeometry(), lens, workerPool_, jobs);
}

void SeamlessBlenderImpl::calcLine2SphereMap(cv::Mat& map, const cv::Mat& alpha, int lens,
                                             int jobs) {
  cor::calcLine2SphereMap(map, alpha, directionMap_, seamGeometry(), lens, workerPool_, jobs);
}

void SeamlessBlenderImpl::initSeamMaps(int) {
  const int W = panoramaWidth_, H = panoramaHeight_;
  const int Bw = beltWidth_, Bh = beltHeight_;
  // The panorama-sized maps are new buffers cleared on the pool (their
  // pages first touched there, not one after another on this thread).
  auto zeros = [&](cv::Mat& m, int type) {
    m = cv::Mat(H, W, type);
    zeroBytesOnPool(workerPool_, m.data, m.total() * m.elemSize(), 8);
  };
  seamMapsGeometry_ = seamGeometry();
  zeros(leftAlpha_, CV_32FC1);
  calcLeftSphereAlpha(leftAlpha_, 1, 8);
  zeros(rightAlpha_, CV_32FC1);
  cv::subtract(cv::Scalar::all(1.0), leftAlpha_, rightAlpha_);

  zeros(line2SphereMap_, CV_32FC2);
  leftFish2LineMap_ = cv::Mat::zeros(Bh, Bw, CV_32FC2);
  rightFish2LineMap_ = cv::Mat::zeros(Bh, Bw, CV_32FC2);
  leftSphere2LineMap_ = cv::Mat::zeros(Bh, Bw, CV_32FC2);
  rightSphere2LineMap_ = cv::Mat::zeros(Bh, Bw, CV_32FC2);
  firstFlow_ = cv::Mat::zeros(Bh, Bw, CV_32FC2);
  secondFlow_ = cv::Mat::zeros(Bh, Bw, CV_32FC2);
  leftBelt_.release();
  rightBelt_.release();
  leftFullBelt_.release();
  rightFullBelt_.release();

  lensRects_.clear();
  for (int k = 0; k < lensCount_; ++k) lensRects_.emplace_back(0, k * H, W, H);

  runJobPair(
      workerPool_,
      [&] {
        calcLeftSphere2LineMap(leftSphere2LineMap_, 0, 6);
        mergeFisheye2LineMap(fish2SphereMap_(lensRects_[0]), leftSphere2LineMap_,
                             leftFish2LineMap_);
        calcLine2SphereMap(line2SphereMap_, leftAlpha_, 0, 6);
      },
      [&] {
        calcRightSphere2LineMap(rightSphere2LineMap_, 1, 6);
        mergeFisheye2LineMap(fish2SphereMap_(lensRects_[1]), rightSphere2LineMap_,
                             rightFish2LineMap_);
      });
  filterFisheye2LineMaps(leftFish2LineMap_, rightFish2LineMap_, workerPool_, 4);
  fisheyeToLineMapsChanged();
  findBlendZoneRuns(leftAlpha_, line2SphereMap_, Bw, Bh, leftZone_);
  // The right alpha is 1 - the left one: its zone shares the left one's entries.
  findComplementBlendZoneRuns(rightAlpha_, line2SphereMap_, Bw, Bh, leftZone_, rightZone_);
  // The map update rewrites the template's maps in these runs alone: its
  // turned plans follow it there.
  if (templateBlender_) {
    auto zone = std::make_shared<TemplateRewriteZone>();
    zone->reset(H, W);
    for (const BlendZoneRuns* side : {&leftZone_, &rightZone_})
      for (size_t k = 0; k < side->runs.size(); ++k)
        zone->mark(side->runRow[k], side->runs[k].first, side->runs[k].end);
    templateBlender_->setMapRewriteZone(std::move(zone));
  }
  leftActivity_.markAll();
  rightActivity_.markAll();
  if (!keepsWholeSeamMaps()) {
    leftAlpha_.release();
    rightAlpha_.release();
    line2SphereMap_.release();
  }
}

void SeamlessBlenderImpl::wholeSeamMaps(cv::Mat* leftAlpha, cv::Mat* rightAlpha, cv::Mat* line2Sphere) {
  const bool kept = !leftAlpha_.empty();
  if (kept || !seamReady_ || lensRects_.empty()) {
    if (leftAlpha) *leftAlpha = leftAlpha_;
    if (rightAlpha) *rightAlpha = rightAlpha_;
    if (line2Sphere) *line2Sphere = line2SphereMap_;
    return;
  }
  // As initSeamMaps worked them out (its geometry, whatever was set since).
  const SeamGeometry& g = seamMapsGeometry_;
  const int W = g.panoramaWidth, H = g.panoramaHeight;
  auto zeros = [&](cv::Mat& m, int type) {
    m = cv::Mat(H, W, type);
    zeroBytesOnPool(workerPool_, m.data, m.total() * m.elemSize(), 8);
  };
  cv::Mat left;
  zeros(left, CV_32FC1);
  cor::calcLeftSphereAlpha(left, directionMap_, g, 1, workerPool_, 8);
  if (rightAlpha) {
    zeros(*rightAlpha, CV_32FC1);
    cv::subtract(cv::Scalar::all(1.0), left, *rightAlpha);
  }
  if (line2Sphere) {
    zeros(*line2Sphere, CV_32FC2);
    cor::calcLine2SphereMap(*line2Sphere, left, directionMap_, g, 0, workerPool_, 6);
  }
  if (leftAlpha) *leftAlpha = left;
}

void SeamlessBlenderImpl::calcFisheye2LineMap() {
  runJobPair(
      workerPool_,
      [&] {
        mergeFisheye2LineMap(fish2SphereMap_(lensRects_[0]), leftSphere2LineMap_,
                             leftFish2LineMap_);
      },
      [&] {
        mergeFisheye2LineMap(fish2SphereMap_(lensRects_[1]), rightSphere2LineMap_,
                             rightFish2LineMap_);
      });
  filterFisheye2LineMaps(leftFish2LineMap_, rightFish2LineMap_, workerPool_, 4);
  fisheyeToLineMapsChanged();
}

void SeamlessBlenderImpl::convertFisheye2SphereMapToSideBySide(cv::Mat& map, int jobs) {
  cor::convertFisheye2SphereMapToSideBySide(map, workerPool_, jobs);
}

// ---------------------------------------------------------------------------
// Per-frame step

void SeamlessBlenderImpl::ensureBelts() {
  const int Bw = beltWidth_, Bh = beltHeight_;
  for (cv::Mat* belt : {&leftBelt_, &rightBelt_})
    if (belt->cols != Bw || belt->rows != Bh || belt->type() != CV_8UC1)
      *belt = cv::Mat::zeros(Bh, Bw, CV_8UC1);
}

bool SeamlessBlenderImpl::frameStepReady(const cv::Mat& map, bool dynamic,
                                         const char* name) const {
  if (!seamReady_) {
    LLOG(INFO) << name << ": init first";
    return false;
  }
  const int Bw = beltWidth_, Bh = beltHeight_;
  if (!seamStepFits(name, leftFish2LineMap_.size(), cv::Size(Bw, Bh), dynamic,
                    dynamicStitcherReady_))
    return false;
  if (map.type() != CV_32FC2 || map.cols != panoramaWidth_ ||
      map.rows < 2 * panoramaHeight_) {
    LLOG(ERROR) << name << ": the fisheye-to-sphere map does not fit the panorama";
    return false;
  }
  return true;
}

namespace {

double secondsSince(std::chrono::steady_clock::time_point& t) {
  const auto now = std::chrono::steady_clock::now();
  const double s = std::chrono::duration<double>(now - t).count();
  t = now;
  return s;
}

}  // namespace

void SeamlessBlenderImpl::updateSeamFromBelts(cv::Mat& map, bool flag, bool dynamic) {
  auto clock = std::chrono::steady_clock::now();
  // Seam flow.
  if (computeSeamFlow(dynamic ? 4 : seamMode_, flag, dynamicStitcher_, flowEstimator_, leftBelt_,
                      rightBelt_, firstFlow_, secondFlow_, alphaIndex_) &&
      templateSet_.size() > 1)
    templateBlender_->selectWeightSet(alphaIndex_);
  seamStepTimes.flow += secondsSince(clock);

  // Map update: lens 0 moves by the second flow, lens 1 by the first. Runs
  // whose flow stayed zero keep what the last update of this map wrote.
  const bool ownMap = map.data == fish2SphereMap_.data && map.step == fish2SphereMap_.step;
  if (!ownMap) {
    leftActivity_.markAll();
    rightActivity_.markAll();
  }
  leftActivity_.update(secondFlow_);
  rightActivity_.update(firstFlow_);
  const int H = panoramaHeight_;
  cv::Mat lens0Map = map(cv::Rect(0, 0, panoramaWidth_, H));
  cv::Mat lens1Map = map(cv::Rect(0, H, panoramaWidth_, H));
  if (beforeMapRewrite_) beforeMapRewrite_();
  // One lens after the other on this thread: each takes bands of the pool
  // only for a large rewrite (a hand-off costs more than a small one).
  updateFisheye2SphereMapByFlow(leftFish2LineMap_, secondFlow_, leftAlpha_, line2SphereMap_,
                                lens0Map, leftZone_, &leftActivity_, workerPool_, 6, &leftMoved_,
                                &leftRewritten_);
  updateFisheye2SphereMapByFlow(rightFish2LineMap_, firstFlow_, rightAlpha_, line2SphereMap_,
                                lens1Map, rightZone_, &rightActivity_, workerPool_, 6, &rightMoved_,
                                &rightRewritten_);
  seamStepTimes.rewrite += secondsSince(clock);
  seamStepTimes.zoneRuns += static_cast<int64_t>(leftZone_.runs.size() + rightZone_.runs.size());
  seamStepTimes.rewrittenRuns +=
      static_cast<int64_t>(leftRewritten_.size() + rightRewritten_.size());
  // The template blender blends through plans built from these maps: it
  // rebuilds the parts of them under the runs the update rewrote.
  if (templateBlender_ && map.data == templateBlender_->lensMaps.data) {
    TemplateDirtyTiles& changes = templateBlender_->lensMapChanges();
    for (const auto* side : {&leftZone_, &rightZone_}) {
      const std::vector<int>& rewritten = side == &leftZone_ ? leftRewritten_ : rightRewritten_;
      for (const int k : rewritten) {
        const BlendZoneRun& run = side->runs[static_cast<size_t>(k)];
        changes.mark(side->runRow[static_cast<size_t>(k)], run.first, run.end);
      }
    }
  }
  if (!ownMap) {
    leftActivity_.markAll();
    rightActivity_.markAll();
  }
  seamStepTimes.marks += secondsSince(clock);
  ++seamStepTimes.frames;
}

void SeamlessBlenderImpl::fisheyeToLineMapsChanged() {
  leftBeltPlan_.clear();
  rightBeltPlan_.clear();
  leftFullBeltPlan_.clear();
  rightFullBeltPlan_.clear();
}

bool SeamlessBlenderImpl::fullBeltPlansFit(const cv::Mat& lens0, const cv::Mat& lens1,
                                           int factor) {
  const int Fw = fullBeltWidth_, Fh = fullBeltHeight_;
  auto fit = [&](BeltPlan& plan, const cv::Mat& lens, const cv::Mat& map, const cv::Mat& fullBelt,
                 const cv::Mat& belt) {
    const cv::Mat& target = factor > 1 ? belt : fullBelt;
    if (!plan.fits(lens, target) || plan.reduced() != (factor > 1)) {
      cv::Mat positions;
      remapPositions(map, Fh, Fw, positions);
      if (factor > 1)
        plan.buildReduced(positions, map, factor, lens.cols, lens.rows, lens.step[0]);
      else
        plan.build(positions, lens.cols, lens.rows, lens.step[0]);
    }
    return plan.fits(lens, target);
  };
  return fit(leftFullBeltPlan_, lens0, leftFish2LineMap_, leftFullBelt_, leftBelt_) &&
         fit(rightFullBeltPlan_, lens1, rightFish2LineMap_, rightFullBelt_, rightBelt_);
}

bool SeamlessBlenderImpl::beltPlansFit(const cv::Mat& lens0, const cv::Mat& lens1) {
  auto fit = [](BeltPlan& plan, const cv::Mat& lens, const cv::Mat& map, const cv::Mat& belt) {
    if (!plan.fits(lens, belt)) plan.build(map, lens.cols, lens.rows, lens.step[0]);
    return plan.fits(lens, belt);
  };
  return fit(leftBeltPlan_, lens0, leftFish2LineMap_, leftBelt_) &&
         fit(rightBeltPlan_, lens1, rightFish2LineMap_, rightBelt_);
}

int SeamlessBlenderImpl::updateFisheye2SphereMap(const std::vector<cv::Mat>& images, cv::Mat& map,
                                                 bool flag) {
  constexpr const char* kName = "cor::SeamlessBlenderImpl::updateFisheye2SphereMap";
  if (!frameStepReady(map, seamMode_ == 4, kName)) return -1;
  const int Bw = beltWidth_, Bh = beltHeight_;
  cv::Mat lens0m, lens1m;
  if (!pickLensImages(images, inputLayout_, kName, lens0m, lens1m)) return -1;
  const cv::Mat* lens0 = &lens0m;
  const cv::Mat* lens1 = &lens1m;
  if (lens0->empty() || lens1->empty() || lens0->type() != CV_8UC1 || lens1->type() != CV_8UC1)
    return -1;

  // The whole step, belts included, runs beside a blend ahead of it.
  if (stepStarts_) stepStarts_();
  auto beltClock = std::chrono::steady_clock::now();
  ensureBelts();
  const int Fw = fullBeltWidth_, Fh = fullBeltHeight_;
  const bool reduced = beltAccuracyLevel_ == 1 && (Bw != Fw || Bh != Fh);
  // A full belt of three times the working one in both axes is reduced
  // by its plan as it is sampled.
  const int factor = reduced && Fw == 3 * Bw && Fh == 3 * Bh ? 3 : 1;
  if (factor > 1 && fullBeltPlansFit(*lens0, *lens1, factor)) {
    // Both working belts at once, each in bands of its rows (a band's taps
    // are the full-belt pixels of its rows, read front to back through the
    // lens image): one hand-off for the two.
    constexpr int kBands = 8;
    runRowBandsOnPool(seamlessRemapPool(), RowSplit::Floor, 2 * kBands, 2 * kBands,
                      [&](int task, int) {
                        const bool left = task < kBands;
                        const RowBand band =
                            rowBand(RowSplit::Ceiling, kBands, Bh, left ? task : task - kBands);
                        (left ? leftFullBeltPlan_ : rightFullBeltPlan_)
                            .sampleReducedRows(left ? *lens0 : *lens1, left ? leftBelt_ : rightBelt_,
                                               band.first, band.end);
                      });
  } else if (reduced) {
    if (leftFullBelt_.cols != Fw || leftFullBelt_.rows != Fh) {
      leftFullBelt_ = cv::Mat::zeros(Fh, Fw, CV_8UC1);
      rightFullBelt_ = cv::Mat::zeros(Fh, Fw, CV_8UC1);
    }
    if (fullBeltPlansFit(*lens0, *lens1, 1)) {
      // Each full belt through its plan: the bytes of the remap below, read
      // front to back through the lens image without sampling the map
      // again (the belts are nine times the working ones: a few bands each).
      leftFullBeltPlan_.sample(*lens0, leftFullBelt_, 0, seamlessRemapPool(), 4);
      rightFullBeltPlan_.sample(*lens1, rightFullBelt_, 0, seamlessRemapPool(), 4);
    } else {
      parallelRemap(*lens0, leftFullBelt_, leftFish2LineMap_, 0, 1, 8);
      parallelRemap(*lens1, rightFullBelt_, rightFish2LineMap_, 0, 1, 8);
    }
    cv::resize(leftFullBelt_, leftBelt_, cv::Size(Bw, Bh), 0, 0, cv::INTER_AREA);
    cv::resize(rightFullBelt_, rightBelt_, cv::Size(Bw, Bh), 0, 0, cv::INTER_AREA);
    // The reduction mixes in full-belt pixels read between an empty entry and
    // its neighbours (the map wraps across the belt's edges): belt pixels
    // without source stay 0 as at the working size.
    for (int pass = 0; pass < 2; ++pass) {
      const cv::Mat& m = pass == 0 ? leftFish2LineMap_ : rightFish2LineMap_;
      cv::Mat& belt = pass == 0 ? leftBelt_ : rightBelt_;
      for (int i = 0; i < Bh; ++i) {
        const float* e = m.ptr<float>(i);
        uint8_t* b = belt.ptr<uint8_t>(i);
        for (int j = 0; j < Bw; ++j)
          if (e[2 * j] == 0.0f && e[2 * j + 1] == 0.0f) b[j] = 0;
      }
    }
  } else if (beltPlansFit(*lens0, *lens1)) {
    // Each belt read front to back through the lens image, on this thread
    // (they are small; hand-offs to the pools cost more on a busy machine).
    leftBeltPlan_.sample(*lens0, leftBelt_, 0, seamlessRemapPool(), 1);
    rightBeltPlan_.sample(*lens1, rightBelt_, 0, seamlessRemapPool(), 1);
  } else {
    // Both belts at once: their bands share the remap pool (the belt reads
    // are scattered over the lens images and wait on memory).
    const uint8_t fill = 0;
    runJobPair(
        workerPool_,
        [&] { parallelRemapWithFill(*lens0, leftBelt_, leftFish2LineMap_, &fill, 0, 1, 8); },
        [&] { parallelRemapWithFill(*lens1, rightBelt_, rightFish2LineMap_, &fill, 0, 1, 8); });
  }

  seamStepTimes.belts += secondsSince(beltClock);
  if (beltsDone_) beltsDone_();
  updateSeamFromBelts(map, flag, seamMode_ == 4);
  return 0;
}

// ---------------------------------------------------------------------------
// Template seam band of lens type 33

void SeamlessBlenderImpl::initTemplateSeam() {
  cv::Mat alpha;
  wholeSeamMaps(&alpha, nullptr, nullptr);
  setTemplateSeamBand(dynamicStitcher_, leftSphere2LineMap_, leftTemplateAlpha_, alpha);
}

// ---------------------------------------------------------------------------
// Radial colour gain

void SeamlessBlenderImpl::calcFisheyeColorAdjustMap(cv::OutputArray out, int width, int height) {
  if (out.kind() != cv::_InputArray::MAT) return;
  if (lensImageWidths_.empty() || lensImageHeights_.empty() || lensCenterX_.size() < 2 ||
      lensCenterY_.size() < 2 || lensRadius_.size() < 2 || width <= 0 || height <= 0) {
    LLOG(INFO) << "cor::SeamlessBlenderImpl::calcFisheyeColorAdjustMap: no lens circles or size";
    return;
  }
  const int Wi = lensImageWidths_[0], Hi = lensImageHeights_[0];
  const int h = Wi / 2;
  if (h <= 0 || Hi <= 0) return;
  cv::Mat gain(Hi, Wi, CV_32FC1, cv::Scalar(1.0));
  cv::Mat left = gain(cv::Rect(0, 0, h, Hi));
  cv::Mat right = gain(cv::Rect(h, 0, h, Hi));
  calcRadialColorGain(radialGainTable(0), left, 100.0f, lensCenterX_[0], lensCenterY_[0],
                      lensRadius_[0], workerPool_, 4);
  calcRadialColorGain(radialGainTable(1), right, 100.0f, lensCenterX_[1] - static_cast<float>(h),
                      lensCenterY_[1], lensRadius_[1], workerPool_, 4);
  cv::resize(gain, gain, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
  out.assign(gain);
}

}  // namespace cor
