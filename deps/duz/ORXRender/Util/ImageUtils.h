#pragma once
// Decoding compressed images held in memory (stb_image) into an FFmpeg frame
// or a byte buffer: eight bits per channel, rows top first. Pictures are
// measured first and refused before any allocation when they exceed the
// pixel bound for outside pictures. Any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "knifebase/BufferRef.h"

struct AVFrame;

namespace orxrender {

namespace ImageUtils {

// acceptFormats: FFmpeg pixel formats; the first RGB24 (2) or RGBA (26)
// entry decides the output.
bool DecodeToFrame(const uint8_t* data, int size, const std::vector<int>& acceptFormats,
                   std::shared_ptr<AVFrame>& out);
// The buffer is filled in place (a copy of a writable buffer is a new block).
bool DecodeToBuffer(const uint8_t* data, int size, const std::vector<int>& acceptFormats, int& width, int& height,
                    knife::WritableBufferRef& buffer);

}  // namespace ImageUtils

namespace image_detail {

// Decoded pixels (freed with the struct).
struct DecodedImage {
  std::shared_ptr<uint8_t> pixels;
  int width = 0;
  int height = 0;
  int fileChannels = 0;  // channels the file holds
};

// Decodes into `channels` channels. Refuses (with `reason`) pictures with a
// side above maxSide (when > 0) or width x height x 4 above the pixel bound
// of outside pictures, before decoding. The failure reason is read right
// after the failing call.
bool Decode(const uint8_t* data, int size, int channels, int64_t maxSide, DecodedImage& out, std::string& reason);

}  // namespace image_detail

}  // namespace orxrender
