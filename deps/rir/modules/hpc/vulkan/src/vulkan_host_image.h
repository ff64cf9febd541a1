// What the transfers need of a host image, and the checks that keep every copy
// inside both the host image and the device memory.
#pragma once

#include <cstdint>
#include <string>

#include <opencv2/core/mat.hpp>

#include "llog/llog.h"
#include "rir/status.h"

namespace rir::vulkan_internal {

struct HostImage {
  uint8_t* data = nullptr;
  uint64_t rows = 0;
  uint64_t cols = 0;
  uint64_t elem_size = 0;     // bytes per pixel
  uint64_t channel_size = 0;  // bytes per channel of the depth
  uint64_t bytes() const { return rows * cols * elem_size; }
};

inline HostImage Describe(const cv::Mat& image) {
  HostImage host;
  host.data = image.data;
  host.rows = image.dims == 2 ? static_cast<uint64_t>(image.rows) : 0;
  host.cols = image.dims == 2 ? static_cast<uint64_t>(image.cols) : 0;
  host.elem_size = image.dims > 0 ? image.step[image.dims - 1] : 0;
  host.channel_size = image.elemSize1();
  return host;
}

inline rir::Status SizeFailure(const char* file, const char* function, int line, const std::string& text) {
  LogMessage(file, function, line, LLOG_ERROR).stream() << text;
  return rir::Status(rir::kInvalidParam, text);
}

// A host image the transfers can use: data, two dimensions, continuous rows.
inline bool UsableHostImage(const cv::Mat& image) {
  return image.data != nullptr && image.dims == 2 && image.isContinuous();
}

// Whether a pixel of e bytes fits channel k of a four-channel pixel of c-byte channels.
inline bool ChannelFits(const HostImage& host, int32_t channel) {
  return channel >= 0 && channel < 4 && host.channel_size > 0 &&
         static_cast<uint64_t>(channel) * host.channel_size + host.elem_size <= 4 * host.channel_size;
}

}  // namespace rir::vulkan_internal

#define RIR_SIZE_FAILURE(text) ::rir::vulkan_internal::SizeFailure(LLOG_FILE, __func__, __LINE__, (text))
