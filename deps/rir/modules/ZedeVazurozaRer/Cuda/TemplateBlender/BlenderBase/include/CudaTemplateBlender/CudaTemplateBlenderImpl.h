// The CUDA template blender: the CPU blender's set-up (maps, weight sets and
// coverage indexes built on the host) uploaded once per init, and every frame
// blended on the device from device images into a device image. One class
// serves BGR (blender type 1), NV12 (5) and YUV 4:2:0 planar (10) frames;
// multi-plane frames are blended plane by plane.
//
// Device images cross the interface as cv::cuda::GpuMat headers (inside
// OpenCV input and output arrays) over memory that rir::CUMat allocated, here
// or by the caller; a header never owns memory, so a caller's image handed to
// a setter must live as long as the blender reads it, and the headers handed
// out stay valid until the next init. Each blend runs on a stream of its own
// and returns when the output is complete.
//
// Without a CUDA device init builds the host templates, logs that nothing
// was uploaded, and every blend logs and returns −1.
#pragma once

#include <memory>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/cuda.hpp>

#include "TemplateBlender/TemplateBlenderImpl.h"
#include "cumat/cumat.h"

namespace cor {

class CudaTemplateBlenderImpl : public TemplateBlenderImpl {
 public:
  CudaTemplateBlenderImpl();
  ~CudaTemplateBlenderImpl() override;

  // A host 3 × 3 CV_32F rotation is uploaded; a device one is shared; an
  // empty input clears the rotation. Other shapes are logged and ignored.
  void setRotationMatrix(cv::InputArray rotation) override;
  // Builds the host templates (no colour adjustment, seam finder or fall-off
  // gains) and uploads the lens maps, the weight sets and, while the CUDA
  // blender flag is set, the coverage indexes, with the direction map built
  // on the device.
  void init(const std::string& offset) override;
  // Shares the caller's device map (the layout of deviceLensMaps); the host
  // maps and lens rectangles stay.
  void setFisheye2SphereMap(cv::InputArray maps) override;
  // As setFisheye2SphereMap; with mapsUnfolded 0 the shared map is then
  // converted in place to side-by-side lens coordinates.
  void setFisheye2SphereMapForSteadix(cv::InputArray maps) override;
  void setCudaAsBlenderFlag(int flag) override { cudaAsBlenderFlag = flag != 0; }
  // A device image holding both lenses, or a list of planes (plane i blended
  // with plane index i into output i). −1 when a plane wrote nothing, else
  // the stop flag. Other inputs (host images) blend nothing: "wrong input!"
  // and −1.
  int blendImage(cv::InputArray frame, cv::OutputArray out) override;
  // Two lens images, or two lists of planes. 0, or −1 for a wrong input or a
  // plane that wrote nothing.
  int blendImage(cv::InputArray first, cv::InputArray second, cv::OutputArray out) override;
  // The output's GpuMat becomes the lens-0 / lens-1 view of the current
  // device weight set or of the device lens maps.
  void getLeftAlpha(cv::OutputArray out) override;
  void getRightAlpha(cv::OutputArray out) override;
  void getLeftMap(cv::OutputArray out) override;
  void getRightMap(cv::OutputArray out) override;

  // One frame: a device image (both lenses read from it) or a list of device
  // lens images, into the caller's device output of the panorama size and the
  // frame's type. Only the plain panorama is blended (output layout 0, blend
  // mode 0, not the logo blend of lens type 27 on blender type 0); 0 when the
  // output was written, −1 (logged) otherwise.
  int blend(cv::InputArray input, cv::OutputArray output, int plane);

  // The fill value of a plane by blender type: the chroma middle for the
  // planar YUV types, the raw white for 13 to 15, 0 for the others.
  cv::Scalar fillValue(int plane) const;

  // The device blend reads weight set i (0 ≤ i < number of weight sets;
  // others are logged and ignored).
  void selectWeightSet(int i);
  cv::cuda::GpuMat copyLensMaps() const { return deviceLensMaps.toGpuMat(); }
  cv::cuda::GpuMat copyDirectionMap() const { return deviceDirectionMap.toGpuMat(); }
  void getWeightSets(std::vector<cv::cuda::GpuMat>& sets) const;
  // Builds the direction map and every lens map on the device (the device
  // counterpart of buildMaps), one pool task per lens. Throws the first
  // cv::Exception a task met.
  void buildMapsOnDevice(int mode);

  rir::CUMat deviceRotationMatrix;
  rir::CUMat deviceDirectionMap;
  std::vector<rir::CUMat> deviceCoverageIndexSets;
  std::vector<rir::CUMat> deviceWeightSets;
  rir::CUMat deviceLensMaps;
  bool cudaAsBlenderFlag = true;
  std::shared_ptr<ThreadPool> mapThreadPool;

 private:
  // The view of a stacked device image at lens rectangle `lens` into the
  // output's GpuMat (logged when either is missing).
  void viewInto(const rir::CUMat& stacked, int lens, cv::OutputArray out, const char* fn) const;
  void releaseDevice();
  // deviceWeightSets[weightSetIndex], or an empty matrix.
  const rir::CUMat& currentWeightSet() const;

  bool colorAdjustWarned = false;
};

}  // namespace cor
