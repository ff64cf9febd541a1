// The equirectangular clip's remap plan: a flat view's source points taken
// on the grid are those of every pixel worked out in full within a 16th of
// a pixel (the cells whose probe fails in full), for views over the
// longitude's seam, at a pole, turned, wide, seen from behind the sphere's
// centre and from outside it (where the same rays miss); the picture of a
// view from outside the sphere is black where its rays miss and the
// panorama's elsewhere.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

extern "C" {
#include <libavutil/frame.h>
}

#include "av_toolbox/frame_util.h"
#include "exporter/road/PanoramaRoad.h"

namespace {

constexpr float kDeg = 3.14159265358979323846f / 180.0f;

cor::PanoramaView View(float yaw, float pitch, float roll, float distance, float fov) {
  cor::PanoramaView v;
  v.yaw = yaw * kDeg, v.pitch = pitch * kDeg, v.roll = roll * kDeg, v.distance = distance, v.fov = fov * kDeg;
  return v;
}

struct ViewCase {
  const char* name;
  cor::PanoramaView view;
};

const ViewCase kViews[] = {
    {"ahead", View(0, 0, 0, 0, 60)},
    {"over the seam", View(180, 5, 0, 0, 70)},
    {"at the north pole", View(20, 88, 0, 0, 90)},
    {"at the south pole, rolled", View(-40, -80, 25, 0, 100)},
    {"wide and turned", View(75, -20, 10, 0, 140)},
    {"behind the centre", View(10, 30, 0, 0.6f, 75)},
    {"outside the sphere", View(-120, 10, 0, 1.5f, 100)},
};

// The plane sizes a 1280 x 720 view of a 1920 x 960 panorama plans: its
// luma and its chroma.
struct Plane {
  int w, h, sw, sh;
};
const Plane kPlanes[] = {{1280, 720, 1920, 960}, {640, 360, 960, 480}};

TEST(PanoramaRoad, GridPointsAreThoseOfEveryPixel) {
  for (const ViewCase& c : kViews) {
    for (const Plane& p : kPlanes) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(p.w) + " x " + std::to_string(p.h));
      cv::Mat gx, gy, fx, fy;
      std::vector<int> gridMissed, fullMissed;
      cor::FlatViewPoints(c.view, p.w, p.h, p.sw, p.sh, false, gx, gy, gridMissed);
      cor::FlatViewPoints(c.view, p.w, p.h, p.sw, p.sh, true, fx, fy, fullMissed);
      std::sort(gridMissed.begin(), gridMissed.end());
      std::sort(fullMissed.begin(), fullMissed.end());
      ASSERT_EQ(gridMissed, fullMissed);
      std::vector<uint8_t> missed(size_t(p.w) * p.h, 0);
      for (int i : fullMissed) missed[size_t(i)] = 1;
      float worst = 0.0f;
      for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
          if (missed[size_t(y) * p.w + x]) continue;
          // (A column a whole turn apart is the same column.)
          float dx = std::fabs(gx.at<float>(y, x) - fx.at<float>(y, x));
          dx = std::min(dx, std::fabs(dx - float(p.sw)));
          worst = std::max({worst, dx, std::fabs(gy.at<float>(y, x) - fy.at<float>(y, x))});
        }
      std::printf("%s, %d x %d: grid points at most %.4f px from every pixel's, %zu of %d rays miss\n", c.name, p.w,
                  p.h, worst, fullMissed.size(), p.w * p.h);
      EXPECT_LE(worst, 1.0f / 16.0f);
      if (c.view.distance > 1.0f) {
        EXPECT_GT(fullMissed.size(), 0u) << "a view from outside the sphere sees past it";
        EXPECT_LT(fullMissed.size(), size_t(p.w) * p.h * 9 / 10) << "a view from outside the sphere sees it";
      } else {
        EXPECT_TRUE(fullMissed.empty());
      }
    }
  }
}

TEST(PanoramaRoad, RaysThatMissTheSphereAreBlack) {
  constexpr int kW = 1280, kH = 720;
  const cor::PanoramaView view = View(-120, 10, 0, 1.5f, 100);
  for (const int range : {int(AVCOL_RANGE_MPEG), int(AVCOL_RANGE_JPEG)}) {
    SCOPED_TRACE(range);
    std::shared_ptr<AVFrame> frame = cor::NewVideoFrame(1920, 960, AV_PIX_FMT_YUV420P, 32);
    ASSERT_TRUE(frame);
    frame->color_range = static_cast<AVColorRange>(range);
    const uint8_t fill[3] = {200, 60, 70};
    for (int p = 0; p < 3; ++p)
      cv::Mat(p ? 480 : 960, p ? 960 : 1920, CV_8UC1, frame->data[p], size_t(frame->linesize[p])).setTo(fill[p]);
    cor::PanoramaRoad road(kW, kH);
    road.SetView(&view);
    std::shared_ptr<AVFrame> picture;
    std::string error;
    ASSERT_TRUE(road.Draw(*frame, picture, error)) << error;
    ASSERT_EQ(picture->width, kW);
    ASSERT_EQ(picture->height, kH);
    EXPECT_EQ(picture->color_range, range);
    for (int p = 0; p < 3; ++p) {
      SCOPED_TRACE(p);
      const int w = p ? kW / 2 : kW, h = p ? kH / 2 : kH;
      cv::Mat xs, ys;
      std::vector<int> missed;
      cor::FlatViewPoints(view, w, h, p ? 960 : 1920, p ? 480 : 960, true, xs, ys, missed);
      ASSERT_FALSE(missed.empty());
      std::vector<uint8_t> isMissed(size_t(w) * h, 0);
      for (int i : missed) isMissed[size_t(i)] = 1;
      const uint8_t black = p ? 128 : (range == AVCOL_RANGE_JPEG ? 0 : 16);
      int wrong = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const uint8_t v = picture->data[p][size_t(y) * picture->linesize[p] + x];
          if (v != (isMissed[size_t(y) * w + x] ? black : fill[p])) ++wrong;
        }
      EXPECT_EQ(wrong, 0);
    }
    // The same view again keeps its plan; another builds it again.
    ASSERT_TRUE(road.Draw(*frame, picture, error)) << error;
    EXPECT_EQ(road.PlansBuilt(), 1);
    const cor::PanoramaView other = View(-110, 10, 0, 1.5f, 100);
    road.SetView(&other);
    ASSERT_TRUE(road.Draw(*frame, picture, error)) << error;
    EXPECT_EQ(road.PlansBuilt(), 2);
  }
}

}  // namespace
