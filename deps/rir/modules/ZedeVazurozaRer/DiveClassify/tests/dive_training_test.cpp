// Training end to end: videos of the synthetic camera encoded by the ffmpeg
// program, cube extraction, training, the saved model and classification of
// frames that were not trained on.
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/ml.hpp>
#include <opencv2/videoio.hpp>

#include "DiveClassify/DiveClassify.h"
#include "dive_test_util.h"
#include "synthcam/synth_camera.h"

namespace {

using cor::DiveClassify;
using divetest::FileExists;
using divetest::SmallOffset;

constexpr int kFrames = 25;

// 25 frames of the scene while the rig turns, encoded as H.264 by ffmpeg.
std::string MakeVideo(const std::string& dir, const std::string& name, const cv::Mat& scene) {
  synthcam::Options o;
  o.offset = SmallOffset(19);
  o.scene = scene;
  o.frames = kFrames;
  o.fps = 25.0;
  o.rotateAxis = {0.3, 0.2, 1.0};
  o.rotateDegPerSecond = 25.0 * 9.0;
  std::string error;
  const std::optional<synthcam::SynthCamera> cam = synthcam::SynthCamera::Create(o, error);
  EXPECT_TRUE(cam.has_value()) << error;
  if (!cam) return "";
  for (int f = 0; f < kFrames; ++f) {
    char file[64];
    std::snprintf(file, sizeof(file), "%s_%02d.png", name.c_str(), f);
    cv::imwrite(dir + file, cam->RenderFrame(f));
  }
  const std::string video = dir + name + ".mp4";
  const std::string command = "ffmpeg -nostdin -v error -y -framerate 25 -i '" + dir + name +
                              "_%02d.png' -c:v libx264 -crf 8 -pix_fmt yuv420p '" + video + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return video;
}

std::vector<cv::Mat> DecodeAll(const std::string& video) {
  cv::VideoCapture capture(video);
  std::vector<cv::Mat> frames;
  cv::Mat frame;
  while (capture.read(frame)) frames.push_back(frame.clone());
  return frames;
}

double MeanDifference(const cv::Mat& a, const cv::Mat& b) {
  return cv::norm(a, b, cv::NORM_L1) / static_cast<double>(a.total());
}

class DiveTraining : public divetest::TempDirTest {};

TEST_F(DiveTraining, ExtractTrainSaveAndClassify) {
  const std::string offset = SmallOffset(19);
  const std::string under = MakeVideo(dir, "under", divetest::UnderwaterScene(1024, 21));
  const std::string dry = MakeVideo(dir, "dry", divetest::DryScene(1024, 22));
  ASSERT_TRUE(FileExists(under) && FileExists(dry));
  const std::vector<cv::Mat> underFrames = DecodeAll(under), dryFrames = DecodeAll(dry);
  ASSERT_EQ(underFrames.size(), static_cast<size_t>(kFrames));
  ASSERT_EQ(dryFrames.size(), static_cast<size_t>(kFrames));

  // Frames 0, 10 and 20 of a 25-frame video (the last usable frame is 23);
  // a second call numbers on with the same counter.
  const std::string check = MakeDir("check");
  DiveClassify tool;
  tool.Init(offset);
  int counter = 0;
  testing::internal::CaptureStdout();
  tool.ExtractCubes({under}, check, "f", 0, 5, 10, counter);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "video loaded successfully\nimgW = 800 imgH = 400\nframenum = 25 fps = 25\n");
  EXPECT_EQ(counter, 3);
  EXPECT_FALSE(FileExists(check + "f3.jpg"));
  tool.ExtractCubes({under}, check, "f", 23, 2, 1, counter);  // 23 only; 24 is past the end
  EXPECT_EQ(counter, 4);
  tool.ExtractCubes({under}, check, "f", 0, 0, 1, counter);  // the video facts only
  EXPECT_EQ(counter, 4);
  EXPECT_FALSE(FileExists(check + "f4.jpg"));

  DiveClassify cutter(offset, "");
  const int frameOf[] = {0, 10, 20, 23};
  for (int k = 0; k < 4; ++k) {
    const cv::Mat written =
        cv::imread(check + "f" + std::to_string(k) + ".jpg", cv::IMREAD_GRAYSCALE);
    ASSERT_EQ(written.size(), cv::Size(100, 48)) << k;
    cv::Mat cube, neighbour;
    cutter.MakeCube({underFrames[frameOf[k]]}, cube);
    cutter.MakeCube({underFrames[frameOf[k] == 0 ? 1 : frameOf[k] - 1]}, neighbour);
    const double own = MeanDifference(written, cube);
    EXPECT_LT(own, 3.0) << k;
    EXPECT_LT(own, MeanDifference(written, neighbour)) << k;
  }

  // Training on the cubes of the even frames of each kind.
  const std::string pos = MakeDir("pos"), neg = MakeDir("neg"), out = MakeDir("out");
  int posCounter = 0, negCounter = 0;
  tool.ExtractCubes({under}, pos, "", 0, 12, 2, posCounter);
  tool.ExtractCubes({dry}, neg, "", 0, 12, 2, negCounter);
  ASSERT_EQ(posCounter, 12);
  ASSERT_EQ(negCounter, 12);
  tool.SetOutputDir(out);
  testing::internal::CaptureStdout();
  tool.Train({pos}, {neg}, 0, 12, 1, true);
  const std::string trained = testing::internal::GetCapturedStdout();
  EXPECT_NE(trained.find("Training SVM...\n"), std::string::npos);
  EXPECT_NE(trained.find("Train Error="), std::string::npos);
  EXPECT_EQ(tool.GetWindowSize(), cv::Size(96, 48));
  tool.SaveModel();
  const std::string model = out + "diveClassifyModel.xml";
  const cv::Ptr<cv::ml::SVM> loaded = cv::ml::SVM::load(model);
  ASSERT_TRUE(loaded->isTrained());
  EXPECT_EQ(loaded->getVarCount(), 1980);
  EXPECT_EQ(loaded->getType(), cv::ml::SVM::EPS_SVR);
  std::vector<float> detector;
  EXPECT_EQ(DiveClassify::GetSvmDetector(detector, loaded).size(), 1981u);

  // Held-out (odd) frames, one at a time and all together.
  DiveClassify classifier(offset, model);
  std::vector<cv::Mat> underHeld, dryHeld;
  for (int f = 1; f < kFrames; f += 2) {
    EXPECT_TRUE(classifier.Classify({underFrames[f]})) << "underwater frame " << f;
    EXPECT_FALSE(classifier.Classify({dryFrames[f]})) << "dry frame " << f;
    underHeld.push_back(underFrames[f]);
    dryHeld.push_back(dryFrames[f]);
  }
  EXPECT_TRUE(classifier.Classify(underHeld));
  EXPECT_FALSE(classifier.Classify(dryHeld));

  // The tools' own test on the training cubes agrees.
  tool.TestModel(model, pos, "", 0, 12, 1, 1);
  // The result is named after the folder's last two components.
  const std::string name = pos.substr(0, pos.size() - 1);
  const std::string parent = name.substr(0, name.rfind('/'));
  const std::string expectedName = parent.substr(parent.rfind('/') + 1) + "-pos-testOut.yml";
  cv::FileStorage posResult(out + expectedName, cv::FileStorage::READ);
  ASSERT_TRUE(posResult.isOpened()) << expectedName;
  EXPECT_EQ(static_cast<int>(posResult["detectCnt"]), 12);
}

}  // namespace
