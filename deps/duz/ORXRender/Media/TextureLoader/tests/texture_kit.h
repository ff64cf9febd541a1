#pragma once
// Decoded frames and texture read-back for the texture tests: frames of
// ffmpeg's testsrc2 pattern (made by the ffmpeg program, `-f rawvideo`)
// copied into frames with padded rows, samples around them, the loaders in
// the pool's order, plane textures read back with glGetTexImage, and plane
// textures registered as engine textures for the converters.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "Gfx/Gfx.h"
#include "Media/TextureLoader/TextureLoader.h"
#include "av_toolbox/media_sample.h"

namespace orxrender_test {

// One testsrc2 frame (frame `index` of the pattern) in the pixel format,
// copied into a cor::NewVideoFrame with rows aligned to `align` bytes (so
// padded for widths that are not a multiple); empty when ffmpeg fails.
std::shared_ptr<AVFrame> TestsrcFrame(const std::string& pixFmt, int width, int height, int align = 64,
                                      int index = 0);
std::shared_ptr<cor::MediaSample> SampleOf(const std::shared_ptr<AVFrame>& frame);

// The loaders in the pool's order: NV12, YUV 4:2:0, 4:2:2, 4:4:4, RGB.
std::vector<std::shared_ptr<orxrender::TextureLoader>> MemoryLoaders(Oryol::AppContext* ctx, bool async = false);
// The sample loaded by the first loader that can load it, finished; null
// when none can or the load fails.
std::shared_ptr<orxrender::TextureFrame> LoadedFrame(
    const std::vector<std::shared_ptr<orxrender::TextureLoader>>& loaders,
    const std::shared_ptr<cor::MediaSample>& sample);

// The bytes of level 0 of a 2-D (or rectangle) texture, rows packed.
std::vector<uint8_t> ReadTexture(uint32_t name, uint32_t target, int width, int height, uint32_t format,
                                 uint32_t type, int bytesPerTexel);
// Rows of a frame plane, packed (rowBytes per row).
std::vector<uint8_t> PackedPlane(const AVFrame* frame, int plane, int rowBytes, int rows);

// The frame's plane textures as engine textures (native handles).
std::vector<Oryol::Id> EngineTextures(Oryol::Gfx* gfx, const orxrender::TextureFrame& frame);
// Nearest filtering on every plane texture (chroma replicated per pixel, as
// libyuv's conversions do).
void UseNearest(const orxrender::TextureFrame& frame);

}  // namespace orxrender_test
