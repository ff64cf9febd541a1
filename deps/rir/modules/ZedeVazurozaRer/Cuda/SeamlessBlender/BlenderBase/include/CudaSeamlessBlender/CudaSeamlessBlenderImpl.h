// The CUDA seamless blender (blender types 1 BGR, 5 NV12, 10 YUV 4:2:0): the
// CPU seamless blender with the per-frame work on the device. init runs the
// CPU set-up (lens model, host maps, alphas, weight sets, dynamic stitcher)
// and uploads its maps once; every frame then remaps the two grey belts on
// the device, downloads them for the dynamic stitcher (seam mode 4; the other
// seam modes keep zero flows), uploads the two flows and rewrites the blend
// zone of the device fisheye-to-sphere map in place, one lens per stream. A
// CUDA template blender of the same type code blends the lens images through
// that very map (its buffer, shared).
//
// Device images cross the interface as cv::cuda::GpuMat headers (inside
// OpenCV's input and output arrays) over memory rir::CUMat allocated; a
// header never owns memory. Device maps handed to the map setters must live
// as long as the blender rewrites them; the headers the getters hand out stay
// valid until the next init.
//
// Without a CUDA device, init and the image entry points log and return −1.
// Construction makes no CUDA call.
//
// Differences from the CPU blender: only device images are taken; only seam
// mode 4 moves the seam; at belt accuracy level 1 the full-size belts are
// reduced bilinearly; a belt entry whose fisheye-to-line entry is (0, 0)
// takes the image's value at (0, 0); the lens-map and template-alpha getters
// answer mode 0 only.
//
// One thread drives the blender. Each call has finished its device work when
// it returns (both map-update streams are awaited).
#pragma once

#if COR_WITH_CUDA
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "CudaTemplateBlender/CudaTemplateBlenderImpl.h"
#include "SeamlessBlender/SeamlessBlenderImpl.h"
#include "cumat/cumat.h"

namespace cor {

class CudaSeamlessBlenderImpl : public SeamlessBlenderImpl {
 public:
  CudaSeamlessBlenderImpl();
  ~CudaSeamlessBlenderImpl() override;

  // Takes effect at the next init, in the map setters and in the hand-over
  // of the alpha index.
  void setCudaAsBlenderFlag(int flag) override;
  // A device CV_32FC2 map of the stacked size init made: its buffer becomes
  // the map the frames rewrite, the device fisheye-to-line maps are rebuilt
  // from it, and (with the flag) the CUDA template blender blends through
  // it. Anything else is logged and ignored.
  void setFisheye2SphereMap(cv::InputArray map) override;
  // As above; with input layout 0 the map is first converted in place to
  // side-by-side coordinates (the caller's buffer changes too).
  void setFisheye2SphereMapForSteadix(cv::InputArray map) override;
  // Passed to the CUDA template blender (not the host-side one).
  void setRotationMatrix(cv::InputArray rotation) override;
  // 0, or −1 (logged) when no CUDA device answers, the CPU set-up fails, an
  // upload fails, or (with the flag) the CUDA template blender is missing or
  // did not build its device map.
  int init(const std::string& offset) override;
  // The dynamic stitcher's set-up; a belt changed since init is taken up on
  // the host and uploaded again.
  void initDynamicStitcher(int a, int b, const std::string& text, bool c, bool d, bool e, bool f,
                           int g, int h) override;
  // Also refused when the device copies of the seam maps are missing.
  bool dynamicStitcherReady() const override {
    return SeamlessBlenderImpl::dynamicStitcherReady() && deviceReady_;
  }

  // The map update, then the CUDA template blender's blend of the same
  // images (its result). −1 (logged) without a CUDA template blender.
  int blendImage(cv::InputArray left, cv::InputArray right, cv::OutputArray panorama,
                 bool flag) override;
  int blendImage(cv::InputArray images, cv::OutputArray panorama, bool flag) override;
  // One device image (or a list: its first image, or its first two with
  // input layout 1) for input layout 0; two device images (or two lists) for
  // input layout 1. A three-channel image is converted to grey into a buffer
  // of the blender's. 0 when the seam map was rewritten; −1 (logged) for a
  // host or other input ("wrong input!"), no init, a layout the form does
  // not serve, an image that is not one channel after the conversion, or a
  // device failure.
  int setImage(cv::InputArray left, cv::InputArray right, bool flag) override;
  int setImage(cv::InputArray images, bool flag) override;
  using SeamlessBlenderImpl::blendImage;
  using SeamlessBlenderImpl::setImage;

