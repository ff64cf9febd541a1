// OpenCL template blender: set-up on the device and the per-frame blend.
#include "OpenclTemplateBlender/OpenclTemplateBlenderImpl.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "OpenclTemplateBlender/OpenclColorAdjustment.h"
#include "OpenclTemplateBlender/OpenclTemplateBlenderUtils.h"
#include "TemplateBlender/ColorAdjust.h"
#include "llog/llog.h"
#include "maps/rotation.h"

namespace cor {

namespace ot = opencl_template;

OpenclTemplateBlenderImpl::OpenclTemplateBlenderImpl() {
  // The identity gives the blends a whole 3 × 3 CV_32F matrix to bind before setRotationMatrix has
  // been called.
  cv::Mat(cv::Mat::eye(3, 3, CV_32F)).copyTo(rotationMatrix);
}

OpenclTemplateBlenderImpl::~OpenclTemplateBlenderImpl() = default;

void OpenclTemplateBlenderImpl::setColorAdjust(bool enabled) {
  // The blender type is tested at the time of this call, so it has to be set first: enabling under
  // another type stores false, and a later change of type does not switch the adjustment on.
  colorAdjustEnabled = (blenderType == 2 || blenderType == 15) && enabled;
}

void OpenclTemplateBlenderImpl::setRotationMatrix(cv::InputArray rotation) {
  if (rotation.empty() || rotation.rows() != 3 || rotation.cols() != 3 ||
      rotation.type() != CV_32F) {
    LLOG(INFO) << "cor::OpenclTemplateBlenderImpl::setRotationMatrix" << "wrong input!";
    return;
  }
  cv::UMat r;
  if (rotation.isUMat()) r = rotation.getUMat();
  // The kernels read the matrix from the start of its buffer.
  if (r.empty() || !r.isContinuous() || r.offset != 0) {
    r.release();
    rotation.copyTo(r);
  }
  // When the caller's UMat was usable as it stood, rotationMatrix shares its buffer, so later
  // writes to that UMat change the rotation as well.
  rotationMatrix = r;
  // Nothing in this file clears the flag: from here on blend passes useRotation as true, even for
  // an identity matrix.
  rotationSet = true;
}

void OpenclTemplateBlenderImpl::getLeftAlpha(cv::OutputArray out) { out.assign(leftWeight); }
void OpenclTemplateBlenderImpl::getRightAlpha(cv::OutputArray out) { out.assign(rightWeight); }

void OpenclTemplateBlenderImpl::getLeftMap(cv::OutputArray out) {
  if (!lensRects.empty() && !lensMaps.empty()) out.assign(lensMaps(lensRects[0]));
}

void OpenclTemplateBlenderImpl::getRightMap(cv::OutputArray out) {
  // Lens 1's region starts at row H of the stack, so a UMat that receives it has a non-zero offset
  // and must be copied before it can be bound to a kernel.
  if (lensRects.size() > 1 && !lensMaps.empty()) out.assign(lensMaps(lensRects[1]));
}

void OpenclTemplateBlenderImpl::setAlpha(cv::InputArrayOfArrays weights) {
  const bool list = weights.kind() == cv::_InputArray::STD_VECTOR_UMAT || weights.isMatVector();
  if (!list || static_cast<int>(weights.total()) < lensCount || lensWeights.empty() ||
      lensWeights.rows < lensCount * templateHeight) {
    LLOG(INFO) << "cor::OpenclTemplateBlenderImpl::setAlpha" << "wrong input!";
    return;
  }
  // All weights are checked before the first is written, so a bad entry for a later lens cannot
  // leave the stack half replaced.
  for (int i = 0; i < lensCount; ++i) {
    if (weights.size(i).area() == 0 || weights.type(i) != CV_32F) {
      LLOG(INFO) << "cor::OpenclTemplateBlenderImpl::setAlpha" << "wrong input!";
      return;
    }
  }
  for (int i = 0; i < lensCount; ++i) {
    // block is a view into lensWeights, which shares its buffer with the selected entry of
    // weightSets; the resize therefore changes that entry too. Size and type already match, so
    // cv::resize writes in place.
    cv::UMat block = lensWeights(lensRects[i]);
    cv::UMat w = weights.kind() == cv::_InputArray::STD_VECTOR_UMAT
                     ? weights.getUMat(i)
                     : weights.getMat(i).getUMat(cv::ACCESS_READ);
    cv::resize(w, block, block.size(), 0, 0, cv::INTER_LINEAR);
  }
}

void OpenclTemplateBlenderImpl::setFisheye2SphereMap(cv::InputArray maps) {
  if (maps.type() != CV_32FC2 || maps.cols() != templateWidth ||
      maps.rows() < lensCount * templateHeight) {
    LLOG(INFO) << "cor::OpenclTemplateBlenderImpl::setFisheye2SphereMap" << "wrong input!";
    return;
  }
  cv::UMat m;
  if (maps.isUMat()) m = maps.getUMat();
  if (m.empty() || !m.isContinuous() || m.offset != 0) {
    m.release();
    maps.copyTo(m);
  }
  // The maps are taken as given: the side-by-side conversion that init applies when mapsUnfolded
  // is 1 is not run on them, so they must already hold positions in each lens's own image.
  lensMaps = m;
}

void OpenclTemplateBlenderImpl::selectWeightSet(int i) {
  if (i < 0 || i >= static_cast<int>(weightSets.size()) ||
      i >= static_cast<int>(coverageIndexSets.size())) {
    LLOG(INFO) << "cor::OpenclTemplateBlenderImpl::selectWeightSet" << "wrong input!";
    return;
  }
  // Switching only exchanges matrix headers, weights and coverage index together, because the
  // index bits are derived from that set's weights. Set 1 exists only when the first lens type is
  // 33.
  weightSetIndex = i;
  lensWeights = weightSets[i];
  coverageIndex = coverageIndexSets[i];
}

void OpenclTemplateBlenderImpl::getWeightSets(std::vector<cv::UMat>& sets) const {
  if (&sets != &weightSets) sets = weightSets;
}

void OpenclTemplateBlenderImpl::rebuildMaps(int mode) {
  // Reads the per-lens vectors without the size checks made in init, so it needs a successful init
  // before it. Colour adjustment and gainMap stay as init left them.
  buildMaps(mode);
  buildWeights(mode);
  // The conversion must run exactly once on freshly built maps, since it works in place: u = 0.3
  // in the upper half becomes 0.6, and a second pass would make it 1.2.
  if (mapsUnfolded == 1) ot::convertFisheye2SphereMap_4KTo57K(lensMaps);
}

void OpenclTemplateBlenderImpl::setLogos(cv::InputArrayOfArrays images,
                                         cv::InputArrayOfArrays alphas) {
  // The old logos are dropped before the check, so a rejected call leaves no logo at all.
  logoImages.clear();
  logoAlphas.clear();
  const size_t n = images.total();
  if (alphas.total() < n) {
    LLOG(INFO) << "cor::OpenclTemplateBlenderImpl::setLogos" << "wrong input!";
    return;
  }
  logoImages.resize(n);
  logoAlphas.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const int k = static_cast<int>(i);
    images.getMat(k).copyTo(logoImages[i]);
    alphas.getMat(k).copyTo(logoAlphas[i]);
  }
}

