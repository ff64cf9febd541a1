// The single-image HDR: brightens one photo or video frame from its own
// content. open() chooses a back end for a compute type and an algorithm
// version; the first frame sets it up for its size, and every later frame
// must have that size and the same media kind (video or image). No exception
// leaves the processing operations: it comes back as -4 with its text.
//
//   rir::singleImageHdr hdr;
//   if (hdr.open(rir::kComputeAuto, rir::singleImageHdr::V2).ok()) {
//     hdr.setPixelFormat(rir::kPixelBGRA32);
//     rir::Status s = hdr.hdrVideoFrame(frame, out);   // per frame
//   }
//
// One thread drives a facade at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "rir/gpu_mem.h"
#include "rir/ocl_session.h"
#include "rir/status.h"

namespace rir {

class singleImageHdrBase;

class singleImageHdr {
 public:
  enum AlgVer : int32_t { V1 = 1, V2 = 2 };
  enum EffectLevel : int32_t { kNormal = 0, kSoft = 1 };

  // The compute types auto resolves to for a version, best first: only back
  // ends built into the program whose device answers; always ends with cpu.
  static std::vector<ComputeType> GetComputeTypes(AlgVer version);

  // Builds the back end for type (auto: the first of GetComputeTypes). A
  // type without a back end for the version gives -3 and leaves the facade as
  // it was; a successful open starts over (not yet set up, no media kind).
  Status open(ComputeType type, AlgVer version);

  // Weight of the detail-boosted grey in the first version (0.3). Not open:
  // nothing.
  void setDetailBlend(float weight);
  // 2 BGR24, 3 BGRA32, 4 YUV420. Not open: -11.
  Status setPixelFormat(int format);
  // 0 normal, 1 soft, stored as given. Not open: nothing.
  void setEffectLevel(int level);
  // Skin protection, before the first frame. Not open: -11.
  Status SetEnableSkin(bool enable);
  // The caller's OpenGL context, for an OpenCL back end sharing it.
  void setGlContext(oclGlShareInfo info);

  Status hdrImage(const cv::Mat& src, cv::Mat& dst);
  Status hdrImage(const GpuMem& src, const GpuMem& dst);
  Status hdrVideoFrame(const cv::Mat& src, cv::Mat& dst);
  Status hdrVideoFrame(const GpuMem& src, const GpuMem& dst);
  // One or two shared sources and the destination (CUDA and Vulkan only).
  Status SetSharedResource(const std::vector<GpuMem>& src_frame, const GpuMem& dst);
  Status UpdateSharedResource(bool flag);

  // The compute type the last successful open resolved to (0 before).
  ComputeType computeType() const { return computeType_; }
  AlgVer algVersion() const { return algVersion_; }
  bool isOpen() const { return hdr_ != nullptr; }

 private:
  friend struct singleImageHdrInspector;  // tests

  enum MediaType : int32_t { kNoMedia = 0, kVideo = 1, kImage = 2 };
  Status matFrame(const cv::Mat& src, cv::Mat& dst, int32_t media, const char* changeText);
  Status gpuFrame(const GpuMem& src, const GpuMem& dst, int32_t media, const char* changeText);

  std::shared_ptr<singleImageHdrBase> hdr_;
  bool inited_ = false;
  int32_t mediaType_ = kNoMedia;
  ComputeType computeType_ = kComputeAuto;
  AlgVer algVersion_ = V1;
};

}  // namespace rir
