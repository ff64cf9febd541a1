#include "Algo/HDRProHandle.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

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

// Nearest-neighbour shrink of an RGBA8 image.
void resizeNearest(const uint8_t* src, int sw, int sh, uint8_t* dst, int dw, int dh) {
  for (int y = 0; y < dh; y++) {
    const int sy = std::min(sh - 1, int(int64_t(y) * sh / dh));
    for (int x = 0; x < dw; x++) {
      const int sx = std::min(sw - 1, int(int64_t(x) * sw / dw));
      const uint8_t* s = src + (size_t(sy) * size_t(sw) + size_t(sx)) * 4;
      std::copy(s, s + 4, dst + (size_t(y) * size_t(dw) + size_t(x)) * 4);
    }
  }
}

}  // namespace

void HDRProHandle::SetPaths(const std::string& gridModelFile, const std::string& guideFolder) {
  gridModelFile_ = gridModelFile;
  guideFolder_ = guideFolder;
}

bool HDRProHandle::loadGuide() {
  float matrix[9] = {}, bias[3] = {}, shifts[48] = {}, slopes[48] = {};
  HDRGuide loaded;
  float* targets[6] = {matrix, bias, shifts, slopes, loaded.mixingWeights.data(), &loaded.mixingBias};
  const size_t counts[6] = {9, 3, 48, 48, 3, 1};
  for (int i = 0; i < 6; i++) {
    const std::string path = guideFolder_ + kGuideFiles[i];
    if (!readFloats(path, targets[i], counts[i])) {
      LLOG(ERROR) << "Load Guide Bin File failed. path:" << path;
      return false;
    }
  }
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) loaded.colourMatrix[size_t(r * 4 + c)] = matrix[r * 3 + c];
    loaded.colourMatrix[size_t(r * 4 + 3)] = 0.0f;
    loaded.colourMatrix[size_t(12 + r)] = bias[r];
  }
  loaded.colourMatrix[15] = 1.0f;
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
  std::ifstream modelFile(gridModelFile_, std::ios::binary);
  const int32_t status = !model_ ? kStepNotOpen : !modelFile ? 20 : model_->Open(gridModelFile_);
  if (status != 0) {
    LLOG(ERROR) << "MNNPipeline open failed. << gridModelFile:" << gridModelFile_ << " errorCode:" << status;
    return false;
  }
  if (!loadGuide()) return false;
  gridShape_ = model_->OutputShape();
  const std::array<int32_t, 2> input = model_->InputSize();
  modelInput_.assign(FrameBytes(input[0], input[1]), 0);
  grid_.assign(size_t(gridShape_[0]) * size_t(gridShape_[1]) * size_t(gridShape_[2]) * size_t(gridShape_[3]), 0.0f);
  hasGrid_ = false;
  modelReady_ = true;
  return true;
}

int HDRProHandle::GetGridPartBytes() const {
  return gridShape_[0] * gridShape_[1] * gridShape_[2] * gridShape_[3] * 4 / 3;
}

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
  renderTexture_ = Oryol::Id::InvalidId();
  inited_ = true;
  return true;
}

bool HDRProHandle::Process(Oryol::Gfx*, const Oryol::Id& inputTexture, const std::vector<Oryol::PooledPass*>& passes) {
  if (!inited_ || !queue_ || !modelReady_) return false;
  return RunFramePipeline(*queue_, inputTexture, passes, [&](BufferItem& item) {
    renderTexture_ = item.buffer->GetOryolID();
    item.buffer->DownloadData(hostImage_.data(), int(hostImage_.size()));
    const std::array<int32_t, 2> input = model_->InputSize();
    resizeNearest(hostImage_.data(), width_, height_, modelInput_.data(), input[0], input[1]);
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