void OpenclTemplateBlenderImpl::setLogoImages(cv::InputArrayOfArrays images) {
  const size_t n = images.total();
  logoImages.assign(n, cv::UMat());
  logoAlphas.assign(n, cv::UMat());
  for (size_t i = 0; i < n; ++i) {
    const cv::Mat m = images.getMat(static_cast<int>(i));
    m.copyTo(logoImages[i]);
    // Other depths keep an empty alpha, which blend takes as no logo for that plane.
    if (m.depth() != CV_8U) continue;
    if (m.channels() >= 1 && m.channels() <= 3) {
      // Without an alpha channel the logo counts as opaque over its whole area; a four-channel
      // logo brings its own alpha in channel 3.
      logoAlphas[i] = cv::UMat(m.size(), CV_8UC1, cv::Scalar(255));
    } else if (m.channels() == 4) {
      cv::Mat a;
      cv::extractChannel(m, a, 3);
      a.copyTo(logoAlphas[i]);
    }
  }
}

// --- set-up -----------------------------------------------------------------

void OpenclTemplateBlenderImpl::init(const std::string& offset) {
  beforeInit();
  // Cleared first, so that after a rejected offset blend refuses to run instead of using maps that
  // belong to the previous one. Each way out of init calls afterInit to pair with beforeInit.
  initialised = false;
  offsetText = offset;
  if (!parseOffset(offset)) {
    LLOG(ERROR) << "cor::OpenclTemplateBlenderImpl::init" << " offset rejected: " << offset;
    afterInit();
    return;
  }
  const size_t n = static_cast<size_t>(std::max(lensCount, 0));
  // The upper limit comes from the coverage index, which has one bit per lens in an 8-bit pixel. A
  // template needs two rows because the polar angle is divided by H − 1.
  if (lensCount < 2 || lensCount > 8 || lensTypes.size() < n || lensEuler0.size() < n ||
      lensEuler1.size() < n || lensEuler2.size() < n || lensCenterX.size() < n ||
      lensCenterY.size() < n || lensRadius.size() < n || lensImageWidths.size() < n ||
      lensImageHeights.size() < n || templateWidth < 2 || templateHeight < 2) {
    LLOG(ERROR) << "cor::OpenclTemplateBlenderImpl::init"
                << " offset without two to eight usable lens circles (lens count " << lensCount
                << ") or a template of " << templateWidth << " x " << templateHeight;
    afterInit();
    return;
  }
  // buildMaps comes first because it creates the direction map that buildWeights reads.
  // setUpColorAdjustment follows the conversion below, so the estimator warps with the same lens
  // maps as the blend.
  buildMaps(blendMode);
  buildWeights(blendMode);
  if (mapsUnfolded == 1) ot::convertFisheye2SphereMap_4KTo57K(lensMaps);
  colorAdjustment.reset();
  if (colorAdjustEnabled) setUpColorAdjustment();
  const int W = templateWidth, H = templateHeight;
  colorAdjust.reset();
  gainMap.release();
  if (lensTypes[0] == 27) {
    // Each clone detaches the host copy from the mapped device buffer, so the mapping ends with
    // its statement and the kernels can use the buffer again.
    const cv::Mat directions = directionMap.getMat(cv::ACCESS_READ).clone();
    const cv::Mat left = leftWeight.getMat(cv::ACCESS_READ).clone();
    const cv::Mat right = rightWeight.getMat(cv::ACCESS_READ).clone();
    const cv::Mat maps = lensMaps.getMat(cv::ACCESS_READ).clone();
    colorAdjust = std::make_shared<ColorAdjust>();
    colorAdjust->setOffset(offsetText);
    colorAdjust->setDirectionMap(directions);
    colorAdjust->setAlphas({left, right});
    colorAdjust->setLensMaps({maps(cv::Rect(0, 0, W, H)), maps(cv::Rect(0, H, W, H))});
    colorAdjust->prepare();
    cv::Mat gains;
    colorAdjust->getCompensationMap(gains);
    // With no gains returned, gainMap stays empty and blend falls through to its other cases.
    if (!gains.empty()) gains.copyTo(gainMap);
  }
  if (blendMode == 7 || blendMode == 9) {
    // A mask of 1 everywhere means no fade, so the left-right blend keeps the full front half of
    // each lens.
    fadeMap = cv::UMat(H, W, CV_32F, cv::Scalar(1.0));
  } else {
    fadeMap.release();
  }
  initialised = true;
  afterInit();
}

