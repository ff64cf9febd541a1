/*
 * Decides by majority whether video frames belong to the positive class of an SVM, working on HOG
 * descriptors of a small grey image cut from two lens views. An offset text is turned into two
 * strip maps, a frame is remapped through them into the cube image, its centred window becomes a
 * descriptor, and the sign of the SVM's answer is that frame's vote. The tools that cut training
 * images, train, test and collect false detections share the same window and SVM members. The maps
 * are fitted to the first frame and the window to the first image, so an object carries state from
 * call to call. Classify needs strip maps and a trained model, and answers false without them.
 */
#include "DiveClassify/DiveClassify.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "LensOffset/LensOffset.h"
#include "knifebase/AsideFile.h"
#include "llog/llog.h"
#include "maps/dewarp.h"

namespace cor {

namespace {

constexpr const char* kModelFileName = "diveClassifyModel.xml";
// LoadTrainSamples looks for this name inside the sample folder, not in outputDir.
constexpr const char* kCacheFileName = "HOGDescriptors.yml";

// Raises the library's assertion error with our own function name (the
// library's macro would give the bare function name).
void Require(bool ok, const char* condition, const char* function, int line) {
  if (!ok) cv::error(cv::Error::StsAssert, condition, function, __FILE__, line);
}

// Writes a file storage through `write` into memory, in the format that the
// extension of `path` selects, then to a file of this writer's own beside
// `path`, renamed over it: a writer that throws leaves `path` as it was, and
// two writers of one path never share a file.
template <typename Write>
void WriteAside(const std::string& path, Write&& write) {
  // A dot in a folder name is not an extension: "out.d/model" has its last dot before its last
  // slash and falls back to ".xml", while "out.d/model.yml" gives ".yml".
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.rfind('.');
  const std::string format =
      dot == std::string::npos || (slash != std::string::npos && dot < slash) ? ".xml" : path.substr(dot);
  cv::FileStorage out(format, cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
  if (!out.isOpened()) {
    cv::error(cv::Error::StsError, "cannot write " + path, "cor::DiveClassify::WriteAside", __FILE__, __LINE__);
  }
  write(out);
  // This closes the storage and hands over the finished text, so the target path is first touched
  // after `write` has run to its end.
  const std::string text = out.releaseAndGetString();
  if (!knife::WriteFileAside(path, text.data(), text.size())) {
    cv::error(cv::Error::StsError, "cannot write " + path + ": " + std::strerror(errno),
              "cor::DiveClassify::WriteAside", __FILE__, __LINE__);
  }
}

// P + "-" + F of the folder's last two components; components that are
// missing are left out with their dash.
std::string TestResultName(const std::string& folder) {
  // Empty components are dropped, so leading, doubled and trailing slashes do not count.
  // "/data/dive/pos/" splits into data, dive, pos and gives "dive-pos-testOut.yml"; "pos" alone
  // gives "pos-testOut.yml".
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= folder.size()) {
    const size_t end = std::min(folder.find('/', start), folder.size());
    if (end > start) parts.push_back(folder.substr(start, end - start));
    // When no slash is left, end equals the folder's size, so start becomes size + 1 and the loop
    // stops.
    start = end + 1;
  }
  std::string name;
  for (size_t k = parts.size() > 2 ? parts.size() - 2 : 0; k < parts.size(); ++k) {
    name += parts[k] + "-";
  }
  return name + "testOut.yml";
}

// The row is a view of the vector's own memory, not a copy. The vector must outlive it and must
// not be resized while it is in use.
cv::Mat AsRow(std::vector<float>& descriptor) {
  return cv::Mat(1, static_cast<int>(descriptor.size()), CV_32F, descriptor.data());
}

}  // namespace

// No strip maps exist after this constructor and the SVM is untrained, so Classify answers false
// until maps are built and a model is trained or loaded.
DiveClassify::DiveClassify()
    : hog(std::make_shared<cv::HOGDescriptor>()), svm(cv::ml::SVM::create()) {}

// A model that cannot be loaded is logged and not thrown. The fresh untrained SVM from the
// initialiser then stays in place, which Classify detects through isTrained. An empty modelPath
// skips loading without a log line.
DiveClassify::DiveClassify(const std::string& offset, const std::string& modelPath)
    : svm(cv::ml::SVM::create()) {
  BuildCubeMaps(offset);
  hog = std::make_shared<cv::HOGDescriptor>();
  if (modelPath.empty()) return;
  try {
    cv::Ptr<cv::ml::SVM> loaded = cv::ml::SVM::load(modelPath);
    if (loaded && loaded->isTrained()) {
      svm = loaded;
    } else {
      LLOG(ERROR) << "no trained model in " << modelPath;
    }
  } catch (const cv::Exception& e) {
    LLOG(ERROR) << "cannot load the model " << modelPath << ": " << e.what();
  }
}

DiveClassify::~DiveClassify() = default;

// Cuts one strip per lens out of the dewarp face maps. The maps hold coordinates as fractions of
// the frame size; MakeCube turns them into pixels once it sees a frame.
void DiveClassify::BuildCubeMaps(const std::string& offset) {
  LensOffset record;
  record.SetOffset(offset);
  int lensCount = 0;
  record.GetLensCount(lensCount);
  int lensType = 0;
  // An offset without a readable first lens returns before anything is changed, so maps from an
  // earlier offset stay usable. A readable offset with a lens type other than 19 or 33 gets past
  // this point and leaves both maps empty.
  if (lensCount < 1 || record.GetLensType(lensType, 0) != 1) return;

  dewarp = std::make_shared<Dewarp>();
  dewarp->init(offset, cubeSize, cubeSize);
  // With the 100-pixel faces that the tests show, t is 24 and h is 50, so each strip map is 100
  // wide and 24 high.
  const int t = static_cast<int>(static_cast<float>(cubeSize) * 0.24f);
  const int h = cubeSize / 2;
  stripMap0.release();
  stripMap1.release();
  cv::Mat face0, face1;
  if (lensType == 19) {
    dewarp->getFaceMap(face0, 0, 3, 1);
    dewarp->getFaceMap(face1, 1, 3, 1);
    if (!face0.empty() && !face1.empty()) {
      // Lens 0 gives rows 50 to 73 and lens 1 rows 26 to 49 for a 100-pixel face. MakeCube puts
      // lens 1 on top, so the two strips meet at the middle row of the face.
      stripMap0 = face0.rowRange(h, h + t);
      stripMap1 = face1.rowRange(h - t, h);
    }
  } else if (lensType == 33) {
    dewarp->getFaceMap(face0, 0, 1, 1);
    dewarp->getFaceMap(face1, 1, 1, 1);
    if (!face0.empty() && !face1.empty()) {
      // Here the strips are columns, and the turn makes them rows of the same shape as for type
      // 19. Counter-clockwise, the rightmost column becomes the top row: lens 1 runs from column
      // 73 down to 50 and lens 0 continues from 49 to 26, so the order stays unbroken across the
      // seam.
      cv::rotate(face0.colRange(h - t, h), stripMap0, cv::ROTATE_90_COUNTERCLOCKWISE);
      cv::rotate(face1.colRange(h, h + t), stripMap1, cv::ROTATE_90_COUNTERCLOCKWISE);
    }
  }
  // The new maps hold fractions again, so both one-time steps of MakeCube must run anew. Replacing
  // the maps without resetting these flags would leave them unscaled.
  mapsShifted = false;
  mapsNeedScale = true;
}

// Takes either one frame holding both lenses side by side or two frames with one lens each; frames
// after the second are ignored. An empty cube is the sign of failure that the callers test for.
void DiveClassify::MakeCube(const std::vector<cv::Mat>& frames, cv::Mat& cube) {
  const bool twoFrames = frames.size() >= 2;
  if (stripMap0.empty() || stripMap1.empty() || frames.empty() || frames[0].empty() ||
      (twoFrames && frames[1].empty())) {
    cube.release();
    return;
  }
  const cv::Mat& first = frames[0];
  // Scaling is done in place and once, with the size of the first frame seen. Later frames must
  // have that same size until BuildCubeMaps makes new maps. Two frames count as one of double
  // width, since the fractions refer to the side-by-side picture.
  if (mapsNeedScale) {
    const double w = static_cast<double>(first.cols) * (twoFrames ? 2 : 1);
    const double hgt = first.rows;
    cv::multiply(stripMap0, cv::Scalar(w, hgt), stripMap0);
    cv::multiply(stripMap1, cv::Scalar(w, hgt), stripMap1);
    mapsNeedScale = false;
  }
  // The shift is in pixels, so it has to follow the scaling. With two frames 400 wide, a fraction
  // of 0.75 scales to 600 and then moves to column 200 of the second frame. Once shifted, the lens
  // 1 map fits a separate second frame and no longer a side-by-side one.
  if (twoFrames && !mapsShifted) {
    ShiftMapX(stripMap1, static_cast<float>(first.cols));
    mapsShifted = true;
  }
  cv::Mat strip0, strip1;
  cv::remap(first, strip0, stripMap0, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
            cv::Scalar::all(0));
  cv::remap(twoFrames ? frames[1] : first, strip1, stripMap1, cv::noArray(), cv::INTER_LINEAR,
            cv::BORDER_CONSTANT, cv::Scalar::all(0));
  // Lens 1 goes on top. The order is part of what the model has learned, since swapping the strips
  // would move every gradient to another place in the descriptor.
  cv::vconcat(strip1, strip0, cube);
  if (cube.channels() == 3) cv::cvtColor(cube, cube, cv::COLOR_BGR2GRAY);
}

// Describes one window in the middle of the image. An image smaller than the window returns early
// and leaves `descriptor` as it was, so a caller that reuses the vector has to rule that case out
// or clear it first.
void DiveClassify::ComputeHog(const cv::Mat& image, std::vector<float>& descriptor, cv::Size window,
                              bool mirror) {
  hog->winSize = window;
  if (image.cols < window.width || image.rows < window.height) return;
  // A 100 x 48 cube and a 96 x 48 window give an offset of (2, 0), so columns 2 to 97 are used.
  const cv::Rect centred((image.cols - window.width) / 2, (image.rows - window.height) / 2,
                         window.width, window.height);
  if (image.channels() > 1) {
    cv::cvtColor(image(centred), grayWindow, cv::COLOR_BGR2GRAY);
  } else {
    image(centred).copyTo(grayWindow);
  }
  // grayWindow is a separate copy at this point, so mirroring it in place does not alter the
  // caller's image.
  if (mirror) cv::flip(grayWindow, grayWindow, 1);
  // The picture is exactly one window in size, so one descriptor results. With the default HOG
  // layout of 16-pixel blocks, 8-pixel steps and 36 values a block, a 96 x 48 window gives 11 * 5
  // * 36 = 1980 values.
  hog->compute(grayWindow, descriptor, cv::Size(cellSize, cellSize), cv::Size(0, 0));
}

// Rounds the image size down to whole multiples of cellSize, so 100 x 48 becomes 96 x 48. Callers
// run it only while winWidth is 0: the first image decides the window for the object's life, which
// keeps all descriptors the same length.
void DiveClassify::FixWindow(const cv::Mat& image) {
  winWidth = cellSize * (image.cols / cellSize);
  winHeight = cellSize * (image.rows / cellSize);
}

// The frames are separate votes here, not the two lenses of one moment.
bool DiveClassify::Classify(const std::vector<cv::Mat>& frames) {
  if (frames.empty()) return false;
  if (stripMap0.empty() || stripMap1.empty()) return false;
  if (!svm || !svm->isTrained()) return false;
  std::vector<float> descriptor;
  cv::Mat cube;
  size_t positives = 0;
  for (const cv::Mat& frame : frames) {
    // Each frame is passed alone, so MakeCube takes its one-frame route and expects both lenses in
    // it.
    MakeCube({frame}, cube);
    if (cube.empty()) continue;
    if (winWidth == 0) FixWindow(cube);
    ComputeHog(cube, descriptor, cv::Size(winWidth, winHeight), false);
    if (descriptor.empty()) continue;
    // A model trained with another window size cannot judge any frame, so the whole call ends
    // instead of skipping one vote. Checking here also keeps predict from throwing on the
    // mismatch.
    if (static_cast<int>(descriptor.size()) != svm->getVarCount()) {
      LLOG(ERROR) << "the model takes " << svm->getVarCount() << " values, the window gives "
                  << descriptor.size();
      return false;
    }
    const float value = svm->predict(AsRow(descriptor));
    if (value > 0) ++positives;
  }
  // A strict majority of all frames passed in. Frames skipped above still count against: 2
  // positives of 3 give 2 > 1 and true, 2 of 4 give 2 > 2 and false.
  return positives > frames.size() - positives;
}

// Model files.

void DiveClassify::SaveModel() {
  // As the model's own save writes it.
  WriteAside(outputDir + kModelFileName, [this](cv::FileStorage& out) {
    out << svm->getDefaultName() << "{";
    svm->write(out);
    out << "}";
  });
}

// Copies a saved model with a single decision function into a fixed layout. All values are read
// and checked before WriteAside starts, and a failed check throws cv::Exception.
void DiveClassify::RewriteModel(const std::string& inputPath, const std::string& outputPath) {
  static const char* const kFunction = "cor::DiveClassify::RewriteModel";
  cv::FileStorage in(inputPath, cv::FileStorage::READ);
  if (!in.isOpened()) {
    cv::error(cv::Error::StsError, "cannot read the model file " + inputPath, kFunction, __FILE__,
              __LINE__);
  }
  const cv::FileNode model = in.getFirstTopLevelNode();
  const int format = static_cast<int>(model["format"]);
  // Either spelling of the key is accepted on input; the output uses svmType.
  const std::string svmType =
      static_cast<std::string>(model["svm_type"].empty() ? model["svmType"] : model["svm_type"]);
  const std::string kernelType = static_cast<std::string>(model["kernel"]["type"]);
  const double c = static_cast<double>(model["C"]);
  const double p = static_cast<double>(model["p"]);
  const double epsilon = static_cast<double>(model["term_criteria"]["epsilon"]);
  const int iterations = static_cast<int>(model["term_criteria"]["iterations"]);
  const int sv_total = static_cast<int>(model["sv_total"]);
  const int varCount = static_cast<int>(model["var_count"]);
  const int classCount = static_cast<int>(model["class_count"]);

  const cv::FileNode sv_node = model["support_vectors"];
  // The matrix below has sv_total rows and the loop fills one per node, so a longer list would
  // write past its end.
  Require((int)sv_node.size() == sv_total, "(int)sv_node.size() == sv_total", kFunction, __LINE__);
  cv::Mat supportVectors(sv_total, varCount, CV_32F);
  int row = 0;
  for (cv::FileNodeIterator it = sv_node.begin(); it != sv_node.end(); ++it, ++row) {
    (*it).readRaw("f", supportVectors.ptr<float>(row), varCount * sizeof(float));
  }

  // Counted in 64 bits: a class count whose function count does not fit an
  // int describes no model that was saved.
  const int64_t functionCount =
      classCount < 2 ? 1 : int64_t{classCount} * (int64_t{classCount} - 1) / 2;
  // 65536 classes give 2147450880 functions, which still fits an int; 65537 give 2147516416 and
  // fail here.
  Require(functionCount <= std::numeric_limits<int>::max(),
          "class_count * (class_count - 1) / 2 <= INT_MAX", kFunction, __LINE__);
  // Three or more classes need more than one function, for example 3 * 2 / 2 = 3. The method then
  // returns without writing any output.
  if (functionCount > 1) return;

  // The one decision function and its weights must be there: without them
  // the copy would be an empty model.
  const cv::FileNode functions = model["decision_functions"];
  Require(functions.isSeq() && functions.size() >= 1 && functions[0].isMap(),
          "model[\"decision_functions\"] holds a decision function", kFunction, __LINE__);
  const cv::FileNode function = functions[0];
  const int sv_count = static_cast<int>(function["sv_count"]);
  const double rho = static_cast<double>(function["rho"]);
  // This must come before the vectors are sized: a negative count would turn into a huge unsigned
  // length.
  Require(sv_count >= 0 && sv_count <= sv_total, "sv_count >= 0 && sv_count <= sv_total", kFunction,
          __LINE__);
  const cv::FileNode alphaNode = function["alpha"];
  Require(!alphaNode.empty() && alphaNode.size() >= static_cast<size_t>(sv_count),
          "function[\"alpha\"] holds sv_count weights", kFunction, __LINE__);
  std::vector<double> alpha(sv_count);
  std::vector<int> index(sv_count);
  alphaNode.readRaw("d", alpha.data(), alpha.size() * sizeof(double));
  // From here a class count above 1 means exactly 2, and the index list tells which support
  // vectors the weights belong to. Otherwise no index list is read or written, so weight k must
  // belong to vector k, which holds only if the function uses all vectors.
  if (classCount > 1) {
    function["index"].readRaw("i", index.data(), index.size() * sizeof(int));
  } else {
    // Checked before the output is opened, so a failure leaves no partial file.
    Require(sv_count == sv_total, "sv_count == sv_total", kFunction, __LINE__);
  }

  WriteAside(outputPath, [&](cv::FileStorage& out) {
    out << "opencv_ml_svm"
        << "{";
    out << "format" << format;
    out << "svmType" << svmType;
    out << "kernel"
        << "{"
        << "type" << kernelType << "}";
    out << "C" << c;
    out << "p" << p;
    out << "term_criteria"
        << "{:"
        << "epsilon" << epsilon << "iterations" << iterations << "}";
    out << "var_count" << varCount;
    out << "sv_total" << sv_total;
    out << "support_vectors"
        << "[";
    for (int r = 0; r < sv_total; ++r) {
      out << "[:";
      out.writeRaw("f", supportVectors.ptr<float>(r), varCount * sizeof(float));
      out << "]";
    }
    out << "]";
    out << "decision_functions"
        << "["
        << "{";
    out << "sv_count" << sv_count;
    out << "rho" << rho;
    out << "alpha"
        << "[:";
    out.writeRaw("d", alpha.data(), alpha.size() * sizeof(double));
    out << "]";
    if (classCount > 1) {
      out << "index"
          << "[:";
      out.writeRaw("i", index.data(), index.size() * sizeof(int));
      out << "]";
    }
    out << "}"
        << "]";
    out << "}";
  });
}

// Turns a linear model into the form that HOGDescriptor takes: the weights followed by the bias.
// This works only if the model has been reduced to one support vector with weight 1, because that
// vector is then the weight vector itself. The parameter svm hides the member, and the caller's
// vector is returned so the call can be nested.
std::vector<float>& DiveClassify::GetSvmDetector(std::vector<float>& detector,
                                                 const cv::Ptr<cv::ml::SVM>& svm) {
  static const char* const kFunction = "cor::DiveClassify::GetSvmDetector";
  const cv::Mat sv = svm->getSupportVectors();
  const int sv_total = sv.rows;
  cv::Mat alpha, svidx;
  const double rho = svm->getDecisionFunction(0, alpha, svidx);
  Require(alpha.total() == 1 && svidx.total() == 1 && sv_total == 1,
          "alpha.total() == 1 && svidx.total() == 1 && sv_total == 1", kFunction, __LINE__);
  Require((alpha.type() == CV_64F && alpha.at<double>(0) == 1.) ||
              (alpha.type() == CV_32F && alpha.at<float>(0) == 1.f),
          "(alpha.type() == CV_64F && alpha.at<double>(0) == 1.) || (alpha.type() == CV_32F && "
          "alpha.at<float>(0) == 1.f)",
          kFunction, __LINE__);
  Require(sv.type() == CV_32F, "sv.type() == CV_32F", kFunction, __LINE__);
  detector.resize(sv.cols + 1);
  std::memcpy(detector.data(), sv.ptr<float>(0), sv.cols * sizeof(float));
  // The SVM computes w·x - rho while the detector adds its last value, so the sign is turned. A
  // model with 1980 weights and rho 0.5 gives 1981 values ending in -0.5.
  detector[sv.cols] = static_cast<float>(-rho);
  return detector;
}

// Training and testing tools.

std::string DiveClassify::NumberedImagePath(const std::string& folder, const std::string& prefix,
                                            int index) const {
  // Plain concatenation: the folder must bring its own trailing slash, and the index is not padded
  // with zeros.
  return folder + prefix + std::to_string(index) + ".jpg";
}

// Replaces the maps only. The SVM and a window that is already fixed stay as they are.
void DiveClassify::Init(const std::string& offset) {
  BuildCubeMaps(offset);
  if (!hog) hog = std::make_shared<cv::HOGDescriptor>();
}

// Writes up to `count` cubes from the frames first, first + step, and so on. `counter` numbers the
// files and belongs to the caller, so several calls can continue one series; on an early end it
// still equals the next free number.
void DiveClassify::ExtractCubes(const std::vector<std::string>& videos, const std::string& folder,
                                const std::string& prefix, int first, int count, int step,
                                int& counter) {
  std::vector<cv::VideoCapture> captures;
  captures.reserve(videos.size());
  for (const std::string& path : videos) captures.emplace_back(path, cv::CAP_FFMPEG);
  if (captures.empty()) return;
  const int frameCount = static_cast<int>(captures[0].get(cv::CAP_PROP_FRAME_COUNT));
  const double fps = captures[0].get(cv::CAP_PROP_FPS);
  const int width = static_cast<int>(captures[0].get(cv::CAP_PROP_FRAME_WIDTH));
  const int height = static_cast<int>(captures[0].get(cv::CAP_PROP_FRAME_HEIGHT));
  std::cout << "video loaded successfully\n";
  std::cout << "imgW = " << width << " imgH = " << height << std::endl;
  std::cout << "framenum = " << frameCount << " fps = " << fps << std::endl;
  if (count < 1) return;

  // The highest index used is frameCount - 2, so a video reporting 100 frames is read up to index
  // 98.
  const int lastUsable = frameCount - 2;
  int last = -1;
  int made = 0;
  std::vector<cv::Mat> frames(captures.size());
  cv::Mat discard, cube;
  for (int i = 0;; ++i) {
    const int wanted = first + step * i;
    if (wanted > lastUsable) break;
    for (size_t v = 0; v < captures.size(); ++v) {
      // Frames are reached by reading on, not by seeking, and all videos advance together. With
      // first 10 and step 5, frames 0 to 9 are dropped and 10 is kept, then 11 to 14 are dropped
      // and 15 is kept. Reading cannot go back, so the step has to be positive for the indices to
      // hold.
      for (int k = last + 1; k < wanted; ++k) captures[v].read(discard);
      captures[v].read(frames[v]);
      // A video that ends before its frame count has no frame to cut.
      if (frames[v].empty()) return;
    }
    MakeCube(frames, cube);
    if (cube.empty()) return;
    cv::imwrite(folder + prefix + std::to_string(counter) + ".jpg", cube);
    std::cerr << counter << " -th cube done\n";
    ++counter;
    if (++made >= count) break;
    last = wanted;
  }
}

// Takes samples from the folder's cache file if it opens, otherwise computes them from the
// numbered images. `recompute` forces the images.
void DiveClassify::LoadTrainSamples(std::vector<cv::Mat>& samples, std::vector<int>& labels,
                                    const std::string& folder, const std::string& prefix, int first,
                                    int count, int step, int label, bool recompute) {
  std::vector<cv::Mat> cachedFeatures;
  std::vector<int> cachedLabels;
  bool cached = false;
  if (!recompute) {
    cv::FileStorage cache;
    if (cache.open(folder + kCacheFileName, cv::FileStorage::READ)) {
      cache["features"] >> cachedFeatures;
      cache["labels"] >> cachedLabels;
      cached = true;
    }
  }
  for (int i = 0; i < count; ++i) {
    const int index = first + step * i;
    if (cached) {
      // The image index is also the position in the cache. The first index outside it ends the
      // loading, whereas an unreadable image on the other route is only skipped.
      if (index < 0 || static_cast<size_t>(index) >= cachedFeatures.size() ||
          static_cast<size_t>(index) >= cachedLabels.size()) {
        return;
      }
      samples.push_back(cachedFeatures[index]);
      // The label comes from the cache, so the `label` argument has no effect on this route. The
      // window is not fixed here either.
      labels.push_back(cachedLabels[index]);
      continue;
    }
    const cv::Mat image = cv::imread(NumberedImagePath(folder, prefix, index), cv::IMREAD_COLOR);
    if (image.empty()) continue;
    if (winWidth == 0) FixWindow(image);
    AppendHogSample(image, samples, cv::Size(winWidth, winHeight), false);
    labels.push_back(label);
    std::cout << index << " hog done\n";
  }
}

void DiveClassify::ComputeHogForIndices(std::vector<cv::Mat>& samples, const std::string& folder,
                                        const std::string& prefix,
                                        const std::vector<int>& indices) {
  for (int index : indices) {
    const cv::Mat image = cv::imread(NumberedImagePath(folder, prefix, index), cv::IMREAD_COLOR);
    // Unlike in LoadTrainSamples, the first unreadable image ends the run, so the samples added
    // always match the leading entries of `indices`.
    if (image.empty()) return;
    if (winWidth == 0) FixWindow(image);
    AppendHogSample(image, samples, cv::Size(winWidth, winHeight), false);
  }
}

// Appends the descriptor as a one-column matrix. With `mirror` one image yields two samples, so a
// caller that keeps a label for each image must pass false or add two labels.
void DiveClassify::AppendHogSample(const cv::Mat& image, std::vector<cv::Mat>& samples,
                                   cv::Size window, bool mirror) {
  std::vector<float> descriptor;
  ComputeHog(image, descriptor, window, false);
  // The copy is needed because the vector is local and is filled again for the mirrored sample.
  samples.push_back(cv::Mat(descriptor, true));
  if (mirror) {
    descriptor.clear();
    ComputeHog(image, descriptor, window, true);
    samples.push_back(cv::Mat(descriptor, true));
  }
}

void DiveClassify::AppendHogSamples(const std::vector<cv::Mat>& images,
                                    std::vector<cv::Mat>& samples, cv::Size window, bool mirror) {
  for (const cv::Mat& image : images) AppendHogSample(image, samples, window, mirror);
}

// Positive folders fill the first lists and negative folders the ones after them, with labels 1
// and -1. Samples and labels use the same list positions, and both are flattened in that order,
// which keeps each row beside its own label.
void DiveClassify::Train(const std::vector<std::string>& positiveFolders,
                         const std::vector<std::string>& negativeFolders, int first, int count,
                         int step, bool recompute) {
  const size_t positives = positiveFolders.size();
  sampleLists.resize(positives + negativeFolders.size());
  labelLists.resize(positives + negativeFolders.size());
  for (size_t k = 0; k < positives; ++k) {
    LoadTrainSamples(sampleLists[k], labelLists[k], positiveFolders[k], "", first, count, step, 1,
                     recompute);
  }
  for (size_t k = 0; k < negativeFolders.size(); ++k) {
    LoadTrainSamples(sampleLists[positives + k], labelLists[positives + k], negativeFolders[k], "",
                     first, count, step, -1, recompute);
  }
  cv::Mat trainData, labels;
  ConvertTrainSamp2MLFormat(sampleLists, trainData);
  ConvertLabels2MLFormat(labelLists, labels);

  std::cout << "Training SVM...\n";
  svm->setCoef0(0.0);
  svm->setDegree(3);
  svm->setTermCriteria(
      cv::TermCriteria(cv::TermCriteria::MAX_ITER + cv::TermCriteria::EPS, 1000, 1e-3));
  svm->setGamma(0);
  // The linear kernel is what lets the trained model be reduced to the single weight vector that
  // GetSvmDetector requires. Degree, gamma, coef0 and nu have no influence on this kernel and
  // type.
  svm->setKernel(cv::ml::SVM::LINEAR);
  svm->setNu(0.5);
  svm->setP(0.1);
  svm->setC(0.01);
  // Regression makes predict return a real number near 1 or -1 instead of a class label. Classify
  // relies on this when it compares with 0, and TestModel when it measures a distance.
  svm->setType(cv::ml::SVM::EPS_SVR);
  const cv::Ptr<cv::ml::TrainData> data =
      cv::ml::TrainData::create(trainData, cv::ml::ROW_SAMPLE, labels);
  svm->train(data, 0);
  std::cout << "Train Error=" << svm->calcError(data, true, cv::noArray()) << std::endl;
}

void DiveClassify::ConvertTrainSamp2MLFormat(const std::vector<std::vector<cv::Mat>>& trainSamples,
                                             cv::Mat& trainData) {
  // The first sample of the first list sets the row length, so that list may not be empty; later
  // lists may.
  if (trainSamples.empty() || trainSamples[0].empty()) {
    cv::error(cv::Error::StsBadArg, "the first training list holds no sample",
              "cor::DiveClassify::ConvertTrainSamp2MLFormat", __FILE__, __LINE__);
  }
  int rows = 0;
  for (const auto& list : trainSamples) rows += static_cast<int>(list.size());
  // The larger side is the length whether the sample lies as a row or as a column.
  const int cols = std::max(trainSamples[0][0].cols, trainSamples[0][0].rows);
  trainData.create(rows, cols, CV_32F);
  cv::Mat scratch(1, cols, CV_32F);
  int r = 0;
  for (size_t i = 0; i < trainSamples.size(); ++i) {
    for (size_t j = 0; j < trainSamples[i].size(); ++j, ++r) {
      const cv::Mat& sample = trainSamples[i][j];
      if (sample.cols == 1) {
        cv::transpose(sample, scratch);
        // Copying into a row header reaches trainData only if size and type match. Each sample
        // must therefore hold `cols` float values.
        scratch.copyTo(trainData.row(r));
      } else if (sample.rows == 1) {
        sample.copyTo(trainData.row(r));
      } else {
        Require(false, "trainSamples[i][j].cols == 1 || trainSamples[i][j].rows == 1",
                "cor::DiveClassify::ConvertTrainSamp2MLFormat", __LINE__);
      }
    }
  }
}

void DiveClassify::ConvertLabels2MLFormat(const std::vector<std::vector<int>>& labelLists,
                                          cv::Mat& labels) {
  int count = 0;
  for (const auto& list : labelLists) count += static_cast<int>(list.size());
  labels.create(count, 1, CV_32S);
  int r = 0;
  for (const auto& list : labelLists) {
    for (int label : list) labels.at<int>(r++) = label;
  }
}

// Loads the model into the svm member, so later calls on this object use it too. An expectedLabel
// of 0 means that nothing is judged: the responses are saved and the error stays at FLT_MAX.
void DiveClassify::TestModel(const std::string& modelPath, const std::string& folder,
                             const std::string& prefix, int first, int count, int step,
                             int expectedLabel) {
  const bool expecting = expectedLabel != 0;
  svm = cv::ml::SVM::load(modelPath);
  // One row for each requested index. Images that are skipped keep the value 0, so rows still line
  // up with i.
  cv::Mat responses = cv::Mat::zeros(std::max(count, 0), 1, CV_32F);
  float error = expecting ? 0.0f : FLT_MAX;
  int right = 0;
  int tested = 0;
  std::vector<int> wrong;
  std::vector<float> descriptor;
  for (int i = 0; i < count; ++i) {
    const int index = first + step * i;
    std::cout << index << " start to test\n";
    const cv::Mat image = cv::imread(NumberedImagePath(folder, prefix, index), cv::IMREAD_COLOR);
    if (image.empty()) continue;
    if (winWidth == 0) FixWindow(image);
    // No descriptor can be computed for an image smaller than the window.
    if (image.cols < winWidth || image.rows < winHeight) continue;
    // `descriptor` is reused between images. Without the size check above, ComputeHog would leave
    // the previous image's values here and they would be predicted again.
    ComputeHog(image, descriptor, cv::Size(winWidth, winHeight), false);
    const float response = svm->predict(AsRow(descriptor));
    ++tested;
    responses.at<float>(i) = response;
    if (expecting) {
      const float d = std::fabs(static_cast<float>(expectedLabel) - response);
      error += d;
      // For label 1, a response of 0.3 is 0.7 away and right, while -0.2 is 1.2 away and wrong. A
      // response of exactly 0 is 1 away and counts as right, although Classify does not count it
      // as positive.
      if (d > 1) {
        wrong.push_back(index);
        std::cout << index << " : wrong detection:" << response << " \n";
      } else {
        std::cout << index << " : right detection:" << response << " \n";
        ++right;
      }
    }
  }
  std::cout << right << " samples has right detection\n";
  if (expecting) {
    // The mean is taken over the images really tested. If there were none, NaN marks the error as
    // unknown, where 0 would look like a perfect result.
    error =
        tested > 0 ? error / static_cast<float>(tested) : std::numeric_limits<float>::quiet_NaN();
  }
  WriteAside(outputDir + TestResultName(folder), [&](cv::FileStorage& out) {
    out << "responses" << responses;
    out << "wrongDetectIdxv"
        << "[:";
    for (int index : wrong) out << index;
    out << "]";
    out << "detectCnt" << right;
    out << "detectError" << error;
  });
}

// Runs the model as a sliding detector over images without the object, so each hit is a false one.
// The hits are returned as window-sized colour images, not as descriptors.
void DiveClassify::TestDetectorOnNegatives(std::vector<cv::Mat>& hardNegatives,
                                           const std::string& folder, const std::string& prefix,
                                           int first, int count, int step) {
  std::cout << "Testing trained detector on negative images. This may take a few minutes...\n";
  cv::HOGDescriptor detector;
  // This method does not fix the window itself, so an earlier call must have done so. Its size
  // must also fit the length of the SVM's weights.
  detector.winSize = cv::Size(winWidth, winHeight);
  std::vector<float> weights;
  detector.setSVMDetector(GetSvmDetector(weights, svm));
  for (int i = 0; i < count; ++i) {
    const int index = first + step * i;
    const std::string path = NumberedImagePath(folder, prefix, index);
    cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);
    // An image that could not be read has 0 columns and is skipped here as well.
    if (image.cols < winWidth || image.rows < winHeight) continue;
    std::vector<cv::Rect> found;
    std::vector<double> scores;
    detector.detectMultiScale(image, found, scores, 0, cv::Size(0, 0), cv::Size(0, 0), 1.05, 2.0,
                              false);
    if (found.empty()) continue;
    const cv::Rect bounds(0, 0, image.cols, image.rows);
    for (const cv::Rect& rect : found) {
      // Hits can reach beyond the image border, and cutting out such a rectangle would throw, so
      // it is clipped first.
      const cv::Rect inside = rect & bounds;
      if (inside.empty()) continue;
      cv::Mat sample;
      // Samples are taken before the rectangles are drawn below; otherwise the coloured lines
      // would end up in the training data.
      cv::resize(image(inside), sample, cv::Size(winWidth, winHeight), 0, 0,
                 cv::INTER_LINEAR_EXACT);
      hardNegatives.push_back(sample);
    }
    std::cout << path << " has " << found.size() << "detections\n";
    for (size_t k = 0; k < found.size(); ++k) {
      const double w = k < scores.size() ? scores[k] : 0.0;
      // The green value grows with the square of the score: 0.5 draws 50 and 1 draws 200. A hit
      // without a score is drawn black.
      cv::rectangle(image, found[k], cv::Scalar(0, 200 * w * w, 0), 2, cv::LINE_8);
    }
    cv::imwrite(outputDir + prefix + std::to_string(index) + "_detectRect.jpg", image);
  }
  std::cerr << "...[done]" << std::endl;
}

// Moves x coordinates from the side-by-side frame into the second frame. Only values beyond
// `value` move: with 400, 400.5 becomes 0.5, while 400 and 0 stay.
void DiveClassify::ShiftMapX(cv::Mat& map, float value) {
  if (map.empty()) return;
  CV_Assert(map.type() == CV_32FC2);
  for (int r = 0; r < map.rows; ++r) {
    float* p = map.ptr<float>(r);
    for (int c = 0; c < map.cols; ++c) {
      // Each map entry is an x, y pair, so 2 * c is the x of column c and y is left alone.
      if (p[2 * c] > value) p[2 * c] -= value;
    }
  }
}

}  // namespace cor
