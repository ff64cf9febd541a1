/*
 * Draws synthetic frames of textured figures moving over blurred grey noise, and reports
 * detections from the same known boxes instead of looking at the image. The scene makes one
 * texture per figure when it is built, and Render scales it to the figure's box in the requested
 * frame. Figures later in the list are painted over earlier ones, and the visibility measure
 * relies on that same order. The detector goes by its own frame number, so a caller has to set it
 * to the frame being rendered. The functions at the end build ready-made scenes from straight
 * walks.
 */
#include "figure_scene.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace bva::testing {

namespace {

// A figure's look at 40 x 100: blocks of 8 x 10 pixels in shades of its
// colour (from `darkest` to full), a round head over the top fifth, the rest of the box clear (alpha 0).
cv::Mat FigureTexture(const Figure& f) {
  const cv::Size size(40, 100);
  cv::Mat shades(10, 5, CV_32F);
  cv::RNG rng(f.seed);
  // The seed fixes the pattern, so figures with equal seed and darkest shade differ only in
  // colour. The min keeps the lower bound from passing the upper one.
  rng.fill(shades, cv::RNG::UNIFORM, cv::Scalar(std::min(f.darkest, 1.f)), cv::Scalar(1.0));
  cv::Mat big;
  cv::resize(shades, big, size, 0, 0, cv::INTER_NEAREST);
  cv::Mat tex(size, CV_8UC4, cv::Scalar(0, 0, 0, 0));
  cv::Mat mask(size, CV_8UC1, cv::Scalar(0));
  cv::circle(mask, {20, 10}, 10, cv::Scalar(255), cv::FILLED);
  cv::rectangle(mask, cv::Rect(2, 20, 36, 80), cv::Scalar(255), cv::FILLED);
  for (int y = 0; y < size.height; y++) {
    for (int x = 0; x < size.width; x++) {
      if (!mask.at<uchar>(y, x)) continue;
      const float s = big.at<float>(y, x);
      tex.at<cv::Vec4b>(y, x) = cv::Vec4b(cv::saturate_cast<uchar>(f.colour[0] * s),
                                          cv::saturate_cast<uchar>(f.colour[1] * s),
                                          cv::saturate_cast<uchar>(f.colour[2] * s), 255);
    }
  }
  return tex;
}

// Negative sides count as 0, otherwise two of them would multiply to a positive area.
double Area(const cv::Rect2d& b) { return std::max(b.width, 0.0) * std::max(b.height, 0.0); }

}  // namespace

FigureScene::FigureScene(std::vector<Figure> figures, cv::Size size, unsigned seed)
    : figures_(std::move(figures)), size_(size) {
  // Textures are kept in the order of figures_, since Render finds them by the same index. The
  // parameter has been moved from by now, so the loop reads the member.
  for (const Figure& f : figures_) textures_.push_back(FigureTexture(f));
  cv::Mat grey(size_, CV_8UC1);
  cv::RNG rng(seed);
  // The upper bound is exclusive for whole numbers, so the greys run from 100 to 140.
  rng.fill(grey, cv::RNG::UNIFORM, cv::Scalar(100), cv::Scalar(141));
  cv::GaussianBlur(grey, grey, cv::Size(5, 5), 1.5);
  cv::cvtColor(grey, background_, cv::COLOR_GRAY2BGR);
}

cv::Mat FigureScene::Render(int frame) const {
  // A copy is needed because a plain cv::Mat assignment shares its pixels, and the figures would
  // stay in the background.
  cv::Mat out = background_.clone();
  for (size_t i = 0; i < figures_.size(); i++) {
    const cv::Rect2d b = figures_[i].box(frame);
    if (b.width <= 0 || b.height <= 0) continue;
    const cv::Rect r(int(std::lround(b.x)), int(std::lround(b.y)), int(std::lround(b.width)),
                     int(std::lround(b.height)));
    // A side below half a pixel rounds to 0, and resize does not accept an empty size.
    if (r.width < 1 || r.height < 1) continue;
    const cv::Rect inside = r & cv::Rect(0, 0, out.cols, out.rows);
    if (inside.area() <= 0) continue;
    cv::Mat scaled;
    // Scaled to the whole box, not to its visible part, so a figure at the edge is cut off and not
    // squeezed. With the box at x = -10, frame column 0 shows texture column 10. Nearest neighbour
    // keeps alpha at 0 or 255.
    cv::resize(textures_[i], scaled, r.size(), 0, 0, cv::INTER_NEAREST);
    for (int y = inside.y; y < inside.y + inside.height; y++) {
      for (int x = inside.x; x < inside.x + inside.width; x++) {
        const cv::Vec4b p = scaled.at<cv::Vec4b>(y - r.y, x - r.x);
        if (p[3]) out.at<cv::Vec3b>(y, x) = cv::Vec3b(p[0], p[1], p[2]);
      }
    }
  }
  return out;
}