void OpenclTemplateBlenderImpl::buildMaps(int mode) {
  const int W = templateWidth, H = templateHeight;
  directionMap = cv::UMat(H, W, CV_32FC3);
  ot::getSphereMap(directionMap);
  lensMaps = cv::UMat(lensCount * H, W, CV_32FC2, cv::Scalar(0, 0));
  lensRects.clear();
  for (int i = 0; i < lensCount; ++i) lensRects.emplace_back(0, i * H, W, H);
  for (int i = 0; i < lensCount; ++i) {
    float R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // R accumulates the turns in this order, and rotations do not commute, so swapping two of
    // these calls would aim the lens elsewhere.
    rotateY(lensEuler1[i] + 90.0f, R);
    rotateZ(lensEuler2[i], R);
    rotateX(lensEuler0[i], R);
    // Exactly one lens gets the extra half turn: lens 0 in mode 0, lens 1 in the other modes.
    if (mode != 0 ? i == 1 : i == 0) rotateZ(180.0f, R);
    cv::UMat rotation;
    cv::Mat(3, 3, CV_32F, R).copyTo(rotation);
    // The kernel refuses a matrix that does not start at offset 0, and lens 1's block starts H
    // rows into the stack, so the map is built here and copied over. If the kernel fails, m keeps
    // its zeros, which read as a lens that sees nothing.
    cv::UMat m(H, W, CV_32FC2, cv::Scalar(0, 0));
    ot::ocl_getMap(m, directionMap, lensCenterX[i], lensCenterY[i], lensRadius[i], lensTypes[i],
                   lensImageWidths[i], lensImageHeights[i], W, H, rotation);
    if (offsetSubtype == 5 && i == 0) ot::flipLeftMap(m);
    cv::UMat block = lensMaps(lensRects[i]);
    m.copyTo(block);
  }
}

