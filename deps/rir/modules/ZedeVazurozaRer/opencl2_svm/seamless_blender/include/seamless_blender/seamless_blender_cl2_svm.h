// The seamless blender on OpenCL 2 shared virtual memory (blender type 17).
//
// It is the CPU blender with two steps on an OpenCL device: deriving the left
// and right fisheye-to-line maps whenever a fisheye-to-sphere map is set, and
// mapping the fisheye image(s) into the two grey belt images every frame.
// Everything else (maps and alphas at init, the dynamic seam, the map update,
// getters, blends) is the base's. Frames may also come as OpenGL textures,
// read through OpenCL/OpenGL sharing when the session shares the caller's
// OpenGL context (setCl2SvmParams before init).
//
// Images live in shared virtual memory. A runtime that cannot lay an image
// over shared memory gets device images instead (logged once at I), and one
// without two-channel float images holds the maps in four channels; kernels
// and transfers stay the same.
//
// One thread drives the blender; every call has finished its device work
// when it returns.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "SeamlessBlender/SeamlessBlenderImpl.h"
#include "rir/ocl_mem.h"
#include "rir/ocl_session.h"
#include "rir/status.h"

namespace cor {

class SeamlessBlenderCl2Svm : public SeamlessBlenderImpl {
 public:
  SeamlessBlenderCl2Svm();
  ~SeamlessBlenderCl2Svm() override;

  void setCl2SvmParams(const rir::oclGlShareInfo& share) override;
  // The base's init, then the OpenCL objects; −1 when either fails (every
  // frame is then refused).
  int init(const std::string& offset) override;
  // OpenGL textures (kind 0) or any earlier sources: 0, or −1 for an empty
  // list, a texture that could not be made an OpenCL image, or a failed step.
  int setFrame(const std::vector<ClImageSource>& sources) override;
  // Grey or BGR images, each a matrix or the first of a vector of matrices.
  int setFrame(cv::InputArray left, cv::InputArray right) override;
  int setFrame(cv::InputArray images) override;
  using SeamlessBlenderImpl::setFrame;

  // Session, kernels and every image except the sources.
  rir::Status InitOcl(const cv::Mat& leftFish2Line, const cv::Mat& rightFish2Line);
  // `count` (1 or 2) one-channel 8-bit source images of width × height.
  rir::Status InitSrcImageTex(int width, int height, int count);
  rir::Status UploadFish2SphereMap();
  // Derives both fisheye-to-line maps on the device into the base's maps.
  rir::Status GenFish2LineMap();
  // Maps the sources into the belts and reads them into left and right.
  rir::Status MapLineImage(cv::Mat& left, cv::Mat& right);
  // The per-frame step: belts on the device, then the base's dynamic seam and
  // map update. 0, or −1 (the map untouched) when a step fails.
  int processFrame(cv::Mat& map, bool flag);
  void updateFish2LineMap();
  // A new fisheye-to-sphere map (setFisheye2SphereMap and its Steadix form):
  // the maps are derived on the device.
  void calcFisheye2LineMap() override;

  // Whether the images were laid over shared virtual memory (false after the
  // device-image fallback).
  bool usesSvmImages() const { return svmImages_; }
  bool oclReady() const { return oclReady_; }

 protected:
  // One image of the given kind; a shared-memory image the runtime refuses
  // becomes a device image.
  int32_t makeImage(rir::oclMem& mem, int32_t kind, int width, int height, int channels,
                    int32_t flags, int32_t dataType);
  bool supportsImageFormat(cl_channel_order order, cl_channel_type type,
                           cl_mem_flags flags) const;
  // Two-float maps in and out of map images (two or four channels).
  int32_t uploadMap(rir::oclMem& mem, const cv::Mat& map);
  int32_t downloadMap(rir::oclMem& mem, cv::Mat& map);
  // Sources of this frame's size and count (re-made when the frame differs).
  int ensureSources(int width, int height, int count);

  std::shared_ptr<rir::oclSession> ocl_session_;
  std::shared_ptr<rir::oclMem> left_fish_sphere_map_tex_;
  std::shared_ptr<rir::oclMem> right_fish_sphere_map_tex_;
  std::shared_ptr<rir::oclMem> left_sphere_line_map_tex_;
  std::shared_ptr<rir::oclMem> right_sphere_line_map_tex_;
  rir::oclMem fish_line_map[2];
  rir::oclMem line_image_tex[2];
  std::vector<std::shared_ptr<rir::oclMem>> src_image_tex;
  std::vector<ClImageSource> cl_sources_;
  rir::oclGlShareInfo gl_share_context_;

  bool oclReady_ = false;
  bool svmImages_ = true;
  int mapChannels_ = 2;
  cv::Mat mapHost_;  // a map in the layout of the map images
};

}  // namespace cor
