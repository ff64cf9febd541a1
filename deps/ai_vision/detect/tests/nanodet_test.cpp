// The NanoDet detector: its decoding in closed form, the choice of decoding
// by a model file's description, and the trained network that the set-up
// installs, on photographs of Debian packages (darknet's data/person.jpg,
// python3-skimage's astronaut.png) against boxes measured once by eye, on a
// flat grey picture, and its converted first layers against a numpy forward
// pass of the package's own graph (nanodet_reference.py); the panorama
// detector on opencv-doc's street clip placed in a panorama and the same
// turned by half a turn.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bva/detect/detector_factory.h"
#include "bva/detect/nanodet_detector.h"
#include "bva/detect/yolov3_detector.h"
#include "bva/farsight/spherical_detector.h"
#include "bva_test_models.h"
#include "real_detector.h"

namespace bva {
namespace {

using testing::BoxIoU;
using testing::EyeBox;

// One-hot bins: the expected distance is the bin's index exactly.
TEST(NanodetDecoding, BoxSidesOfOneHotBinsAroundTheCellCentre) {
  constexpr int kW = 64, kH = 32, kStride = 16, kBins = 11, kClasses = 80;
  const int gw = kW / kStride, gh = kH / kStride, cells = gw * gh;
  std::vector<float> scores(static_cast<std::size_t>(cells * kClasses), 0.f);
  std::vector<float> boxes(static_cast<std::size_t>(cells * 4 * kBins), -20.f);
  // Cell (column 2, row 1): dog 0.8, person 0.6; sides 1, 2, 3, 4 strides.
  const int cell = 1 * gw + 2;
  scores[static_cast<std::size_t>(cell * kClasses + 16)] = 0.8f;
  scores[static_cast<std::size_t>(cell * kClasses + 0)] = 0.6f;
  const int sides[4] = {1, 2, 3, 4};
  for (int s = 0; s < 4; ++s) boxes[static_cast<std::size_t>((cell * 4 + s) * kBins + sides[s])] = 20.f;
  // Another cell below the threshold.
  scores[static_cast<std::size_t>(0 * kClasses + 0)] = 0.3f;
  struct Row {
    std::vector<int> classes;
    int id;
    float score;
  } rows[] = {{CocoIndicesOf({"person", "car", "dog"}), 2, 0.8f}, {{0}, 0, 0.6f}, {{2}, -1, 0.f}};
  for (const Row& r : rows) {
    NanodetLevelDecoder decoder(kStride, 0.35f, r.classes);
    std::vector<int> ids;
    std::vector<cv::Rect2d> rects;
    std::vector<float> got;
    ASSERT_EQ(decoder.Decode(kW, kH, scores.data(), static_cast<int>(scores.size()), kClasses, boxes.data(),
                             static_cast<int>(boxes.size()), ids, rects, got),
              0);
    if (r.id < 0) {
      EXPECT_TRUE(ids.empty());
      continue;
    }
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], r.id);
    EXPECT_FLOAT_EQ(got[0], r.score);
    const double cx = 2.5 * kStride, cy = 1.5 * kStride;
    EXPECT_NEAR(rects[0].x, cx - 1 * kStride, 1e-3);
    EXPECT_NEAR(rects[0].y, cy - 2 * kStride, 1e-3);
    EXPECT_NEAR(rects[0].x + rects[0].width, cx + 3 * kStride, 1e-3);
    EXPECT_NEAR(rects[0].y + rects[0].height, cy + 4 * kStride, 1e-3);
  }
  // Maps of another grid are refused.
  NanodetLevelDecoder decoder(8, 0.35f, {0});
  std::vector<int> ids;
  std::vector<cv::Rect2d> rects;
  std::vector<float> got;
  EXPECT_EQ(decoder.Decode(kW, kH, scores.data(), static_cast<int>(scores.size()), kClasses, boxes.data(),
                           static_cast<int>(boxes.size()), ids, rects, got),
            16);
  EXPECT_TRUE(ids.empty());
}

