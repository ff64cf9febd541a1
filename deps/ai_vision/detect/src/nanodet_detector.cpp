// The NanoDet detector: resize, network, distribution-focal decoding,
// suppression.
#include "bva/detect/nanodet_detector.h"

#include <algorithm>
#include <cmath>

#include <opencv2/dnn.hpp>

#include "bva/util/vision_utils.h"

namespace bva {

namespace {

// The network's input normalisation: (value - mean) / deviation per BGR
// channel.
constexpr float kMean[3] = {103.53f, 116.28f, 123.675f};
constexpr float kDeviation[3] = {57.375f, 57.12f, 58.395f};

}  // namespace

NanodetDetectionModelDescription::NanodetDetectionModelDescription() {
  spec.name = "nanodet";
  spec.inputNames = {"input_1"};
  spec.inputShapes = {{1, 3, 416, 416}};
  // The order is relied on: the constructor and Detect take the scores of level k at index k and
  // its boxes at index k + 3, with k following kStrides.
  spec.outputNames = {"scores_8", "scores_16", "scores_32", "boxes_8", "boxes_16", "boxes_32"};
  spec.flag = true;
}

std::vector<int> CocoIndicesOf(const std::vector<std::string>& labels) {
  // Binding the reference to a member of the temporary keeps the whole table object alive until
  // the function returns.
  const std::vector<std::string>& coco = Yolov3LabelTables().coco_labels;
  std::vector<int> out;
  out.reserve(labels.size());
  for (const std::string& label : labels) {
    const auto it = std::find(coco.begin(), coco.end(), label);
    // An unknown label still takes a slot, so that position k here stays position k in the
    // configuration's labels.
    out.push_back(it == coco.end() ? -1 : static_cast<int>(it - coco.begin()));
  }
  return out;
}

NanodetLevelDecoder::NanodetLevelDecoder(int stride_, float scoreThreshold, std::vector<int> classes_)
    : stride(stride_), score_threshold(scoreThreshold), classes(std::move(classes_)) {}

// Softmax mean of the bin indices. Subtracting the largest bin first keeps exp from overflowing
// and makes one term exactly 1, so the sum cannot be zero. Bins {0, ln 3} give weights 1/3 and 1,
// hence 1 / (4/3) = 0.75. At least one bin is required, since bins[0] is read unconditionally.
float NanodetLevelDecoder::ExpectedBin(const float* bins, int count) {
  float top = bins[0];
  for (int j = 1; j < count; ++j) top = std::max(top, bins[j]);
  float sum = 0.f, weighted = 0.f;
  for (int j = 0; j < count; ++j) {
    const float e = std::exp(bins[j] - top);
    sum += e;
    weighted += e * static_cast<float>(j);
  }
  return weighted / sum;
}

int NanodetLevelDecoder::Decode(int W, int H, const float* scores, int scoreCount, int numClasses,
                                const float* boxes, int boxCount, std::vector<int>& classIds,
                                std::vector<cv::Rect2d>& rects, std::vector<float>& outScores) const {
  if (stride <= 0 || W <= 0 || H <= 0 || numClasses <= 0 || !scores || !boxes) return 16;
  // Rounded up, so a partly covered last column or row still has cells. For 416 x 416 the grids
  // are 52 x 52, 26 x 26 and 13 x 13.
  const int gridW = (W + stride - 1) / stride;
  const int gridH = (H + stride - 1) / stride;
  const int cells = gridW * gridH;
  if (scoreCount != cells * numClasses || boxCount % (4 * cells) != 0) return 16;
  const int bins = boxCount / (4 * cells);
  // Also catches a box count of 0, which passes the remainder test above.
  if (bins < 2) return 16;
  for (int cell = 0; cell < cells; ++cell) {
    const float* s = scores + static_cast<std::size_t>(cell) * numClasses;
    int best = -1;
    float bestScore = 0.f;
    for (std::size_t k = 0; k < classes.size(); ++k) {
      const int c = classes[k];
      if (c < 0 || c >= numClasses) continue;
      // The first known class is taken whatever its score, so best stays -1 only when no label is
      // known to the network. On equal scores the earlier label wins.
      if (best < 0 || s[c] > bestScore) {
        // The position in the reported classes is stored, not the COCO index; Detect uses it to
        // look up the label.
        best = static_cast<int>(k);
        bestScore = s[c];
      }
    }
    if (best < 0 || bestScore < score_threshold) continue;
    const float* b = boxes + static_cast<std::size_t>(cell) * 4 * bins;
    // Cells run row by row: with stride 8 and 52 columns, cell 53 is column 1, row 1, and its
    // centre is (12, 12).
    const float cx = (static_cast<float>(cell % gridW) + 0.5f) * static_cast<float>(stride);
    const float cy = (static_cast<float>(cell / gridW) + 0.5f) * static_cast<float>(stride);
    const float st = static_cast<float>(stride);
    // A side lies between 0 and bins - 1 strides from the centre: with 11 bins at stride 8, at
    // most 80 pixels.
    const float left = ExpectedBin(b, bins) * st;
    const float top = ExpectedBin(b + bins, bins) * st;
    const float right = ExpectedBin(b + 2 * bins, bins) * st;
    const float bottom = ExpectedBin(b + 3 * bins, bins) * st;
    classIds.push_back(best);
    // The box may reach outside the network input; Detect clips it after scaling.
    rects.emplace_back(cx - left, cy - top, left + right, top + bottom);
    outScores.push_back(bestScore);
  }
  return 0;
}

MNNNanodetDetector::MNNNanodetDetector(const std::string& modelPath, const Yolov3DetectionConfig& config_)
    : config(config_), score_threshold(std::max(config_.score_threshold, kNanodetScoreFloor)) {
  // Replaces any description in the caller's configuration. It must precede the copy into spec,
  // from which GetInputSize and the output names are read.
  config.description = std::make_shared<NanodetDetectionModelDescription>();
  spec = config.description->GetSpec();
  const std::vector<int> classes = CocoIndicesOf(config.labels);
  for (int k = 0; k < 3; ++k)
    decoders[k] = std::make_shared<NanodetLevelDecoder>(NanodetDetectionModelDescription::kStrides[k],
                                                        score_threshold, classes);
  pipeline = std::make_shared<util::MNNPipeline>(modelPath, config.description, config.session);
  if (pipeline->GetStatus() != 0) {
    status = pipeline->GetStatus();
    statusText = pipeline->GetStatusText();
    return;
  }
  // Each level's outputs as its decoder reads them: cells x classes scores
  // and cells x 4 x bins box sides (at least 2 bins) over the level's grid.
  const auto [W, H] = GetInputSize();
  // Checks the declared outputs at opening and stops at the first fault, so statusText keeps the
  // reason for that one.
  for (int k = 0; k < 3 && status == 0; ++k) {
    const int stride = NanodetDetectionModelDescription::kStrides[k];
    const int cells = ((W + stride - 1) / stride) * ((H + stride - 1) / stride);
    for (int part = 0; part < 2 && status == 0; ++part) {
      // Part 0 is scores and part 1 boxes: k = 1 with part 1 gives index 4, "boxes_16".
      const std::string& name = spec.outputNames[static_cast<std::size_t>(k + 3 * part)];
      const engine::Tensor* t = pipeline->GetOutput(name);
      std::string fault;
      if (!t) {
        fault = "it has no output \"" + name + "\"";
      } else if (t->dimensions() < 2 || cells <= 0) {
        fault = "its output \"" + name + "\" has " + std::to_string(t->dimensions()) + " dimensions";
      } else if (part == 0 && t->elementSize() != cells * t->length(t->dimensions() - 1)) {
        fault = "its output \"" + name + "\" holds " + std::to_string(t->elementSize()) + " scores, not " +
                std::to_string(cells) + " cells of classes";
      } else if (part == 1 && (t->elementSize() % (4 * cells) != 0 || t->elementSize() / (4 * cells) < 2)) {
        fault = "its output \"" + name + "\" holds " + std::to_string(t->elementSize()) + " values, not " +
                std::to_string(cells) + " cells of four sides' bins";
      }
      if (!fault.empty()) status = RefuseDetectorModel(modelPath, "NanoDet", fault, statusText);
    }
  }
  // Returning here keeps the refusal code from being overwritten by the result of
  // CreateImageProcess.
  if (status != 0) return;
  // The deviations are passed as reciprocals because this call takes factors to multiply by.
  status = pipeline->CreateImageProcess({kMean[0], kMean[1], kMean[2]},
                                        {1.f / kDeviation[0], 1.f / kDeviation[1], 1.f / kDeviation[2]}, "BGR",
                                        "BGR", "BILINEAR");
}

int MNNNanodetDetector::Detect(const cv::Mat& image, std::vector<ObjectDetection>& detections, bool applyNms) {
  if (status != 0) return status;
  if (!image.data || image.total() == 0 || image.dims == 0) return 2;
  if (image.channels() != 3 && image.channels() != 4) return 3;
  const cv::Size frame = image.size();
  const auto [W, H] = GetInputSize();
  if (spec.inputNames.empty() || spec.outputNames.size() < 6 || W <= 0 || H <= 0) return 25;
  cv::Mat net;
  util::ToBgrOfSize(image, cv::Size(W, H), net);
  int rc = pipeline->RunOnImage(net, spec.inputNames[0]);
  if (rc != 0) return rc;
  // Parallel lists that all three levels append to, so entry i of each describes the same
  // candidate and suppression compares boxes across levels.
  std::vector<int> classIds;
  std::vector<cv::Rect2d> boxes;
  std::vector<float> scores;
  for (int k = 0; k < 3; ++k) {
    const engine::Tensor* s = pipeline->GetOutput(spec.outputNames[static_cast<std::size_t>(k)]);
    const engine::Tensor* b = pipeline->GetOutput(spec.outputNames[static_cast<std::size_t>(k + 3)]);
    if (!s || !b || s->dimensions() < 1) return 16;
    const int numClasses = s->length(s->dimensions() - 1);
    rc = decoders[k]->Decode(W, H, s->host<float>(), s->elementSize(), numClasses, b->host<float>(),
                             b->elementSize(), classIds, boxes, scores);
    // Nothing has been added to the caller's detections yet, so a failing level leaves them
    // untouched.
    if (rc != 0) return rc;
  }
  std::vector<int> kept;
  if (applyNms) {
    // No class ids are passed, so overlapping boxes of different classes also suppress each other
    // and the higher score stays.
    cv::dnn::NMSBoxes(boxes, scores, score_threshold, config.nms_threshold, kept, 1.0f, 0);
  } else {
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i) kept.push_back(i);
  }
  // Width and height scale separately because the resize ignored the aspect ratio. In a 1280 x 720
  // frame, a network box at (104, 104) of 208 x 208 becomes x 320 to 960 and y 180 to 540.
  const double sx = static_cast<double>(frame.width) / W;
  const double sy = static_cast<double>(frame.height) / H;
  for (int i : kept) {
    const cv::Rect2d& r = boxes[static_cast<std::size_t>(i)];
    const double x0 = std::max(r.x * sx, 0.0);
    const double y0 = std::max(r.y * sy, 0.0);
    const double x1 = std::min((r.x + r.width) * sx, static_cast<double>(frame.width - 1));
    const double y1 = std::min((r.y + r.height) * sy, static_cast<double>(frame.height - 1));
    // A box lying wholly outside the frame has no extent left after clipping and is dropped.
    if (x1 <= x0 || y1 <= y0) continue;
    ObjectDetection d;
    d.class_id = classIds[static_cast<std::size_t>(i)];
    d.label = config.labels[static_cast<std::size_t>(d.class_id)];
    d.score = scores[static_cast<std::size_t>(i)];
    d.box = cv::Rect2d(x0, y0, x1 - x0, y1 - y0);
    // Results are appended; entries already in the caller's list stay.
    detections.push_back(std::move(d));
  }
  return 0;
}

}  // namespace bva
