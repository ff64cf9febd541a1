/*
 * Builds viewports from pixels, ratios or a mix of both and resolves them against a target's size.
 * The factories replace all four lengths but leave the anchor at 0, so a centred viewport needs
 * its anchor set afterwards.
 */
#include "RenderModel/SubModelViewport.h"

namespace orxrender {

SubModelViewport::SubModelViewport()
    : x(Length::Pixels(0)), y(Length::Pixels(0)), width(Length::Ratio(1.0f)), height(Length::Ratio(1.0f)) {}

SubModelViewport SubModelViewport::FromPixels(int32_t px, int32_t py, int32_t pw, int32_t ph) {
  SubModelViewport v;
  v.x = Length::Pixels(px);
  v.y = Length::Pixels(py);
  v.width = Length::Pixels(pw);
  v.height = Length::Pixels(ph);
  return v;
}

SubModelViewport SubModelViewport::FromRatios(float rx, float ry, float rw, float rh) {
  SubModelViewport v;
  v.x = Length::Ratio(rx);
  v.y = Length::Ratio(ry);
  v.width = Length::Ratio(rw);
  v.height = Length::Ratio(rh);
  return v;
}

SubModelViewport SubModelViewport::FromPixelsAndRatios(int32_t px, int32_t py, float rw, float rh) {
  SubModelViewport v;
  v.x = Length::Pixels(px);
  v.y = Length::Pixels(py);
  v.width = Length::Ratio(rw);
  v.height = Length::Ratio(rh);
  return v;
}

glm::vec4 SubModelViewport::ToRect(const glm::vec4& target, float pixelScale) const {
  const float w = width.Resolve(target[2], pixelScale);
  const float h = height.Resolve(target[3], pixelScale);
  float left = x.Resolve(target[2], pixelScale);
  float top = y.Resolve(target[3], pixelScale);
  // Here x and y name the centre, so half the size is taken off: a centre at 500 with width 200
  // gives a left edge of 400.
  if (anchor == 1) {
    left = static_cast<float>(double(left) - double(w) * 0.5);
    top = static_cast<float>(double(top) - double(h) * 0.5);
  } else if (anchor != 0) {
    left = 0.0f;
    top = 0.0f;
  }
  return glm::vec4(left, top, w, h);
}

glm::vec4 SubModelViewport::ToRectBottomUp(const glm::vec4& target, float pixelScale) const {
  glm::vec4 r = ToRect(target, pixelScale);
  // With a target height of 500, a rectangle at 100 from the top and 150 high starts 250 above the
  // bottom.
  r[1] = target[3] - r[1] - r[3];
  return r;
}

}  // namespace orxrender
