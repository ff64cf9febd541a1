// The network session of every model of the vision library: it loads the
// model file, makes the engine session, finds the described inputs, feeds
// images (through the engine's pre-processor) or float blobs, runs and hands
// out the outputs by name. Construction failures are kept in the status.
//
// Codes: 0 success, 3 unknown image format name, 6 unknown filter name,
// 20 the model file could not be loaded, 21 no session, 22 no pre-processor,
// 23 a described input is not an input of the model, 25 a run or an image
// conversion failed, 52 a binary file could not be read or written,
// 131 ResizeInputs got mismatched names and shapes.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "bva/util/engine.h"

namespace bva::util {

struct SessionSetting {
  int forwardType = 0;  // -1 auto, 0 CPU, 1 OpenCL, 2 OpenGL, 3 Vulkan, 4 Metal
  int precision = 0;    // 0 normal, 1 low, 2 high
  int numThread = 4;
};

struct ModelSpec {
  std::string name;
  std::vector<std::vector<int>> inputShapes;   // NCHW, one per input
  std::vector<std::vector<int>> outputShapes;  // may be empty
  std::vector<std::string> inputNames;
  std::vector<std::string> outputNames;
  bool flag = false;
};

class ModelDescription {
 public:
  virtual ~ModelDescription() = default;
  virtual ModelSpec& GetSpec() { return spec; }

 protected:
  ModelSpec spec;
};

class MNNPipeline {
 public:
  MNNPipeline(const std::string& modelPath, std::shared_ptr<ModelDescription> description,
              const SessionSetting& setting);
  ~MNNPipeline();
  MNNPipeline(const MNNPipeline&) = delete;
  MNNPipeline& operator=(const MNNPipeline&) = delete;

  int GetStatus() const { return status; }
  // What a failed construction found, naming the model file ("the network
  // FILE has no input \"img\" (its inputs: \"x\")"); empty when it succeeded.
  const std::string& GetStatusText() const { return statusText; }

  int CreateImageProcess(const std::vector<float>& mean, const std::vector<float>& normal,
                         const std::string& srcFormat, const std::string& dstFormat, const std::string& filter);
  // An 8-bit, continuous image of the input's width and height with the
  // source format's channel count; 25 otherwise.
  int SetInputImage(const cv::Mat& image, const std::string& name);
  // The blob holds the whole tensor's floats in the order of `dimensionType`
  // (0 NHWC, 1 NCHW, 2 NC4HW4).
  void SetInputData(const cv::Mat& blob, const std::string& name, int dimensionType);
  int Run();
  // SetInputImage (of a continuous copy where the image is not continuous),
  // then Run: the first non-zero code, or 0.
  int RunOnImage(const cv::Mat& image, const std::string& name);
  int RunWithDump(bool& sync, std::string& folder, bool& dumpInputs, bool& dumpOutputs, int& dimensionType);
  // "default": the model's first output. Null when the model has no such
  // output.
  engine::Tensor* GetOutput(const std::string& name);
  int ResizeInputs(const std::vector<std::vector<int>>& shapes, const std::vector<std::string>& names);
  std::map<std::string, engine::Tensor*> GetInputs() const;
  std::map<std::string, engine::Tensor*> GetOutputs() const;

  std::shared_ptr<ModelDescription> GetDescription() const { return description; }

 private:
  engine::Tensor* InputByName(const std::string& name) const;

  int status = 0;
  std::string statusText;
  std::shared_ptr<ModelDescription> description;
  std::vector<engine::Tensor*> inputs;
  std::shared_ptr<engine::Interpreter> interpreter;
  engine::Session* session = nullptr;
  std::shared_ptr<engine::ImageProcess> imageProcess;
};

int ReadBinary(const std::string& path, float* buffer, int count);
int WriteBinary(const std::string& path, const float* buffer, int count);
void CopyMatToTensor(const cv::Mat& image, engine::Tensor* tensor);
void ImageToFloat(const cv::Mat& image, float* buffer);
void FloatToImage(const float* buffer, unsigned char* bytes, int count);
void DumpTensor(const engine::Tensor* tensor, const std::string& path);

}  // namespace bva::util
