#include "exporter/road/PanoramaRoad.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <opencv2/imgproc.hpp>

#include "Util/BaseCameraController.h"
#include "Util/ScreenSphere.h"
#include "av_toolbox/frame_util.h"

namespace cor {

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kPi = 3.14159265358979323846f;

// The planes of a planar 4:2:0 frame as matrices over its buffers.
cv::Mat PlaneOf(const AVFrame& frame, int plane) {
  const int w = plane ? (frame.width + 1) / 2 : frame.width;
  const int h = plane ? (frame.height + 1) / 2 : frame.height;
  return cv::Mat(h, w, CV_8UC1, frame.data[plane], static_cast<size_t>(frame.linesize[plane]));
}

}  // namespace

glm::mat4 ViewTransformOf(const PanoramaView& view) {
  orxrender::BaseCameraController camera(1);
  camera.SetPose(orxrender::CameraPose(view.yaw, view.pitch, view.roll, view.distance));
  return camera.GetViewTransform();
}

void EquirectangularPoint(float dx, float dy, float dz, int w, int h, float& x, float& y) {
  // The sphere's mesh puts texture point (phi / 2 pi, theta / pi) at the
  // direction of polar angle theta from +y and azimuth phi from +z towards
  // -x.
  float phi = std::atan2(-dx, dz);
  if (phi < 0.0f) phi += kTwoPi;
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  const float theta = std::acos(std::clamp(dy / length, -1.0f, 1.0f));
  x = phi / kTwoPi * float(w) - 0.5f;
  y = theta / kPi * float(h) - 0.5f;
}

PanoramaRoad::PanoramaRoad(int width, int height) : width_(width), height_(height) {}

PanoramaRoad::~PanoramaRoad() = default;

void PanoramaRoad::SetView(const PanoramaView* view) {
  flat_ = view != nullptr;
  if (view) view_ = *view;
}

int QuarterTurnsOf(double degrees) {
  const long quarters = std::isfinite(degrees) ? std::lround(degrees / 90.0) % 4 : 0;
  return int(quarters < 0 ? quarters + 4 : quarters);
}

