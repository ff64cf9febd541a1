// What the two map updaters share: the shape rules they apply before they
// store or rewrite anything (host and device matrices alike; each returns the
// reason a set of shapes is refused, or null when it is usable), and the
// steps of AsyncMapUpdaterOf over either matrix type. Each updater's source
// file defines its matrix type's take / shapeOf / Traits and instantiates the
// template.
#pragma once

#include <utility>

#include <opencv2/core.hpp>

#include "SeamlessBlender/AsyncMapUpdater.h"
#include "SeamlessBlender/SeamlessBlenderBase.h"
#include "llog/llog.h"

#if COR_WITH_CUDA
#include "cumat/cumat.h"
#endif

namespace cor::updater_checks {

struct Shape {
  int rows = 0;
  int cols = 0;
  int type = -1;
};

// Sphere-to-line maps (left, right) of belt height × belt width, a
// line-to-sphere map and two alphas of one panorama size.
inline const char* geometryProblem(const Shape (&s)[5], int beltWidth, int beltHeight) {
  if (beltWidth < 2 || beltHeight < 2) return "a belt of fewer than 2 x 2 entries";
  for (int k = 0; k < 2; ++k)
    if (s[k].rows != beltHeight || s[k].cols != beltWidth || s[k].type != CV_32FC2)
      return "the sphere-to-line maps are not two-float maps of the belt size";
  const Shape& l = s[2];
  if (l.rows < 1 || l.cols < 1 || l.type != CV_32FC2)
    return "the line-to-sphere map is not a two-float map";
  for (int k = 3; k < 5; ++k)
    if (s[k].rows != l.rows || s[k].cols != l.cols || s[k].type != CV_32FC1)
      return "the alphas are not one-float images of the line-to-sphere map's size";
  return nullptr;
}

// Flows (first, second) of the belt size; lens maps (left, right) of one
// two-float size no larger than the alphas (the rewrite reads the alphas and
// the line-to-sphere map at every lens-map entry).
inline const char* updateProblem(const Shape (&flows)[2], const Shape (&lenses)[2], int beltWidth,
                                 int beltHeight, int panoramaRows, int panoramaCols) {
  for (const Shape& f : flows)
    if (f.rows != beltHeight || f.cols != beltWidth || f.type != CV_32FC2)
      return "the flows are not two-float maps of the belt size";
  const Shape& a = lenses[0];
  if (a.rows < 1 || a.cols < 1 || a.type != CV_32FC2)
    return "the left lens map is not a two-float map";
  const Shape& b = lenses[1];
  if (b.rows != a.rows || b.cols != a.cols || b.type != a.type)
    return "the right lens map differs from the left one in size or type";
  if (a.rows > panoramaRows || a.cols > panoramaCols)
    return "the lens maps are larger than the alphas and the line-to-sphere map";
  return nullptr;
}

}  // namespace cor::updater_checks

namespace cor {

// Per matrix type: the updater's name in log lines and the getter output the
// blender writes (defined by each updater's source file).
template <class M>
struct UpdaterTraits;

// The matrix of an array of the updater's kind; false (logged) for another
// kind. The matrix shares the array's buffer.
bool takeMatrix(cv::InputArray a, const char* fn, const char* what, cv::Mat& out);
updater_checks::Shape shapeOf(const cv::Mat& m);
#if COR_WITH_CUDA
bool takeMatrix(cv::InputArray a, const char* fn, const char* what, rir::CUMat& out);
updater_checks::Shape shapeOf(const rir::CUMat& m);
#endif

template <class M>
int AsyncMapUpdaterOf<M>::setMaps(cv::InputArray leftSphere2Line,
                                  cv::InputArray rightSphere2Line, cv::InputArray line2Sphere,
                                  cv::InputArray leftAlpha, cv::InputArray rightAlpha,
                                  int beltWidth, int beltHeight) {
  const char* fn = "setMaps";
  M s2lL, s2lR, l2s, aL, aR;
  if (!takeMatrix(leftSphere2Line, fn, "left sphere-to-line map", s2lL) ||
      !takeMatrix(rightSphere2Line, fn, "right sphere-to-line map", s2lR) ||
      !takeMatrix(line2Sphere, fn, "line-to-sphere map", l2s) ||
      !takeMatrix(leftAlpha, fn, "left alpha", aL) ||
      !takeMatrix(rightAlpha, fn, "right alpha", aR))
    return -1;
  const updater_checks::Shape shape[5] = {shapeOf(s2lL), shapeOf(s2lR), shapeOf(l2s), shapeOf(aL),
                                          shapeOf(aR)};
  const char* why = updater_checks::geometryProblem(shape, beltWidth, beltHeight);
  if (why != nullptr) {
    LLOG(ERROR) << UpdaterTraits<M>::name << fn << ": " << why;
    return -1;
  }
  leftSphere2LineMap_ = std::move(s2lL);
  rightSphere2LineMap_ = std::move(s2lR);
  line2SphereMap_ = std::move(l2s);
  leftAlpha_ = std::move(aL);
  rightAlpha_ = std::move(aR);
  beltWidth_ = beltWidth;
  beltHeight_ = beltHeight;
  return 0;
}

template <class M>
int AsyncMapUpdaterOf<M>::init(SeamlessBlenderBase& blender) {
  typename UpdaterTraits<M>::Output l2s, s2lL, s2lR, aL, aR;
  try {
    blender.getLine2SphereMap(l2s);
    blender.getSphere2LineMap(s2lL, s2lR);
    blender.getLeftAlpha(aL);
    blender.getRightAlpha(aR);
  } catch (const cv::Exception& e) {
    // A back end of the other kind converting into our outputs.
    LLOG(ERROR) << UpdaterTraits<M>::name << "init: the blender's maps are of another kind: "
                << e.what();
    return -1;
  }
  return setMaps(s2lL, s2lR, l2s, aL, aR, blender.beltWidth(), blender.beltHeight());
}

template <class M>
int AsyncMapUpdaterOf<M>::setFlows(cv::InputArray first, cv::InputArray second) {
  M f, s;
  if (!takeMatrix(first, "setFlows", "first flow", f) ||
      !takeMatrix(second, "setFlows", "second flow", s))
    return -1;
  firstFlow_ = std::move(f);
  secondFlow_ = std::move(s);
  return 0;
}

template <class M>
bool AsyncMapUpdaterOf<M>::takeLensMaps(cv::InputOutputArray leftLensMap,
                                        cv::InputOutputArray rightLensMap, M& left,
                                        M& right) const {
  const char* fn = "updateMaps";
  if (shapeOf(line2SphereMap_).rows == 0) {
    LLOG(ERROR) << UpdaterTraits<M>::name << fn << ": init first";
    return false;
  }
  if (!takeMatrix(leftLensMap, fn, "left lens map", left) ||
      !takeMatrix(rightLensMap, fn, "right lens map", right))
    return false;
  const updater_checks::Shape flows[2] = {shapeOf(firstFlow_), shapeOf(secondFlow_)};
  const updater_checks::Shape lenses[2] = {shapeOf(left), shapeOf(right)};
  const updater_checks::Shape alpha = shapeOf(leftAlpha_);
  const char* why = updater_checks::updateProblem(flows, lenses, beltWidth_, beltHeight_,
                                                  alpha.rows, alpha.cols);
  if (why != nullptr) {
    LLOG(ERROR) << UpdaterTraits<M>::name << fn << ": " << why;
    return false;
  }
  return true;
}

}  // namespace cor
