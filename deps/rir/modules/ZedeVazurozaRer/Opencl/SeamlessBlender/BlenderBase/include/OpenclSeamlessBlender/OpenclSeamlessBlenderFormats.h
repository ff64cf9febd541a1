// The OpenCL seamless blenders of the pixel formats: BGR (blender type 2),
// NV12 (7), YUV420P (11) and raw Bayer photos (15). Each is the OpenCL blender
// with the OpenCL template blender of its format. The seam work runs on an
// 8-bit grey image: BGR converts colour itself, NV12 and YUV420P take the luma
// plane the caller passes first (frames are lists of plane UMats), and the raw
// class takes the fast grey preview of the side-by-side raw.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "OpenclSeamlessBlender/OpenclSeamlessBlenderImpl.h"

namespace rir::isp {
class Demosaic;
}

namespace cor {

class OpenclSeamlessBlenderBGR : public OpenclSeamlessBlenderImpl {
 public:
  ~OpenclSeamlessBlenderBGR() override;
  // One image (a UMat or anything OpenCV presents as one) of three or four
  // channels: grey, the seam update (input layout 0), and one line on
  // standard output with the time it took. 0, or −1 when the seam update did
  // not run; another channel count is logged and refused (−1).
  int setImage(cv::InputArray images) override;
  int setFrame(cv::InputArray images) override;
  using OpenclSeamlessBlenderImpl::setFrame;
  using OpenclSeamlessBlenderImpl::setImage;
  void createTemplateBlender() override;

 private:
  int seamFromColour(cv::InputArray images, bool frame, const char* name);
  std::vector<cv::UMat> grey_;
};

class OpenclSeamlessBlenderNV12 : public OpenclSeamlessBlenderImpl {
 public:
  ~OpenclSeamlessBlenderNV12() override;
  void createTemplateBlender() override;
};

class OpenclSeamlessBlenderYUV420P : public OpenclSeamlessBlenderImpl {
 public:
  ~OpenclSeamlessBlenderYUV420P() override;
  void createTemplateBlender() override;
};

// Raw photos: a 16-bit one-channel raw with lens 0 in its upper and lens 1 in
// its lower half becomes a 16-bit one-channel raw panorama of the same
// colour-filter layout in the caller's pre-allocated output.
class OpenclSeamlessBlenderRaw : public OpenclSeamlessBlenderImpl {
 public:
  ~OpenclSeamlessBlenderRaw() override;
  void setRawType(int code) override;
  // The low 16 bits are kept; 0 (the default) stands for 65535.
  void setRawLevel(int value) override;
  // The halves side by side (a last odd row is left out), the seam from their
  // fast grey preview, the RCD demosaic, the 16-bit colour blend of the base
  // template blender's road and the mosaic into `panorama`, all on UMats. 0, or −1 (logged) for an input that is not a
  // 16-bit one-channel raw of at least two rows, an output that is not a
  // pre-allocated 16-bit one-channel panorama, or a failed step. The demosaic
  // object is kept and made anew when the raw type or white level changed.
  int blendImage(cv::InputArray images, cv::OutputArray panorama) override;
  using OpenclSeamlessBlenderImpl::blendImage;
  void createTemplateBlender() override;

  int rawType() const { return rawType_; }
  uint16_t whiteLevel() const { return whiteLevel_; }
  // The demosaic object of the last blend (empty before the first).
  const std::shared_ptr<rir::isp::Demosaic>& demosaic() const { return demosaic_; }

 private:
  int32_t rawType_ = 2;
  uint16_t whiteLevel_ = 0;
  std::shared_ptr<rir::isp::Demosaic> demosaic_;
  int32_t demosaicRawType_ = 0;
  uint16_t demosaicWhiteLevel_ = 0;
  // Kept from photo to photo.
  cv::UMat sideBySide_, grey_, rgb_, panorama_, mosaic_;
  std::vector<cv::UMat> greyList_;
};

}  // namespace cor
