/*
 * Turns each frame that leaves the buffer queue into a small image, runs the grid model on it and
 * keeps the predicted floats in a buffer that is reused from frame to frame. Two independent
 * set-ups come first: InitMNN opens the model, loads the guide values and sizes the model buffers,
 * while Init sizes the frame buffer and creates the queue. Process does nothing and returns false
 * until both have succeeded. MNNGridModel adapts the network pipeline to the model interface and
 * reports failures as integer codes, which the handle logs and turns into false.
 */
#include "Algo/HDRProHandle.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bva/hdrnet/hdrnet_config.h"
#include "bva/util/mnn_pipeline.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

// Reads up to `count` float32 values; false when the file cannot be opened.
// A short file leaves the missing values at 0.
bool readFloats(const std::string& path, float* values, size_t count) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::printf("Read binary data %s failed!\n", path.c_str());
    return false;
  }
  std::vector<float> read(count, 0.0f);
  in.read(reinterpret_cast<char*>(read.data()), std::streamsize(count * sizeof(float)));
  std::copy(read.begin(), read.end(), values);
  return true;
}

}  // namespace

// The pipeline stays null until Open has fully succeeded, and Run relies on that to answer 20.
struct MNNGridModel::Impl {
  bva::hdrnet::HdrnetConfig config;
  std::shared_ptr<bva::util::MNNPipeline> pipeline;
};

MNNGridModel::MNNGridModel() : impl_(std::make_unique<Impl>()) {}
// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it.
MNNGridModel::~MNNGridModel() = default;

int32_t MNNGridModel::Open(const std::string& modelFile) {
  // Held in a local until the pre-processor exists too, so a failed Open leaves the stored
  // pipeline as it was.
  auto pipeline = std::make_shared<bva::util::MNNPipeline>(modelFile, impl_->config.GetDescription(),
                                                           impl_->config.setting);
  if (pipeline->GetStatus() != 0) return pipeline->GetStatus();
  const float n = 1.0f / 255.0f;
  const int made = pipeline->CreateImageProcess({0, 0, 0}, {n, n, n}, "RGBA", "RGB", "NEAREST");
  if (made != 0) {
    LLOG(ERROR) << "MNNPipeline InitImageProcess failed.";
    return made;
  }
  impl_->pipeline = std::move(pipeline);
  return 0;
}

std::array<int32_t, 2> MNNGridModel::InputSize() const {
  const std::vector<int>& shape = impl_->config.GetDescription()->GetSpec().inputShapes.front();
  return {shape[2], shape[3]};
}

std::array<int32_t, 4> MNNGridModel::OutputShape() const {
  // The model's grid {3, 8, 16, 16} is three parts of 8 x 16 x 16 floats;
  // the filter samples each part as 16 x 16 x 2 cells of four floats, so
  // the cells carry 12 coefficients in all.
  const std::vector<int>& g = impl_->config.GetGridShape();
  // With the grid {3, 8, 16, 16} this is 8 * 16 * 16 / 4 = 512 four-float texels per part; 512 /
  // (16 * 16) gives depth 2, so the shape is {16, 16, 2, 12}, or 6144 floats in all.
  const int32_t texels = g[1] * g[2] * g[3] / 4;
  return {g[3], g[2], texels / (g[2] * g[3]), 12};
}

int32_t MNNGridModel::Run(const uint8_t* rgba, int width, int height, float* grid, size_t count) {
  if (!impl_->pipeline) return 20;
  const bva::util::ModelSpec& spec = impl_->config.GetDescription()->GetSpec();
  // The matrix wraps the caller's pixels without copying them; the cast is there only because
  // cv::Mat takes a non-const pointer.
  const cv::Mat image(height, width, CV_8UC4, const_cast<uint8_t*>(rgba));
  const int fed = impl_->pipeline->SetInputImage(image, spec.inputNames.front());
  if (fed != 0) {
    LLOG(ERROR) << "RunImageProcess error. errorCode:" << fed;
    return fed;
  }
  const int ran = impl_->pipeline->Run();
  if (ran != 0) {
    LLOG(ERROR) << "RunSession error. errorCode:" << ran;
    return ran;
  }
  bva::engine::Tensor* output = impl_->pipeline->GetOutput(spec.outputNames.front());
  if (output == nullptr) {
    LLOG(ERROR) << "RunSession error. no output:" << spec.outputNames.front();
    return 25;
  }
  // The output may live in backend memory, so it is copied into a host tensor before its floats
  // are read.
  bva::engine::Tensor host(output, output->getDimensionType());
  output->copyToHostTensor(&host);
  const size_t outputSize = size_t(host.elementSize());
  // Checked before the copy, so a mismatch can't overrun the caller's buffer. The grid is written
  // only after this, and any earlier failure leaves its old contents.
  if (outputSize != count) {
    LLOG(ERROR) << "grid size error.";
    return 54;
  }
  std::copy(host.host<float>(), host.host<float>() + outputSize, grid);
  return 0;
}

void HDRProHandle::SetPaths(const std::string& gridModelFile, const std::string& guideFolder) {
  gridModelFile_ = gridModelFile;
  guideFolder_ = guideFolder;
}

