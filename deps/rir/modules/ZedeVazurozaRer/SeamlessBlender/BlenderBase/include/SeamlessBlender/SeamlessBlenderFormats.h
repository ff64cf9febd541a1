// The CPU seamless blenders of the 8-bit pixel formats: BGR (blender type 0),
// NV12 (4) and YUV420P (9). Each is the CPU blender with the template blender
// of its format; the seam work always runs on an 8-bit grey image, which for
// NV12 and YUV420P is the luma plane the caller passes first, so those two
// only choose their template blender. BGR converts colour to grey itself.
//
// Frames of NV12 and YUV420P go in and come out as lists of planes (Y, UV of
// two channels / Y, U, V), the panorama planes allocated by the caller.
#pragma once

#include <memory>

#include "SeamlessBlender/SeamlessBlenderImpl.h"
#include "TemplateBlender/TemplateBlenderBGR.h"
#include "TemplateBlender/TemplateBlenderNV12.h"
#include "TemplateBlender/TemplateBlenderYUV420P.h"

namespace cor {

// The CPU blender whose init builds a template blender of class T.
template <typename T>
class SeamlessBlenderOf : public SeamlessBlenderImpl {
 public:
  // The new template blender replaces the old one, which is released after
  // the swap.
  void createTemplateBlender() override {
    std::shared_ptr<TemplateBlenderImpl> fresh = std::make_shared<T>();
    templateBlender_.swap(fresh);
  }
  // The frame step reads the alphas and the line-to-sphere map in the blend
  // zone alone: they are not kept whole (about 265 MiB at 5760 x 2880).
  bool keepsWholeSeamMaps() const override { return false; }
};

class SeamlessBlenderBGR : public SeamlessBlenderOf<TemplateBlenderBGR> {
 public:
  ~SeamlessBlenderBGR() override;
  // Still image: grey from BGR or BGRA (a grey image is taken as it is), the
  // seam update, and one line on standard output with the time it took.
  // 0, or −1 when the seam update did not run (empty or unusable input).
  int setImage(cv::InputArray images) override;
  // Video frame: grey by channel count (3 or 4 converted, 1 taken as it is)
  // and the seam update with the frame flag. 0, or −1 as above.
  int setFrame(cv::InputArray images) override;
  using SeamlessBlenderImpl::setFrame;
  using SeamlessBlenderImpl::setImage;

 private:
  int seamFromColour(cv::InputArray images, bool frame);
  cv::Mat grey_;
};

class SeamlessBlenderNV12 : public SeamlessBlenderOf<TemplateBlenderNV12> {
 public:
  ~SeamlessBlenderNV12() override;
};

class SeamlessBlenderYUV420P : public SeamlessBlenderOf<TemplateBlenderYUV420P> {
 public:
  ~SeamlessBlenderYUV420P() override;
};

}  // namespace cor
