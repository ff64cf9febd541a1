// The CPU road of an equirectangular clip's export (a panorama from a phone
// or another camera, not a camera file): each decoded frame (planar 4:2:0)
// remapped by a plan into the export's picture, as the render engine draws
// it. The whole panorama is the frame at the export's size (resampled where
// the sizes differ); a flat view is what the renderer's sphere camera sees of
// the panorama drawn on the unit sphere (its pose, distance and vertical
// field of view; a ray that misses the sphere is black). The plan holds the
// source point of every pixel of each plane as OpenCV's fixed-point maps
// (worked out on a grid, FlatViewPoints) and is built again only where the
// view changes (a reframe's key frames move it every frame). Made and used
// on one thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include <glm/mat4x4.hpp>
#include <opencv2/core.hpp>

namespace cor {

// A flat view of the panorama as the render engine's sphere camera draws
// it: yaw (pan), pitch (tilt) and roll in radians, the distance behind the
// sphere's centre (0 inside it at the centre: a perspective view), the
// vertical field of view in radians.
struct PanoramaView {
  float yaw = 0.0f, pitch = 0.0f, roll = 0.0f, distance = 0.0f;
  float fov = 1.5707964f;
  bool operator==(const PanoramaView& o) const {
    return yaw == o.yaw && pitch == o.pitch && roll == o.roll && distance == o.distance && fov == o.fov;
  }
  bool operator!=(const PanoramaView& o) const { return !(*this == o); }
};

// The camera's transform (camera space to the sphere's) of a view, as the
// render engine's sphere camera builds it.
glm::mat4 ViewTransformOf(const PanoramaView& view);

// The panorama's source point (x, y in pixels of a w x h equirectangular
// plane, pixel centres at integers) the renderer's sphere shows in the
// direction d (the sphere's coordinates: y up, longitude from +z towards -x).
void EquirectangularPoint(float dx, float dy, float dz, int w, int h, float& x, float& y);

// The source points (xs, ys: CV_32FC1, w x h) of a flat view's w x h plane
// of a sw x sh equirectangular plane, before any wrap or clamp; `missed`
// the pixels (y·w + x) whose rays miss the sphere (their points 0). The
// points of a grid a few pixels apart are worked out in full and the pixels
// of a grid cell taken along the lines between its corners, where the
// cell's own probes (its middle pixel and the middles of its sides worked
// out in full) lie within a 32nd of a pixel of them; a cell whose probes
// fail (over the longitude's
// seam, at a pole, at the sphere's edge seen from outside) is worked
// out in full. everyPixel: every pixel in full.
void FlatViewPoints(const PanoramaView& view, int w, int h, int sw, int sh, bool everyPixel, cv::Mat& xs,
                    cv::Mat& ys, std::vector<int>& missed);

// The clockwise quarter turns (0 to 3) a player applies to frames stored
// turned by `degrees` (a track's rotation, the display matrix's clockwise
// turn): the nearest quarter turn; 0 for a value that is not finite.
int QuarterTurnsOf(double degrees);
// The picture `stored` as a player shows it, turned clockwise by
// `quarterTurns` (0 to 3; 0: `stored` itself, no copy).
cv::Mat UprightPicture(const cv::Mat& stored, int quarterTurns, cv::Mat& upright);

class PanoramaRoad {
 public:
  // width x height: the export's picture (both even).
  PanoramaRoad(int width, int height);
  ~PanoramaRoad();
  PanoramaRoad(const PanoramaRoad&) = delete;
  PanoramaRoad& operator=(const PanoramaRoad&) = delete;

  // From the next Draw on: the flat view (null: the whole panorama).
  void SetView(const PanoramaView* view);
  // The frames are stored turned: a player shows them turned clockwise by
  // `degrees` (the display matrix's turn; the nearest quarter turn is
  // taken). The picture is drawn of the panorama as it is shown.
  void SetTurn(double degrees);
  // The picture of an equirectangular frame; false with a message.
  bool Draw(const AVFrame& frame, std::shared_ptr<AVFrame>& picture, std::string& error);
  // How many times the flat view's plan was built.
  int PlansBuilt() const { return plansBuilt_; }

 private:
  // One plane's plan: the fixed-point maps and the pixels whose ray missed
  // (and the points they are made from).
  struct PlanePlan {
    cv::Mat xy, fraction;
    std::vector<int> missed;
    cv::Mat xs, ys;
  };
  void BuildPlan(int srcWidth, int srcHeight);

  int width_ = 0, height_ = 0;
  bool flat_ = false;
  int quarterTurns_ = 0;  // clockwise, 0 to 3
  int planTurns_ = 0;
  cv::Mat upright_[3];  // a turned frame's planes shown upright
  PanoramaView view_;
  // The source size and view the plan was built for.
  bool planned_ = false;
  int planWidth_ = 0, planHeight_ = 0;
  PanoramaView planView_;
  PlanePlan planes_[2];  // luma, chroma
  int plansBuilt_ = 0;
  std::vector<std::shared_ptr<AVFrame>> pool_;
};

}  // namespace cor