TEST(NanodetDecoding, ExpectedBinIsTheSoftmaxMean) {
  const float bins[3] = {0.f, std::log(2.f), std::log(3.f)};  // weights 1, 2, 3
  EXPECT_NEAR(NanodetLevelDecoder::ExpectedBin(bins, 3), (0 * 1 + 1 * 2 + 2 * 3) / 6.0, 1e-6);
}

TEST(DetectorFactory, TheFilesDescriptionChoosesTheDecoding) {
  ASSERT_TRUE(std::filesystem::exists(testing::RealDetectorModel())) << testing::RealDetectorMissing();
  EXPECT_EQ(DescribeDetectorModel(testing::RealDetectorModel())->GetSpec().name, "nanodet");
  auto nanodet = CreateObjectDetector(testing::RealDetectorModel(), Yolov3DetectionConfig(1));
  ASSERT_NE(dynamic_cast<MNNNanodetDetector*>(nanodet.get()), nullptr);
  EXPECT_EQ(nanodet->GetStatus(), 0);
  EXPECT_EQ(nanodet->GetInputSize(), std::make_pair(416, 416));
  // The YOLOv3 threshold of 0.1 is raised; the analyses' 0.4 stands.
  EXPECT_FLOAT_EQ(static_cast<MNNNanodetDetector*>(nanodet.get())->ScoreThreshold(), kNanodetScoreFloor);
  Yolov3DetectionConfig analysis(1);
  analysis.score_threshold = 0.4f;
  EXPECT_FLOAT_EQ(MNNNanodetDetector(testing::RealDetectorModel(), analysis).ScoreThreshold(), 0.4f);
  // A YOLOv3 network (the generated one, by its ".mnn" name) and a missing
  // file get the YOLOv3 detector, the missing one with status 20.
  EXPECT_EQ(DescribeDetectorModel(testing::ModelPath("detector.mnn"))->GetSpec().name, "yolov3");
  auto yolo = CreateObjectDetector(testing::ModelPath("detector.mnn"), Yolov3DetectionConfig(1));
  ASSERT_NE(dynamic_cast<MNNYolov3Detector*>(yolo.get()), nullptr);
  EXPECT_EQ(yolo->GetStatus(), 0);
  auto missing = CreateObjectDetector("/nonexistent/yolov3_mnasnet05_pcd_32bit.mnn", Yolov3DetectionConfig(1));
  ASSERT_NE(dynamic_cast<MNNYolov3Detector*>(missing.get()), nullptr);
  EXPECT_EQ(missing->GetStatus(), 20);
}

class RealDetector : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(testing::RealDetectorModel())) << testing::RealDetectorMissing();
  }
  static std::vector<ObjectDetection> Detect(const cv::Mat& image, int task) {
    Yolov3DetectionConfig config(task);
    config.score_threshold = 0.35f;
    auto detector = CreateObjectDetector(testing::RealDetectorModel(), config);
    EXPECT_EQ(detector->GetStatus(), 0);
    std::vector<ObjectDetection> found;
    EXPECT_EQ(detector->Detect(image, found, true), 0);
    return found;
  }
};

TEST_F(RealDetector, FindsTheFiguresOfThePhotographs) {
  struct Row {
    EyeBox eye;
    int task;
  } rows[] = {{testing::kPersonPhotoPerson, 1}, {testing::kPersonPhotoDog, 1}, {testing::kPersonPhotoHorse, 0},
              {testing::kAstronaut, 1}, {testing::kAstronaut, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.eye.package) + " " + r.eye.path + ": " + r.eye.label + ", task " +
                 std::to_string(r.task));
    const cv::Mat photo = cv::imread(r.eye.path, cv::IMREAD_COLOR);
    ASSERT_FALSE(photo.empty()) << "the package " << r.eye.package << " is not installed";
    double best = 0;
    std::string seen;
    for (const ObjectDetection& d : Detect(photo, r.task)) {
      seen += " " + d.label + "@" + std::to_string(d.score);
      if (d.label == r.eye.label) best = std::max(best, BoxIoU(d.box, r.eye.box));
    }
    EXPECT_GE(best, 0.7) << "found:" << seen;
  }
}

