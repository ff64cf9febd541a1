// The YOLOv3 detector: letterbox, network, decoding, suppression.
#include "bva/detect/yolov3_detector.h"

#include <cmath>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "bva/util/vision_utils.h"

namespace bva {

FeatureMapParser::FeatureMapParser(int numClasses, int layerIndex, float scoreThreshold, std::vector<float> anchors_)
    : layer_index(layerIndex), num_classes(numClasses), score_threshold(scoreThreshold), anchors(std::move(anchors_)) {}

// Appends one entry to each of the three lists per accepted anchor, so equal indices describe the
// same candidate across calls for several layers. Boxes are in pixels of the W x H network input,
// not of the caller's picture. A mismatch returns 16 before anything is appended.
int FeatureMapParser::Parse(int W, int H, const FeatureMap& map, std::vector<int>& classIds,
                            std::vector<cv::Rect>& boxes, std::vector<float>& scores) const {
  // A model that does not match the configuration would be read past the
  // end of its output.
  if (map.GetChannel() != num_anchors * (num_classes + 5) || num_classes < 1 ||
      anchors.size() < static_cast<std::size_t>(2 * num_anchors))
    return 16;
  // This is one over the cell size in input pixels: 1/32, 1/16 and 1/8 for layers 0, 1 and 2.
  // Dividing by the grid as well turns an anchor into a fraction of the input: 116 / 32 / 13 = 116
  // / 416 = 0.279.
  const float f = static_cast<float>(std::pow(2.0, layer_index) * 0.03125);
  const int gridH = map.GetHeight();
  const int gridW = map.GetWidth();
  std::vector<float> probs(static_cast<std::size_t>(num_classes));
  for (int i = 0; i < gridH; ++i)
    for (int j = 0; j < gridW; ++j)
      for (int a = 0; a < num_anchors; ++a) {
        // An anchor owns num_classes + 5 consecutive channels: centre x and y, width, height,
        // objectness, then the classes. With 3 classes anchor 1 starts at channel 8 and has its
        // objectness at 12.
        const int base = a * (num_classes + 5);
        const float objectness = util::Sigmoid(map.At(0, base + 4, i, j));
        // Rejecting here spares most of the arithmetic for weak cells. The final score may still
        // be lower than the threshold, as 0.5 x 0.4 = 0.2 is; NMSBoxes applies the threshold again
        // to that product.
        if (objectness < score_threshold) continue;
        // The sigmoid keeps the centre inside its own cell: an output of 0 in column 6 of 13 gives
        // (0.5 + 6) / 13 = 0.5.
        const float cx = (util::Sigmoid(map.At(0, base, i, j)) + static_cast<float>(j)) / static_cast<float>(gridW);
        const float cy = (util::Sigmoid(map.At(0, base + 1, i, j)) + static_cast<float>(i)) / static_cast<float>(gridH);
        const float bw = std::exp(map.At(0, base + 2, i, j)) * anchors[static_cast<std::size_t>(2 * a)] * f /
                         static_cast<float>(gridW);
        const float bh = std::exp(map.At(0, base + 3, i, j)) * anchors[static_cast<std::size_t>(2 * a + 1)] * f /
                         static_cast<float>(gridH);
        for (int c = 0; c < num_classes; ++c) probs[static_cast<std::size_t>(c)] = map.At(0, base + 5 + c, i, j);
        util::SoftmaxInPlace(probs);
        int best = 0;
        for (int c = 1; c < num_classes; ++c)
          if (probs[static_cast<std::size_t>(c)] > probs[static_cast<std::size_t>(best)]) best = c;
        const float score = num_classes > 1 ? objectness * probs[static_cast<std::size_t>(best)] : objectness;
        const int X = static_cast<int>(static_cast<float>(W) * cx);
        const int Y = static_cast<int>(static_cast<float>(H) * cy);
        const int BW = static_cast<int>(static_cast<float>(W) * bw);
        const int BH = static_cast<int>(static_cast<float>(H) * bh);
        classIds.push_back(best);
        boxes.emplace_back(X - BW / 2, Y - BH / 2, BW, BH);
        scores.push_back(score);
      }
  return 0;
}

// Fits the picture into the target without distortion and reports the scale and borders that
// UnletterboxBox needs to go back. When the size already matches, the result shares its pixels
// with the argument.
cv::Mat LetterboxImage(const cv::Mat& image, const cv::Size& target, float& s, float& dx, float& dy) {
  if (image.size() == target) {
    s = 1.f;
    dx = dy = 0.f;
    return image;
  }
  const float W = static_cast<float>(target.width);
  const float H = static_cast<float>(target.height);
  const float cols = static_cast<float>(image.cols);
  const float rows = static_cast<float>(image.rows);
  // The tighter side decides, so both fit. A 1920 x 960 frame in 416 x 416 gets s = 416 / 1920 =
  // 0.2167, becomes 416 x 208 and leaves dy = 104.
  s = (cols / W >= rows / H) ? W / cols : H / rows;
  cv::Mat scaled;
  if (s != 1.f)
    cv::resize(image, scaled, cv::Size(), s, s, cv::INTER_LINEAR);
  else
    scaled = image.clone();
  dx = (W - static_cast<float>(scaled.cols)) * 0.5f;
  dy = (H - static_cast<float>(scaled.rows)) * 0.5f;
  cv::Mat out;
  // The added 0.5 gives an odd leftover row or column to the bottom or right: 209 spare rows make
  // dy = 104.5, hence 104 above and 105 below. Without it the result would be one short of the
  // target.
  cv::copyMakeBorder(scaled, out, static_cast<int>(dy), static_cast<int>(dy + 0.5f), static_cast<int>(dx),
                     static_cast<int>(dx + 0.5f), cv::BORDER_CONSTANT, cv::Scalar(127, 127, 127));
  return out;
}

// Removes the border before undoing the scale, then clips to the frame. With s = 0.2167 and dy =
// 104, input row 208 returns to (208 - 104) / s = 480.
cv::Rect2d UnletterboxBox(const cv::Rect2d& box, const cv::Size& frame, float s, float dx, float dy) {
  const float x = static_cast<float>(box.x), y = static_cast<float>(box.y);
  const float w = static_cast<float>(box.width), h = static_cast<float>(box.height);
  const float x0 = std::max((x - dx) / s, 0.f);
  const float right = std::min((x + w - dx) / s, static_cast<float>(frame.width - 1));
  const float y0 = std::max((y - dy) / s, 0.f);
  const float bottom = std::min((y + h - dy) / s, static_cast<float>(frame.height - 1));
  return cv::Rect2d(x0, y0, right - x0, bottom - y0);
}

MNNYolov3Detector::MNNYolov3Detector(const std::string& modelPath, const Yolov3DetectionConfig& config_)
    : config(config_) {
  spec = config.description ? config.description->GetSpec() : util::ModelSpec{};
  for (int k = 0; k < 3; ++k) {
    std::vector<float> layer =
        static_cast<std::size_t>(k) < config.anchors.size() ? config.anchors[static_cast<std::size_t>(k)]
                                                            : std::vector<float>{};
    // A layer without configured anchors gets an empty list, which Parse answers with 16.
    parsers[k] = std::make_shared<FeatureMapParser>(static_cast<int>(config.labels.size()), k,
                                                    config.score_threshold, layer);
  }
  pipeline = std::make_shared<util::MNNPipeline>(modelPath, config.description, config.session);
  if (pipeline->GetStatus() != 0) {
    status = pipeline->GetStatus();
    statusText = pipeline->GetStatusText();
    return;
  }
  // The three layers the parsers read, each of 3 x (classes + 5) channels
  // where the file gives its channel count.
  const int channels = 3 * (static_cast<int>(config.labels.size()) + 5);
  // The loop ends at the first refusal, so status and statusText describe the same output. A
  // channel count that passes here as unknown is checked again by Parse on the real map.
  for (int k = 0; k < 3 && status == 0; ++k) {
    const std::string name =
        static_cast<std::size_t>(k) < spec.outputNames.size() ? spec.outputNames[static_cast<std::size_t>(k)] : "";
    const engine::Tensor* t = name.empty() ? nullptr : pipeline->GetOutput(name);
    if (!t) {
      status = RefuseDetectorModel(modelPath, "YOLOv3", "it has no output \"" + name + "\"", statusText);
    } else if (t->dimensions() != 4 || (t->length(1) > 1 && t->length(1) != channels)) {
      status = RefuseDetectorModel(modelPath, "YOLOv3",
                                   "its output \"" + name + "\" is not a layer of " + std::to_string(channels) +
                                       " channels",
                                   statusText);
    }
  }
  if (status != 0) return;
  // About 1 / 255, bringing bytes into the range 0 to 1. Source and destination are both RGB
  // because Detect converts the picture beforehand.
  const float n = 0.003921569f;
  status = pipeline->CreateImageProcess({0.f, 0.f, 0.f}, {n, n, n}, "RGB", "RGB", "BILINEAR");
}

// Results are appended to detections without clearing it, and only after the three layers have
// parsed, so a failing call leaves the list as it was.
int MNNYolov3Detector::Detect(const cv::Mat& image, std::vector<ObjectDetection>& detections, bool applyNms) {
  // A detector that could not be built has no session to run.
  if (status != 0) return status;
  if (!image.data || image.total() == 0 || image.dims == 0) return 2;
  cv::Mat rgb;
  if (!util::ToRgb(image, rgb)) return 3;
  const cv::Size frame = rgb.size();
  const auto [W, H] = GetInputSize();
  if (spec.inputNames.empty() || W <= 0 || H <= 0) return 25;
  float s, dx, dy;
  cv::Mat net = LetterboxImage(rgb, cv::Size(W, H), s, dx, dy);
  int rc = pipeline->RunOnImage(net, spec.inputNames[0]);
  if (rc != 0) return rc;
  std::vector<int> classIds;
  std::vector<cv::Rect> boxes;
  std::vector<float> scores;
  for (int k = 0; k < 3; ++k) {
    const std::string& name = static_cast<std::size_t>(k) < spec.outputNames.size()
                                  ? spec.outputNames[static_cast<std::size_t>(k)]
                                  : std::string();
    MNNFeatureMap map(pipeline->GetOutput(name));
    rc = parsers[k]->Parse(W, H, map, classIds, boxes, scores);
    if (rc != 0) return rc;
  }
  std::vector<int> kept;
  if (applyNms) {
    // Suppression ignores the class: a dog box overlapping a stronger person box beyond
    // nms_threshold is dropped. The last arguments keep that threshold constant and set no limit
    // on the number of candidates.
    cv::dnn::NMSBoxes(boxes, scores, config.score_threshold, config.nms_threshold, kept, 1.0f, 0);
  } else {
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i) kept.push_back(i);
  }
  for (int i : kept) {
    ObjectDetection d;
    d.class_id = classIds[static_cast<std::size_t>(i)];
    d.label = config.labels[static_cast<std::size_t>(d.class_id)];
    d.score = scores[static_cast<std::size_t>(i)];
    d.box = UnletterboxBox(cv::Rect2d(boxes[static_cast<std::size_t>(i)]), frame, s, dx, dy);
    detections.push_back(std::move(d));
  }
  return 0;
}

}  // namespace bva
