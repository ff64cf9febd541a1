// Files of the training tools: test results, detection images, the HOG cache
// and the training matrix.
#include <cfloat>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "DiveClassify/DiveClassify.h"
#include "dive_test_util.h"

namespace {

using cor::DiveClassify;
using divetest::FileExists;

cv::Mat NoiseImage(int w, int h, uint64_t seed) {
  cv::Mat image(h, w, CV_8UC3);
  cv::RNG(seed).fill(image, cv::RNG::UNIFORM, 0, 256);
  return image;
}

class DiveTools : public divetest::TempDirTest {};

TEST_F(DiveTools, TestResultFiles) {
  const std::string folder = MakeDir("set/pos");
  const std::string out = MakeDir("out");
  cv::imwrite(folder + "c0.jpg", NoiseImage(100, 48, 1));
  cv::imwrite(folder + "c1.jpg", NoiseImage(100, 48, 2));
  cv::imwrite(folder + "c3.jpg", NoiseImage(60, 30, 3));   // smaller than the window: not tested
  cv::imwrite(folder + "c4.jpg", NoiseImage(100, 48, 4));  // not in the schedule

  struct Case {
    float response;
    int expected;
    bool right;
  };
  for (const Case& c : {Case{1.9f, 1, true}, Case{-0.5f, 1, false}, Case{2.0f, 1, true},
                        Case{0.0f, 1, true}, Case{-1.0f, -1, true}, Case{0.5f, 0, false}}) {
    SCOPED_TRACE(testing::Message() << c.response << " for " << c.expected);
    const std::string model = dir + "constant.xml";
    divetest::WriteConstantModel(model, c.response);
    DiveClassify dive;
    dive.SetOutputDir(out);
    testing::internal::CaptureStdout();
    dive.TestModel(model, folder, "c", 0, 4, 1, c.expected);  // indices 0..3; 2 is missing
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(dive.GetWindowSize(), cv::Size(96, 48));

    cv::FileStorage fs(out + "set-pos-testOut.yml", cv::FileStorage::READ);
    ASSERT_TRUE(fs.isOpened());
    std::vector<std::string> keys;
    for (const cv::FileNode& n : fs.root()) keys.push_back(n.name());
    EXPECT_EQ(keys, (std::vector<std::string>{"responses", "wrongDetectIdxv", "detectCnt",
                                              "detectError"}));
    cv::Mat responses;
    fs["responses"] >> responses;
    ASSERT_EQ(responses.size(), cv::Size(1, 4));
    EXPECT_EQ(responses.type(), CV_32F);
    EXPECT_FLOAT_EQ(responses.at<float>(0), c.response);
    EXPECT_FLOAT_EQ(responses.at<float>(1), c.response);
    EXPECT_EQ(responses.at<float>(2), 0.0f);
    EXPECT_EQ(responses.at<float>(3), 0.0f);
    std::vector<int> wrong;
    fs["wrongDetectIdxv"] >> wrong;
    const int detectCnt = static_cast<int>(fs["detectCnt"]);
    const double detectError = static_cast<double>(fs["detectError"]);
    if (c.expected == 0) {
      EXPECT_TRUE(wrong.empty());
      EXPECT_EQ(detectCnt, 0);
      EXPECT_EQ(static_cast<float>(detectError), FLT_MAX);
      EXPECT_EQ(printed.find("detection:"), std::string::npos) << printed;
    } else {
      EXPECT_EQ(wrong, c.right ? std::vector<int>{} : (std::vector<int>{0, 1}));
      EXPECT_EQ(detectCnt, c.right ? 2 : 0);
      EXPECT_NEAR(detectError, std::fabs(c.expected - c.response), 1e-6);
      EXPECT_NE(printed.find(c.right ? "1 : right detection:" : "1 : wrong detection:"),
                std::string::npos)
          << printed;
    }
    EXPECT_NE(printed.find((c.right && c.expected != 0 ? "2" : "0") +
                           std::string(" samples has right detection\n")),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("3 start to test\n"), std::string::npos);
    EXPECT_EQ(printed.find("4 start to test\n"), std::string::npos);
  }
}

TEST_F(DiveTools, DetectionImagesOnlyWithDetections) {
  const std::string folder = MakeDir("neg");
  const std::string out = MakeDir("out");
  cv::imwrite(folder + "0.jpg", NoiseImage(100, 48, 5));  // fixes the window
  cv::imwrite(folder + "1.jpg", NoiseImage(200, 100, 6));
  cv::imwrite(folder + "2.jpg", NoiseImage(90, 100, 7));  // narrower than the window

  for (float response : {1.0f, -1.0f}) {
    divetest::RemoveTree(out);
    MakeDir("out");
    divetest::WriteConstantModel(dir + "model.xml", response);
    DiveClassify dive;
    dive.SetOutputDir(out);
    std::vector<cv::Mat> samples;
    std::vector<int> labels;
    dive.LoadTrainSamples(samples, labels, folder, "", 0, 1, 1, -1, true);
    ASSERT_EQ(dive.GetWindowSize(), cv::Size(96, 48));
    dive.TestModel(dir + "model.xml", folder, "", 0, 1, 1, -1);  // loads the model

    std::vector<cv::Mat> hard;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    dive.TestDetectorOnNegatives(hard, folder, "", 1, 3, 1);  // 1, 2 and the missing 3
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("...[done]\n"), std::string::npos);
    EXPECT_FALSE(FileExists(out + "2_detectRect.jpg"));
    EXPECT_FALSE(FileExists(out + "3_detectRect.jpg"));
    if (response > 0) {
      EXPECT_TRUE(FileExists(out + "1_detectRect.jpg"));
      EXPECT_NE(printed.find(folder + "1.jpg has "), std::string::npos) << printed;
      ASSERT_FALSE(hard.empty());
      for (const cv::Mat& h : hard) EXPECT_EQ(h.size(), cv::Size(96, 48));
      EXPECT_EQ(cv::imread(out + "1_detectRect.jpg").size(), cv::Size(200, 100));
    } else {
      EXPECT_FALSE(FileExists(out + "1_detectRect.jpg"));
      EXPECT_EQ(printed.find(" has "), std::string::npos) << printed;
      EXPECT_TRUE(hard.empty());
    }
  }
}

