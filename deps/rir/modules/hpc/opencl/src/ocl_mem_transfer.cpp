// Host transfers of rir::oclMem: cv::Mat images and byte blocks.

#include <cstdlib>
#include <cstring>

#include "llog/llog.h"
#include "ocl_mem_formats.h"
#include "rir/ocl_mem.h"

namespace rir {

namespace {

const size_t kOrigin[3] = {0, 0, 0};

// Copies `pixels` pixels of `from` bytes each into slots of `to` bytes each
// (spreading), or the other way round (gathering, to < from).
void RepackPixels(const uint8_t* src, size_t srcPixelBytes, uint8_t* dst, size_t dstPixelBytes,
                  size_t pixels) {
  const size_t n = srcPixelBytes < dstPixelBytes ? srcPixelBytes : dstPixelBytes;
  for (size_t i = 0; i < pixels; ++i) {
    std::memcpy(dst + i * dstPixelBytes, src + i * srcPixelBytes, n);
  }
}

}  // namespace

int oclMem::hostType() const {
  const ocl_formats::CreationType* info = ocl_formats::FindCreationType(dataType);
  if (!info || hostChannels < 1 || hostChannels > CV_CN_MAX) return -1;
  return CV_MAKETYPE(info->depth, hostChannels);
}

int oclMem::textureType(int channelCount) const {
  const int depth = ocl_formats::StoredDepth(dataType);
  if (depth < 0 || channelCount < 1 || channelCount > CV_CN_MAX) return -1;
  return CV_MAKETYPE(depth, channelCount);
}

bool oclMem::mapped() const {
  return !(session->device->fineGrainSvm || session->device->hostImport);
}

// A host image must be a continuous height x width matrix holding exactly
// width x hostChannels x elemSize bytes per row.
int32_t oclMem::checkHostImage(const cv::Mat& m, const char* op) const {
  const size_t rowBytes = size_t(width) * hostChannels * elemSize;
  const bool fits = m.data && m.isContinuous() && m.dims == 2 && m.rows == height &&
                    m.cols == width && rowBytes > 0 && m.elemSize() * size_t(m.cols) == rowBytes;
  if (!fits) {
    LogMessage(LLOG_FILE, op, __LINE__, LLOG_ERROR).stream()
        << "Inconsistent size" << " error:" << -1;
    return -1;
  }
  return 0;
}

int32_t oclMem::uploadImg(const cv::Mat& src) {
  const int required = hostType();
  if (required >= 0 && src.type() != required) {
    LLOG(ERROR) << "Inconsistent types" << " error:" << -1;
    return -1;
  }
  if (allocType == kDeviceImage) return uploadDeviceImg(src);
  if (allocType == kSvmImage) return uploadSvmImg(src);
  LLOG(ERROR) << "allocType error!" << " error:" << -1;
  return -1;
}

int32_t oclMem::downloadImg(cv::Mat& dst) {
  const int required = hostType();
  if (required >= 0 && (allocType == kDeviceImage || allocType == kSvmImage)) {
    dst.create(height, width, required);
  }
  if (allocType == kDeviceImage) return downloadDeviceImg(dst);
  if (allocType == kSvmImage) return downloadSvmImg(dst);
  LLOG(ERROR) << "allocType error!" << " error:" << -1;
  return -1;
}

int32_t oclMem::deviceImageTransfer(uint8_t* host, bool write) {
  const size_t region[3] = {size_t(width), size_t(height), 1};
  const auto enqueue = [&](void* data) {
    return write ? clEnqueueWriteImage(session->queue, image, CL_TRUE, kOrigin, region, 0, 0, data,
                                       0, nullptr, nullptr)
                 : clEnqueueReadImage(session->queue, image, CL_TRUE, kOrigin, region, 0, 0, data,
                                      0, nullptr, nullptr);
  };
  const char* failure = write ? "clEnqueueWriteImage err!" : "clEnqueueReadImage err!";
  cl_int err;
  if (channels == hostChannels) {
    err = enqueue(host);
  } else {
    // Three host channels live in four-channel pixels.
    const size_t pixel = size_t(channels) * elemSize;
    const size_t hostPixel = size_t(hostChannels) * elemSize;
    const size_t pixels = size_t(width) * height;
    uint8_t* staging = static_cast<uint8_t*>(std::malloc(pixels * pixel));
    if (!staging) {
      LLOG(ERROR) << failure << " error:" << CL_OUT_OF_HOST_MEMORY;
      return CL_OUT_OF_HOST_MEMORY;
    }
    if (write) RepackPixels(host, hostPixel, staging, pixel, pixels);
    err = enqueue(staging);
    if (!write && err == CL_SUCCESS) RepackPixels(staging, pixel, host, hostPixel, pixels);
    std::free(staging);
  }
  if (err != CL_SUCCESS) {
    LLOG(ERROR) << failure << " error:" << err;
    return err;
  }
  return 0;
}

int32_t oclMem::mapSvm(cl_map_flags mapFlags) const {
  const cl_int err = clEnqueueSVMMap(session->queue, CL_TRUE, mapFlags, svmPtr, size_t(size), 0,
                                     nullptr, nullptr);
  if (err != CL_SUCCESS) LLOG(ERROR) << "clEnqueueSVMMap error!" << " error:" << err;
  return err;
}

// Enqueued, not waited for: later work on the in-order queue runs after it.
int32_t oclMem::unmapSvm() const {
  const cl_int err = clEnqueueSVMUnmap(session->queue, svmPtr, 0, nullptr, nullptr);
  if (err != CL_SUCCESS) LLOG(ERROR) << "clEnqueueSVMUnmap error" << " error:" << err;
  return err;
}

int32_t oclMem::svmImageTransfer(uint8_t* host, bool write) {
  const bool map = mapped();
  if (map) {
    const int32_t err = mapSvm(write ? CL_MAP_WRITE : CL_MAP_READ);
    if (err != CL_SUCCESS) return err;
  }
  const size_t pixel = size_t(channels) * elemSize;
  const size_t hostPixel = size_t(hostChannels) * elemSize;
  const size_t hostRow = size_t(width) * hostPixel;
  for (int32_t r = 0; r < height; ++r) {
    uint8_t* row = static_cast<uint8_t*>(svmPtr) + size_t(r) * rowPitch;
    uint8_t* hostRowStart = host + size_t(r) * hostRow;
    if (channels == hostChannels) {
      std::memcpy(write ? row : hostRowStart, write ? hostRowStart : row, hostRow);
    } else if (write) {
      RepackPixels(hostRowStart, hostPixel, row, pixel, size_t(width));
    } else {
      RepackPixels(row, pixel, hostRowStart, hostPixel, size_t(width));
    }
  }
  return map ? unmapSvm() : 0;
}

int32_t oclMem::uploadDeviceImg(const cv::Mat& src) {
  if (checkHostImage(src, "rir::oclMem::uploadDeviceImg") != 0) return -1;
  return deviceImageTransfer(src.data, true);
}

int32_t oclMem::downloadDeviceImg(cv::Mat& dst) {
  if (checkHostImage(dst, "rir::oclMem::downloadDeviceImg") != 0) return -1;
  return deviceImageTransfer(dst.data, false);
}

int32_t oclMem::uploadSvmImg(const cv::Mat& src) {
  if (checkHostImage(src, "rir::oclMem::uploadSvmImg") != 0) return -1;
  return svmImageTransfer(src.data, true);
}

int32_t oclMem::downloadSvmImg(cv::Mat& dst) {
  if (checkHostImage(dst, "rir::oclMem::downloadSvmImg") != 0) return -1;
  return svmImageTransfer(dst.data, false);
}

namespace {
// A block transfer longer than the buffer is refused.
bool LengthFits(size_t length, int32_t size, const char* op) {
  if (length > static_cast<size_t>(size)) {
    LogMessage(LLOG_FILE, op, __LINE__, LLOG_ERROR).stream()
        << "length is larger than the buffer! length:" << length << " size:" << size
        << " error:" << -1;
    return false;
  }
  return true;
}
}  // namespace

int32_t oclMem::uploadBuffer(const void* src, size_t length) {
  if (allocType == kDeviceBuffer) return uploadDeviceBuf(src, length);
  if (allocType == kSvmBuffer) {
    if (!LengthFits(length, size, "rir::oclMem::uploadBuffer")) return -1;
    std::memcpy(svmPtr, src, length);
    return 0;
  }
  LLOG(ERROR) << "allocType error!" << " error:" << -1;
  return -1;
}

int32_t oclMem::downloadBuffer(void* dst, size_t length) {
  if (allocType == kDeviceBuffer) return downloadDeviceBuf(dst, length);
  if (allocType == kSvmBuffer) {
    if (!LengthFits(length, size, "rir::oclMem::downloadBuffer")) return -1;
    std::memcpy(dst, svmPtr, length);
    return 0;
  }
  LLOG(ERROR) << "allocType error!" << " error:" << -1;
  return -1;
}

int32_t oclMem::uploadDeviceBuf(const void* src, size_t length) {
  if (!LengthFits(length, size, "rir::oclMem::uploadDeviceBuf")) return -1;
  const cl_int err = clEnqueueWriteBuffer(session->queue, buffer, CL_TRUE, 0, length, src, 0,
                                          nullptr, nullptr);
  if (err != CL_SUCCESS) {
    LLOG(ERROR) << "clEnqueueWriteBuffer error!" << " error:" << err;
    return err;
  }
  return 0;
}

// Reads `length` bytes: the destination is never written past what the
// caller said it holds.
int32_t oclMem::downloadDeviceBuf(void* dst, size_t length) {
  if (!LengthFits(length, size, "rir::oclMem::downloadDeviceBuf")) return -1;
  const cl_int err = clEnqueueReadBuffer(session->queue, buffer, CL_TRUE, 0, length, dst, 0,
                                         nullptr, nullptr);
  if (err != CL_SUCCESS) {
    LLOG(ERROR) << "clEnqueueReadBuffer error!" << " error:" << err;
    return err;
  }
  return 0;
}

int32_t oclMem::dumpSingleDeviceImg(void** block) const {
  const size_t bytes = size_t(width) * height * channels * elemSize;
  void* data = std::malloc(bytes ? bytes : 1);
  if (!data) {
    LLOG(ERROR) << "clEnqueueReadImage err!" << " error:" << CL_OUT_OF_HOST_MEMORY;
    return CL_OUT_OF_HOST_MEMORY;
  }
  const size_t region[3] = {size_t(width), size_t(height), 1};
  const cl_int err = clEnqueueReadImage(session->queue, image, CL_TRUE, kOrigin, region, 0, 0,
                                        data, 0, nullptr, nullptr);
  if (err != CL_SUCCESS) {
    std::free(data);
    LLOG(ERROR) << "clEnqueueReadImage err!" << " error:" << err;
    return err;
  }
  *block = data;
  return 0;
}

int32_t oclMem::downloadTexture(cv::Mat& dst) {
  if (allocType == kDeviceImage) return downloadDeviceTexture(dst);
  if (allocType == kSvmImage) return downloadSvmTexture(dst);
  return -1;
}

int32_t oclMem::downloadDeviceTexture(cv::Mat& dst) {
  const int type = textureType(channels);
  if (type < 0 || elemSize == 0) {
    LLOG(ERROR) << "dataType is illegal! dataType:" << static_cast<uint32_t>(dataType);
    return -1;
  }
  void* block = nullptr;
  const int32_t dumped = dumpSingleDeviceImg(&block);
  if (dumped != 0) {
    LLOG(ERROR) << "dumpSingleDeviceImg err!" << " error:" << dumped;
    return dumped;
  }
  dst.create(height, width, type);
  std::memcpy(dst.data, block, size_t(width) * height * channels * elemSize);
  std::free(block);
  return 0;
}

int32_t oclMem::downloadSvmTexture(cv::Mat& dst) {
  const int type = textureType(channels);
  if (type < 0 || elemSize == 0) {
    LLOG(ERROR) << "dataType is illegal! dataType:" << static_cast<uint32_t>(dataType);
    return -1;
  }
  dst.create(height, width, type);
  const bool map = mapped();
  // The read-back maps for writing, as the back ends' shared images expect.
  if (map) {
    const int32_t err = mapSvm(CL_MAP_WRITE);
    if (err != CL_SUCCESS) return err;
  }
  const size_t rowBytes = size_t(width) * elemSize * channels;
  for (int32_t r = 0; r < height; ++r) {
    std::memcpy(dst.ptr(r), static_cast<const uint8_t*>(svmPtr) + size_t(r) * rowPitch, rowBytes);
  }
  return map ? unmapSvm() : 0;
}

namespace {
// The three planes must be single-channel images of one geometry and type.
bool PlanesMatch(const oclMem* planes) {
  for (int k = 0; k < 3; ++k) {
    const oclMem& p = planes[k];
    if (p.channels != 1 || p.width != planes[0].width || p.height != planes[0].height ||
        p.dataType != planes[0].dataType || p.elemSize != planes[0].elemSize ||
        p.rowPitch != planes[0].rowPitch || p.allocType != planes[0].allocType ||
        p.elemSize == 0) {
      LLOG(ERROR) << "planes are inconsistent!" << " error:" << -1;
      return false;
    }
  }
  return true;
}

void Interleave(const uint8_t* const rows[3], uint8_t* dst, int32_t width, size_t elem) {
  for (int32_t x = 0; x < width; ++x) {
    for (int k = 0; k < 3; ++k) std::memcpy(dst + (size_t(x) * 3 + k) * elem, rows[k] + x * elem, elem);
  }
}
}  // namespace

int32_t oclMem::downloadTexture(const oclMem* planes, cv::Mat& dst) {
  if (planes[0].allocType == kDeviceImage) return downloadDeviceTexture(planes, dst);
  if (planes[0].allocType == kSvmImage) return downloadSvmTexture(planes, dst);
  return -1;
}

int32_t oclMem::downloadDeviceTexture(const oclMem* planes, cv::Mat& dst) {
  if (!PlanesMatch(planes)) return -1;
  const int type = planes[0].textureType(3);
  if (type < 0) return -1;
  void* blocks[3] = {nullptr, nullptr, nullptr};
  int32_t any = 0;
  for (int k = 0; k < 3; ++k) any |= planes[k].dumpSingleDeviceImg(&blocks[k]);
  if (any != 0) {
    for (void* b : blocks) std::free(b);
    LLOG(ERROR) << "dumpSingleDeviceImg err!" << " error:" << any;
    return any;
  }
  const oclMem& p = planes[0];
  dst.create(p.height, p.width, type);
  const size_t rowBytes = size_t(p.width) * p.elemSize;
  for (int32_t y = 0; y < p.height; ++y) {
    const uint8_t* rows[3];
    for (int k = 0; k < 3; ++k) rows[k] = static_cast<const uint8_t*>(blocks[k]) + y * rowBytes;
    Interleave(rows, dst.ptr(y), p.width, size_t(p.elemSize));
  }
  for (void* b : blocks) std::free(b);
  return 0;
}

int32_t oclMem::downloadSvmTexture(const oclMem* planes, cv::Mat& dst) {
  if (!PlanesMatch(planes)) return -1;
  const int type = planes[0].textureType(3);
  if (type < 0) return -1;
  const oclMem& p = planes[0];
  dst.create(p.height, p.width, type);
  for (int k = 0; k < 3; ++k) {
    if (!planes[k].mapped()) continue;
    const int32_t err = planes[k].mapSvm(CL_MAP_WRITE);
    if (err != CL_SUCCESS) return err;
  }
  for (int32_t y = 0; y < p.height; ++y) {
    const uint8_t* rows[3];
    for (int k = 0; k < 3; ++k) {
      rows[k] = static_cast<const uint8_t*>(planes[k].svmPtr) + size_t(y) * planes[k].rowPitch;
    }
    Interleave(rows, dst.ptr(y), p.width, size_t(p.elemSize));
  }
  for (int k = 0; k < 3; ++k) {
    if (!planes[k].mapped()) continue;
    const int32_t err = planes[k].unmapSvm();
    if (err != CL_SUCCESS) return err;
  }
  return 0;
}

}  // namespace rir
