// Where a sub-model of a composite render model is drawn inside a target: an
// anchor (0: the position is the rectangle's top-left corner, 1: its centre)
// and, for x, y, width and height each, a unit flag (0 pixels, 1 a ratio of
// the target's width for x and width, of its height for y and height) with
// its value. Pixels are multiplied by the display's pixel scale; the
// target's own x and y are never added.
#pragma once

#include <cstdint>

#include <glm/vec4.hpp>

namespace orxrender {

class SubModelViewport {
 public:
  // One coordinate: pixels (relative 0) or a ratio of the target (relative 1).
  struct Length {
    int32_t relative = 0;
    union {
      int32_t pixels;
      float ratio;
    };
    Length() : pixels(0) {}
    static Length Pixels(int32_t value) {
      Length l;
      l.pixels = value;
      return l;
    }
    static Length Ratio(float value) {
      Length l;
      l.relative = 1;
      l.ratio = value;
      return l;
    }
    // target x scale for a ratio, value x pixelScale for pixels.
    float Resolve(float target, float pixelScale) const {
      return relative ? target * ratio : static_cast<float>(pixels) * pixelScale;
    }
  };

  // The whole target: (0 px, 0 px, 1.0, 1.0), anchor 0.
  SubModelViewport();
  static SubModelViewport FromPixels(int32_t x, int32_t y, int32_t width, int32_t height);
  static SubModelViewport FromRatios(float x, float y, float width, float height);
  static SubModelViewport FromPixelsAndRatios(int32_t x, int32_t y, float width, float height);

  // (x, y, width, height) in pixels with y from the top of `target`
  // (x, y, width, height); any anchor but 0 and 1 gives x = y = 0.
  glm::vec4 ToRect(const glm::vec4& target, float pixelScale) const;
  // The same with y from the bottom: target height - y - height.
  glm::vec4 ToRectBottomUp(const glm::vec4& target, float pixelScale) const;

  int32_t anchor = 0;
  Length x, y, width, height;
};

}  // namespace orxrender