TEST_F(RealDetector, FindsNothingOnFlatGrey) {
  for (const cv::Size size : {cv::Size(416, 416), cv::Size(640, 424)}) {
    const cv::Mat grey(size, CV_8UC3, cv::Scalar::all(128));
    std::string seen;
    for (const ObjectDetection& d : Detect(grey, 0)) seen += " " + d.label + "@" + std::to_string(d.score);
    EXPECT_TRUE(seen.empty()) << size << ":" << seen;
  }
}

// The converter cut at the end of the stem (the first convolution, the
// max pooling, the first block's three convolutions and their
// concatenation) against the numpy forward pass of the package's graph, for
// two random tensors and a photograph's.
TEST_F(RealDetector, ConvertedFirstLayersMatchANumpyForwardPass) {
  const std::string node = "PartitionedCall/onnx_tf_prefix_Concat_9";
  const std::string work = std::filesystem::temp_directory_path() / ("nanodet_layers_" + std::to_string(::getpid()));
  std::filesystem::create_directories(work);
  const std::string cut = work + "/cut.onnx";
  const std::string convert = "/usr/bin/python3 '" + testing::RealDetectorConverter() + "' '" +
                              testing::RealDetectorSource() + "' '" + cut + "' --cut '" + node + "' >/dev/null";
  ASSERT_EQ(std::system(convert.c_str()), 0) << convert;
  auto description = std::make_shared<NanodetDetectionModelDescription>();
  description->GetSpec().outputNames = {node};
  util::MNNPipeline pipeline(cut, description, util::SessionSetting{});
  ASSERT_EQ(pipeline.GetStatus(), 0);
  const int n = 3 * 416 * 416;
  std::vector<std::vector<float>> inputs(3, std::vector<float>(static_cast<std::size_t>(n)));
  std::mt19937 random(7);
  std::normal_distribution<float> normal(0.f, 1.f);
  for (float& v : inputs[0]) v = normal(random);
  for (float& v : inputs[1]) v = 3.f * normal(random) - 1.f;
  const cv::Mat photo = cv::imread(testing::kPersonPhotoPerson.path, cv::IMREAD_COLOR);
  ASSERT_FALSE(photo.empty());
  cv::Mat resized;
  cv::resize(photo, resized, cv::Size(416, 416));
  const float mean[3] = {103.53f, 116.28f, 123.675f}, deviation[3] = {57.375f, 57.12f, 58.395f};
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 416 * 416; ++i)
      inputs[2][static_cast<std::size_t>(c * 416 * 416 + i)] =
          (resized.at<cv::Vec3b>(i / 416, i % 416)[c] - mean[c]) / deviation[c];
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    SCOPED_TRACE("input " + std::to_string(k));
    const std::string in = work + "/input.bin", ref = work + "/reference.bin";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(inputs[k].data()), n * 4);
    const std::string reference = "/usr/bin/python3 '" + std::string(BVA_NANODET_REFERENCE) + "' '" +
                                  testing::RealDetectorSource() + "' '" + node + "' '" + in + "' '" + ref +
                                  "' >/dev/null";
    ASSERT_EQ(std::system(reference.c_str()), 0) << reference;
    const std::size_t count = std::filesystem::file_size(ref) / 4;
    const std::vector<float> want = testing::ReadFloats(ref, count);
    pipeline.SetInputData(cv::Mat(1, n, CV_32F, inputs[k].data()), "input_1", 1);
    ASSERT_EQ(pipeline.Run(), 0);
    const engine::Tensor* got = pipeline.GetOutput(node);
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(static_cast<std::size_t>(got->elementSize()), count);
    ASSERT_EQ(got->logicalShape(), (std::vector<int>{1, 32, 104, 104}));
    double worst = 0, top = 0;
    for (std::size_t i = 0; i < count; ++i) {
      worst = std::max(worst, std::abs(double(got->host<float>()[i]) - want[i]));
      top = std::max(top, std::abs(double(want[i])));
    }
    EXPECT_GT(top, 0.1);
    EXPECT_LT(worst, 1e-4 * std::max(1.0, top)) << "largest value " << top;
  }
  std::filesystem::remove_all(work);
}

