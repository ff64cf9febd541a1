// Fixtures of the classifier tests: temporary folders, offsets of the small
// synthetic camera, hand-made linear model files and the two scene kinds.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ml.hpp>
#include "llog_testing/scratch_folder.h"

namespace divetest {

// Two circles of radius 200 side by side in an 800 × 400 frame; the last
// token carries camera type 2 and the lens type.
inline std::string SmallOffset(int lensType) {
  return "2_200.000_200.000_200.000_0.000_0.000_0.000_200.000_600.000_200.000_0.000_0.000_180.000_"
         "800_400_" +
         std::to_string(2 * 256 + lensType);
}

inline bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

inline void RemoveTree(const std::string& path) {
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string child = path + "/" + name;
      struct stat st {};
      if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        RemoveTree(child);
      } else {
        unlink(child.c_str());
      }
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}

// Samples of `cols` values whose label is the sign of a fixed direction.
inline void RandomSamples(int rows, int cols, cv::Mat& samples, cv::Mat& labels, uint64_t seed) {
  cv::RNG rng(seed);
  samples.create(rows, cols, CV_32F);
  rng.fill(samples, cv::RNG::UNIFORM, 0.0, 1.0);
  labels.create(rows, 1, CV_32F);
  for (int r = 0; r < rows; ++r) {
    const float s = samples.at<float>(r, 0) + samples.at<float>(r, 1) - samples.at<float>(r, 2);
    labels.at<float>(r) = s > 0.5f ? 1.0f : -1.0f;
  }
}

// A linear epsilon-SVR trained as the classifier's tools train it.
inline cv::Ptr<cv::ml::SVM> TrainRegression(const cv::Mat& samples, const cv::Mat& labels) {
  cv::Ptr<cv::ml::SVM> svm = cv::ml::SVM::create();
  svm->setKernel(cv::ml::SVM::LINEAR);
  svm->setType(cv::ml::SVM::EPS_SVR);
  svm->setC(0.01);
  svm->setP(0.1);
  svm->setTermCriteria(
      cv::TermCriteria(cv::TermCriteria::MAX_ITER + cv::TermCriteria::EPS, 1000, 1e-3));
  svm->train(samples, cv::ml::ROW_SAMPLE, labels);
  return svm;
}

inline void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

template <typename F>
void ExpectAssertion(F&& f, const std::string& condition, const std::string& function) {
  try {
    f();
    ADD_FAILURE() << "no error for " << condition;
  } catch (const cv::Exception& e) {
    EXPECT_EQ(e.code, cv::Error::StsAssert);
    EXPECT_EQ(e.err, condition);
    EXPECT_EQ(e.func, function);
  }
}

// A fresh folder per test (ending with "/"), removed afterwards.
class TempDirTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = llog_testing::ScratchTempDir() + "dive_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    dir = root_ + "/";
  }
  void TearDown() override { RemoveTree(root_); }
  std::string MakeDir(const std::string& relative) {
    std::string path = dir;
    size_t start = 0;
    while (start < relative.size()) {
      const size_t end = relative.find('/', start);
      path +=
          relative.substr(start, end == std::string::npos ? std::string::npos : end - start) + "/";
      mkdir(path.c_str(), 0755);
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return path;
  }
  std::string dir;

 private:
  std::string root_;
};

// A linear epsilon-SVR model file in the library's own format with one
// support vector `weights` of weight 1: it answers weights·x − rho.
inline void WriteLinearModel(const std::string& path, const std::vector<float>& weights,
                             double rho) {
  cv::FileStorage fs(path, cv::FileStorage::WRITE);
  fs << "opencv_ml_svm"
     << "{";
  fs << "format" << 3 << "svmType"
     << "EPS_SVR";
  fs << "kernel"
     << "{"
     << "type"
     << "LINEAR"
     << "}";
  fs << "C" << 0.01 << "p" << 0.1;
  fs << "term_criteria"
     << "{:"
     << "epsilon" << 1e-3 << "iterations" << 1000 << "}";
  fs << "var_count" << static_cast<int>(weights.size()) << "sv_total" << 1;
  fs << "support_vectors"
     << "["
     << "[:";
  fs.writeRaw("f", weights.data(), weights.size() * sizeof(float));
  fs << "]"
     << "]";
  const double alpha = 1.0;
  fs << "decision_functions"
     << "["
     << "{"
     << "sv_count" << 1 << "rho" << rho << "alpha"
     << "[:";
  fs.writeRaw("d", &alpha, sizeof(alpha));
  fs << "]"
     << "}"
     << "]";
  fs << "}";
}

// A model that answers `value` for every sample of `varCount` values.
inline void WriteConstantModel(const std::string& path, float value, int varCount = 1980) {
  WriteLinearModel(path, std::vector<float>(varCount, 0.0f), -static_cast<double>(value));
}

// Scene kinds, equirectangular BGR 2:1 of width `w`. Under water: light falls
// off smoothly with depth and soft blobs drift in it. Dry: a sharp horizon
// with a hard-edged texture of small blocks and lines on the ground and sky.
inline cv::Mat UnderwaterScene(int w, uint32_t seed) {
  const int h = w / 2;
  cv::Mat grey(h, w, CV_32F);
  for (int y = 0; y < h; ++y) grey.row(y).setTo(cv::Scalar(220.0 - 180.0 * y / h));
  cv::RNG rng(seed);
  for (int k = 0; k < 14; ++k) {
    const cv::Point c(rng.uniform(0, w), rng.uniform(0, h));
    cv::circle(grey, c, rng.uniform(w / 40, w / 14), cv::Scalar(rng.uniform(20.0, 235.0)),
               cv::FILLED, cv::LINE_AA);
  }
  cv::GaussianBlur(grey, grey, cv::Size(), w / 60.0);
  cv::Mat out;
  grey.convertTo(out, CV_8U);
  cv::cvtColor(out, out, cv::COLOR_GRAY2BGR);
  return out;
}

inline cv::Mat DryScene(int w, uint32_t seed) {
  const int h = w / 2;
  cv::Mat out(h, w, CV_8UC3, cv::Scalar(200, 200, 200));
  out.rowRange(h / 2, h).setTo(cv::Scalar(70, 70, 70));
  cv::RNG rng(seed);
  for (int k = 0; k < w * 2; ++k) {
    const int s = rng.uniform(2, w / 80 + 3);
    const cv::Point p(rng.uniform(0, w), rng.uniform(0, h));
    const int v = rng.uniform(0, 255);
    cv::rectangle(out, cv::Rect(p, cv::Size(s, s)), cv::Scalar(v, v, v), cv::FILLED, cv::LINE_8);
  }
  for (int k = 0; k < 60; ++k) {
    const int v = rng.uniform(0, 255);
    cv::line(out, cv::Point(rng.uniform(0, w), rng.uniform(0, h)),
             cv::Point(rng.uniform(0, w), rng.uniform(0, h)), cv::Scalar(v, v, v), 2, cv::LINE_8);
  }
  return out;
}

}  // namespace divetest