bool HDRProHandle::loadGuide() {
  float matrix[9] = {}, bias[3] = {}, shifts[48] = {}, slopes[48] = {};
  // Filled locally and assigned to guide_ at the end, so a missing file never leaves a half-loaded
  // guide.
  HDRGuide loaded;
  float* targets[6] = {matrix, bias, shifts, slopes, loaded.mixingWeights.data(), &loaded.mixingBias};
  // Targets, counts and kGuideFiles share one index and must keep the same order.
  const size_t counts[6] = {9, 3, 48, 48, 3, 1};
  for (int i = 0; i < 6; i++) {
    const std::string path = guideFolder_ + kGuideFiles[i];
    if (!readFloats(path, targets[i], counts[i])) {
      LLOG(ERROR) << "Load Guide Bin File failed. path:" << path;
      return false;
    }
  }
  // Pads the 3 x 3 matrix to rows of four: matrix[5] (r = 1, c = 2) lands at index 6, and bias[1]
  // at index 13.
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) loaded.colourMatrix[size_t(r * 4 + c)] = matrix[r * 3 + c];
    loaded.colourMatrix[size_t(r * 4 + 3)] = 0.0f;
    loaded.colourMatrix[size_t(12 + r)] = bias[r];
  }
  loaded.colourMatrix[15] = 1.0f;
  // Regroups the values from per channel to per knot: for k = 2, c = 1, file value 18 goes to
  // index 7.
  for (int k = 0; k < 16; k++) {
    for (int c = 0; c < 3; c++) {
      loaded.shifts[size_t(k * 3 + c)] = shifts[c * 16 + k];
      loaded.slopes[size_t(k * 3 + c)] = slopes[c * 16 + k];
    }
  }
  guide_ = loaded;
  return true;
}

bool HDRProHandle::InitMNN() {
  if (modelReady_) return true;
  LLOG(INFO) << "Device Type:" << 0;
  // An installed model reads no file of its own: the file must exist. The
  // pipeline itself finds a model by its name or its stem's ".onnx".
  std::shared_ptr<HDRGridModel> model = model_ ? model_ : std::make_shared<MNNGridModel>();
  const int32_t status = model_ && !std::ifstream(gridModelFile_, std::ios::binary) ? 20 : model->Open(gridModelFile_);
  if (status != 0) {
    LLOG(ERROR) << "MNNPipeline open failed. << gridModelFile:" << gridModelFile_ << " errorCode:" << status;
    return false;
  }
  if (!loadGuide()) return false;
  // Stored only after both loads succeed, so a failed default model is dropped and the next call
  // builds a new one.
  model_ = model;
  gridShape_ = model_->OutputShape();
  const std::array<int32_t, 2> input = model_->InputSize();
  modelInput_.assign(FrameBytes(input[0], input[1]), 0);
  // The length of grid_ is later passed to Run as the expected element count, so it must follow
  // the model's shape.
  grid_.assign(size_t(gridShape_[0]) * size_t(gridShape_[1]) * size_t(gridShape_[2]) * size_t(gridShape_[3]), 0.0f);
  hasGrid_ = false;
  modelReady_ = true;
  return true;
}

// For the shape {16, 16, 2, 12} this is 6144 * 4 / 3 = 8192 bytes; it is 0 before InitMNN
// succeeds.
int HDRProHandle::GetGridPartBytes() const {
  return gridShape_[0] * gridShape_[1] * gridShape_[2] * gridShape_[3] * 4 / 3;
}

// copyMode_ must be set beforehand, as its default of 0 is rejected. A rejected mode returns
// before any state changes.
bool HDRProHandle::Init(Oryol::AppContext* context, int width, int height) {
  if (inited_ && width == width_ && height == height_ && copyMode_ == initedCopyMode_) return true;
  if (copyMode_ != 1 && copyMode_ != 2) {
    LLOG(ERROR) << "copy mode invalid. copyMode:" << copyMode_;
    return false;
  }
  width_ = width;
  height_ = height;
  initedCopyMode_ = copyMode_;
  hostImage_.assign(FrameBytes(width, height), 0);
  queue_ = std::make_unique<BufferItemQueue>(copyMode_);
  queue_->Allocate(width, height, int32_t(BufferUsage::CPU_READ_GPU), 0, context);
  // The old id came from a buffer of the replaced queue, so it is cleared until Process sets a new
  // one.
  renderTexture_ = Oryol::Id::InvalidId();
  inited_ = true;
  return true;
}

bool HDRProHandle::Process(Oryol::Gfx*, const Oryol::Id& inputTexture, const std::vector<Oryol::PooledPass*>& passes) {
  if (!inited_ || !queue_ || !modelReady_) return false;
  return RunFramePipeline(*queue_, inputTexture, passes, [&](BufferItem& item) {
    // Set before the model runs, so the texture advances even on a frame whose model run fails.
    renderTexture_ = item.buffer->GetOryolID();
    item.buffer->DownloadData(hostImage_.data(), int(hostImage_.size()));
    const std::array<int32_t, 2> input = model_->InputSize();
    // OpenCV's nearest-neighbour rule (source index floor(i * scale)).
    const cv::Mat frame(height_, width_, CV_8UC4, hostImage_.data());
    // Wraps modelInput_; since size and type already match, resize writes straight into that
    // buffer instead of allocating. Shrinking a width of 1024 to 256, for example, has scale 4, so
    // column 3 takes source column 12.
    cv::Mat small(input[1], input[0], CV_8UC4, modelInput_.data());
    cv::resize(frame, small, small.size(), 0, 0, cv::INTER_NEAREST);
    const int32_t code = RunUntilNotBusy(
        [&] { return model_->Run(modelInput_.data(), input[0], input[1], grid_.data(), grid_.size()); });
    if (code != kStepOk) {
      LLOG(ERROR) << "HDR process error. errorNo:" << code;
      return false;
    }
    hasGrid_ = true;
    return true;
  });
}

Oryol::Id HDRProHandle::GetRenderTexture() const {
  if (copyMode_ != 2) {
    LLOG(ERROR) << "false failed: the render texture exists only with copy mode 2";
    return Oryol::Id::InvalidId();
  }
  return renderTexture_;
}

}  // namespace orxrender
