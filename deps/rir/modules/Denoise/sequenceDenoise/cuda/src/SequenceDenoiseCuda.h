// The CUDA back end of the multi-frame denoiser (compute type cuda):
// conversions and flows on the CPU (the base's), every frame's luma
// uploaded once into a frame stack on the device, the weighted average by
// the kernel of SequenceDenoiseCudaImpl. In video mode a worker thread
// drives the device while the caller's thread converts frames and computes
// the next flows; two task packages in pinned memory alternate between
// them, so a result leaves two calls after its package was filled. A step
// that fails on the worker is answered with the next output call (its code,
// no frame for that reference). Windows of 5, 7, 8 or 9 frames and even
// sizes only; a stream shorter than the window goes through the CPU
// averaging at its end.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "rir/cud/cud_buffer_1d.h"
#include "rir/sequenceDenoiseBase.h"

namespace rir {

class SequenceDenoiseCudaImpl;

// One unit of GPU work and the CPU-side data that produced it.
struct CudaAsyncDnTaskPackage {
  enum Kind : int32_t { kNone = 0, kUpload = 1, kDenoise = 2, kUploadAndDenoise = 3 };
  enum State : int32_t { kIdle = 0, kQueued = 1, kRunning = 2 };

  std::vector<cv::Mat> flows;
  std::deque<cv::Mat> frames;
  std::deque<cv::Mat> smallFrames;
  cv::Mat frame;
  cv::Mat output;
  uint32_t refIndex = 0;
  int32_t kind = kNone;
  std::mutex stateMutex;
  std::condition_variable stateChanged;
  int32_t state = kIdle;
  // The first failing device step of the package (0 when all succeeded).
  Status status;
  std::vector<std::shared_ptr<cud::CudBuffer1D>> flowBuffers;
  std::shared_ptr<cud::CudBuffer1D> outputBuffer;
  int32_t width = 0;
  int32_t height = 0;
};

class SequenceDenoiseCuda : public sequenceDenoiseBase {
 public:
  SequenceDenoiseCuda() = default;
  ~SequenceDenoiseCuda() override;

  // -10 for odd sizes or other windows; 19 "no cuda device" without a usable
  // device; -1 "Can not happen for cuda init fail" when the device
  // resources cannot be made; -70 when pinned memory cannot be had.
  Status init(int32_t width, int32_t height, int32_t mode) override;
  Status denoiseVideoFrame(const cv::Mat& frame, std::vector<cv::Mat>& outFrames) override;
  Status denoiseImage(std::vector<cv::Mat>& images, uint32_t refIndex, cv::Mat& output) override;

  // Hands out the package to fill next after collecting the result it
  // holds (a frame, or its failure in *failure); -1 without packages.
  int32_t GetCudaTaskPackageAndOutput(std::shared_ptr<CudaAsyncDnTaskPackage>& pkg, std::vector<cv::Mat>& outFrames,
                                      Status* failure);
  void CudaWorkLoop();

  const std::shared_ptr<SequenceDenoiseCudaImpl>& impl() const { return impl_; }

 private:
  void enqueuePackage(const std::shared_ptr<CudaAsyncDnTaskPackage>& pkg);
  void stopWorker();
  Status allocatePackages(int32_t width, int32_t height);
  // Fills the next package (collecting the result it held) and queues it.
  void fillPackage(int32_t kind, uint32_t refIndex, const cv::Mat& frame, std::vector<cv::Mat>& outFrames,
                   Status& result);
  // The device work of one package on the worker; the first failure.
  Status runPackage(CudaAsyncDnTaskPackage& pkg);

  std::shared_ptr<SequenceDenoiseCudaImpl> impl_;
  cv::Mat denoisedLuma_;
  std::shared_ptr<CudaAsyncDnTaskPackage> packageA_;
  std::shared_ptr<CudaAsyncDnTaskPackage> packageB_;
  std::shared_ptr<CudaAsyncDnTaskPackage> currentPackage_;
  std::vector<std::shared_ptr<CudaAsyncDnTaskPackage>> taskQueue_;
  std::thread worker_;
  std::mutex queueMutex_;
  std::condition_variable queueCondition_;
  bool stopRequested_ = false;
};

}  // namespace rir
