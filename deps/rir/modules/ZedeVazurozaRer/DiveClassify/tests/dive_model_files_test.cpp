// Model files: the reduced copy and the sliding-window detector.
#include <gtest/gtest.h>
#include <opencv2/ml.hpp>
#include <opencv2/objdetect.hpp>

#include "DiveClassify/DiveClassify.h"
#include "knifebase/AsideFile.h"
#include "dive_test_util.h"

namespace {

using cor::DiveClassify;
using divetest::FileExists;
using divetest::ReadText;

using divetest::ExpectAssertion;
using divetest::RandomSamples;
using divetest::ReplaceAll;
using divetest::TrainRegression;

class DiveModelFiles : public divetest::TempDirTest {};

TEST_F(DiveModelFiles, RewrittenRegressionModelPredictsTheSame) {
  cv::Mat samples, labels;
  RandomSamples(60, 1980, samples, labels, 7);
  const cv::Ptr<cv::ml::SVM> svm = TrainRegression(samples, labels);
  for (const std::string ext : {".xml", ".yml"}) {
    const std::string input = dir + "model" + ext, output = dir + "copy" + ext;
    svm->save(input);
    DiveClassify::RewriteModel(input, output);
    const std::string text = ReadText(output);
    EXPECT_NE(text.find("opencv_ml_svm"), std::string::npos);
    EXPECT_NE(text.find("svmType"), std::string::npos);
    EXPECT_EQ(text.find("class_count"), std::string::npos);
    EXPECT_EQ(text.find("index"), std::string::npos);
    const cv::Ptr<cv::ml::SVM> copy = cv::ml::SVM::load(output);
    ASSERT_TRUE(copy->isTrained());
    EXPECT_EQ(copy->getType(), cv::ml::SVM::EPS_SVR);
    EXPECT_EQ(copy->getKernelType(), cv::ml::SVM::LINEAR);
    EXPECT_EQ(copy->getVarCount(), 1980);
    cv::Mat original, copied;
    svm->predict(samples, original);
    copy->predict(samples, copied);
    EXPECT_EQ(cv::norm(original, copied, cv::NORM_INF), 0.0) << ext;
    EXPECT_TRUE(knife::AsidesOf(output).empty());
  }
}

// "svm_type" is read (before "svmType" when both are there) and written as
// "svmType".
TEST_F(DiveModelFiles, OldTypeKeyIsWrittenAsSvmType) {
  cv::Mat samples, labels;
  RandomSamples(20, 6, samples, labels, 3);
  const std::string saved = dir + "model.xml";
  TrainRegression(samples, labels)->save(saved);
  const std::string text = ReadText(saved);
  ASSERT_NE(text.find("<svmType>EPS_SVR</svmType>"), std::string::npos);

  std::string old = text;
  ReplaceAll(old, "<svmType>EPS_SVR</svmType>", "<svm_type>EPS_SVR</svm_type>");
  divetest::WriteText(dir + "old.xml", old);
  DiveClassify::RewriteModel(dir + "old.xml", dir + "old_copy.xml");
  const std::string copy = ReadText(dir + "old_copy.xml");
  EXPECT_NE(copy.find("<svmType>EPS_SVR</svmType>"), std::string::npos) << copy;
  EXPECT_EQ(copy.find("svm_type"), std::string::npos);
  EXPECT_TRUE(cv::ml::SVM::load(dir + "old_copy.xml")->isTrained());

  std::string both = text;
  ReplaceAll(both, "<svmType>EPS_SVR</svmType>",
             "<svmType>EPS_SVR</svmType>\n  <svm_type>NU_SVR</svm_type>");
  divetest::WriteText(dir + "both.xml", both);
  DiveClassify::RewriteModel(dir + "both.xml", dir + "both_copy.xml");
  EXPECT_NE(ReadText(dir + "both_copy.xml").find("<svmType>NU_SVR</svmType>"), std::string::npos);
}

TEST_F(DiveModelFiles, ModelsThatAreNotRewritten) {
  // Three classes: three decision functions; the output stays as it was.
  cv::Mat samples(30, 4, CV_32F), classes(30, 1, CV_32S);
  cv::RNG rng(5);
  for (int r = 0; r < 30; ++r) {
    classes.at<int>(r) = r % 3;
    for (int c = 0; c < 4; ++c)
      samples.at<float>(r, c) = (c == r % 3 ? 2.0f : 0.0f) + rng.uniform(0.f, 1.f);
  }
  cv::Ptr<cv::ml::SVM> multi = cv::ml::SVM::create();
  multi->setKernel(cv::ml::SVM::LINEAR);
  multi->train(samples, cv::ml::ROW_SAMPLE, classes);
  multi->save(dir + "three.xml");
  divetest::WriteText(dir + "kept.xml", "kept");
  DiveClassify::RewriteModel(dir + "three.xml", dir + "kept.xml");
  EXPECT_EQ(ReadText(dir + "kept.xml"), "kept");
  DiveClassify::RewriteModel(dir + "three.xml", dir + "absent.xml");
  EXPECT_FALSE(FileExists(dir + "absent.xml"));

  // A support-vector list shorter than "sv_total", and a regression decision
  // function that does not use every support vector, fail before the output
  // is opened.
  cv::Mat regSamples, labels;
  RandomSamples(20, 6, regSamples, labels, 9);
  TrainRegression(regSamples, labels)->save(dir + "reg.xml");
  const std::string text = ReadText(dir + "reg.xml");
  ASSERT_NE(text.find("<sv_total>1</sv_total>"), std::string::npos);
  std::string shortList = text;
  ReplaceAll(shortList, "<sv_total>1</sv_total>", "<sv_total>2</sv_total>");
  divetest::WriteText(dir + "short.xml", shortList);
  ExpectAssertion([&] { DiveClassify::RewriteModel(dir + "short.xml", dir + "out.xml"); },
                  "(int)sv_node.size() == sv_total", "cor::DiveClassify::RewriteModel");
  EXPECT_FALSE(FileExists(dir + "out.xml"));

  std::string fewer = text;
  ASSERT_NE(fewer.find("<sv_count>1</sv_count>"), std::string::npos);
  ReplaceAll(fewer, "<sv_count>1</sv_count>", "<sv_count>0</sv_count>");
  divetest::WriteText(dir + "fewer.xml", fewer);
  ExpectAssertion([&] { DiveClassify::RewriteModel(dir + "fewer.xml", dir + "out.xml"); },
                  "sv_count == sv_total", "cor::DiveClassify::RewriteModel");
  EXPECT_FALSE(FileExists(dir + "out.xml"));
  EXPECT_TRUE(knife::AsidesOf(dir + "out.xml").empty());

  EXPECT_THROW(DiveClassify::RewriteModel(dir + "missing.xml", dir + "out.xml"), cv::Exception);
  EXPECT_FALSE(FileExists(dir + "out.xml"));
}

// The detector of a trained linear model is its support vector and −rho; a
// HOG descriptor running it scores a window exactly as the model predicts it.
TEST_F(DiveModelFiles, DetectorScoresAsTheModelPredicts) {
  cv::Mat samples, labels;
  RandomSamples(50, 1980, samples, labels, 11);
  const cv::Ptr<cv::ml::SVM> svm = TrainRegression(samples, labels);
  std::vector<float> detector;
  EXPECT_EQ(&DiveClassify::GetSvmDetector(detector, svm), &detector);
  ASSERT_EQ(detector.size(), 1981u);
  cv::Mat alpha, svidx;
  const double rho = svm->getDecisionFunction(0, alpha, svidx);
  EXPECT_EQ(detector.back(), static_cast<float>(-rho));
  const cv::Mat sv = svm->getSupportVectors();
  EXPECT_EQ(cv::norm(cv::Mat(1, 1980, CV_32F, detector.data()), sv, cv::NORM_INF), 0.0);

  cv::HOGDescriptor hog;
  hog.winSize = cv::Size(96, 48);
  hog.setSVMDetector(detector);
  cv::RNG rng(2);
  for (int k = 0; k < 3; ++k) {
    cv::Mat window(48, 96, CV_8UC1);
    rng.fill(window, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(window, window, cv::Size(), 1.0 + k);
    DiveClassify dive;
    std::vector<float> descriptor;
    dive.ComputeHog(window, descriptor, cv::Size(96, 48), false);
    ASSERT_EQ(descriptor.size(), 1980u);
    const float predicted = svm->predict(cv::Mat(1, 1980, CV_32F, descriptor.data()));
    std::vector<cv::Point> found;
    std::vector<double> weights;
    hog.detect(window, found, weights, -1e9);
    ASSERT_EQ(weights.size(), 1u);
    EXPECT_NEAR(weights[0], predicted, 1e-5);
  }

  // Several support vectors (a non-linear kernel) do not make a detector.
  cv::Ptr<cv::ml::SVM> rbf = cv::ml::SVM::create();
  rbf->setKernel(cv::ml::SVM::RBF);
  rbf->setType(cv::ml::SVM::EPS_SVR);
  rbf->setP(0.01);
  rbf->train(samples.colRange(0, 8), cv::ml::ROW_SAMPLE, labels);
  ASSERT_GT(rbf->getSupportVectors().rows, 1);
  ExpectAssertion([&] { DiveClassify::GetSvmDetector(detector, rbf); },
                  "alpha.total() == 1 && svidx.total() == 1 && sv_total == 1",
                  "cor::DiveClassify::GetSvmDetector");
}

}  // namespace