// The folder's "HOGDescriptors.yml" stands for its images unless recomputed.
TEST_F(DiveTools, HogCacheIsUsedWithoutReadingImages) {
  const std::string folder = MakeDir("cached");
  const std::vector<cv::Mat> features = {cv::Mat(1980, 1, CV_32F, cv::Scalar(0.1)),
                                         cv::Mat(1980, 1, CV_32F, cv::Scalar(0.2)),
                                         cv::Mat(1980, 1, CV_32F, cv::Scalar(0.3))};
  {
    cv::FileStorage fs(folder + "HOGDescriptors.yml", cv::FileStorage::WRITE);
    fs << "features" << features;
    fs << "labels" << std::vector<int>{1, -1, 1};
  }
  cv::imwrite(folder + "0.jpg", NoiseImage(100, 48, 8));

  DiveClassify dive;
  std::vector<cv::Mat> samples;
  std::vector<int> labels;
  testing::internal::CaptureStdout();
  dive.LoadTrainSamples(samples, labels, folder, "", 0, 5, 1, 7, false);  // stops at index 3
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("hog done"), std::string::npos);
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_EQ(labels, (std::vector<int>{1, -1, 1}));
  EXPECT_FLOAT_EQ(samples[2].at<float>(5), 0.3f);
  EXPECT_EQ(dive.GetWindowSize(), cv::Size(0, 0));  // no image was read

  samples.clear();
  labels.clear();
  dive.LoadTrainSamples(samples, labels, folder, "", 2, 2, -2, 7, false);  // indices 2, 0
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(labels, (std::vector<int>{1, 1}));
  EXPECT_FLOAT_EQ(samples[1].at<float>(0), 0.1f);

  samples.clear();
  labels.clear();
  testing::internal::CaptureStdout();
  dive.LoadTrainSamples(samples, labels, folder, "", 0, 3, 1, 7, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "0 hog done\n");
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(labels, std::vector<int>{7});
  EXPECT_EQ(samples[0].size(), cv::Size(1, 1980));
  EXPECT_EQ(dive.GetWindowSize(), cv::Size(96, 48));
}

TEST_F(DiveTools, SamplesAndTrainingMatrix) {
  DiveClassify dive;
  std::vector<cv::Mat> samples;
  const cv::Mat image = NoiseImage(100, 48, 9);
  dive.AppendHogSample(image, samples, cv::Size(96, 48), true);
  dive.AppendHogSample(cv::Mat(40, 40, CV_8UC3), samples, cv::Size(96, 48), false);
  ASSERT_EQ(samples.size(), 3u);
  cv::Mat flipped;
  cv::flip(image, flipped, 1);
  std::vector<float> mirrored;
  dive.ComputeHog(flipped, mirrored, cv::Size(96, 48), false);
  EXPECT_EQ(cv::norm(samples[1], cv::Mat(mirrored), cv::NORM_INF), 0.0);
  EXPECT_GT(cv::norm(samples[0], samples[1], cv::NORM_INF), 0.0);
  EXPECT_TRUE(samples[2].empty());

  // Columns and rows both become rows; the width is the first sample's.
  cv::Mat data;
  DiveClassify::ConvertTrainSamp2MLFormat(
      {{(cv::Mat_<float>(3, 1) << 1, 2, 3)}, {}, {(cv::Mat_<float>(1, 3) << 4, 5, 6)}}, data);
  EXPECT_EQ(cv::norm(data, cv::Mat((cv::Mat_<float>(2, 3) << 1, 2, 3, 4, 5, 6)), cv::NORM_INF),
            0.0);
  cv::Mat labels;
  DiveClassify::ConvertLabels2MLFormat({{1, 1}, {}, {-1}}, labels);
  EXPECT_EQ(cv::norm(labels, cv::Mat((cv::Mat_<int>(3, 1) << 1, 1, -1)), cv::NORM_INF), 0.0);

  try {
    DiveClassify::ConvertTrainSamp2MLFormat({{cv::Mat_<float>(2, 1)}, {cv::Mat_<float>(2, 2)}},
                                            data);
    ADD_FAILURE() << "a 2 x 2 sample was accepted";
  } catch (const cv::Exception& e) {
    EXPECT_EQ(e.code, cv::Error::StsAssert);
    EXPECT_EQ(e.err, "trainSamples[i][j].cols == 1 || trainSamples[i][j].rows == 1");
    EXPECT_EQ(e.func, "cor::DiveClassify::ConvertTrainSamp2MLFormat");
  }
  EXPECT_THROW(DiveClassify::ConvertTrainSamp2MLFormat(
                   {{cv::Mat_<float>(3, 1)}, {cv::Mat_<float>(4, 1)}}, data),
               cv::Exception);

  // A first folder without samples is an error, not an out-of-range read.
  const std::string empty = MakeDir("empty"), neg = MakeDir("neg");
  cv::imwrite(neg + "0.jpg", image);
  EXPECT_THROW(dive.Train({empty}, {neg}, 0, 1, 1, true), cv::Exception);
  EXPECT_THROW(dive.Train({}, {}, 0, 1, 1, true), cv::Exception);
}

}  // namespace
