// The CUDA back end of the first version. Two roads:
//   - cv::Mat frames (hdrImage, hdrVideoFrame): the CPU converts and
//     analyses the frame (the base's steps, straight into page-locked
//     buffers), the device runs the full-size colour step; video alternates
//     two task packages and runs one frame behind;
//   - OpenGL textures shared with CUDA (SetSharedResource, then
//     UpdateSharedResouce per frame): the device reduces the source to the
//     work-size grey and skin confidence and writes the enhanced colour into
//     the destination texture; only E is made on the CPU.
// All device work is packed into task packages that one worker thread takes
// from a first-in first-out queue; the caller waits for the package it
// needs. The OpenGL interop (registration, mapping, the context's device)
// runs on the caller's thread.
//
// A frame is never left waiting for a package nobody serves: after a failed
// set-up frames are refused with -11, and when the worker cannot make its
// device current the next waiter receives that -70 and later frames -11. A
// failed copy, launch or stream wait comes back as its status.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "hdr_single_image/singleImageHdrBase.h"
#include "rir/cud/cud_buffer_1d.h"
#include "rir/cud/cud_buffer_2d.h"
#include "rir/cud/cud_graphic_resource.h"
#include "rir/cud/cud_kernel_helper.h"
#include "rir/cud/cud_stream.h"
#include "rir/cud/cud_texture.h"

namespace rir {

class SingleImageHdrCuda : public singleImageHdrBase {
 public:
  // One unit of device work with every buffer it needs.
  struct CudaHdrTaskPackage {
    cv::Mat srcBgr, smallGray, fullGray, enhancedLum, dstBgr;
    std::shared_ptr<cud::CudBuffer2D> srcBgrDev, dstBgrDev;
    std::shared_ptr<cud::CudBuffer1D> srcBgrHost, smallGrayHost, fullGrayHost, dstBgrHost, enhancedLumHost;
    std::shared_ptr<cud::CudTexture> enhancedLumTex, fullGrayTex, scaledSrcTex;
    std::condition_variable doneCond;
    std::mutex doneMutex;
    bool done = true;
    bool collected = true;
    int32_t device = -1;
    int32_t kind = 0;
    std::shared_ptr<cud::CudTexture> prevSrcTex, srcTex, dstSurface, skinSurface, smallGraySurface;
    std::shared_ptr<cud::CudBuffer1D> skinHost;
    std::shared_ptr<cud::CudGraphicResource> prevSrcResource, srcResource, prevDstResource, dstResource;
    cv::Mat skin;
    std::vector<cv::Mat> grayRing;
    std::vector<std::shared_ptr<cud::CudBuffer1D>> grayRingHost;
    bool sharedMode = false;
    int32_t prevGraySlot = -1, graySlot = -1;
    int32_t prevSrcIndex = -1, srcIndex = -1;
    int32_t prevDstIndex = -1, dstIndex = -1;
    // The task's result (guarded by doneMutex): its first failed step, or
    // the failure at the stream wait.
    Status status;
    // Kind 3: the host inputs (E, the full-size grey) have been copied to
    // the device, so the caller may write them again (guarded by doneMutex).
    bool inputsTaken = true;
  };
  using PackagePtr = std::shared_ptr<CudaHdrTaskPackage>;

  SingleImageHdrCuda();
  ~SingleImageHdrCuda() override;

  using singleImageHdrBase::hdrImage;
  using singleImageHdrBase::hdrVideoFrame;
  using singleImageHdrBase::init;

  // Width and height at least 2; 0 and 0 take the shared textures' size.
  Status init(int32_t width, int32_t height) override;
  Status hdrImage(const cv::Mat& src, cv::Mat& dst) override;
  Status hdrVideoFrame(const cv::Mat& src, cv::Mat& dst) override;
  Status SetSharedResource(const std::vector<GpuMem>& src_frame, const GpuMem& dst) override;
  Status UpdateSharedResouce(bool flush) override;

 protected:
  Status InitPackage(const PackagePtr& p, bool sharedMode);
  bool MakeGlContextDeviceAsCurrent();
  Status StopWorker();
  void StartWorker();
  void AttachPackage(const PackagePtr& p);
  void SubmitTask(const PackagePtr& p);
  bool WaitTask(const PackagePtr& p);
  // Kind 3 with the caller's next CPU step waiting: returns once the task's
  // host inputs are on the device (or the task ended).
  void WaitInputsTaken(const PackagePtr& p);
  Status CudaWorkLoop();
  Status RunTask(CudaHdrTaskPackage& p);
  // The package's result after WaitTask; a dead worker also ends the set-up.
  Status collectedStatus(const PackagePtr& p);
  void finishTask(CudaHdrTaskPackage& p, const Status& s);
  void deliver(const PackagePtr& p, cv::Mat& dst);

  // Worker steps.
  Status UploadTexture(CudaHdrTaskPackage& p, bool withResize);
  Status CalReflectAndEnhance(CudaHdrTaskPackage& p, bool toSurface);
  Status DownloadOutputTexture(CudaHdrTaskPackage& p);
  Status CalColorConvert(CudaHdrTaskPackage& p);
  Status DownloadGraySkinTexture(CudaHdrTaskPackage& p);
  // OpenGL interop and the shared-texture frames (the caller's thread).
  Status CreateCudTextureFromGpuMem(const PackagePtr& p);
  Status CreateCudSurfaceFromGpuMem(const PackagePtr& p);
  Status ReleaseGlInteropResources(const PackagePtr& p);
  Status HdrSingleSrcGlTexture(const PackagePtr& p);
  Status HdrMultiSrcGlTexture(const PackagePtr& p);

  int32_t device_ = -1;
  PackagePtr packageA_, packageB_, currentPackage_, sharedPackage_, pendingPackage_;
  std::vector<std::shared_ptr<GpuMem>> srcMems_;
  std::vector<std::shared_ptr<GpuMem>> dstMems_;
  std::shared_ptr<cud::CudStream> stream_;
  cud::CudKernelHelper hdrKernelHelper_, hdrSurfaceKernelHelper_, grayKernelHelper_, scaleKernelHelper_;
  std::vector<PackagePtr> taskQueue_;
  std::thread workerThread_;
  std::mutex queueMutex_;
  std::condition_variable queueCond_;
  bool stopRequested_ = false;
  // Guarded by queueMutex_: the worker could not make its device current.
  bool workerFailed_ = false;
  Status workerStatus_;
  // Set by a successful init, cleared when an init starts or the worker failed.
  bool ready_ = false;
};

}  // namespace rir