// The auto-framing hero's panorama detector (four views, the people kept,
// the analysis's thresholds) on opencv-doc's vtest.avi placed in a 640 x 320
// panorama by ffmpeg's v360 (every 5th of the first 100 frames) and on the
// same panorama turned by 180 degrees, where the people stand across the
// picture's left and right edges: the same people, each box turned by half
// the width with the same size and score. A person cut by the edge is one
// person, of the size he has anywhere else.
TEST_F(RealDetector, APanoramaTurnedByHalfATurnHasTheSamePeopleTurned) {
  ASSERT_TRUE(std::filesystem::exists(testing::kStreetClip))
      << "the package " << testing::kStreetPackage << " is not installed";
  const std::string work = std::filesystem::temp_directory_path() / ("street_turn_" + std::to_string(::getpid()));
  std::filesystem::create_directories(work);
  // The frames go with the test, also when an assertion ends it.
  const struct Scratch {
    std::string path;
    ~Scratch() { std::filesystem::remove_all(path); }
  } scratch{work};
  const std::string cut = std::string("ffmpeg -v error -y -i ") + testing::kStreetClip +
                          " -vf \"select=not(mod(n\\,5)),v360=input=flat:output=e:ih_fov=90:iv_fov=73.74:w=640:h=320\"" +
                          " -vsync 0 -frames:v 21 " + work + "/f%02d.png";
  ASSERT_EQ(std::system(cut.c_str()), 0) << cut;
  Yolov3DetectionConfig config(1);
  config.score_threshold = 0.4f;
  config.nms_threshold = 0.45f;
  MultiViewDetector detector(CreateObjectDetector(testing::RealDetectorModel(), config), 640, 320,
                             SphericalDetectorConfig{false, 0.2, 10.0});
  detector.target_classes = {"person"};
  int frames = 0, people = 0;
  for (int f = 1; f <= 21; f++) {
    const cv::Mat panorama = cv::imread(work + "/f" + cv::format("%02d", f) + ".png", cv::IMREAD_COLOR);
    if (panorama.empty()) break;
    ASSERT_EQ(panorama.size(), cv::Size(640, 320));
    SCOPED_TRACE("frame " + std::to_string((f - 1) * 5));
    cv::Mat turned;
    cv::hconcat(panorama.colRange(320, 640), panorama.colRange(0, 320), turned);
    std::vector<ObjectDetection> found, foundTurned;
    ASSERT_EQ(detector.Detect(panorama, found, true), 0);
    ASSERT_EQ(detector.Detect(turned, foundTurned, true), 0);
    frames++;
    people += int(found.size());
    EXPECT_EQ(found.size(), foundTurned.size());
    for (const ObjectDetection& d : found) {
      const double u = d.box.x + d.box.width / 2;
      const ObjectDetection* match = nullptr;
      for (const ObjectDetection& t : foundTurned) {
        const double apart = std::abs(std::remainder(t.box.x + t.box.width / 2 - (u - 320), 640.0));
        if (apart < 0.05 && std::abs(t.box.y - d.box.y) < 0.05) match = &t;
      }
      ASSERT_NE(match, nullptr) << "no person turned from " << u << "," << d.box.y + d.box.height / 2;
      EXPECT_NEAR(match->box.width, d.box.width, 1e-3) << "at " << u;
      EXPECT_NEAR(match->box.height, d.box.height, 1e-3) << "at " << u;
      EXPECT_NEAR(match->score, d.score, 1e-3) << "at " << u;
    }
  }
  EXPECT_EQ(frames, 21);
  EXPECT_GE(people, 21);  // several people on most frames
}

}  // namespace
}  // namespace bva
