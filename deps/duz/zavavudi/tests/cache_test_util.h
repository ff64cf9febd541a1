// Helpers of the cache tests: frames decoded from files made by the ffmpeg
// program, format conversions for references, and plane comparisons.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/frame.h>
}

namespace cachetest {

// Up to `count` decoded video frames of the file (libavformat + libavcodec).
std::vector<std::shared_ptr<AVFrame>> DecodeFile(const std::string& path, int count);
// The video packets of the file, in file order, and the stream's extradata.
std::vector<std::shared_ptr<AVPacket>> ReadPackets(const std::string& path,
                                                   std::vector<uint8_t>* extradata);
// The frame converted with swscale (the colour range is kept as labelled).
std::shared_ptr<AVFrame> Convert(const AVFrame* frame, int format);
// PSNR of two planes of the given size; 99 when equal.
double PlanePsnr(const uint8_t* a, int a_stride, const uint8_t* b, int b_stride, int w, int h);

// A test folder under the system's temporary folder, removed by the caller.
std::string MakeTempDir(const std::string& tag);

}  // namespace cachetest
