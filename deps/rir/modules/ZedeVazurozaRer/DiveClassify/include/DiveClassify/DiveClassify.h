// Underwater scene classifier of a dual-lens recording.
//
// For every frame a thin strip of a cube-face view of each lens is cut out and
// the two strips are stacked into one small grey image, the cube image
// (lens-1 strip on top, lens-0 strip below; 100 × 48 pixels for the default
// cube side). One HOG window of the cube image is fed to a linear SVM
// regression model; a set of frames is underwater when strictly more than
// half of them get a positive response.
//
// Lens type 19 offsets take their strips from rows of face 3, lens type 33
// offsets from columns of face 1 (turned a quarter counter-clockwise). Any
// other lens type, or an offset without lenses, gives no strip maps, and
// Classify then answers false.
//
// The same class carries the tools that make a model: cube images cut out of
// videos, HOG samples of numbered image folders (with a per-folder cache
// "HOGDescriptors.yml"), training, testing on numbered images, a sliding
// window run over negative images, and model file rewriting. The tools print
// their progress on the standard output stream. Numbered images are
// folder + prefix + index + ".jpg", the folder text used as given.
//
// Errors of the image library (file storage, video reading, training) raise
// cv::Exception and reach the caller, except on the run-time path: the
// run-time constructor and Classify never throw for a missing or unusable
// model, they log an error line and Classify answers false.
//
// One object serves one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>
#include <opencv2/objdetect.hpp>

namespace cor {

class Dewarp;

class DiveClassify {
 public:
  // The training form: no strip maps (Init makes them), an untrained SVM.
  DiveClassify();
  // The run-time form: strip maps from the offset text, then the model of
  // `modelPath` when it is not empty. A model that cannot be read, or is not
  // trained, is logged and leaves the untrained SVM in place.
  DiveClassify(const std::string& offset, const std::string& modelPath);
  ~DiveClassify();
  DiveClassify(const DiveClassify&) = delete;
  DiveClassify& operator=(const DiveClassify&) = delete;

  // True when strictly more than half of the frames (each holding both lens
  // images side by side) get a positive response. False for an empty list,
  // without strip maps and without a trained model that takes this window.
  bool Classify(const std::vector<cv::Mat>& frames);

  // Strip maps of the offset's lens 0 type; an offset without lenses changes
  // nothing. Re-arms the scaling and the two-frame shift of the maps.
  void BuildCubeMaps(const std::string& offset);
  // The cube image of one instant: one frame with both lenses, or two frames
  // with one lens each. The first call binds the maps to the size (and the
  // one- or two-frame layout) of its frames. Without strip maps or frames the
  // cube comes out empty.
  void MakeCube(const std::vector<cv::Mat>& frames, cv::Mat& cube);
  // HOG descriptor of the window-sized rectangle centred in the image (grey;
  // mirrored left-right when asked). An image smaller than the window leaves
  // `descriptor` untouched.
  void ComputeHog(const cv::Mat& image, std::vector<float>& descriptor, cv::Size window,
                  bool mirror);

  // Model files.
  // Saves the SVM as outputDir + "diveClassifyModel.xml".
  void SaveModel();
  // Writes the reduced copy of a one-decision-function model file: type,
  // kernel kind, C, p, termination, sizes, support vectors and the decision
  // function, under the map "opencv_ml_svm" with the key "svmType". Models
  // with more decision functions leave the output untouched. The output is
  // written aside and renamed into place when complete.
  static void RewriteModel(const std::string& inputPath, const std::string& outputPath);
  // The sliding-window detector of a linear model with one support vector of
  // weight 1: the support vector's values, then −rho.
  static std::vector<float>& GetSvmDetector(std::vector<float>& detector,
                                            const cv::Ptr<cv::ml::SVM>& svm);

