// The shape rules both map updaters apply before they store or rewrite
// anything (host and device matrices alike): each returns the reason a set of
// shapes is refused, or null when it is usable.
#pragma once

#include <opencv2/core/hal/interface.h>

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

// Flows (first, second) of the belt size; lens maps (left, right) of two
// floats no larger than the alphas (the rewrite reads the alphas and the
// line-to-sphere map at every lens-map entry).
inline const char* updateProblem(const Shape (&flows)[2], const Shape (&lenses)[2], int beltWidth,
                                 int beltHeight, int panoramaRows, int panoramaCols) {
  for (const Shape& f : flows)
    if (f.rows != beltHeight || f.cols != beltWidth || f.type != CV_32FC2)
      return "the flows are not two-float maps of the belt size";
  for (const Shape& m : lenses) {
    if (m.rows < 1 || m.cols < 1 || m.type != CV_32FC2) return "a lens map is not a two-float map";
    if (m.rows > panoramaRows || m.cols > panoramaCols)
      return "a lens map is larger than the alphas and the line-to-sphere map";
  }
  return nullptr;
}

}  // namespace cor::updater_checks
