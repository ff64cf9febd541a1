// The OpenCL back end of the first version. The CPU finds the work-size grey
// I and the enhanced grey E (the base's steps); the device runs the
// full-size colour step (kernel calcReflectAndEnhance) and, on OpenGL
// textures shared with OpenCL, the reduction of the source to I and the skin
// confidence (kernel convertBGRA2Gray). Both kernels are one program, built
// at every init.
//
// Host frames (cv::Mat): hdrImage, and hdrVideoFrame one frame behind on
// three workers (the CPU analysis of the new frame, its upload and the
// device enhancement of the previous frame at once). OpenGL textures
// (GpuMem records): the same operations where the driver shares OpenGL
// objects with OpenCL (cl_khr_gl_sharing); elsewhere they fail with -1
// "gl texture to cl err".
//
// Images over shared virtual memory where the runtime lays an image over
// it, device images otherwise. A failed upload, kernel or read-back is
// returned as its OpenCL code; after a failed init every frame is refused
// with -11 until an init succeeds.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "hdr_single_image/singleImageHdrBase.h"
#include "knifebase/ThreadPool.h"
#include "rir/ocl_mem.h"
#include "rir/ocl_session.h"

namespace rir {

class singleImageHdrCl : public singleImageHdrBase {
 public:
  singleImageHdrCl();
  ~singleImageHdrCl() override;

  using singleImageHdrBase::hdrImage;
  using singleImageHdrBase::hdrVideoFrame;
  using singleImageHdrBase::init;

  // Set-up from the source texture's record (its size is read from OpenCL).
  Status init(const GpuMem& src, const GpuMem& dst) override;
  // -10 (nothing made) for a side below 1.
  Status init(int32_t width, int32_t height) override;
  Status hdrImage(const GpuMem& src, const GpuMem& dst) override;
  Status hdrImage(const cv::Mat& src, cv::Mat& dst) override;
  Status hdrVideoFrame(const GpuMem& src, const GpuMem& dst) override;
  Status hdrVideoFrame(const cv::Mat& src, cv::Mat& dst) override;

  // The caller's OpenGL context, shared from the next init on.
  void setGlContext(const oclGlShareInfo& info) { glContextInfo_ = info; }

 protected:
  using MemPtr = std::shared_ptr<oclMem>;

  // Session creation: -40 "oclSess_->create error!" on a failure.
  Status createSession();
  // Allocates the nine images and the stretch table; 0 or the first code.
  int32_t initOcl();
  // The colour kernel over the frame: host form (uploads unless skipped,
  // then the read-back into dst) and the device form on image handles.
  int32_t calcReflectAndEnhanceWithCl(const cv::Mat& src, const cv::Mat& gray, const cv::Mat& enhanced,
                                      bool skipUpload, cv::Mat& dst);
  int32_t calcReflectAndEnhanceWithCl(cl_mem src, const cv::Mat& enhanced, cl_mem dst);
  int32_t runReflectAndEnhance(cl_mem src, cl_mem gray, cl_mem enhanced, cl_mem dst);
  // The reduction kernel on a source image into grayImg_ / skinImg_, read
  // back into gray (and skinConf_ with skin protection on).
  int32_t convertBgra2Gray(cl_mem src, cv::Mat& gray);
  // OpenGL textures: the frame size of the source's texture; their OpenCL
  // images made (cached in the records) and acquired; handed back.
  int32_t getGpuMemImgSize(const GpuMem& src);
  int32_t getClMemFromGl(const GpuMem& src, const GpuMem& dst);
  int32_t releaseClMemFromGl(const GpuMem& src, const GpuMem& dst);
  // One OpenCL image over a record's texture; -1 (logged "gl texture to cl
  // err:" and the code) when it cannot be made.
  int32_t makeClImage(const GpuMem& mem, uint64_t flags);
  // Ends the host video pipeline after a failure: the next frame starts anew.
  Status streamFailure(const char* step, int32_t code);

  std::shared_ptr<oclSession> oclSess_;
  bool firstFrame_ = true;
  bool noPrevFrame_ = false;
  oclGlShareInfo glContextInfo_{};
  MemPtr srcImgMem_;
  MemPtr tmpImgMem_;
  MemPtr dstImgMem_;
  MemPtr illuminationImgMem_;
  MemPtr tmpIlluminationImgMem_;
  MemPtr EImgMem_;
  MemPtr tmpEImgMem_;
  MemPtr grayImg_;
  MemPtr skinImg_;
  std::shared_ptr<ThreadPool> threadPool_;
  // The work images' stretch to the frame (see StretchTaps).
  MemPtr tapsMem_;
  // Shared virtual memory images are tried until the runtime refuses one.
  bool trySvm_ = true;
  // Set by a successful init, cleared when an init starts.
  bool ready_ = false;
  // The texture video road holds an analysed frame awaiting enhancement.
  bool glFramePending_ = false;
};

}  // namespace rir