void OpenclTemplateBlenderImpl::buildWeights(int mode) {
  const int W = templateWidth, H = templateHeight;
  const int type0 = lensTypes.empty() ? 0 : lensTypes[0];
  const size_t sets = type0 == 33 ? 2 : 1;
  weightSets.assign(sets, cv::UMat());
  coverageIndexSets.assign(sets, cv::UMat());
  // Allocating in the loop gives each set its own buffers; filling the vector with copies of one
  // allocated matrix would make the sets share it.
  for (size_t s = 0; s < sets; ++s) {
    weightSets[s] = cv::UMat(lensCount * H, W, CV_32F, cv::Scalar(0));
    coverageIndexSets[s] = cv::UMat(H, W, CV_8UC1, cv::Scalar(0));
  }
  // Lens 0's weight and its complement into the first two blocks of a set;
  // in the stereo modes both blocks hold the complement.
  auto fill = [&](cv::UMat& set, const cv::UMat& left, cv::UMat& right) {
    // In mode 0 the two weights add up to 1 in each pixel: 0.25 for lens 0 gives 0.75 for lens 1.
    // Blocks of further lenses keep weight 0, so their coverage bits stay clear.
    cv::subtract(cv::Scalar(1.0), left, right);
    cv::UMat b1 = set(cv::Rect(0, H, W, H));
    right.copyTo(b1);
    cv::UMat b0 = set(cv::Rect(0, 0, W, H));
    (mode == 0 ? left : right).copyTo(b0);
  };
  leftWeight = cv::UMat(H, W, CV_32F, cv::Scalar(0));
  rightWeight = cv::UMat(H, W, CV_32F, cv::Scalar(0));
  ot::getLeftSphereAlpha(leftWeight, directionMap, blendWidth, blendAngleCap, type0, lensCount, 1);
  fill(weightSets[0], leftWeight, rightWeight);
  ot::getAlphaIndex(weightSets[0], coverageIndexSets[0], W, H, lensCount);
  if (type0 == 33) {
    cv::UMat l(H, W, CV_32F, cv::Scalar(0)), h;
    // The band is given as z of a unit direction, not as an angle: sin 42° is about 0.669, so the
    // limits are −0.669 and 0.669.
    const float sin42 = std::sin(42.0f * static_cast<float>(M_PI) / 180.0f);
    ot::getLeftSphereAlpha(l, directionMap, blendWidth, blendAngleCap, specificAngle, -sin42,
                           sin42, type0, lensCount, 1);
    fill(weightSets[1], l, h);
    ot::getAlphaIndex(weightSets[1], coverageIndexSets[1], W, H, lensCount);
  }
  // A rebuild returns to set 0, whichever set was selected before.
  lensWeights = weightSets[0];
  coverageIndex = coverageIndexSets[0];
}

