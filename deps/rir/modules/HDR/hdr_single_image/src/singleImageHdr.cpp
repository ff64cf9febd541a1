/*
 * Puts one interface in front of the HDR back ends: it chooses one, sets it up on first use and
 * checks each call before passing it on. open creates the back end and clears the session state;
 * the first frame or shared update then calls its init. inited_ and mediaType_ carry that state,
 * so frame size and media kind stay fixed until open is called again. The frame and shared calls
 * run inside guarded, which turns exceptions into a Status.
 */
#include "hdr_single_image/singleImageHdr.h"

#include <exception>
#include <string>

#include "hdr_single_image/singleImageHdrBase.h"
#include "llog/llog.h"
#include "rir/gpu_availability.h"
#include "singleImageHdrBackends.h"
#if COR_HDR_OPENCL
#include "singleImageHdrCl.h"
#endif

namespace rir {

namespace {

Status notOpen() {
  LLOG(VERBOSE) << "please open first";
  return Status(kUninited, "not open");
}

// Runs body; an exception comes back as -4 with its text.
template <class Body>
Status guarded(const Body& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    LLOG(VERBOSE) << "exception:" << e.what();
    return Status(kException, e.what());
  } catch (...) {
    LLOG(VERBOSE) << "exception:unknown";
    return Status(kException, "unknown");
  }
}

// Shared images are accepted for these two types; SetSharedResource and UpdateSharedResource
// refuse the others.
bool sharedKind(ComputeType type) { return type == kComputeCuda || type == kComputeVulkan; }

}  // namespace

std::vector<ComputeType> singleImageHdr::GetComputeTypes(AlgVer version) {
  // Each version has its own list name, because rows marked firstVersionOnly are left out for
  // versions other than V1.
  const std::vector<int32_t> ordered =
      KeptAutomaticList("single_image_hdr_" + std::to_string(static_cast<int32_t>(version)), [version] {
        std::vector<int32_t> types;
        for (const hdr::BackendEntry& e : hdr::Backends()) {
          // The CPU is skipped here and appended after the loop, so the list has an entry even
          // when no GPU back end is available. open relies on that when it calls front().
          if (e.type == kComputeCpu) continue;
          if (e.firstVersionOnly && version != V1) continue;
          if (e.available()) types.push_back(e.type);
        }
        types.push_back(kComputeCpu);
        return HostFirstOnSoftwareDevices(types, "single image hdr");
      });
  std::vector<ComputeType> types;
  for (int32_t t : ordered) types.push_back(static_cast<ComputeType>(t));
  return types;
}

Status singleImageHdr::open(ComputeType type, AlgVer version) {
  const ComputeType resolved = type == kComputeAuto ? GetComputeTypes(version).front() : type;
  LLOG(INFO) << "single image hdr compute type:" << ComputeTypeName(resolved)
             << " Alg version:" << static_cast<int32_t>(version);
  // Built in a local first: when the type or version is not supported, the back end already open
  // stays in use.
  std::shared_ptr<singleImageHdrBase> made;
  if (const hdr::BackendEntry* e = hdr::FindBackend(resolved)) {
    if (!e->firstVersionOnly || version == V1) made = e->make(version);
  }
  if (!made) return Status(kUnsupport);
  // A new back end starts over: it has not been set up for any frame yet.
  hdr_ = std::move(made);
  inited_ = false;
  mediaType_ = kNoMedia;
  computeType_ = resolved;
  algVersion_ = version;
  return Status(kOk);
}

// Weight 1 gives the detail image alone and 0 the fused image alone, see blendDetail. The V2 steps
// in enhancedGrayV2FromGray do not use it. Like the other settings it is stored in the back end,
// so it has to be set again after open.
void singleImageHdr::setDetailBlend(float weight) {
  if (hdr_) hdr_->detailBlend_ = weight;
}

Status singleImageHdr::setPixelFormat(int format) {
  if (!hdr_) return Status(kUninited);
  return hdr_->setPixelFormat(format);
}

void singleImageHdr::setEffectLevel(int level) {
  if (!hdr_) return;
  hdr_->effectLevel_ = level;
  LLOG(INFO) << "set effect level:" << EffectLevelName(level);
}

Status singleImageHdr::SetEnableSkin(bool enable) {
  if (!hdr_) return Status(kUninited);
  return hdr_->SetEnableSkin(enable);
}

void singleImageHdr::setGlContext(oclGlShareInfo info) {
  // Only the OpenCL back end shares the caller's OpenGL context, from its
  // next set-up on.
  if (!hdr_ || computeType_ != kComputeOpenCL) return;
#if COR_HDR_OPENCL
  if (auto* cl = dynamic_cast<singleImageHdrCl*>(hdr_.get())) cl->setGlContext(info);
#else
  (void)info;
#endif
}

