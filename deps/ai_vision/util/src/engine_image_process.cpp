// The engine's image pre-processor: packed 8-bit pixels into a float tensor,
// channel order, mean and normal in one pass over the rows (parallel), with a
// vector path for planar tensors beside its scalar twin.
#include <opencv2/core.hpp>
#include <opencv2/core/hal/intrin.hpp>

#include "engine_internal.h"

namespace bva::engine {

int ImageProcess::Channels(ImageFormat format) {
  switch (format) {
    case RGBA:
    case BGRA:
      return 4;
    case RGB:
    case BGR:
      return 3;
    case GRAY:
      return 1;
  }
  // Reached only by a value outside the enumeration; create() takes the 0 as a refusal.
  return 0;
}

namespace {

// Position of red, green and blue (and alpha, -1 without) in a pixel.
void Layout(ImageFormat f, int pos[4]) {
  switch (f) {
    case RGBA: pos[0] = 0; pos[1] = 1; pos[2] = 2; pos[3] = 3; break;
    case RGB: pos[0] = 0; pos[1] = 1; pos[2] = 2; pos[3] = -1; break;
    case BGR: pos[0] = 2; pos[1] = 1; pos[2] = 0; pos[3] = -1; break;
    case BGRA: pos[0] = 2; pos[1] = 1; pos[2] = 0; pos[3] = 3; break;
    case GRAY: pos[0] = 0; pos[1] = 0; pos[2] = 0; pos[3] = -1; break;
  }
}

}  // namespace

ImageProcess::ImageProcess(const Config& config)
    : config_(config), sourceChannels_(Channels(config.sourceFormat)), destChannels_(Channels(config.destFormat)) {
  int src[4], dst[4];
  Layout(config.sourceFormat, src);
  Layout(config.destFormat, dst);
  for (int& m : map_) m = -1;
  // Joins the two layouts colour by colour. For BGR to RGB, red has src 2 and dst 0, so map_[0] =
  // 2, and likewise map_[1] = 1 and map_[2] = 0. RGB to RGBA leaves map_[3] at -1, which the
  // conversion reads as a constant 255.
  for (int k = 0; k < 4; ++k)
    if (dst[k] >= 0) map_[dst[k]] = src[k];
  // With a grey destination the three colours all land on map_[0] and the loop ends with blue
  // there; this makes it the source's green byte instead.
  if (config.destFormat == GRAY) map_[0] = src[1];
}

ImageProcess* ImageProcess::create(const Config& config, const Tensor* /*destination*/) {
  if (ImageProcessFailureRequested()) return nullptr;
  if (Channels(config.sourceFormat) == 0 || Channels(config.destFormat) == 0) return nullptr;
  return new ImageProcess(config);
}

void ImageProcess::destroy(ImageProcess* process) { delete process; }

ErrorCode ImageProcess::convert(const std::uint8_t* source, int width, int height, int stride,
                                Tensor* destination) const {
  return convertImpl(source, width, height, stride, destination, true);
}

ErrorCode ImageProcess::convertScalar(const std::uint8_t* source, int width, int height, int stride,
                                      Tensor* destination) const {
  return convertImpl(source, width, height, stride, destination, false);
}

ErrorCode ImageProcess::convertImpl(const std::uint8_t* source, int width, int height, int stride,
                                    Tensor* destination, bool vector) const {
  if (!source || !destination || width <= 0 || height <= 0) return INVALID_INPUT;
  if (destination->kind() != ElementKind::Float32 || destination->dimensions() != 4) return INVALID_INPUT;
  // Logical extents are N, C, H, W in either memory order, so one check serves both NCHW and NHWC.
  // It comes before the NC4HW4 test, so a packed tensor of the wrong extents gives INVALID_INPUT,
  // not NOT_SUPPORTED.
  const std::vector<int> logical = destination->logicalShape();
  if (logical[0] != 1 || logical[1] != destChannels_ || logical[2] != height || logical[3] != width)
    return INVALID_INPUT;
  const DimensionType type = destination->getDimensionType();
  if (type == NC4HW4) return NOT_SUPPORTED;
  // A positive stride is used as given and must count any row padding; otherwise rows are packed,
  // for example 416 * 3 = 1248 bytes for BGR.
  const std::size_t rowBytes = stride > 0 ? static_cast<std::size_t>(stride)
                                          : static_cast<std::size_t>(width) * sourceChannels_;
  float* out = destination->host<float>();
  const std::size_t plane = static_cast<std::size_t>(width) * height;
  const int sc = sourceChannels_;
  const int dc = destChannels_;
  const int* map = map_;
  const float* mean = config_.mean;
  const float* normal = config_.normal;

  // Each row writes only its own stretch of the tensor, so the stripes need no locking.
  cv::parallel_for_(cv::Range(0, height), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      const std::uint8_t* s = source + rowBytes * static_cast<std::size_t>(y);
      int x = 0;
      if (type == NHWC) {
        float* o = out + static_cast<std::size_t>(y) * width * dc;
        for (; x < width; ++x)
          for (int c = 0; c < dc; ++c) {
            // The filled-in alpha of 255 still goes through mean[c] and normal[c], like a colour
            // byte.
            const float v = map[c] >= 0 ? static_cast<float>(s[x * sc + map[c]]) : 255.f;
            o[x * dc + c] = (v - mean[c]) * normal[c];
          }
        continue;
      }
      const std::size_t base = static_cast<std::size_t>(y) * width;
#if CV_SIMD128
      // One-channel sources have nothing to deinterleave and take the scalar loop for the whole
      // row.
      if (vector && (sc == 3 || sc == 4)) {
        cv::v_float32x4 vm[4], vn[4];
        for (int c = 0; c < dc; ++c) {
          vm[c] = cv::v_setall_f32(mean[c]);
          vn[c] = cv::v_setall_f32(normal[c]);
        }
        const cv::v_uint8x16 opaque = cv::v_setall_u8(255);
        // Whole blocks of 16 pixels only, so no load passes the row's last pixel. At width 420
        // this handles 416 and leaves x there for the scalar loop to finish the last 4.
        for (; x + 16 <= width; x += 16) {
          cv::v_uint8x16 p[4];
          // p[3] stays unset for three-channel sources; that is harmless because their map entries
          // never exceed 2.
          if (sc == 3)
            cv::v_load_deinterleave(s + x * 3, p[0], p[1], p[2]);
          else
            cv::v_load_deinterleave(s + x * 4, p[0], p[1], p[2], p[3]);
          for (int c = 0; c < dc; ++c) {
            const cv::v_uint8x16 v = map[c] >= 0 ? p[map[c]] : opaque;
            // Widens 16 bytes to two sets of 8 words, then to four sets of 4 integers, in pixel
            // order. Values stay within 255, so reading them as signed for the float conversion
            // changes nothing.
            cv::v_uint16x8 h0, h1;
            cv::v_expand(v, h0, h1);
            cv::v_uint32x4 q[4];
            cv::v_expand(h0, q[0], q[1]);
            cv::v_expand(h1, q[2], q[3]);
            // Planes follow one another: channel c of pixel (x, y) sits at plane * c + y * width +
            // x.
            float* o = out + plane * c + base + x;
            for (int k = 0; k < 4; ++k) {
              const cv::v_float32x4 f = cv::v_cvt_f32(cv::v_reinterpret_as_s32(q[k]));
              cv::v_store(o + 4 * k, (f - vm[c]) * vn[c]);
            }
          }
        }
      }
#endif
      // Does the entire row when the vector block is compiled out or not taken, else just the
      // remainder. Its arithmetic must stay the same as the block's, or a pixel's value would
      // depend on its column.
      for (; x < width; ++x)
        for (int c = 0; c < dc; ++c) {
          const float v = map[c] >= 0 ? static_cast<float>(s[x * sc + map[c]]) : 255.f;
          out[plane * c + base + x] = (v - mean[c]) * normal[c];
        }
    }
  });
  return NO_ERROR;
}

}  // namespace bva::engine
