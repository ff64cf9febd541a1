// The YOLOv3 configuration, decoding, letterbox, suppression and the detector
// on scripted and generated models.
#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "bva/detect/yolov3_detector.h"
#include "bva/util/engine_scripted.h"
#include "detector_fixture.h"

namespace bva {
namespace {

TEST(Yolov3Config, TasksPickTheirTables) {
  // Task 0 is the 80-class COCO set and task 1 the three-class person, car, dog set; the
  // constructor fills labels and anchors together, so each half of the test checks both tables for
  // one task.
  Yolov3DetectionConfig coco(0);
  ASSERT_EQ(coco.GetLabels().size(), 80u);
  EXPECT_EQ(coco.GetLabels().front(), "person");
  EXPECT_EQ(coco.GetLabels().back(), "toothbrush");
  // Darknet's COCO list spells these motorbike, aeroplane, sofa, pottedplant, diningtable and
  // tvmonitor; whoever matches detections by label string depends on the spellings below.
  for (const char* name : {"motorcycle", "airplane", "couch", "potted plant", "dining table", "tv"})
    EXPECT_NE(std::find(coco.labels.begin(), coco.labels.end(), name), coco.labels.end()) << name;
  EXPECT_EQ(coco.GetAnchors(), coco.anchor_sets.coco_anchors);
  // Each entry is one layer's three anchors as flat width, height pairs: 116 x 90, 156 x 198, 373
  // x 326. Entry 0 belongs to the coarsest grid and so holds the largest anchors.
  EXPECT_EQ(coco.GetAnchors()[0], std::vector<float>({116, 90, 156, 198, 373, 326}));
  EXPECT_EQ(coco.GetAnchors()[2], std::vector<float>({10, 13, 16, 30, 33, 23}));

  Yolov3DetectionConfig pcd(1);
  EXPECT_EQ(pcd.GetLabels(), std::vector<std::string>({"person", "car", "dog"}));
  EXPECT_EQ(pcd.GetAnchors()[0], std::vector<float>({58, 188, 119, 254, 238, 326}));
  EXPECT_EQ(pcd.GetAnchors()[1], std::vector<float>({19, 56, 36, 98, 87, 96}));
  EXPECT_EQ(pcd.GetAnchors()[2], std::vector<float>({6, 12, 13, 24, 39, 37}));
  EXPECT_FLOAT_EQ(pcd.score_threshold, 0.1f);
  EXPECT_FLOAT_EQ(pcd.nms_threshold, 0.45f);
  EXPECT_EQ(pcd.label_tables.face_labels, std::vector<std::string>({"face"}));
  EXPECT_EQ(pcd.GetDescription()->GetSpec().name, "yolov3");
}

TEST(Yolov3Config, AnUnknownTaskLogsOnceAndLeavesTheTablesEmpty) {
  ::testing::internal::CaptureStderr();
  Yolov3DetectionConfig bad(2);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string line = "yolov3 detection: invalid task type";
  // This has to be fatal: with the line missing, npos + 1 wraps to 0, the second search also finds
  // nothing, and the check for a single occurrence would pass on an empty log.
  ASSERT_NE(err.find(line), std::string::npos) << err;
  EXPECT_EQ(err.find(line, err.find(line) + 1), std::string::npos);
  EXPECT_TRUE(bad.labels.empty());
  EXPECT_TRUE(bad.anchors.empty());
  // The threshold and the thread count do not depend on the task, so they keep their defaults even
  // when the tables stay empty.
  EXPECT_FLOAT_EQ(bad.score_threshold, 0.1f);
  EXPECT_EQ(bad.session.numThread, 4);
}

TEST(Yolov3Config, LabelFiles) {
  Yolov3DetectionConfig c(1);
  // Task 1 has already filled three labels by now, so a failed load returns 1 and also drops the
  // labels that were there before.
  EXPECT_EQ(c.LoadLabels("/nonexistent/labels.txt"), 1);
  EXPECT_TRUE(c.labels.empty());
}

TEST(Yolov3Detector, InputSizeComesFromTheDescription) {
  // A model that cannot be opened does not stop construction; the failure is kept as status 20,
  // and the input size is still known because it is taken from the configuration and not from the
  // network.
  MNNYolov3Detector d("/nonexistent/yolov3_mnasnet05_pcd_32bit.mnn", Yolov3DetectionConfig(1));
  EXPECT_EQ(d.GetStatus(), 20);
  EXPECT_EQ(d.GetInputSize(), std::make_pair(416, 416));
}

TEST(Yolov3Detector, DetectOnABrokenDetectorReturnsItsStatus) {
  MNNYolov3Detector d("/nonexistent/yolov3_mnasnet05_pcd_32bit.mnn", Yolov3DetectionConfig(1));
  std::vector<ObjectDetection> out;
  // The picture itself is valid, so the 20 can only be the status kept from construction.
  EXPECT_EQ(d.Detect(cv::Mat(416, 416, CV_8UC3, cv::Scalar::all(0)), out, true), 20);
  EXPECT_TRUE(out.empty());
}

// One layer's output with every objectness off.
engine::Tensor Layer(int grid, int classes = 3) {
  // Each of the three anchors owns classes + 5 consecutive channels: x, y, width, height,
  // objectness, then one logit per class. Three classes give 24 channels, 80 give 255.
  engine::Tensor t({1, 3 * (classes + 5), grid, grid}, engine::NCHW);
  // Objectness is channel 4 of an anchor's block, so with three classes channels 4, 12 and 20 are
  // written. The sigmoid of -20 is about 2e-9, far below the thresholds used here.
  for (int a = 0; a < 3; ++a)
    for (int i = 0; i < grid * grid; ++i) t.host<float>()[(a * (classes + 5) + 4) * grid * grid + i] = -20.f;
  return t;
}

// Writes consecutive channels of one anchor at one cell. In NCHW order neighbouring channels lie g
// * g floats apart, and a list shorter than classes + 5 leaves the later channels as they were.
// The class count must match the one given to Layer, or the anchor offset is wrong: anchor 1's
// objectness is channel 12 for three classes but 89 for 80.
void SetCell(engine::Tensor& t, int a, int row, int col, std::vector<float> values, int classes = 3) {
  const int g = t.length(2);
  for (std::size_t k = 0; k < values.size(); ++k)
    t.host<float>()[((a * (classes + 5) + static_cast<int>(k)) * g + row) * g + col] = values[k];
}

TEST(FeatureMapParser, OneStrongCellPerLayerGivesTheClosedFormBox) {
  const Yolov3DetectionConfig config(1);
  // The sigmoid of 0.1 is about 0.525 and exp(tw) is 1.01. That factor leaves no anchor size on a
  // whole number, so the truncations below do not hinge on rounding error.
  const float tx = 0.1f, tw = std::log(1.01f);
  for (int layer = 0; layer < 3; ++layer) {
    // Grids of 13, 26 and 52 cells, whose cells are 32, 16 and 8 pixels wide.
    const int grid = 13 << layer;
    const int cell = 416 / grid;
    for (int a = 0; a < 3; ++a) {
      engine::Tensor t = Layer(grid);
      const int row = 3 + layer, col = 5 + 2 * layer;
      SetCell(t, a, row, col, {tx, tx, tw, tw, 5.f, 0.f, 2.f, 0.f});
      FeatureMapParser parser(3, layer, 0.1f, config.anchors[static_cast<std::size_t>(layer)]);
      std::vector<int> ids;
      std::vector<cv::Rect> boxes;
      std::vector<float> scores;
      ASSERT_EQ(parser.Parse(416, 416, MNNFeatureMap(&t), ids, boxes, scores), 0);
      ASSERT_EQ(boxes.size(), 1u) << "layer " << layer << " anchor " << a;
      // Centre 0.525 cells in, size 1.01 anchors (f x 416 / grid is 1).
      const float off = 1.f / (1.f + std::exp(-tx));
      // For layer 0, anchor 0: X = int(5.525 * 32) = 176, Y = int(3.525 * 32) = 112, and the 58 x
      // 188 anchor becomes 58 x 189. The box then starts at 176 - 29 = 147 and 112 - 94 = 18.
      // Centre and size are truncated before the halves are taken off, so a different order can
      // move the box by a pixel.
      const int X = static_cast<int>((col + off) * cell), Y = static_cast<int>((row + off) * cell);
      const int BW = static_cast<int>(config.anchors[layer][2 * a] * 1.01f);
      const int BH = static_cast<int>(config.anchors[layer][2 * a + 1] * 1.01f);
      EXPECT_EQ(boxes[0], cv::Rect(X - BW / 2, Y - BH / 2, BW, BH)) << "layer " << layer << " anchor " << a;
      EXPECT_EQ(ids[0], 1);
      // The class part is a softmax over the logits 0, 2, 0, about 0.787; times the objectness
      // sigmoid(5), about 0.993, this gives a score of about 0.782.
      const float car = std::exp(2.f) / (std::exp(2.f) + 2.f);
      EXPECT_NEAR(scores[0], car / (1.f + std::exp(-5.f)), 1e-6);
    }
  }
}

TEST(FeatureMapParser, ThresholdOrderAndChannelCount) {
  const Yolov3DetectionConfig config(1);
  engine::Tensor t = Layer(13);
  SetCell(t, 2, 1, 1, {0, 0, 0, 0, 0.f});  // objectness exactly 0.5
  SetCell(t, 0, 1, 2, {0, 0, 0, 0, 3.f});
  SetCell(t, 1, 0, 7, {0, 0, 0, 0, 3.f});
  // The threshold equals the first cell's objectness, so that cell survives only if the comparison
  // includes equality. It is also made on objectness alone, since the final score of that cell is
  // just 0.167.
  FeatureMapParser parser(3, 0, 0.5f, config.anchors[0]);
  std::vector<int> ids;
  std::vector<cv::Rect> boxes;
  std::vector<float> scores;
  ASSERT_EQ(parser.Parse(416, 416, MNNFeatureMap(&t), ids, boxes, scores), 0);
  ASSERT_EQ(boxes.size(), 3u);
  // Row by row, column by column, anchor by anchor: (0, 7), then (1, 1)
  // and (1, 2); centres 16 pixels into their 32-pixel cells.
  const int cells[3][2] = {{0, 7}, {1, 1}, {1, 2}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(boxes[k].y + boxes[k].height / 2, cells[k][0] * 32 + 16, 1) << k;
    EXPECT_NEAR(boxes[k].x + boxes[k].width / 2, cells[k][1] * 32 + 16, 1) << k;
  }
  // Index 4 is the width of anchor 2, 238 pixels, which ties entry 1 to the cell that was set
  // first but is scanned second.
  EXPECT_NEAR(boxes[1].width, config.anchors[0][4], 1);
  // Equal class logits: the first class wins, score = objectness / 3.
  EXPECT_EQ(ids[1], 0);
  EXPECT_NEAR(scores[1], 0.5f / 3.f, 1e-6);

  // A layer of 3 x (classes + 5) channels is what a task-0 parser reads:
  // 255; the 24 of task 1 do not fit and nothing is appended.
  FeatureMapParser coco(80, 0, 0.1f, Yolov3DetectionConfig(0).anchors[0]);
  // The channel count is checked before decoding, so code 16 leaves the three earlier candidates
  // in place.
  EXPECT_EQ(coco.Parse(416, 416, MNNFeatureMap(&t), ids, boxes, scores), 16);
  EXPECT_EQ(boxes.size(), 3u);
  engine::Tensor wide = Layer(13, 80);
  SetCell(wide, 0, 0, 0, {0, 0, 0, 0, 3.f}, 80);
  // Parse appends and does not clear, which lets several layers gather in the same vectors: 3 + 1
  // = 4.
  EXPECT_EQ(coco.Parse(416, 416, MNNFeatureMap(&wide), ids, boxes, scores), 0);
  EXPECT_EQ(boxes.size(), 4u);
}

TEST(Letterbox, Cases) {
  float s, dx, dy;
  // The network's own size: shared, not scaled.
  cv::Mat view(416, 416, CV_8UC3, cv::Scalar(1, 2, 3));
  cv::Mat same = LetterboxImage(view, {416, 416}, s, dx, dy);
  // The result shares the caller's pixels here, so writing into it would change the caller's
  // picture.
  EXPECT_EQ(same.data, view.data);
  EXPECT_EQ(s, 1.f);
  EXPECT_EQ(dx, 0.f);
  EXPECT_EQ(dy, 0.f);
  // A 2:1 panorama: 416 x 208 with 104 grey rows above and below.
  cv::Mat pano(960, 1920, CV_8UC3, cv::Scalar(200, 200, 200));
  cv::Mat boxed = LetterboxImage(pano, {416, 416}, s, dx, dy);
  EXPECT_EQ(boxed.size(), cv::Size(416, 416));
  // The smaller of 416 / 1920 and 416 / 960 is the scale; 960 rows shrink to 208, leaving (416 -
  // 208) / 2 = 104 on each side.
  EXPECT_FLOAT_EQ(s, 416.f / 1920.f);
  EXPECT_EQ(dy, 104.f);
  EXPECT_EQ(dx, 0.f);
  EXPECT_EQ(boxed.at<cv::Vec3b>(103, 200), cv::Vec3b(127, 127, 127));
  EXPECT_EQ(boxed.at<cv::Vec3b>(104, 200), cv::Vec3b(200, 200, 200));
  EXPECT_EQ(boxed.at<cv::Vec3b>(311, 200), cv::Vec3b(200, 200, 200));
  // Row 104 + 208 = 312 is the first one of the lower band.
  EXPECT_EQ(boxed.at<cv::Vec3b>(312, 200), cv::Vec3b(127, 127, 127));
  // An odd padding of 5 rows: 2 above, 3 below.
  cv::Mat odd(411, 416, CV_8UC3, cv::Scalar(9, 9, 9));
  cv::Mat padded = LetterboxImage(odd, {416, 416}, s, dx, dy);
  EXPECT_EQ(s, 1.f);
  EXPECT_EQ(padded.size(), cv::Size(416, 416));
  EXPECT_EQ(padded.at<cv::Vec3b>(1, 0), cv::Vec3b(127, 127, 127));
  EXPECT_EQ(padded.at<cv::Vec3b>(2, 0), cv::Vec3b(9, 9, 9));
  EXPECT_EQ(padded.at<cv::Vec3b>(412, 0), cv::Vec3b(9, 9, 9));
  EXPECT_EQ(padded.at<cv::Vec3b>(413, 0), cv::Vec3b(127, 127, 127));
}

TEST(Letterbox, BoxesComeBackClippedToTheFrame) {
  // The right edge 430 is limited to 415, the last column of the frame and not its width, so 15
  // columns remain of 30.
  const cv::Rect2d past = UnletterboxBox({400, 10, 30, 20}, {416, 416}, 1.f, 0.f, 0.f);
  EXPECT_EQ(past, cv::Rect2d(400, 10, 15, 20));
  const float s = 416.f / 1920.f;
  const cv::Rect2d back = UnletterboxBox({100, 150, 50, 40}, {1920, 960}, s, 0.f, 104.f);
  EXPECT_FLOAT_EQ(static_cast<float>(back.y), (150.f - 104.f) / s);
  EXPECT_FLOAT_EQ(static_cast<float>(back.x), 100.f / s);
  // Both edges are mapped back and then subtracted: about 396.9 - 212.3 = 184.6 rows.
  EXPECT_FLOAT_EQ(static_cast<float>(back.height), (190.f - 104.f) / s - (150.f - 104.f) / s);
  // The box starts inside the grey band, 90 - 104 = -14, so its top is clipped to the frame's
  // first row.
  const cv::Rect2d above = UnletterboxBox({10, 90, 20, 30}, {1920, 960}, s, 0.f, 104.f);
  EXPECT_EQ(above.y, 0.0);
}

// A detector over a scripted network whose three layers are programmed.
class ScriptedDetector : public ::testing::Test {
 protected:
  void SetUp() override {
    model = std::make_shared<engine::ScriptedModel>();
    model->inputs = {{"img", {1, 3, 416, 416}, engine::NCHW, {}}};
    for (int k = 0; k < 3; ++k) {
      engine::Tensor t = Layer(13 << k);
      layers.emplace_back(t.host<float>(), t.host<float>() + t.elementSize());
      model->outputs.push_back({"feature" + std::to_string(k), t.shape(), engine::NCHW, layers.back()});
    }
    engine::InstallScriptedModel(path, model);
  }
  // The tests share one path, so each removes its model before the next installs its own.
  void TearDown() override { engine::RemoveScriptedModel(path); }