Status singleImageHdr::matFrame(const cv::Mat& src, cv::Mat& dst, int32_t media, const char* changeText) {
  if (!hdr_) return notOpen();
  // A YUV420 frame stores its chroma rows below the luma, so a Mat of 1620 rows holds an image of
  // 1080.
  auto frameHeight = [&] { return hdr_->pixelFormat_ == kPixelYUV420 ? src.rows * 2 / 3 : src.rows; };
  if (!inited_) {
    // The first frame supplies the size for init, so an empty one cannot start a session.
    if (src.empty()) return Status(kEof);
    Status s = hdr_->init(src.cols, frameHeight());
    if (!s.ok()) return s;
    inited_ = true;
    mediaType_ = media;
  }
  // An empty frame passes this check because it is the flush request of a video stream.
  if (!src.empty() && (src.cols != hdr_->width_ || frameHeight() != hdr_->height_)) {
    return Status(kInvalidParam, "input size change");
  }
  if (mediaType_ != media) return Status(kInvalidParam, changeText);
  return media == kVideo ? hdr_->hdrVideoFrame(src, dst) : hdr_->hdrImage(src, dst);
}

Status singleImageHdr::gpuFrame(const GpuMem& src, const GpuMem& dst, int32_t media, const char* changeText) {
  if (!hdr_) return notOpen();
  // Remembered so that the state can be put back below when the back end turns out not to support
  // GPU memory.
  const bool wasInited = inited_;
  const int32_t wasMedia = mediaType_;
  if (!inited_) {
    // Without this check a back end that inherits the GpuMem hdrImage of the base class would
    // answer kOk and leave dst untouched.
    if (media == kImage && computeType_ != kComputeOpenCL) {
      return Status(kInvalidParam, "computeType is invalid");
    }
    Status s = hdr_->init(src, dst);
    if (!s.ok()) return s;
    inited_ = true;
    mediaType_ = media;
  }
  if (mediaType_ != media) return Status(kInvalidParam, changeText);
  Status s = media == kVideo ? hdr_->hdrVideoFrame(src, dst) : hdr_->hdrImage(src, dst);
  // The base class accepts init with GpuMem without setting anything up, then refuses the video
  // frame. Undoing the state lets a later Mat frame run the real init.
  if (s.code == kUnsupport) {
    // A back end that cannot work on GPU memory was not set up by this call.
    inited_ = wasInited;
    mediaType_ = wasMedia;
  }
  return s;
}

Status singleImageHdr::hdrImage(const cv::Mat& src, cv::Mat& dst) {
  return guarded([&] { return matFrame(src, dst, kImage, "image media type change"); });
}

Status singleImageHdr::hdrVideoFrame(const cv::Mat& src, cv::Mat& dst) {
  return guarded([&] { return matFrame(src, dst, kVideo, "video media type change"); });
}

Status singleImageHdr::hdrImage(const GpuMem& src, const GpuMem& dst) {
  return guarded([&] { return gpuFrame(src, dst, kImage, "image media type change"); });
}

Status singleImageHdr::hdrVideoFrame(const GpuMem& src, const GpuMem& dst) {
  return guarded([&] { return gpuFrame(src, dst, kVideo, "video media type change"); });
}

Status singleImageHdr::SetSharedResource(const std::vector<GpuMem>& src_frame, const GpuMem& dst) {
  return guarded([&]() -> Status {
    if (!sharedKind(computeType_)) return Status(kInvalidParam);
    if (!hdr_) return notOpen();
    // CUDA takes shared images before set-up, while Vulkan may also exchange them afterwards if
    // the sources keep the frame size.
    if (inited_ && computeType_ == kComputeCuda) {
      return Status(kException, "SetSharedResource must before init.");
    }
    if (src_frame.size() != 1 && src_frame.size() != 2) {
      LLOG(VERBOSE) << "src_frame size must be 1 or 2.";
      return Status(kInvalidParam);
    }
    if (inited_ && computeType_ == kComputeVulkan) {
      for (const GpuMem& m : src_frame) {
        if (static_cast<int32_t>(m.Width()) != hdr_->width_ || static_cast<int32_t>(m.Height()) != hdr_->height_) {
          return Status(kInvalidParam, "input size change");
        }
      }
    }
    Status s = hdr_->SetSharedResource(src_frame, dst);
    if (!s.ok()) return s;
    return Status(kOk);
  });
}

Status singleImageHdr::UpdateSharedResource(bool flag) {
  return guarded([&]() -> Status {
    if (!sharedKind(computeType_)) return Status(kInvalidParam, "computeType is invalid");
    if (!hdr_) return notOpen();
    if (!inited_) {
      // The size is unknown here: in shared mode SingleImageHdrVulkanV2 uses the size stored by
      // SetSharedResource, and without that call it refuses 0 x 0. mediaType_ stays kNoMedia, so
      // ordinary frames are refused after this set-up.
      Status s = hdr_->init(0, 0);
      if (!s.ok()) return s;
      inited_ = true;
    }
    return hdr_->UpdateSharedResouce(flag);
  });
}

}  // namespace rir