  // Device headers over the blender's buffers (the output must hold a
  // cv::cuda::GpuMat; other outputs are logged and left).
  void getLeftAlpha(cv::OutputArray alpha) override;
  void getRightAlpha(cv::OutputArray alpha) override;
  // The device map, which the frames rewrite (not the host map of init).
  void getFish2SphereMap(cv::OutputArray map) override;
  void getSphere2LineMap(cv::OutputArray left, cv::OutputArray right) override;
  void getLine2SphereMap(cv::OutputArray map) override;
  void getFlow(cv::OutputArray first, cv::OutputArray second) override;
  // Lens rectangle 0 / 1 of the device map as a view; a nonzero mode writes
  // nothing.
  void getLeftMap(cv::OutputArray map) override;
  void getRightMap(cv::OutputArray map) override;
  void getLeftMap(cv::OutputArray map, int mode) override;
  void getRightMap(cv::OutputArray map, int mode) override;
  // Mode 0 only: a device output gets lens rectangle 0 (left) or 1 (right)
  // of the first device weight set; a list of device outputs gets that
  // rectangle of every weight set.
  void getLeftTemplateAlpha(cv::OutputArray alpha, int mode) override;
  void getRightTemplateAlpha(cv::OutputArray alpha, int mode) override;

  bool cudaAsBlenderFlag() const { return cudaAsBlender_; }
  // The CUDA template blender of the last init (null without the flag).
  const std::shared_ptr<CudaTemplateBlenderImpl>& cudaTemplateBlender() const {
    return cudaTemplateBlender_;
  }
  // Whether init uploaded everything (the device state is usable).
  bool deviceReady() const { return deviceReady_; }

 private:
  // The per-frame step on device grey images (one for input layout 0, two
  // for 1). 0, or −1 after a log line.
  int updateDeviceMap(const rir::CUMat& left, const rir::CUMat& right, bool flag);
  // The device fisheye-to-line maps from the device fisheye-to-sphere map.
  bool rebuildDeviceFish2LineMaps();
  // Uploads the seam maps, flows and alphas of the host (init and a belt
  // change at initDynamicStitcher).
  bool uploadSeamMaps();
  bool takeDeviceMap(cv::InputArray map, const char* fn, bool steadix);
  // The image forms after their kind check: the first image (null: wrong
  // input) and, for two-lens input, the second.
  int intake(const cv::cuda::GpuMat* first, const cv::cuda::GpuMat* second, bool flag);
  // The grey device image of an input, converted into greyBuffers[k] when it
  // has three channels.
  bool greyOf(const cv::cuda::GpuMat& image, size_t k, rir::CUMat& grey);
  void lensMapOut(cv::OutputArray map, int lens, int mode, const char* fn) const;
  void templateAlphaOut(cv::OutputArray alpha, int lens, int mode, const char* fn) const;

  // Whether there is a CUDA template blender; false after a log line
  // naming `fn`.
  bool haveCudaTemplateBlender(const char* fn) const;

  rir::CUMat line2SphereMapD_;
  rir::CUMat leftFish2LineMapD_, rightFish2LineMapD_;
  rir::CUMat leftSphere2LineMapD_, rightSphere2LineMapD_;
  // Shared with the CUDA template blender after init, and with the caller's
  // matrix after setFisheye2SphereMap.
  rir::CUMat fish2SphereMapD_;
  rir::CUMat leftAlphaD_, rightAlphaD_;
  rir::CUMat firstFlowD_, secondFlowD_;
  rir::CUMat leftBeltD_, rightBeltD_;
  rir::CUMat leftFullBeltD_, rightFullBeltD_;
  std::vector<rir::CUMat> templateSetD_;
  bool cudaAsBlender_ = true;
  cv::Mat leftBeltHost_, rightBeltHost_;
  cv::Mat firstFlowHost_, secondFlowHost_;
  std::shared_ptr<CudaTemplateBlenderImpl> cudaTemplateBlender_;

  bool deviceReady_ = false;
  rir::CUMat greyBuffersD_[2];
};

}  // namespace cor
#endif