  // Training and testing tools.
  // BuildCubeMaps, and a HOG descriptor when the object has none.
  void Init(const std::string& offset);
  // Cube images of frames first, first + step, ... (count of them, up to the
  // frame count − 2) of the videos (one video: both lenses in one frame; two:
  // one lens each), written as folder + prefix + counter + ".jpg"; the counter
  // advances by one per image.
  void ExtractCubes(const std::vector<std::string>& videos, const std::string& folder,
                    const std::string& prefix, int first, int count, int step, int& counter);
  // One folder's samples: from its cache unless `recompute`, else from its
  // numbered images (unreadable ones are skipped).
  void LoadTrainSamples(std::vector<cv::Mat>& samples, std::vector<int>& labels,
                        const std::string& folder, const std::string& prefix, int first, int count,
                        int step, int label, bool recompute);
  // HOG samples of the listed images, up to the first unreadable one.
  void ComputeHogForIndices(std::vector<cv::Mat>& samples, const std::string& folder,
                            const std::string& prefix, const std::vector<int>& indices);
  // The image's sample as a column of floats (and its mirror image's when
  // asked); an image smaller than the window appends an empty matrix.
  void AppendHogSample(const cv::Mat& image, std::vector<cv::Mat>& samples, cv::Size window,
                       bool mirror);
  void AppendHogSamples(const std::vector<cv::Mat>& images, std::vector<cv::Mat>& samples,
                        cv::Size window, bool mirror);
  // Loads the positive (+1) and negative (−1) folders (images named by index)
  // and trains the SVM. The first folder must give at least one sample.
  void Train(const std::vector<std::string>& positiveFolders,
             const std::vector<std::string>& negativeFolders, int first, int count, int step,
             bool recompute);
  // One row per sample, all lists in order; the width is that of the first
  // sample of the first list, which must exist.
  static void ConvertTrainSamp2MLFormat(const std::vector<std::vector<cv::Mat>>& trainSamples,
                                        cv::Mat& trainData);
  static void ConvertLabels2MLFormat(const std::vector<std::vector<int>>& labelLists,
                                     cv::Mat& labels);
  // Tests the model file on numbered images and writes
  // outputDir + P + "-" + F + "-testOut.yml" (F the folder's last component, P
  // the one before it). Expected label 0: no expectation. Images smaller than
  // the window are not tested.
  void TestModel(const std::string& modelPath, const std::string& folder, const std::string& prefix,
                 int first, int count, int step, int expectedLabel);
  // Multi-scale detection with the trained model over the images; every
  // detection, resized to the window, is appended to `hardNegatives`, and
  // images with detections are written with their rectangles as
  // outputDir + prefix + index + "_detectRect.jpg".
  void TestDetectorOnNegatives(std::vector<cv::Mat>& hardNegatives, const std::string& folder,
                               const std::string& prefix, int first, int count, int step);
  // Every x of a two-channel float map that is greater than `value` becomes
  // x − value.
  static void ShiftMapX(cv::Mat& map, float value);

  // Prefix of the saved model, test result files and detection images (empty:
  // the working folder). Include the separator.
  void SetOutputDir(const std::string& dir) { outputDir = dir; }
  const std::string& GetOutputDir() const { return outputDir; }

  const cv::Mat& GetStripMap0() const { return stripMap0; }
  const cv::Mat& GetStripMap1() const { return stripMap1; }
  // (0, 0) until the first image described fixes it.
  cv::Size GetWindowSize() const { return {winWidth, winHeight}; }
  const cv::Ptr<cv::ml::SVM>& GetSvm() const { return svm; }

 private:
  std::string NumberedImagePath(const std::string& folder, const std::string& prefix,
                                int index) const;
  void FixWindow(const cv::Mat& image);

  std::shared_ptr<Dewarp> dewarp;
  cv::Mat stripMap0;
  cv::Mat stripMap1;
  cv::Mat grayWindow;
  bool mapsShifted = false;
  bool mapsNeedScale = true;
  int winWidth = 0;
  int winHeight = 0;
  int cubeSize = 100;
  int cellSize = 8;
  std::vector<std::vector<cv::Mat>> sampleLists;
  std::vector<std::vector<int>> labelLists;
  std::shared_ptr<cv::HOGDescriptor> hog;
  cv::Ptr<cv::ml::SVM> svm;
  std::string outputDir;
};

}  // namespace cor