cv::Mat UprightPicture(const cv::Mat& stored, int quarterTurns, cv::Mat& upright) {
  static constexpr cv::RotateFlags kTurns[] = {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
  if (quarterTurns < 1 || quarterTurns > 3) return stored;
  cv::rotate(stored, upright, kTurns[quarterTurns - 1]);
  return upright;
}

void PanoramaRoad::SetTurn(double degrees) { quarterTurns_ = QuarterTurnsOf(degrees); }

namespace {

// The grid of a flat view's plan: a point every kCell pixels (and at the
// plane's last row and column) worked out in full.
constexpr int kCell = 8;
// How far the point between the corners of a cell taken along the lines
// between them may lie from its own, in source pixels (the fixed-point
// maps' step is a 32nd of a pixel).
constexpr float kCellNear = 1.0f / 32.0f;

// A flat view's source points: the ray of a pixel centre, its point on the
// panorama. False where the ray misses the sphere.
struct ViewRays {
  glm::mat4 transform;
  float fov, aspect;
  int w, h, sw, sh;
  bool at(int x, int y, float& px, float& py) const {
    const glm::vec2 screen((float(x) + 0.5f) / float(w), (float(y) + 0.5f) / float(h));
    glm::vec3 d;
    if (!orxrender::ScreenPointToViewDirection(screen, d, transform, fov, aspect)) return false;
    EquirectangularPoint(d.x, d.y, d.z, sw, sh, px, py);
    return true;
  }
};

// The grid's k-th column (or row) of n pixels.
int NodeAt(int k, int n) { return std::min(k * kCell, n - 1); }

}  // namespace

void FlatViewPoints(const PanoramaView& view, int w, int h, int sw, int sh, bool everyPixel, cv::Mat& xs,
                    cv::Mat& ys, std::vector<int>& missed) {
  const ViewRays rays{ViewTransformOf(view), view.fov, float(w) / float(h), w, h, sw, sh};
  xs.create(h, w, CV_32FC1);
  ys.create(h, w, CV_32FC1);
  const int cellCols = std::max(1, (w - 1 + kCell - 1) / kCell), cellRows = std::max(1, (h - 1 + kCell - 1) / kCell);
  // The grid's points worked out in full: the cells' corners (even
  // places) and the middles between them (odd places), along each axis.
  const auto places = [](int cells, int n) {
    std::vector<int> at(static_cast<size_t>(2 * cells + 1));
    for (int k = 0; k <= cells; ++k) at[size_t(2 * k)] = NodeAt(k, n);
    for (int k = 0; k < cells; ++k) at[size_t(2 * k + 1)] = (NodeAt(k, n) + NodeAt(k + 1, n)) / 2;
    return at;
  };
  const std::vector<int> gx = places(cellCols, w), gy = places(cellRows, h);
  struct Point {
    float x = 0.0f, y = 0.0f;
    bool hit = false;
  };
  const size_t gridCols = gx.size();
  std::vector<Point> grid(everyPixel ? 0 : gridCols * gy.size());
  if (!everyPixel)
    cv::parallel_for_(cv::Range(0, static_cast<int>(gy.size())), [&](const cv::Range& range) {
      for (int r = range.start; r < range.end; ++r)
        for (size_t c = 0; c < gridCols; ++c) {
          Point& p = grid[size_t(r) * gridCols + c];
          p.hit = rays.at(gx[c], gy[size_t(r)], p.x, p.y);
        }
    });
  // The pixels whose rays miss, by row of cells.
  std::vector<std::vector<int>> missedIn(static_cast<size_t>(cellRows));
  const auto inFull = [&](int x0, int x1, int y0, int y1, std::vector<int>& miss) {
    for (int y = y0; y <= y1; ++y) {
      float* rx = xs.ptr<float>(y);
      float* ry = ys.ptr<float>(y);
      for (int x = x0; x <= x1; ++x) {
        if (!rays.at(x, y, rx[x], ry[x])) {
          rx[x] = ry[x] = 0.0f;
          miss.push_back(y * w + x);
        }
      }
    }
  };
  cv::parallel_for_(cv::Range(0, cellRows), [&](const cv::Range& range) {
    for (int cr = range.start; cr < range.end; ++cr) {
      const int y0 = NodeAt(cr, h), y1 = NodeAt(cr + 1, h);
      std::vector<int>& miss = missedIn[static_cast<size_t>(cr)];
      // (A cell's last row and column are the next cell's first: each cell
      // writes its own rows but the last, the last cell of a row of cells
      // its last one too.)
      const int rowEnd = cr + 1 == cellRows ? y1 : y1 - 1;
      if (everyPixel || h < 2 || w < 2) {
        inFull(0, w - 1, y0, rowEnd, miss);
        continue;
      }
      const Point* top = &grid[size_t(2 * cr) * gridCols];
      const Point* middle = top + gridCols;
      const Point* bottom = middle + gridCols;
      for (int cc = 0; cc < cellCols; ++cc) {
        const int x0 = NodeAt(cc, w), x1 = NodeAt(cc + 1, w);
        const int colEnd = cc + 1 == cellCols ? x1 : x1 - 1;
        const size_t l = size_t(2 * cc), m = l + 1, r = l + 2;
        const Point corner[4] = {top[l], top[r], bottom[l], bottom[r]};
        bool holds = corner[0].hit && corner[1].hit && corner[2].hit && corner[3].hit;
        // The cell's own probes: the points at its middle and at the
        // middles of its sides against those along the lines between its
        // corners (a cell over the longitude's seam, at a pole or at the
        // sphere's edge fails them).
        const auto along = [&](float u, float v, float& x, float& y) {
          const float tx = corner[0].x + (corner[1].x - corner[0].x) * u;
          const float bx = corner[2].x + (corner[3].x - corner[2].x) * u;
          const float ty = corner[0].y + (corner[1].y - corner[0].y) * u;
          const float by = corner[2].y + (corner[3].y - corner[2].y) * u;
          x = tx + (bx - tx) * v;
          y = ty + (by - ty) * v;
        };
        const float u = x1 > x0 ? float(gx[m] - x0) / float(x1 - x0) : 0.0f;
        const float v = y1 > y0 ? float(gy[size_t(2 * cr + 1)] - y0) / float(y1 - y0) : 0.0f;
        const struct {
          const Point& p;
          float u, v;
        } probes[5] = {{middle[m], u, v}, {top[m], u, 0.0f}, {bottom[m], u, 1.0f}, {middle[l], 0.0f, v},
                       {middle[r], 1.0f, v}};
        for (int k = 0; k < 5 && holds; ++k) {
          float x, y;
          along(probes[k].u, probes[k].v, x, y);
          holds = probes[k].p.hit && std::fabs(x - probes[k].p.x) <= kCellNear &&
                  std::fabs(y - probes[k].p.y) <= kCellNear;
        }
        if (!holds) {
          inFull(x0, colEnd, y0, rowEnd, miss);
          continue;
        }
        const float inv = x1 > x0 ? 1.0f / float(x1 - x0) : 0.0f;
        for (int y = y0; y <= rowEnd; ++y) {
          const float f = y1 > y0 ? float(y - y0) / float(y1 - y0) : 0.0f;
          float* rx = xs.ptr<float>(y);
          float* ry = ys.ptr<float>(y);
          const float lx = corner[0].x + (corner[2].x - corner[0].x) * f;
          const float rxEnd = corner[1].x + (corner[3].x - corner[1].x) * f;
          const float ly = corner[0].y + (corner[2].y - corner[0].y) * f;
          const float ryEnd = corner[1].y + (corner[3].y - corner[1].y) * f;
          for (int x = x0; x <= colEnd; ++x) {
            const float t = float(x - x0) * inv;
            rx[x] = lx + (rxEnd - lx) * t;
            ry[x] = ly + (ryEnd - ly) * t;
          }
        }
      }
    }
  });
  missed.clear();
  for (const auto& mi : missedIn) missed.insert(missed.end(), mi.begin(), mi.end());
}

void PanoramaRoad::BuildPlan(int srcWidth, int srcHeight) {
  // OpenCV's fixed-point maps: the whole pixel and the 32nd of one in each
  // direction (INTER_TAB_SIZE), as convertMaps rounds them.
  constexpr int kTab = cv::INTER_TAB_SIZE;
  const int turns = quarterTurns_;
  for (int p = 0; p < 2; ++p) {
    const int w = p ? width_ / 2 : width_, h = p ? height_ / 2 : height_;
    // The plane as it is stored, and as it is shown (sw x sh).
    const int storedWidth = p ? (srcWidth + 1) / 2 : srcWidth, storedHeight = p ? (srcHeight + 1) / 2 : srcHeight;
    const int sw = turns % 2 ? storedHeight : storedWidth, sh = turns % 2 ? storedWidth : storedHeight;
    PlanePlan& plan = planes_[p];
    // (The points' planes and the maps keep their pages from plan to plan:
    // a reframe's moving view builds one every frame.)
    FlatViewPoints(view_, w, h, sw, sh, false, plan.xs, plan.ys, plan.missed);
    plan.xy.create(h, w, CV_16SC2);
    plan.fraction.create(h, w, CV_16UC1);
    // The rows stop at the poles; the columns wrap around.
    cv::parallel_for_(cv::Range(0, h), [&](const cv::Range& rows) {
      for (int y = rows.start; y < rows.end; ++y) {
        const float* rx = plan.xs.ptr<float>(y);
        const float* ry = plan.ys.ptr<float>(y);
        int16_t* xy = plan.xy.ptr<int16_t>(y);
        uint16_t* fraction = plan.fraction.ptr<uint16_t>(y);
        for (int x = 0; x < w; ++x) {
          float px = rx[x];
          if (px >= float(sw) - 0.5f) px -= float(sw);
          if (px < -0.5f) px += float(sw);
          float py = std::clamp(ry[x], 0.0f, float(sh - 1));
          // The shown point's place in the stored plane (a point just past
          // the longitude's seam wraps there as it does shown).
          if (turns == 1) {
            std::tie(px, py) = std::make_pair(py, float(sw - 1) - px);
          } else if (turns == 2) {
            std::tie(px, py) = std::make_pair(float(sw - 1) - px, float(sh - 1) - py);
          } else if (turns == 3) {
            std::tie(px, py) = std::make_pair(float(sh - 1) - py, px);
          }
          const int ix = cvRound(px * kTab), iy = cvRound(py * kTab);
          xy[2 * x] = cv::saturate_cast<int16_t>(ix >> cv::INTER_BITS);
          xy[2 * x + 1] = cv::saturate_cast<int16_t>(iy >> cv::INTER_BITS);
          fraction[x] = static_cast<uint16_t>((iy & (kTab - 1)) * kTab + (ix & (kTab - 1)));
        }
      }
    });
  }
  planned_ = true;
  planTurns_ = turns;
  planWidth_ = srcWidth, planHeight_ = srcHeight;
  planView_ = view_;
  ++plansBuilt_;
}

bool PanoramaRoad::Draw(const AVFrame& frame, std::shared_ptr<AVFrame>& picture, std::string& error) {
  if (frame.format != AV_PIX_FMT_YUV420P && frame.format != AV_PIX_FMT_YUVJ420P) {
    error = "the CPU road takes planar 4:2:0 frames";
    return false;
  }
  if (frame.width < 2 || frame.height < 2 || !frame.data[0] || !frame.data[1] || !frame.data[2]) {
    error = "an empty frame";
    return false;
  }
  constexpr size_t kPool = 8;
  std::shared_ptr<AVFrame> out =
      TakePooledVideoFrame(pool_, width_, height_, static_cast<int32_t>(frame.format), kPool, nullptr);
  if (!out) {
    error = "cannot allocate a " + std::to_string(width_) + " x " + std::to_string(height_) + " picture";
    return false;
  }
  out->color_range = frame.color_range;
  out->colorspace = frame.colorspace;
  out->color_primaries = frame.color_primaries;
  out->color_trc = frame.color_trc;
  out->chroma_location = frame.chroma_location;
  if (!flat_) {
    // The whole panorama: the frame as it is, or resampled to the export's
    // size (an area average where it shrinks, as the renderer's filtering
    // box does).
    for (int p = 0; p < 3; ++p) {
      const cv::Mat src = UprightPicture(PlaneOf(frame, p), quarterTurns_, upright_[p]);
      cv::Mat dst = PlaneOf(*out, p);
      if (src.size() == dst.size()) {
        src.copyTo(dst);
      } else {
        const bool shrinks = dst.cols < src.cols && dst.rows < src.rows;
        cv::resize(src, dst, dst.size(), 0.0, 0.0, shrinks ? cv::INTER_AREA : cv::INTER_LINEAR);
      }
    }
    picture = std::move(out);
    return true;
  }
  if (!planned_ || planWidth_ != frame.width || planHeight_ != frame.height || planView_ != view_ ||
      planTurns_ != quarterTurns_)
    BuildPlan(frame.width, frame.height);
  const bool full = frame.color_range == AVCOL_RANGE_JPEG || frame.format == AV_PIX_FMT_YUVJ420P;
  for (int p = 0; p < 3; ++p) {
    const PlanePlan& plan = planes_[p ? 1 : 0];
    const cv::Mat src = PlaneOf(frame, p);
    cv::Mat dst = PlaneOf(*out, p);
    cv::remap(src, dst, plan.xy, plan.fraction, cv::INTER_LINEAR, cv::BORDER_WRAP);
    // What no ray of the view meets is black.
    const uint8_t black = p ? 128 : (full ? 0 : 16);
    for (int i : plan.missed) dst.ptr<uint8_t>(i / dst.cols)[i % dst.cols] = black;
  }
  picture = std::move(out);
  return true;
}

}  // namespace cor