// The share is of the whole box, so parts outside the view count as unseen: a box half past the
// edge gets 200 of 400 points, 0.5.
double FigureScene::VisibleShare(size_t figure, int frame) const {
  const cv::Rect2d box = Box(figure, frame);
  const cv::Rect2d view(0, 0, size_.width, size_.height);
  if (Area(box) <= 0 || Area(box & view) <= 0) return 0;
  // Counted on a grid over the box, so that overlapping covers count once.
  const int n = 20;
  int seen = 0;
  for (int gy = 0; gy < n; gy++) {
    for (int gx = 0; gx < n; gx++) {
      const cv::Point2d p(box.x + (gx + 0.5) * box.width / n, box.y + (gy + 0.5) * box.height / n);
      if (!view.contains(p)) continue;
      bool covered = false;
      // Only later figures can cover, and they do so with their full box, including the clear
      // corners beside the head.
      for (size_t k = figure + 1; k < figures_.size() && !covered; k++) covered = Box(k, frame).contains(p);
      seen += !covered;
    }
  }
  return double(seen) / (n * n);
}

FigureDetector::FigureDetector(const FigureScene& scene, int inputSize) : scene_(scene) {
  spec.inputShapes = {{1, 3, inputSize, inputSize}};
}

// Appends to the caller's list without clearing it. A figure exactly half visible is still
// reported, with its box cut to the view.
int FigureDetector::Detect(const cv::Mat&, std::vector<ObjectDetection>& detections, bool) {
  calls_++;
  for (size_t i = 0; i < scene_.Figures().size(); i++) {
    if (miss && miss(frame_, i)) continue;
    if (scene_.VisibleShare(i, frame_) < 0.5) continue;
    const Figure& f = scene_.Figures()[i];
    ObjectDetection d;
    d.class_id = 0;
    d.label = f.label;
    d.score = score ? score(frame_, i, f.score) : f.score;
    d.box = scene_.Box(i, frame_) & cv::Rect2d(0, 0, scene_.Size().width, scene_.Size().height);
    detections.push_back(d);
  }
  const auto more = extra.find(frame_);
  // These are added as they are, without the miss or visibility checks.
  if (more != extra.end()) detections.insert(detections.end(), more->second.begin(), more->second.end());
  return 0;
}

// Moves position and size linearly and stands still before the first and after the last frame.
// From x 150 to 170 over frames 0 to 60, frame 30 gives 160. If last is not after first, the box
// stays at a.
std::function<cv::Rect2d(int)> Walk(cv::Rect2d a, cv::Rect2d b, int first, int last) {
  return [a, b, first, last](int f) {
    const double t = last > first ? std::clamp(double(f - first) / (last - first), 0.0, 1.0) : 0.0;
    return cv::Rect2d(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.width + t * (b.width - a.width),
                      a.height + t * (b.height - a.height));
  };
}

namespace {
const cv::Scalar kSubjectColour(40, 40, 210);
Figure Subject(std::function<cv::Rect2d(int)> path) { return {kSubjectColour, std::move(path), 3}; }
}  // namespace

FigureScene WalkAcross() { return FigureScene({Subject(Walk({60, 150, 40, 100}, {300, 150, 40, 100}, 0, 199))}); }

// The full cover spans y 115 to 285 and hides the subject's 150 to 250 completely. The partial one
// starts at 195 and leaves the top 45 rows, so around frame 104 the share falls to 0.45 and the
// detector skips the subject.
FigureScene CrossingInFront(bool full) {
  const cv::Rect2d from = full ? cv::Rect2d(400, 115, 68, 170) : cv::Rect2d(400, 195, 40, 60);
  const cv::Rect2d to(-from.width, from.y, from.width, from.height);
  return FigureScene({Subject(Walk({60, 150, 40, 100}, {300, 150, 40, 100}, 0, 199)),
                      {cv::Scalar(60, 190, 60), Walk(from, to, 60, 150), 9, 0.9f}});
}

FigureScene LeavingAndComingBack() {
  auto out = Walk({200, 150, 40, 100}, {400, 150, 40, 100}, 0, 50);
  auto back = Walk({400, 150, 40, 100}, {120, 150, 40, 100}, 100, 199);
  // Both walks rest at x = 400 between frames 50 and 100, so changing over at 75 causes no jump.
  return FigureScene({Subject([out, back](int f) { return f < 75 ? out(f) : back(f); })});
}

FigureScene LookAlikeClose() {
  // The second figure shares the subject's seed and so its shading, in another colour, and the gap
  // between them shrinks from 25 to 5 pixels. The third is drawn last and passes in front of both.
  return FigureScene({Subject(Walk({150, 150, 40, 100}, {170, 150, 40, 100}, 0, 60)),
                      {cv::Scalar(210, 80, 40), Walk({215, 152, 40, 100}, {215, 152, 40, 100}, 0, 60), 3},
                      {cv::Scalar(60, 200, 60), Walk({20, 145, 44, 110}, {330, 145, 44, 110}, 0, 60), 9}});
}

}  // namespace bva::testing
