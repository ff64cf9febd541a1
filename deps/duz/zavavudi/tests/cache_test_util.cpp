/*
 * Decodes and demuxes small video files with the FFmpeg libraries, converts frames between pixel
 * formats, measures how far two planes differ and makes temporary folders. Frames and packets are
 * handed out in shared pointers that free them through FFmpeg, so they outlive the contexts they
 * came from. The functions share no state: each one opens and closes what it needs. A file that
 * cannot be opened or has no video ends in a std::runtime_error, which fails the test that asked
 * for it.
 */
#include "cache_test_util.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace cachetest {

namespace {
// Takes ownership of the frame. av_frame_free wants the address of a pointer, hence the deleter
// that passes its own copy.
std::shared_ptr<AVFrame> Wrap(AVFrame* f) {
  return std::shared_ptr<AVFrame>(f, [](AVFrame* p) { av_frame_free(&p); });
}
}  // namespace

// Returns at most count frames in presentation order, and fewer if the clip is shorter, so callers
// check the size where it matters.
std::vector<std::shared_ptr<AVFrame>> DecodeFile(const std::string& path, int count) {
  std::vector<std::shared_ptr<AVFrame>> out;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
    throw std::runtime_error("cannot open " + path);
  avformat_find_stream_info(fmt, nullptr);
  const AVCodec* codec = nullptr;
  int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (index < 0) throw std::runtime_error("no video in " + path);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(ctx, fmt->streams[index]->codecpar);
  ctx->thread_count = 1;
  if (avcodec_open2(ctx, codec, nullptr) < 0) throw std::runtime_error("no decoder");
  AVPacket* pkt = av_packet_alloc();
  auto drain = [&]() {
    while (static_cast<int>(out.size()) < count) {
      AVFrame* f = av_frame_alloc();
      // A negative result either asks for more input or marks the end of the stream; in both cases
      // there is nothing more to take now.
      if (avcodec_receive_frame(ctx, f) < 0) {
        av_frame_free(&f);
        break;
      }
      out.push_back(Wrap(f));
    }
  };
  while (static_cast<int>(out.size()) < count && av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == index) avcodec_send_packet(ctx, pkt);
    av_packet_unref(pkt);
    drain();
  }
  // A null packet starts draining: it releases frames the decoder held back for reordering. If
  // count is already reached, the drain loop ends at once.
  avcodec_send_packet(ctx, nullptr);
  drain();
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  avformat_close_input(&fmt);
  return out;
}

std::vector<std::shared_ptr<AVPacket>> ReadPackets(const std::string& path,
                                                   std::vector<uint8_t>* extradata) {
  std::vector<std::shared_ptr<AVPacket>> out;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
    throw std::runtime_error("cannot open " + path);
  avformat_find_stream_info(fmt, nullptr);
  int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) throw std::runtime_error("no video in " + path);
  const AVCodecParameters* par = fmt->streams[index]->codecpar;
  // Copied here because the parameters belong to fmt and are gone once it is closed.
  if (extradata) extradata->assign(par->extradata, par->extradata + par->extradata_size);
  while (true) {
    // A new packet for each read, since the ones that match are handed to the caller instead of
    // being reused.
    AVPacket* pkt = av_packet_alloc();
    if (av_read_frame(fmt, pkt) < 0) {
      av_packet_free(&pkt);
      break;
    }
    if (pkt->stream_index != index) {
      av_packet_free(&pkt);
      continue;
    }
    out.push_back(std::shared_ptr<AVPacket>(pkt, [](AVPacket* p) { av_packet_free(&p); }));
  }
  avformat_close_input(&fmt);
  return out;
}

std::shared_ptr<AVFrame> Convert(const AVFrame* frame, int format) {
  auto dst = Wrap(av_frame_alloc());
  dst->format = format;
  dst->width = frame->width;
  dst->height = frame->height;
  av_frame_get_buffer(dst.get(), 32);
  // Copies timestamps and colour range but not format or size, which had to be set before the
  // buffer was allocated.
  av_frame_copy_props(dst.get(), frame);
  SwsContext* sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                   frame->width, frame->height, static_cast<AVPixelFormat>(format),
                                   SWS_BICUBIC, nullptr, nullptr, nullptr);
  sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst->data, dst->linesize);
  sws_freeContext(sws);
  return dst;
}

// Peak signal-to-noise ratio in decibels; higher means closer. If all samples differ by 1, the
// result is 10 * log10(65025), about 48.1.
double PlanePsnr(const uint8_t* a, int a_stride, const uint8_t* b, int b_stride, int w, int h) {
  double sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double d = double(a[y * a_stride + x]) - double(b[y * b_stride + x]);
      sum += d * d;
    }
  // Equal planes would divide by zero, so they get a finite value far above the floors in use.
  if (sum == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 / (sum / (double(w) * h)));
}

std::string MakeTempDir(const std::string& tag) {
  std::string templ = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/cor_" +
                      tag + "_XXXXXX";
  // mkdtemp replaces the six X characters in place, so it needs the string's own writable buffer.
  // The caller removes the folder.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  return templ;
}

}  // namespace cachetest
