// The OpenCL back end with its images and steps in reach, and the check that
// OpenCL is really the one working (PoCL's device here).
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "hdr_test_access.h"
#include "rir/gpu_availability.h"
#include "rir/ocl_device.h"
#include "singleImageHdrCl.h"

namespace rir {

class HdrClProbe : public singleImageHdrCl {
 public:
  using singleImageHdrBase::bgraFull_;
  using singleImageHdrBase::effectWeight_;
  using singleImageHdrBase::enhancedLum_;
  using singleImageHdrBase::grayLevels_;
  using singleImageHdrBase::skinConf_;
  using singleImageHdrBase::smallHeight_;
  using singleImageHdrBase::smallWidth_;
  using singleImageHdrCl::calcReflectAndEnhanceWithCl;
  using singleImageHdrCl::convertBgra2Gray;
  using singleImageHdrCl::dstImgMem_;
  using singleImageHdrCl::EImgMem_;
  using singleImageHdrCl::getClMemFromGl;
  using singleImageHdrCl::grayImg_;
  using singleImageHdrCl::illuminationImgMem_;
  using singleImageHdrCl::oclSess_;
  using singleImageHdrCl::releaseClMemFromGl;
  using singleImageHdrCl::skinImg_;
  using singleImageHdrCl::srcImgMem_;
  using singleImageHdrCl::threadPool_;
  using singleImageHdrCl::tmpEImgMem_;
  using singleImageHdrCl::tmpIlluminationImgMem_;
  using singleImageHdrCl::tmpImgMem_;
};

}  // namespace rir

namespace hdrcltest {

// The device is PoCL's: OpenCL itself runs the kernels (no fall-back).
inline bool PoclDevice() {
  try {
    if (!rir::IsOpencl2Available()) return false;
    const rir::oclDevice* d = rir::oclDevice::DefaultDevice();
    return d && d->version && std::strstr(d->version, "PoCL") != nullptr;
  } catch (...) {
    return false;
  }
}

}  // namespace hdrcltest

// First in every test (a GoogleTest assertion): a silent CPU fall-back
// must not pass as OpenCL.
#define REQUIRE_POCL() ASSERT_TRUE(hdrcltest::PoclDevice()) << "the OpenCL device is not PoCL's"