void OpenclTemplateBlenderImpl::setUpColorAdjustment() {
  // Every build uses blendWidth: the estimator sees the final weights.
  buildWeights(blendMode);
  auto adjustment = std::make_shared<OpenclColorAdjustment>();
  // The order matters: the lens count is needed to split the map stack, the direction map to warp
  // weights and maps, and the map stack to compute the edge compensation.
  adjustment->setLensParameters(lensOffset);
  adjustment->setDirectionMap(directionMap);
  adjustment->setWeights({leftWeight, rightWeight});
  adjustment->setLensMaps(lensMaps);
  if (lensTypes[0] == 15) adjustment->setEdgeCompensation(true);
  buildWeights(blendMode);
  colorAdjustment = std::move(adjustment);
}

bool OpenclTemplateBlenderImpl::applyColorAdjustment(const std::vector<cv::UMat>& images,
                                                     cv::UMat& gains) {
  // Switched on after init without a new init: there is no estimator yet.
  if (!colorAdjustment || !colorAdjustment->update(images)) return false;
  colorAdjustment->getBGRAlpha(gains);
  return !gains.empty();
}

// --- per frame ----------------------------------------------------------------

int OpenclTemplateBlenderImpl::blend(cv::InputArray input, cv::OutputArray output, int plane) {
  std::vector<cv::UMat> images;
  if (input.kind() == cv::_InputArray::UMAT) {
    cv::UMat u = input.getUMat();
    // One frame stands for both lenses: the two entries are headers on the same buffer, and the
    // lens maps decide which part each lens reads.
    images = {u, u};
  } else if (input.kind() == cv::_InputArray::STD_VECTOR_UMAT) {
    input.getUMatVector(images);
  } else {
    LLOG(INFO) << "cor::OpenclTemplateBlenderImpl::blend" << "wrong input!";
    return -1;
  }
  if (output.kind() != cv::_InputArray::UMAT) {
    LLOG(INFO) << "cor::OpenclTemplateBlenderImpl::blend" << "wrong input!";
    return -1;
  }
  if (!initialised) {
    LLOG(INFO) << "cor::OpenclTemplateBlenderImpl::blend" << " not initialised: nothing blended";
    return -1;
  }
  // The output must already be allocated with its final size and type, because these choose the
  // kernel and its range and no blend creates it. An empty output fails as an unsupported type.
  cv::UMat& out = output.getUMatRef();
  cv::UMat logo, logoAlpha;
  if (plane >= 0 && plane < static_cast<int>(logoImages.size()) &&
      plane < static_cast<int>(logoAlphas.size()) && !logoAlphas[plane].empty()) {
    logo = logoImages[plane];
    logoAlpha = logoAlphas[plane];
  }
  cv::UMat gains;
  const bool adjusted = colorAdjustEnabled && applyColorAdjustment(images, gains);
  const int W = templateWidth, H = templateHeight, n = lensCount;
  int result = -1;
  bool ran = false;
  if (outputLayout == 0) {
    // The first two cases do not look at blendMode, so available gains lead to a panorama even in
    // modes 7 and 9. Fixed gains for lens type 27 take precedence over measured ones.
    if (lensTypes[0] == 27 && blenderType == 2 && !gainMap.empty()) {
      result = ot::alphaBlendLogo(images, out, lensMaps, lensWeights, gainMap, coverageIndex,
                                  directionMap, rotationMatrix, logo, logoAlpha, rotationSet, W,
                                  H, n, 0);
      ran = true;
    } else if (adjusted) {
      result = ot::alphaBlendLogo(images, out, lensMaps, lensWeights, gains, coverageIndex,
                                  directionMap, rotationMatrix, logo, logoAlpha, rotationSet, W,
                                  H, n, 0);
      ran = true;
    } else if (blendMode == 0) {
      result = ot::alphaBlendLogo(images, out, lensMaps, lensWeights, coverageIndex, directionMap,
                                  rotationMatrix, logo, logoAlpha, rotationSet, W, H, n, 0);
      ran = true;
    } else if (blendMode == 7 || blendMode == 9) {
      // 128 is the middle of the 8-bit range, used for planes after the first; plane 0 fades to 0,
      // as do all planes of blender type 0.
      const int background = plane >= 1 && blenderType != 0 ? 128 : 0;
      result = ot::alphaBlend3d_PanoLeftRight(images, out, fadeMap, lensMaps, directionMap,
                                              rotationMatrix, rotationSet, W, H, n, background,
                                              blendMode == 9 ? 1 : 0);
      ran = true;
    }
  } else if (outputLayout == 1) {
    result = ot::alphaCubeBlendLogo(images, out, lensMaps, lensWeights, coverageIndex,
                                    directionMap, rotationMatrix, logo, logoAlpha, rotationSet, W,
                                    H, n, 0);
    ran = true;
  }
  if (!ran) {
    LLOG(INFO) << "cor::OpenclTemplateBlenderImpl::blend" << " blend mode " << blendMode
               << " with output layout " << outputLayout << " has no blend: nothing written";
    return -1;
  }
  // The kernel statuses −2 to −5 all become −1 here; the logged error line tells them apart.
  return result < 0 ? -1 : 0;
}

