#include "SequenceDenoiseCudaImpl.h"

#include <cuda_runtime.h>

#include "denoise_cuda_rules.h"
#include "llog/llog.h"
#include "rir/cud/cud_device.h"
#include "rir/cud/cud_error.h"

namespace rir {

// One thread per luma pixel: the reference's value with every other slot's
// sample at the pixel displaced by that slot's flow (bilinear from the
// low-resolution layer at the pixel centre), weighted by the table.
__global__ void KernelDenoise(cudaTextureObject_t flows, const uint8_t* stack, int32_t stackPitch, uint8_t* out,
                              int32_t outPitch, const float* weights, int32_t refSlot, int32_t width, int32_t height,
                              int32_t neighbours) {
  const unsigned x = blockIdx.x * blockDim.x + threadIdx.x;
  const unsigned y = blockIdx.y * blockDim.y + threadIdx.y;
  if (y >= static_cast<unsigned>(height) || x >= static_cast<unsigned>(width)) return;
  const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
  const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
  const size_t slice = static_cast<size_t>(height) * static_cast<size_t>(stackPitch);
  const int ref = stack[static_cast<size_t>(refSlot) * slice + static_cast<size_t>(y) * stackPitch + x];
  float sum = static_cast<float>(ref);
  float wsum = 1.0f;
  for (int k = 0; k < neighbours; ++k) {
    const int j = k < refSlot ? k : k + 1;
    const float2 d = tex2DLayered<float2>(flows, u, v, j);
    const float sx = static_cast<float>(x) + 0.5f + d.x;
    const float sy = static_cast<float>(y) + 0.5f + d.y;
    int h = 0;
    if (dn_cuda::sampleInside(sx, sy, width, height)) {
      h = stack[static_cast<size_t>(j) * slice + static_cast<size_t>(dn_cuda::sampleIndex(sy, height)) * stackPitch +
                dn_cuda::sampleIndex(sx, width)];
    }
    dn_cuda::addSample(ref, h, weights, sum, wsum);
  }
  out[static_cast<size_t>(y) * outPitch + x] = dn_cuda::finishPixel(sum, wsum);
}

SequenceDenoiseCudaImpl::~SequenceDenoiseCudaImpl() {
  ReleaseResources();
  deviceIndex_ = -1;
  stream_.reset();
}

int32_t SequenceDenoiseCudaImpl::Init(int32_t width, int32_t height, int32_t flowWidth, int32_t flowHeight,
                                      const std::vector<float>& weights, uint32_t count) {
  if (count < 3 || count > 16) {
    LLOG(ERROR) << "Err: " << "limit ref count to [3, 16]" << "," << -1;
    return -1;
  }
  if (weights.size() < 512) LLOG(WARNING) << "Weight table size too small, the result will be incorrect";
  if (initialized_) {
    LLOG(WARNING) << "Init() was called again, and we will reset all resourses";
    MakeCurrentDevice();
    ReleaseResources();
    deviceIndex_ = -1;
    initialized_ = 0;
  }
  const Status chosen = cud::CudDevice::ChooseDevice(-1);
  if (!chosen.ok()) {
    LLOG(ERROR) << chosen;
    return kNoDevice;
  }
  deviceIndex_ = cud::CudDevice::CurrentDevice();
  computeCapability_ = cud::CudDevice::ComputeCapability();
  flowWidth_ = flowWidth;
  flowHeight_ = flowHeight;
  width_ = width;
  height_ = height;
  refCount_ = static_cast<int32_t>(count);
  const int32_t r = AllocResources(weights);
  if (r != 0) {
    LLOG(ERROR) << "Alloc resources fail, please check the err log for more detail.";
    ReleaseResources();
    return r;
  }
  launchGeometry_.Init(KernelDenoise, width, height);
  initialized_ = 1;
  return 0;
}

int32_t SequenceDenoiseCudaImpl::AllocResources(const std::vector<float>& weights) {
  Status s;
  denoiseBuffer_ = std::make_shared<cud::CudBuffer2D>();
  if (!(s = denoiseBuffer_->Create(width_, height_, 1, false)).ok()) {
    LLOG(ERROR) << s;
    return -1;
  }
  for (int32_t i = 0; i < refCount_; ++i) slotOrder_.push_back(i);
  noiseFrames_ = std::make_shared<cud::CudBuffer3D>();
  if (!(s = noiseFrames_->Create(width_, height_, refCount_, 1, false, 0)).ok()) {
    LLOG(ERROR) << s;
    return -1;
  }
  flowTexture_ = std::make_shared<cud::CudTexture>();
  flowTexture_->SetDesc(cudaAddressModeClamp, cudaFilterModeLinear, cudaReadModeElementType, 1);
  if (!(s = flowTexture_->Create(flowWidth_, flowHeight_, CV_32FC2, cud::CudTexture::kUsageTexture, refCount_))
           .ok()) {
    LLOG(ERROR) << s;
    return -1;
  }
  weightBuffer_ = std::make_shared<cud::CudBuffer1D>();
  if (!(s = weightBuffer_->Create(512 * sizeof(float), false)).ok()) {
    LLOG(ERROR) << s;
    return -1;
  }
  std::vector<float> table(weights);
  table.resize(512, 0.0f);
  weightBuffer_->Upload(table.data(), true, nullptr);
  stream_ = std::make_unique<cud::CudStream>();
  stream_->Create(-1, 0);
  return 0;
}

void SequenceDenoiseCudaImpl::ReleaseResources() {
  slotOrder_.clear();
  nextNoiseSlot_ = 0;
  flowTexture_.reset();
  noiseFrames_.reset();
  denoiseBuffer_.reset();
  weightBuffer_.reset();
}

int32_t SequenceDenoiseCudaImpl::MakeCurrentDevice() {
  if (deviceIndex_ >= 0) {
    if (cud::CudDevice::CurrentDevice() != deviceIndex_) cudaSetDevice(deviceIndex_);
    return 0;
  }
  LLOG(ERROR) << "Err: " << "No device, please check init result" << "," << kNoDevice;
  return kNoDevice;
}

int32_t SequenceDenoiseCudaImpl::UploadNoiseTexture(const cv::Mat& frame) {
  if (!noiseFrames_ || slotOrder_.empty()) return -1;
  int32_t slot;
  if (nextNoiseSlot_ < static_cast<int32_t>(slotOrder_.size())) {
    slot = slotOrder_[static_cast<size_t>(nextNoiseSlot_++)];
  } else {
    // The slot of the oldest frame takes the newest.
    slot = slotOrder_.front();
    slotOrder_.erase(slotOrder_.begin());
    slotOrder_.push_back(slot);
  }
  const Status s = noiseFrames_->Upload(frame, slot, true, nullptr);
  if (!s.ok()) {
    LLOG(ERROR) << s;
    return -1;
  }
  return 0;
}

int32_t SequenceDenoiseCudaImpl::UploadScaleFlowTextures(uint32_t r, const std::vector<cv::Mat>& flows) {
  if (!flowTexture_) return -1;
  for (size_t i = 0; i < slotOrder_.size() && i < flows.size(); ++i) {
    if (i == r) continue;
    const cv::Mat& f = flows[i];
    const Status s = flowTexture_->Upload(f.isContinuous() ? f : f.clone(), slotOrder_[i], true, nullptr);
    if (!s.ok()) {
      LLOG(ERROR) << s;
      return -1;
    }
  }
  return 0;
}

int32_t SequenceDenoiseCudaImpl::WeightAverage(uint32_t r) {
  if (!flowTexture_ || r >= slotOrder_.size()) return -1;
  const Status s = Denoise(flowTexture_->texture(), static_cast<const uint8_t*>(noiseFrames_->data()),
                           static_cast<int32_t>(noiseFrames_->pitch()), static_cast<uint8_t*>(denoiseBuffer_->data()),
                           static_cast<int32_t>(denoiseBuffer_->pitch()),
                           static_cast<const float*>(weightBuffer_->data()), slotOrder_[r], width_, height_,
                           refCount_ - 1);
  if (!s.ok()) {
    LLOG(ERROR) << s;
    return -1;
  }
  return 0;
}

Status SequenceDenoiseCudaImpl::Denoise(uint64_t flowTexture, const uint8_t* stack, int32_t stackPitch, uint8_t* out,
                                        int32_t outPitch, const float* weights, int32_t refSlot, int32_t width,
                                        int32_t height, int32_t neighbours) {
  const dim3 grid(static_cast<unsigned>(launchGeometry_.gridX), static_cast<unsigned>(launchGeometry_.gridY),
                  static_cast<unsigned>(launchGeometry_.gridZ));
  const dim3 block(static_cast<unsigned>(launchGeometry_.blockX), static_cast<unsigned>(launchGeometry_.blockY),
                   static_cast<unsigned>(launchGeometry_.blockZ));
  KernelDenoise<<<grid, block, 0, stream_ ? stream_->stream() : nullptr>>>(
      static_cast<cudaTextureObject_t>(flowTexture), stack, stackPitch, out, outPitch, weights, refSlot, width, height,
      neighbours);
  CUD_RETURN_IF_ERROR(cudaGetLastError(), "KernelDenoise", ERROR);
  return Status();
}

int32_t SequenceDenoiseCudaImpl::WaitCompleted() {
  const cudaError_t err = cudaDeviceSynchronize();
  if (err != cudaSuccess) {
    LLOG(ERROR) << "cuda error " << static_cast<int32_t>(err) << " :" << cudaGetErrorString(err) << " "
                << "Sync cuda device fail";
    return -1;
  }
  return 0;
}

int32_t SequenceDenoiseCudaImpl::DownloadDenoiseTexture(cv::Mat& luma) {
  if (!denoiseBuffer_) return -1;
  const Status s = denoiseBuffer_->Download(luma, true, nullptr);
  if (!s.ok()) {
    LLOG(ERROR) << s;
    return -1;
  }
  return 0;
}

}  // namespace rir
