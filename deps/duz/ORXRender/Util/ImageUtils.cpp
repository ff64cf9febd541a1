/*
 * Turns compressed image bytes into packed 8-bit pixels and copies them into the container the
 * caller wants. Both public functions go through decodeAccepted, which derives the channel count
 * from the accepted formats and then calls Decode. Decode reports a reason without logging it; the
 * callers above it write the log line. The results are assigned only after every step has
 * succeeded, so a failed call leaves the caller's frame, buffer and sizes as they were.
 */
#include "Util/ImageUtils.h"

#include <cstdlib>
#include <cstring>

#include <stb/stb_image.h>

#include "av_toolbox/frame_util.h"
#include "editor2/preview2/ImageLoader.h"
#include "llog/llog.h"
#include "rir/jpeg_whole.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace orxrender {

namespace image_detail {

bool Decode(const uint8_t* data, int size, int channels, int64_t maxSide, DecodedImage& out, std::string& reason) {
  if (data == nullptr || size <= 0) {
    reason = "no image data";
    return false;
  }
  // Measured first: nothing is allocated for a picture that is refused. A
  // JPEG's claims (its size against what the program holds and what its
  // data can code, its coding) are the whole-picture check's: stb would
  // allocate a progressive picture's coefficients before reading its scans.
  if (rir::StartsAsJpeg(data, static_cast<std::size_t>(size)) &&
      rir::JpegClaimFits(data, static_cast<std::size_t>(size), &reason) != rir::JpegVerdict::kWhole)
    return false;
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data, size, &w, &h, &comp)) {
    const char* r = stbi_failure_reason();
    reason = r ? r : "unknown";
    return false;
  }
  // The bound counts four bytes a pixel whatever channel count is asked for: 1000 x 1000 is
  // measured as 4,000,000 bytes even when three channels need 3,000,000. Widening w to 64 bits
  // first keeps the product from overflowing int. A maxSide of 0 turns the side limit off.
  const int64_t maxPixelBytes = cor::ImageLoadLimits{}.maxPixelBytes;
  if (w <= 0 || h <= 0 || int64_t{w} * h * 4 > maxPixelBytes || (maxSide > 0 && (w > maxSide || h > maxSide))) {
    reason = "picture too large: " + std::to_string(w) + "x" + std::to_string(h);
    return false;
  }
  // The pixels come out with the requested channel count, while comp receives the file's own: an
  // RGB file decoded to 4 channels still reports 3.
  stbi_uc* pixels = stbi_load_from_memory(data, size, &w, &h, &comp, channels);
  if (pixels == nullptr) {
    const char* r = stbi_failure_reason();
    reason = r ? r : "unknown";
    return false;
  }
  // The block belongs to stb's allocator, so the shared pointer must release it with
  // stbi_image_free and not with delete.
  out.pixels = std::shared_ptr<uint8_t>(pixels, [](uint8_t* p) { stbi_image_free(p); });
  out.width = w;
  out.height = h;
  out.fileChannels = comp;
  return true;
}

}  // namespace image_detail

namespace {

// 3 or 4 channels by the first RGB24 / RGBA entry; 0 with none.
int channelsOf(const std::vector<int>& acceptFormats) {
  // An empty list is a fatal check, while a list without a usable entry is an ordinary failure
  // that returns 0.
  CHECK(!acceptFormats.empty());
  // List order decides: RGBA before RGB24 gives 4, and unsupported formats ahead of them are
  // skipped.
  for (int f : acceptFormats) {
    if (f == AV_PIX_FMT_RGB24) return 3;
    if (f == AV_PIX_FMT_RGBA) return 4;
  }
  return 0;
}

bool decodeAccepted(const uint8_t* data, int size, const std::vector<int>& acceptFormats, int& channels,
                    image_detail::DecodedImage& image) {
  channels = channelsOf(acceptFormats);
  if (channels == 0) {
    LLOG(ERROR) << "formats not support";
    return false;
  }
  std::string reason;
  if (!image_detail::Decode(data, size, channels, 0, image, reason)) {
    LLOG(ERROR) << "failed to load image with error: " << reason;
    return false;
  }
  return true;
}

}  // namespace

namespace ImageUtils {

bool DecodeToFrame(const uint8_t* data, int size, const std::vector<int>& acceptFormats,
                   std::shared_ptr<AVFrame>& out) {
  int channels = 0;
  image_detail::DecodedImage image;
  if (!decodeAccepted(data, size, acceptFormats, channels, image)) return false;
  auto frame = cor::NewVideoFrame(image.width, image.height, channels == 4 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24, 1);
  if (!frame) {
    LLOG(ERROR) << "failed to load image with error: no frame of " << image.width << "x" << image.height;
    return false;
  }
  const size_t rowBytes = static_cast<size_t>(image.width) * channels;
  // Decoded rows are packed, but frame rows start linesize[0] bytes apart and may carry padding.
  // For 5 RGB pixels the source rows begin at 0, 15, 30, so one copy of the whole block would
  // shift the rows whenever linesize[0] is not 15.
  for (int y = 0; y < image.height; y++) {
    std::memcpy(frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0], image.pixels.get() + y * rowBytes,
                rowBytes);
  }
  out = frame;
  return true;
}

bool DecodeToBuffer(const uint8_t* data, int size, const std::vector<int>& acceptFormats, int& width, int& height,
                    knife::WritableBufferRef& buffer) {
  int channels = 0;
  image_detail::DecodedImage image;
  if (!decodeAccepted(data, size, acceptFormats, channels, image)) return false;
  // Rows stay packed here, so a 10 x 4 RGB picture fills 120 bytes and the caller can take width *
  // channels as the row step.
  buffer.Assign(image.pixels.get(), image.width * image.height * channels);
  width = image.width;
  height = image.height;
  return true;
}

}  // namespace ImageUtils

}  // namespace orxrender