int OpenclTemplateBlenderImpl::blendImage(cv::InputArray frame, cv::OutputArray out) {
  if (frame.kind() == cv::_InputArray::UMAT) return blend(frame, out, 0);
  if (frame.kind() == cv::_InputArray::STD_VECTOR_UMAT) {
    std::vector<cv::UMat> planes;
    frame.getUMatVector(planes);
    if (out.kind() != cv::_InputArray::STD_VECTOR_UMAT || out.total() < planes.size()) {
      LLOG(INFO) << "cor::OpenclTemplateBlenderImpl::blendImage" << "wrong input!";
      return -1;
    }
    bool failed = false;
    for (size_t i = 0; i < planes.size(); ++i) {
      // o is a header on the caller's plane, so the blend writes straight into it. The plane
      // number also picks the logo.
      cv::UMat o = out.getUMat(static_cast<int>(i));
      // A failed plane does not stop the loop: the remaining planes are still blended and the call
      // reports −1 at the end.
      if (blend(planes[i], o, static_cast<int>(i)) != 0) failed = true;
    }
    return failed ? -1 : 0;
  }
  LLOG(INFO) << "cor::OpenclTemplateBlenderImpl::blendImage" << "wrong input!";
  return -1;
}

int OpenclTemplateBlenderImpl::blendImage(cv::InputArray left, cv::InputArray right,
                                          cv::OutputArray out) {
  if (left.kind() == cv::_InputArray::UMAT && right.kind() == cv::_InputArray::UMAT) {
    std::vector<cv::UMat> pair{left.getUMat(), right.getUMat()};
    return blend(pair, out, 0);
  }
  if (left.kind() == cv::_InputArray::STD_VECTOR_UMAT &&
      right.kind() == cv::_InputArray::STD_VECTOR_UMAT &&
      out.kind() == cv::_InputArray::STD_VECTOR_UMAT && right.total() >= left.total() &&
      out.total() >= left.total()) {
    bool failed = false;
    // Plane k of both lenses forms one pair. Extra planes in right or out are ignored, as the
    // count comes from left.
    for (size_t i = 0; i < left.total(); ++i) {
      const int k = static_cast<int>(i);
      std::vector<cv::UMat> pair{left.getUMat(k), right.getUMat(k)};
      cv::UMat o = out.getUMat(k);
      if (blend(pair, o, k) != 0) failed = true;
    }
    return failed ? -1 : 0;
  }
  LLOG(INFO) << "cor::OpenclTemplateBlenderImpl::blendImage" << "wrong input!";
  return -1;
}

}  // namespace cor