  // Copies the layer's present values, changes one cell and writes everything back, so repeated
  // calls on a layer add up. The 24 channels fix this helper to three classes.
  void Program(int layer, int a, int row, int col, std::vector<float> values) {
    engine::Tensor t({1, 24, 13 << layer, 13 << layer}, engine::NCHW);
    std::copy(model->outputs[layer].values.begin(), model->outputs[layer].values.end(), t.host<float>());
    SetCell(t, a, row, col, std::move(values));
    model->outputs[layer].values.assign(t.host<float>(), t.host<float>() + t.elementSize());
  }

  const std::string path = "scripted://yolov3";
  std::shared_ptr<engine::ScriptedModel> model;
  std::vector<std::vector<float>> layers;
};

TEST_F(ScriptedDetector, BadImagesReturnBeforeAnythingIsAppended) {
  MNNYolov3Detector d(path, Yolov3DetectionConfig(1));
  ASSERT_EQ(d.GetStatus(), 0);
  // Starting with one element shows that a refused picture neither appends to the list nor clears
  // it.
  std::vector<ObjectDetection> out(1);
  EXPECT_EQ(d.Detect(cv::Mat(), out, true), 2);
  EXPECT_EQ(d.Detect(cv::Mat(416, 416, CV_8UC1, cv::Scalar(0)), out, true), 3);
  EXPECT_EQ(out.size(), 1u);
  EXPECT_EQ(model->runs, 0);
}

// A model whose layers declare another class count is refused when it is
// opened (kNotADetectorModel), before anything runs.
TEST_F(ScriptedDetector, AModelOfAnotherClassCountIsRefused) {
  Yolov3DetectionConfig coco(0);
  MNNYolov3Detector d(path, coco);
  EXPECT_EQ(d.GetStatus(), kNotADetectorModel);
  std::vector<ObjectDetection> out;
  // A strong cell makes the empty result below meaningful: decoding this output could have
  // produced a candidate.
  Program(0, 0, 2, 2, {0, 0, 0, 0, 5.f});
  EXPECT_EQ(d.Detect(cv::Mat(416, 416, CV_8UC3, cv::Scalar::all(0)), out, true), kNotADetectorModel);
  EXPECT_TRUE(out.empty());
}

TEST_F(ScriptedDetector, SuppressionIgnoresClassesAndEqualsOpenCvs) {
  // A strong person and an overlapping weaker car in one cell of layer 1, a
  // lone dog elsewhere, and a weak candidate whose final score stays below
  // the threshold.
  Program(1, 0, 10, 10, {0, 0, 0.2f, 0.2f, 4.f, 3.f, 0.f, 0.f});
  // The person's 23 x 68 box lies wholly inside this car's 36 x 72 box, an overlap of 1564 / 2592
  // = 0.60, above the 0.45 limit. The scores are about 0.89 and 0.80, so the car goes although its
  // class differs.
  Program(1, 1, 10, 10, {0.1f, 0, 0.f, -0.3f, 2.f, 0.f, 3.f, 0.f});
  Program(2, 2, 40, 8, {0, 0, 0, 0, 3.f, 0.f, 0.f, 3.f});
  // The objectness is about 0.18 and passes 0.15, but three equal classes cut the score to about
  // 0.06. It therefore appears without suppression and is dropped with it.
  Program(0, 0, 1, 1, {0, 0, 0, 0, -1.5f, 0.f, 0.f, 0.f});
  Yolov3DetectionConfig config(1);
  config.score_threshold = 0.15f;
  MNNYolov3Detector d(path, config);
  std::vector<ObjectDetection> all, kept;
  const cv::Mat frame(416, 416, CV_8UC3, cv::Scalar::all(0));
  ASSERT_EQ(d.Detect(frame, all, false), 0);
  ASSERT_EQ(d.Detect(frame, kept, true), 0);
  ASSERT_EQ(all.size(), 4u);
  std::vector<cv::Rect> boxes;
  std::vector<float> scores;
  for (const ObjectDetection& o : all) {
    boxes.emplace_back(cv::Rect(o.box));
    scores.push_back(o.score);
  }
  std::vector<int> peer;
  // The returned indexes point into boxes, and so into all, in falling score order.
  cv::dnn::NMSBoxes(boxes, scores, config.score_threshold, config.nms_threshold, peer, 1.f, 0);
  ASSERT_EQ(kept.size(), peer.size());
  for (std::size_t i = 0; i < peer.size(); ++i) {
    EXPECT_EQ(kept[i].label, all[static_cast<std::size_t>(peer[i])].label);
    EXPECT_EQ(kept[i].score, all[static_cast<std::size_t>(peer[i])].score);
  }
  std::vector<std::string> labels;
  for (const ObjectDetection& o : kept) labels.push_back(o.label);
  EXPECT_EQ(labels, std::vector<std::string>({"person", "dog"}));
  std::vector<std::string> every;
  for (const ObjectDetection& o : all) every.push_back(o.label);
  // Without suppression the order is that of the layers: the weak person of layer 0 comes first,
  // then layer 1's two anchors, then layer 2.
  EXPECT_EQ(every, std::vector<std::string>({"person", "person", "car", "dog"}));
}

TEST_F(ScriptedDetector, RecordsCarryTheirLabelAndCopiesKeepTheExtras) {
  Program(0, 0, 6, 6, {0, 0, 0, 0, 5.f, 0.f, 0.f, 4.f});
  MNNYolov3Detector d(path, Yolov3DetectionConfig(1));
  std::vector<ObjectDetection> out;
  // Four channels are accepted, unlike the single channel refused with 3.
  ASSERT_EQ(d.Detect(cv::Mat(416, 416, CV_8UC4, cv::Scalar::all(0)), out, true), 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].class_id, 2);
  EXPECT_EQ(out[0].label, "dog");
  EXPECT_TRUE(out[0].extra_texts.empty());
  out[0].extra_texts = {"a"};
  out[0].extra_values = {7};
  const ObjectDetection copy = out[0];
  EXPECT_EQ(copy.label, "dog");
  EXPECT_EQ(copy.extra_texts, std::vector<std::string>({"a"}));
  EXPECT_EQ(copy.extra_values, std::vector<int>({7}));
}

TEST(GeneratedDetector, OutputsEqualNumpysOnTheCpu) {
  // The argument 0 picks the CPU; the OpenCL test passes 1 to the same helper and holds it to the
  // same bound.
  EXPECT_LE(testing::DetectorOutputError(0), 1e-4);
}

TEST(GeneratedDetector, ABrightSquareComesBackAsTheGeneratorsBoxOnTheCpu) {
  testing::ExpectGeneratorsBox(0);
}

}  // namespace
}  // namespace bva
