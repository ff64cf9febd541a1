// Device memory of an OpenCL back end: one 2-D image or one buffer, in device
// memory or in shared virtual memory, allocated here or describing a memory
// object made elsewhere, with host transfers for cv::Mat images and byte
// blocks. Every call returns 0 or the code of the failure (logged once).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <opencv2/core.hpp>

#include "rir/ocl_session.h"

namespace rir {

class oclMem {
 public:
  // Kinds (allocType).
  static constexpr int32_t kDeviceImage = 0;
  static constexpr int32_t kSvmImage = 1;
  static constexpr int32_t kDeviceBuffer = 2;
  static constexpr int32_t kSvmBuffer = 3;

  oclMem() = default;
  ~oclMem();
  oclMem(const oclMem&) = delete;
  oclMem& operator=(const oclMem&) = delete;

  // Allocation: kind 0 or 1 images, kind 2 or 3 buffers; -1 for another kind.
  int32_t initImg(int32_t allocType, uint32_t width, uint32_t height, uint32_t channels,
                  int32_t flags, int32_t dataType, std::shared_ptr<oclSession> session);
  int32_t initBuffer(int32_t allocType, uint32_t size, int32_t flags, void* hostPtr,
                     std::shared_ptr<oclSession> session);
  // Describes an existing memory object; releases none of it later.
  int32_t initMem(cl_mem mem, std::shared_ptr<oclSession> session);
  // An image over shared virtual memory when `trySvm` is set and the runtime
  // lays an image over it, otherwise a device image (PoCL, for one, cannot
  // lay an image over a buffer). The first refusal clears `trySvm` with one
  // I line, so a caller's later images go straight to device memory. 0, or
  // the code of the device image's failure.
  int32_t initSvmOrDeviceImg(uint32_t width, uint32_t height, uint32_t channels, int32_t flags,
                             int32_t dataType, std::shared_ptr<oclSession> session, bool& trySvm);

  int32_t createDeviceImg(uint32_t width, uint32_t height, uint32_t channels, int32_t flags,
                          int32_t dataType, std::shared_ptr<oclSession> session);
  int32_t createSvmImg(uint32_t width, uint32_t height, uint32_t channels, int32_t flags,
                       int32_t dataType, std::shared_ptr<oclSession> session);
  int32_t createDeviceBuffer(uint32_t size, int32_t flags, void* hostPtr,
                             std::shared_ptr<oclSession> session);
  int32_t createSvmBuffer(uint32_t size, int32_t flags, std::shared_ptr<oclSession> session);

  int32_t initDeviceImg(cl_mem mem, std::shared_ptr<oclSession> session);
  int32_t initSvmImg(cl_mem mem, std::shared_ptr<oclSession> session);
  int32_t initDeviceBuffer(cl_mem mem, std::shared_ptr<oclSession> session);
  int32_t initSvmBuffer(cl_mem mem, std::shared_ptr<oclSession> session);

  // Transfers. Host images are continuous height x width matrices of the
  // image's host type; anything else is refused before any copy.
  int32_t uploadImg(const cv::Mat& src);
  int32_t downloadImg(cv::Mat& dst);
  // Byte blocks from the buffer's first byte; `length` may not exceed `size`
  // and no more than `length` bytes are ever written to `dst`.
  int32_t uploadBuffer(const void* src, size_t length);
  int32_t downloadBuffer(void* dst, size_t length);

  int32_t uploadDeviceImg(const cv::Mat& src);
  int32_t uploadSvmImg(const cv::Mat& src);
  int32_t downloadDeviceImg(cv::Mat& dst);
  int32_t downloadSvmImg(cv::Mat& dst);
  int32_t uploadDeviceBuf(const void* src, size_t length);
  int32_t downloadDeviceBuf(void* dst, size_t length);

  // Reads a device image into a new malloc'ed block (the caller frees it).
  int32_t dumpSingleDeviceImg(void** block) const;

  // The image exactly as stored (all `channels`), height x width.
  int32_t downloadTexture(cv::Mat& dst);
  int32_t downloadDeviceTexture(cv::Mat& dst);
  int32_t downloadSvmTexture(cv::Mat& dst);
  // Three single-channel planes planes[0..2] interleaved into one 3-channel
  // matrix.
  static int32_t downloadTexture(const oclMem* planes, cv::Mat& dst);
  static int32_t downloadDeviceTexture(const oclMem* planes, cv::Mat& dst);
  static int32_t downloadSvmTexture(const oclMem* planes, cv::Mat& dst);

  // The OpenCV type of host images for this image (-1 when none is defined),
  // and of texture read-backs with `channels` channels.
  int hostType() const;
  int textureType(int channelCount) const;

  std::shared_ptr<oclSession> session;
  void* svmPtr = nullptr;
  cl_mem buffer = nullptr;
  cl_mem image = nullptr;
  int32_t rowPitch = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t size = 0;
  int32_t flags = 0;
  int32_t channels = 0;
  int32_t hostChannels = 0;
  int32_t dataType = 0;
  int32_t allocType = 0;
  int32_t elemSize = 0;
  bool external = false;

 private:
  // Releases what the object owns (not the queue wait) and zeroes it.
  void reset();
  void releaseOwned();
  void zero();
  bool mapped() const;
  int32_t mapSvm(cl_map_flags mapFlags) const;
  int32_t unmapSvm() const;
  int32_t checkHostImage(const cv::Mat& m, const char* op) const;
  // Checks the format and records the layout of an image whose rows are
  // pitchPixels wide; -1 (logged) when refused.
  int32_t recordImage(uint32_t width, uint32_t height, uint32_t channels, int32_t flags,
                      int32_t dataType, uint32_t pitchPixels, bool svm);
  // clCreateImage for the recorded format; resets the object on failure.
  int32_t createImageObject(const cl_image_desc& desc);
  // Whole-image copies between continuous host rows and the image.
  int32_t deviceImageTransfer(uint8_t* host, bool write);
  int32_t svmImageTransfer(uint8_t* host, bool write);
  int32_t describe(cl_mem mem, std::shared_ptr<oclSession> session, bool isImage, bool svm);
};

}  // namespace rir
