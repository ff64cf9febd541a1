// The CPU back end with its steps and work images in reach, for the tests
// and the benchmarks, and a look inside the facade.
#pragma once

#include <memory>

#include "hdr_single_image/singleImageHdr.h"
#include "singleImageHdrCpu.h"

namespace rir {

// Adds no state or behaviour: the using-declarations make inherited members public, so a test runs
// the back end's real code. It can fill work images such as grayLevels_, call a single step and
// read the result without a whole frame. The constructors are inherited too, so HdrCpuProbe(2)
// picks the second version. A member renamed in the base classes has to be renamed here.
class HdrCpuProbe : public singleImageHdrCpu {
 public:
  using singleImageHdrCpu::singleImageHdrCpu;
  using singleImageHdrBase::attenuateSkinWeights;
  using singleImageHdrBase::blendDetail;
  using singleImageHdrBase::calcEnhancedGray;
  using singleImageHdrBase::calcSkinConfidence;
  using singleImageHdrBase::computeFuseWeights;
  using singleImageHdrBase::detailBoost;
  using singleImageHdrBase::fromBgra;
  using singleImageHdrBase::fuseLevels;
  using singleImageHdrBase::initV2Tables;
  using singleImageHdrBase::normalizeFused;
  using singleImageHdrBase::toBgraAndGray;
  using singleImageHdrCpu::applyEnhance;
  using singleImageHdrCpu::applyEnhanceFused;
  using singleImageHdrCpu::applyEnhanceV2;
  using singleImageHdrCpu::calcEnhancedGrayV2;
  using singleImageHdrCpu::calcReflect;
  using singleImageHdrCpu::clampDarkGray;
  using singleImageHdrCpu::colourTarget;

  using singleImageHdrBase::bgraFull_;
  using singleImageHdrBase::brightenLut_;
  using singleImageHdrBase::channelGainTable_;
  using singleImageHdrBase::detailBlend_;
  using singleImageHdrBase::effectLevel_;
  using singleImageHdrBase::effectWeight_;
  using singleImageHdrBase::enableSkin_;
  using singleImageHdrBase::enhancedLum_;
  using singleImageHdrBase::fuseWeights_;
  using singleImageHdrBase::gfBase_;
  using singleImageHdrBase::grayLevels_;
  using singleImageHdrBase::height_;
  using singleImageHdrBase::pixelFormat_;
  using singleImageHdrBase::skinConf_;
  using singleImageHdrBase::smallHeight_;
  using singleImageHdrBase::smallWidth_;
  using singleImageHdrBase::wellExposedLuts_;
  using singleImageHdrBase::width_;
  using singleImageHdrCpu::bgraRatio_;
};

// Read-only view of a facade and its back end. It derives from neither class, so it compiles only
// while both give it access to these members.
struct singleImageHdrInspector {
  // A borrowed pointer: the facade keeps ownership, and the result is null while it holds no back
  // end.
  static const singleImageHdrBase* backend(const singleImageHdr& h) { return h.hdr_.get(); }
  static bool inited(const singleImageHdr& h) { return h.inited_; }
  static int32_t mediaType(const singleImageHdr& h) { return h.mediaType_; }
  // This and the getters below dereference hdr_ unchecked, so call them only when backend() is not
  // null.
  static int32_t effectLevel(const singleImageHdr& h) { return h.hdr_->effectLevel_; }
  static float detailBlend(const singleImageHdr& h) { return h.hdr_->detailBlend_; }
  static int32_t width(const singleImageHdr& h) { return h.hdr_->width_; }
  static int32_t height(const singleImageHdr& h) { return h.hdr_->height_; }
};

}  // namespace rir
