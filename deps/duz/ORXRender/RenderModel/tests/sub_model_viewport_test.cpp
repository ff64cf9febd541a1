// Sub-model viewports to pixel rectangles: pixel, ratio and mixed
// viewports, anchors 0, 1 and others, a device pixel ratio of 2, top-down
// and bottom-up, inside a target whose own position is never added.
#include "RenderModel/SubModelViewport.h"

#include <gtest/gtest.h>

namespace {

using orxrender::SubModelViewport;

SubModelViewport anchored(SubModelViewport v, int anchor) {
  v.anchor = anchor;
  return v;
}

TEST(SubModelViewport, RectanglesInATarget) {
  const glm::vec4 target(10, 20, 1000, 500);
  const float scale = 2.0f;
  const struct {
    const char* what;
    SubModelViewport viewport;
    glm::vec4 topDown;
    float bottomUpY;
  } cases[] = {
      {"default: the whole target", SubModelViewport(), {0, 0, 1000, 500}, 0},
      {"pixels", SubModelViewport::FromPixels(100, 50, 200, 100), {200, 100, 400, 200}, 200},
      {"ratios", SubModelViewport::FromRatios(0.25f, 0.5f, 0.5f, 0.25f), {250, 250, 500, 125}, 125},
      {"pixels and ratios", SubModelViewport::FromPixelsAndRatios(30, 40, 0.5f, 0.5f), {60, 80, 500, 250}, 170},
      {"centred ratios", anchored(SubModelViewport::FromRatios(0.5f, 0.5f, 0.5f, 0.25f), 1), {250, 187.5f, 500, 125},
       187.5f},
      {"centred pixels", anchored(SubModelViewport::FromPixels(100, 100, 50, 30), 1), {150, 170, 100, 60}, 270},
      {"another anchor", anchored(SubModelViewport::FromPixels(100, 100, 50, 30), 2), {0, 0, 100, 60}, 440},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.viewport.ToRect(target, scale), c.topDown);
    const glm::vec4 up = c.viewport.ToRectBottomUp(target, scale);
    EXPECT_EQ(up, glm::vec4(c.topDown[0], c.bottomUpY, c.topDown[2], c.topDown[3]));
    EXPECT_EQ(up[1], target[3] - c.topDown[1] - c.topDown[3]);
  }
  // The makers all take anchor 0; the unit flags follow the maker.
  const SubModelViewport mixed = SubModelViewport::FromPixelsAndRatios(1, 2, 0.5f, 0.5f);
  EXPECT_EQ(mixed.anchor, 0);
  EXPECT_EQ(mixed.x.relative, 0);
  EXPECT_EQ(mixed.y.relative, 0);
  EXPECT_EQ(mixed.width.relative, 1);
  EXPECT_EQ(mixed.height.relative, 1);
  // Half of an odd size is kept exactly.
  EXPECT_EQ(anchored(SubModelViewport::FromPixels(10, 10, 5, 3), 1).ToRect(target, 1.0f), glm::vec4(7.5f, 8.5f, 5, 3));
}

}  // namespace
