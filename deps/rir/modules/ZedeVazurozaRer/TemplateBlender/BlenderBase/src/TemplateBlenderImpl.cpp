// CPU template blender: construction, set-up and the per-frame entry points.
#include "TemplateBlender/TemplateBlenderImpl.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "ColorAdjustment/ColorAdjustment.h"
#include "TemplateBlender/ColorAdjust.h"
#include "TemplateBlender/SeamFinder.h"
#include "llog/llog.h"
#include "maps/map_row_transform.h"

namespace cor {

TemplateBlenderImpl::TemplateBlenderImpl() {
  threadPool = std::make_shared<ThreadPool>(static_cast<uint32_t>(threadCount));
}

// Plans being built ahead are finished first, while the pool still exists.
TemplateBlenderImpl::~TemplateBlenderImpl() {
  finishPlansAhead();
  threadPool.reset();
}

// Counts below 1 become 1. An unchanged count keeps the running pool; otherwise the plans ahead
// are finished before either pool is let go.
void TemplateBlenderImpl::setThreadCount(int count) {
  count = std::max(count, 1);
  if (count == threadCount && threadPool) return;
  finishPlansAhead();
  nextPool.reset();
  threadCount = count;
  threadPool = std::make_shared<ThreadPool>(static_cast<uint32_t>(threadCount));
}

// Narrower than the base class, which also accepts types 1 to 3 and 14 to 16.
void TemplateBlenderImpl::setColorAdjust(bool enabled) {
  colorAdjustEnabled = (blenderType == 0 || blenderType == 13) && enabled;
}

// An empty matrix is accepted and means no rotation; a matrix of another shape or type leaves the
// old one in place. The assignment shares the matrix data and does not copy the nine floats, so a
// later write to that buffer changes the rotation used here.
void TemplateBlenderImpl::setRotationMatrix(cv::InputArray rotation) {
  cv::Mat r = rotation.getMat();
  if (!r.empty() && (r.rows != 3 || r.cols != 3 || r.type() != CV_32F)) {
    LLOG(INFO) << "cor::TemplateBlenderImpl::setRotationMatrix" << "wrong input!";
    return;
  }
  // A new frame: the plans built ahead for it are kept.
  finishPlansAhead();
  rotationMatrix = r;
}

void TemplateBlenderImpl::getGainMap(cv::OutputArray out) { out.assign(gainMap); }

void TemplateBlenderImpl::getLeftGainMap(cv::OutputArray out) {
  if (gainMap.rows >= templateHeight && !lensRects.empty()) out.assign(gainMap(lensRects[0]));
}

// Lens blocks are stacked downwards, so the second exists only from two template heights on: with
// a height of 1000 the map needs 2000 rows. Otherwise the output is left untouched.
void TemplateBlenderImpl::getRightGainMap(cv::OutputArray out) {
  if (gainMap.rows >= 2 * templateHeight && lensRects.size() > 1) out.assign(gainMap(lensRects[1]));
}

void TemplateBlenderImpl::getLeftAlpha(cv::OutputArray out) { out.assign(leftWeight); }
void TemplateBlenderImpl::getRightAlpha(cv::OutputArray out) { out.assign(rightWeight); }

void TemplateBlenderImpl::getLeftMap(cv::OutputArray out) {
  if (!lensRects.empty() && !lensMaps.empty()) out.assign(lensMaps(lensRects[0]));
}
void TemplateBlenderImpl::getRightMap(cv::OutputArray out) {
  if (lensRects.size() > 1 && !lensMaps.empty()) out.assign(lensMaps(lensRects[1]));
}

// All images are checked before the first is resized, so a bad one leaves every weight as it was.
// Images beyond lensCount are ignored, and lensWeights must already have a block for each lens.
void TemplateBlenderImpl::setAlpha(cv::InputArrayOfArrays weights) {
  if (!weights.isMatVector() || static_cast<int>(weights.total()) < lensCount ||
      lensWeights.rows < lensCount * templateHeight) {
    LLOG(INFO) << "cor::TemplateBlenderImpl::setAlpha" << "wrong input!";
    return;
  }
  for (int i = 0; i < lensCount; ++i) {
    cv::Mat w = weights.getMat(i);
    if (w.empty() || w.type() != CV_32F) {
      LLOG(INFO) << "cor::TemplateBlenderImpl::setAlpha" << "wrong input!";
      return;
    }
  }
  for (int i = 0; i < lensCount; ++i) {
    // The block is a view into lensWeights. Its size is the one asked for and the input is
    // single-channel float like the weights, so the resize writes in place instead of allocating a
    // new matrix.
    cv::Mat block = lensWeights(lensRects[i]);
    cv::resize(weights.getMat(i), block, block.size(), 0, 0, cv::INTER_LINEAR);
  }
  // The weights changed inside the same buffer. A plan recognises its weights by their data
  // pointer alone, so it would still seem to fit while holding the old shares.
  dropBlendPlans();
}

// The maps are shared, not copied. Plans are dropped even if the same buffer is passed again,
// because its contents may differ while its address does not.
void TemplateBlenderImpl::setFisheye2SphereMap(cv::InputArray maps) {
  lensMaps = maps.getMat();
  dropBlendPlans();
}

void TemplateBlenderImpl::setFisheye2SphereMapForSteadix(cv::InputArray maps) {
  lensMaps = maps.getMat();
  dropBlendPlans();
  if (mapsUnfolded == 0 && !lensMaps.empty()) parallelTransformMapRows(lensMaps, 4);
}

// Weights and coverage must change together, since the coverage tells a plan which lenses to look
// at for a pixel; hence the index has to be valid in both lists. Only matrix headers are switched.
// Plans need no dropping here: each compares the data pointers of both matrices before it is used.
void TemplateBlenderImpl::selectWeightSet(int i) {
  if (i < 0 || i >= static_cast<int>(weightSets.size()) ||
      i >= static_cast<int>(coverageIndexSets.size())) {
    LLOG(INFO) << "cor::TemplateBlenderImpl::selectWeightSet" << "wrong input!";
    return;
  }
  finishPlansAhead();
  weightSetIndex = i;
  lensWeights = weightSets[i];
  coverageIndex = coverageIndexSets[i];
}

// Follows the order of init(): plans go before the maps they were built from, weights come after
// the maps, and the conversion is last. The mode serves this build only; blendMode is not changed.
void TemplateBlenderImpl::rebuildMaps(int mode) {
  dropBlendPlans();
  buildMaps(mode);
  buildWeights(mode, blendWidth);
  if (mapsUnfolded == 1) convertFisheye2SphereMap_4KTo57K();
}

// Entry k belongs to image plane k. blend() leaves out a logo that has no alpha at the same index.
void TemplateBlenderImpl::setLogos(const std::vector<cv::Mat>& images,
                                   const std::vector<cv::Mat>& alphas) {
  logoImages = images;
  logoAlphas = alphas;
}

// Resetting first means that an early return leaves no adjustment from a former offset, and
// applyColorAdjustment() then reports false. The weights are built twice here: wide for the
// measurement, then again for the blend.
void TemplateBlenderImpl::setUpColorAdjustment() {
  colorAdjustment.reset();
  if (lensCount != 2 || lensRects.size() < 2) {
    LLOG(INFO) << "colour adjustment between the lenses needs two lenses, not " << lensCount
               << ": blending without it";
    return;
  }
  // The adjustment measures on the weights of a 10-degree blend; the blend
  // keeps the configured width.
  buildWeights(blendMode, 10.0f);
  auto adjustment = std::make_shared<ColorAdjustment>();
  adjustment->setLensGeometry(lensOffset);
  adjustment->setSphereMap(directionMap);
  cv::Mat otherWeight;
  // The second weight is the complement of the first, so the two sum to one at each point: 0.25 on
  // the left gives 0.75 here.
  cv::subtract(cv::Scalar(1.0), leftWeight, otherWeight);
  adjustment->setAlphaMaps({leftWeight, otherWeight});
  adjustment->setFisheyeMaps({lensMaps(lensRects[0]), lensMaps(lensRects[1])});
  // The blender's colour mode 0 is the adjustment's seam-gain method (its
  // mode 1); the adjustment's own mode 0 produces no gains at all.
  adjustment->setMode(1);
  const int type0 = lensTypes[0];
  adjustment->setRadialCompensation(type0 == 15 || type0 == 23 || type0 == 28);
  // Puts the configured width back. Without this second build the blend would go on with the
  // 10-degree weights.
  buildWeights(blendMode, blendWidth);
  colorAdjustment = std::move(adjustment);
}

// False means that there are no gains to apply, not that the frame failed: blend() then goes on to
// its plain modes. The gains are fetched after compensate(), which works on the current images.
bool TemplateBlenderImpl::applyColorAdjustment(std::vector<cv::Mat>& images, cv::Mat& gains) {
  if (!colorAdjustment) return false;
  // The adjustment compares exactly two lens images of one type and size;
  // other input would leave its gains unmeasured, so blend without them.
  if (images.size() != 2 || images[0].empty() || images[0].type() != images[1].type() ||
      images[0].size() != images[1].size()) {
    LLOG(INFO) << "cor::TemplateBlenderImpl::blend"
               << " colour adjustment needs two lens images of one type and size: blending"
                  " without it";
    return false;
  }
  colorAdjustment->compensate(images);
  colorAdjustment->getStackedGains(gains);
  return !gains.empty();
}

// Guards the per-lens indexing done during set-up: each vector needs at least lensCount entries,
// though more are allowed. The count is raised to 0 before it becomes unsigned, as -1 would turn
// into a huge size.
bool TemplateBlenderImpl::lensSetUsable(const char* caller) const {
  const size_t n = static_cast<size_t>(std::max(lensCount, 0));
  if (lensCount < 1 || lensCount > 8 || lensTypes.size() < n || lensEuler0.size() < n ||
      lensEuler1.size() < n || lensEuler2.size() < n || lensCenterX.size() < n ||
      lensCenterY.size() < n || lensRadius.size() < n || lensImageWidths.size() < n ||
      lensImageHeights.size() < n || templateWidth < 2 || templateHeight < 2) {
    LLOG(ERROR) << caller << " offset without usable lens circles (lens count " << lensCount
                << ") or a template of " << templateWidth << " x " << templateHeight;
    return false;
  }
  return true;
}

// Every exit passes through afterInit(), matching the beforeInit() at the top. Maps come first
// because the weights, the colour adjustment and the seam finder are all set up after them from
// their results. If the offset is refused, initialised stays false and blend() returns -1 until a
// later init() succeeds.
void TemplateBlenderImpl::init(const std::string& offset) {
  beforeInit();
  initialised = false;
  dropBlendPlans();
  offsetText = offset;
  if (!parseOffset(offset)) {
    LLOG(ERROR) << "cor::TemplateBlenderImpl::init" << " offset rejected: " << offset;
    afterInit();
    return;
  }
  if (!lensSetUsable("cor::TemplateBlenderImpl::init")) {
    afterInit();
    return;
  }
  buildMaps(blendMode);
  buildWeights(blendMode, blendWidth);
  if (mapsUnfolded == 1) convertFisheye2SphereMap_4KTo57K();
  if (colorAdjustEnabled && colorAdjustMode == 0) setUpColorAdjustment();
  if (seamFinderEnabled) {
    seamFinder = std::make_shared<SeamFinder>();
    std::vector<cv::Mat> weights, maps;
    // Each entry is a view of one lens's block in the stacked matrices, so no weights or maps are
    // copied here.
    for (int i = 0; i < lensCount; ++i) {
      weights.push_back(lensWeights(lensRects[i]));
      maps.push_back(lensMaps(lensRects[i]));
    }
    seamFinder->setDirectionMap(directionMap);
    seamFinder->setWeights(weights);
    seamFinder->setLensMaps(maps);
  } else {
    seamFinder.reset();
  }
  const int type0 = lensTypes[0];
  // Cleared for every offset: blend() picks the gain path by whether gainMap is empty, so gains of
  // a former lens set must not survive.
  colorAdjust.reset();
  gainMap.release();
  if ((type0 == 27 || type0 == 17) && lensCount >= 2) {
    colorAdjust = std::make_shared<ColorAdjust>();
    colorAdjust->setOffset(offsetText);
    colorAdjust->setDirectionMap(directionMap);
    colorAdjust->setAlphas({leftWeight, rightWeight});
    colorAdjust->setLensMaps({lensMaps(cv::Rect(0, 0, templateWidth, templateHeight)),
                              lensMaps(cv::Rect(0, templateHeight, templateWidth, templateHeight))});
    colorAdjust->prepare();
    colorAdjust->getCompensationMap(gainMap);
    // 400 rows by 200 columns hold two square maps of 200 × 200, lens 0 above lens 1. The two
    // headers below point into this matrix, so building through them fills it.
    coarseLensMaps.create(400, 200, CV_32FC2);
    cv::Mat top = coarseLensMaps(cv::Rect(0, 0, 200, 200));
    cv::Mat bottom = coarseLensMaps(cv::Rect(0, 200, 200, 200));
    buildFisheyeToTemplateMap(top, -1.0f, 200, 200, 0);
    buildFisheyeToTemplateMap(bottom, -1.0f, 200, 200, 1);
  }
  mapChanges.reset(templateHeight, templateWidth);
  // These are the two modes that blend() sends to the left-right 3D blend, which reads the fade
  // map. It starts at 1 everywhere.
  if (blendMode == 7 || blendMode == 9) {
    fadeMap = cv::Mat(templateHeight, templateWidth, CV_32F, cv::Scalar(1.0));
  } else {
    fadeMap.release();
  }
  initialised = true;
  afterInit();
}

// Collects the lens images, picks the plane's logo, runs the colour adjustment and the seam
// finder, then chooses a blend by output layout. In layout 0 the order of the tests matters: the
// gain map of type 27 wins over measured gains, and those win over the blend mode. Logos reach
// only the gain blends and the cube layout. Returns -1 where no blend exists for the settings.
int TemplateBlenderImpl::blend(cv::InputArray input, cv::OutputArray output, int plane) {
  std::vector<cv::Mat> images;
  if (input.kind() == cv::_InputArray::MAT) {
    cv::Mat m = input.getMat();
    // A single matrix serves as the image of both lenses; the two entries share its pixels.
    images = {m, m};
  } else if (input.isMatVector()) {
    input.getMatVector(images);
  } else {
    LLOG(INFO) << "cor::TemplateBlenderImpl::blend" << "wrong input!";
    return -1;
  }
  if (output.kind() != cv::_InputArray::MAT) {
    LLOG(INFO) << "cor::TemplateBlenderImpl::blend" << "wrong input!";
    return -1;
  }
  if (!initialised) {
    LLOG(INFO) << "cor::TemplateBlenderImpl::blend" << " not initialised: nothing blended";
    return -1;
  }
  cv::Mat& out = output.getMatRef();
  cv::Mat logo, logoAlpha;
  if (plane >= 0 && plane < static_cast<int>(logoImages.size())) {
    logo = logoImages[plane];
    if (plane < static_cast<int>(logoAlphas.size())) logoAlpha = logoAlphas[plane];
    // A logo cannot be mixed without its alpha, so it is dropped and the plane is blended as if it
    // had none.
    if (logoAlpha.empty()) logo.release();
  }
  cv::Mat adjustedGains;
  bool adjusted = false;
  if (colorAdjustEnabled && colorAdjustMode == 0) adjusted = applyColorAdjustment(images, adjustedGains);
  if (seamFinderEnabled && seamFinder) seamFinder->find(images);
  // The gain blends go through the plan where it serves them.
  auto gainBlend = [&](const cv::Mat& gains) {
    const int r = plannedGainBlend(images, out, gains, logo, logoAlpha, blendBandCount());
    // -2 means that the plan does not serve this input, and the per-pixel blend takes over. Any
    // other value, an error included, is the final result.
    if (r != -2) return r;
    return alphaBlendLogo(images, out, lensMaps, lensWeights, gains, coverageIndex, directionMap,
                          rotationMatrix, logo, logoAlpha, templateWidth, templateHeight,
                          lensCount, 8, nearestRig());
  };
  if (outputLayout == 0) {
    if (!lensTypes.empty() && lensTypes[0] == 27 && blenderType == 0 && !gainMap.empty())
      return gainBlend(gainMap);
    // If mode 0 measured no gains, neither this test nor the next one holds, and the frame is
    // blended by its blend mode without adjustment.
    if (colorAdjustEnabled && colorAdjustMode == 0 && adjusted) return gainBlend(adjustedGains);
    if (colorAdjustEnabled && colorAdjustMode != 0) {
      LLOG(INFO) << "cor::TemplateBlenderImpl::blend" << " colour adjustment mode "
                 << colorAdjustMode << " has no blend: nothing written";
      return -1;
    }
    if (blendMode == 0) return plannedBlend(images, nullptr, out, nullptr, blendBandCount());
    if (blendMode == 7 || blendMode == 9) {
      // Planes after the first are filled with 128, the neutral level of 8-bit chroma, unless the
      // blender type is 0; the first plane is filled with 0.
      const int fill = (plane > 0 && blenderType != 0) ? 128 : 0;
      return alphaBlend3d_PanoLeftRight(images, out, fadeMap, lensMaps, directionMap,
                                        rotationMatrix, templateWidth, templateHeight, lensCount,
                                        fill, blendMode, 8);
    }
    LLOG(INFO) << "cor::TemplateBlenderImpl::blend" << " blend mode " << blendMode
               << " has no blend: nothing written";
    return -1;
  }
  if (outputLayout == 1) {
    // The cube layout looks at neither the blend mode nor the gains.
    const int r = plannedCubeBlend(images, out, logo, logoAlpha, blendBandCount());
    if (r != -2) return r;
    return alphaCubeBlendLogo(images, out, lensMaps, lensWeights, coverageIndex, directionMap,
                              rotationMatrix, logo, logoAlpha, templateWidth, templateHeight,
                              lensCount, 8, nearestRig());
  }
  LLOG(INFO) << "cor::TemplateBlenderImpl::blend" << " output layout " << outputLayout
             << " has no blend: nothing written";
  return -1;
}

// True only when blend() would go straight to plannedBlend() without gains or a seam search.
// blendImage() relies on this to skip blend() for a pair of planes, so a new branch or per-frame
// step in blend() needs its counterpart here.
bool TemplateBlenderImpl::blendsPlainly() const {
  return initialised && outputLayout == 0 && blendMode == 0 && !colorAdjustEnabled &&
         !(seamFinderEnabled && seamFinder) &&
         !(!lensTypes.empty() && lensTypes[0] == 27 && blenderType == 0 && !gainMap.empty());
}

// Blends one matrix, or a list of planes with an output for each. A failed plane does not stop the
// others, but makes the result -1. On success the value of stopFlag is returned, so a result other
// than 0 is not necessarily a failed blend.
int TemplateBlenderImpl::blendImage(cv::InputArray frame, cv::OutputArray out) {
  bool failed = false;
  if (frame.kind() == cv::_InputArray::MAT) {
    failed = blend(frame, out, 0) != 0;
  } else if (frame.isMatVector()) {
    std::vector<cv::Mat> planes;
    frame.getMatVector(planes);
    if (!out.isMatVector() || out.total() < planes.size()) {
      LLOG(INFO) << "cor::TemplateBlenderImpl::blendImage" << "wrong input!";
      return -1;
    }
    // The planes' fixed plans built now have their rows built together once
    // every plane has its plan (see waitingBuilds).
    std::vector<WaitingBuild> waiting;
    // Clears the member on any way out of this block, an exception included, because it points at
    // a local vector.
    struct Waiting {
      std::vector<WaitingBuild>*& at;
      ~Waiting() { at = nullptr; }
    } waitingEnds{waitingBuilds};
    if (planes.size() > 1 && blendsPlainly()) waitingBuilds = &waiting;
    for (size_t i = 0; i < planes.size(); ++i) {
      // A local header onto the caller's plane: the result reaches the caller only through memory
      // that plane already has.
      cv::Mat o = out.getMat(static_cast<int>(i));
      if (i + 1 < planes.size() && blendsPlainly()) {
        // Two planes of one size (U and V) share the template reads.
        cv::Mat o2 = out.getMat(static_cast<int>(i + 1));
        const cv::Mat& a = planes[i];
        const cv::Mat& b = planes[i + 1];
        // With planes Y, U and V where Y is larger, i = 0 fails this test and goes alone, while i
        // = 1 takes U and V together. The extra increment then skips V.
        if (!a.empty() && a.size() == b.size() && a.type() == b.type() && !o.empty() &&
            o.size() == o2.size() && o.type() == o2.type()) {
          const std::vector<cv::Mat> lensA{a, a}, lensB{b, b};
          const int r = plannedBlend(lensA, &lensB, o, &o2, blendBandCount());
          if (r != -2) {  // -2: the pair does not fit, the planes go one by one
            if (r != 0) failed = true;
            ++i;
            continue;
          }
        }
      }
      if (blend(planes[i], o, static_cast<int>(i)) != 0) failed = true;
    }
    waitingBuilds = nullptr;
    // The plans gathered above get their rows only here, so a failure at this point also fails the
    // whole call.
    if (!buildWaitingPlans(waiting, blendBandCount())) failed = true;
  } else {
    LLOG(INFO) << "cor::TemplateBlenderImpl::blendImage" << "wrong input!";
    return -1;
  }
  return failed ? -1 : stopFlag.load();
}

// Takes one image per lens, or one list of planes per lens, where plane k of both lists goes to
// output k. The second list and the output may be longer than the first, and the surplus is
// ignored. Planes are blended one at a time, and the result is 0 or -1, without stopFlag.
int TemplateBlenderImpl::blendImage(cv::InputArray first, cv::InputArray second,
                                    cv::OutputArray out) {
  if (first.kind() == cv::_InputArray::MAT && second.kind() == cv::_InputArray::MAT) {
    std::vector<cv::Mat> images{first.getMat(), second.getMat()};
    return blend(images, out, 0) == 0 ? 0 : -1;
  }
  if (first.isMatVector() && second.isMatVector() && out.isMatVector() &&
      second.total() >= first.total() && out.total() >= first.total()) {
    bool failed = false;
    for (size_t i = 0; i < first.total(); ++i) {
      const int k = static_cast<int>(i);
      std::vector<cv::Mat> images{first.getMat(k), second.getMat(k)};
      cv::Mat o = out.getMat(k);
      if (blend(images, o, k) != 0) failed = true;
    }
    return failed ? -1 : 0;
  }
  LLOG(INFO) << "cor::TemplateBlenderImpl::blendImage" << "wrong input!";
  return -1;
}

}  // namespace cor
