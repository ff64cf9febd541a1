// Flat views with people in them, for the subject-tracking tests: textured
// figures (a head over a body, in blocks of the figure's colour) walking on
// scripted paths over a quiet background, drawn in list order (later figures
// in front), and a detector that sees them.
//
// FigureDetector answers with the known box of every figure that shows at
// least half of itself, labelled as the figure says ("person" by default),
// with the figure's score. On request it misses a figure, changes a score or
// adds extra boxes, and it counts its calls.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "bva/detect/object_detection.h"

namespace bva::testing {

struct Figure {
  cv::Scalar colour;  // BGR
  // The figure's box at a frame; a box of no width hides the figure.
  std::function<cv::Rect2d(int frame)> box;
  unsigned seed = 1;
  // The darkest shade of its blocks, a fraction of the colour (1: flat).
  float darkest = 0.45f;
  std::string label = "person";
  float score = 0.9f;
};

class FigureScene {
 public:
  explicit FigureScene(std::vector<Figure> figures, cv::Size size = {400, 400}, unsigned seed = 5);
  cv::Mat Render(int frame) const;
  cv::Rect2d Box(size_t figure, int frame) const { return figures_[figure].box(frame); }
  // The share of the figure's box that no later figure covers (0 when hidden).
  double VisibleShare(size_t figure, int frame) const;
  const std::vector<Figure>& Figures() const { return figures_; }
  cv::Size Size() const { return size_; }

 private:
  std::vector<Figure> figures_;
  std::vector<cv::Mat> textures_;
  cv::Size size_;
  cv::Mat background_;
};

class FigureDetector : public Detector {
 public:
  explicit FigureDetector(const FigureScene& scene, int inputSize = 416);
  int GetStatus() const override { return 0; }
  int Detect(const cv::Mat& image, std::vector<ObjectDetection>& detections, bool applyNms) override;

  // The frame the next calls see.
  void SetFrame(int frame) { frame_ = frame; }
  int Frame() const { return frame_; }
  int Calls() const { return calls_; }
  // Requests: a figure missed at a frame, its score changed, boxes added.
  std::function<bool(int frame, size_t figure)> miss;
  std::function<float(int frame, size_t figure, float score)> score;
  std::map<int, std::vector<ObjectDetection>> extra;

 private:
  const FigureScene& scene_;
  int frame_ = 0;
  int calls_ = 0;
};

// The subject-tracking scenarios, 200 frames each; the subject (red, 40 x 100)
// is figure 0.
// The subject walks from x 60 to x 300 alone.
FigureScene WalkAcross();
// The same walk; from frame 60 another person (green, flat shades) walks
// left in front of the subject and passes it near frame 104: a nearer,
// taller one who hides it for about ten frames (full), or a shorter one who
// covers its lower half.
FigureScene CrossingInFront(bool full);
// The subject walks out on the right (gone from frame 50), comes back at
// frame 100 and walks left to x 120.
FigureScene LeavingAndComingBack();
// The subject walks slowly right with a look-alike in blue standing close
// on its right (figure 1) while another person crosses in front of both
// from the left (figure 2, over frames 0 to 60).
FigureScene LookAlikeClose();

// One path: from a to b (boxes) linearly over frames [first, last], holding
// the end boxes outside that span.
std::function<cv::Rect2d(int)> Walk(cv::Rect2d a, cv::Rect2d b, int first, int last);

}  // namespace bva::testing
