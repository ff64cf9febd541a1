#include "demux_common.h"

#include <cstring>
#include <optional>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include "av_toolbox/av_io_source.h"
#include "av_toolbox/buffered_io_source.h"
#include "av_toolbox/ffmpeg_util.h"
#include "av_toolbox/i_demuxer.h"
#include "av_toolbox/no_throw.h"
#include "llog/llog.h"

namespace cor::demux {
namespace {

constexpr int kIOBufferSize = 32768;
constexpr const char* kMp4FormatName = "mov,mp4,m4a,3gp,3g2,mj2";

int ReadCallback(void* opaque, uint8_t* buf, int size) {
  return NoThrow(AVERROR(ENOMEM), [&] { return static_cast<IOSource*>(opaque)->Read(buf, size); });
}

int64_t SeekCallback(void* opaque, int64_t offset, int whence) {
  return NoThrow<int64_t>(AVERROR(ENOMEM), [&] { return static_cast<IOSource*>(opaque)->Seek(offset, whence); });
}

}  // namespace

AVDictionary* NewOptions(const std::map<std::string, std::string>* options,
                         const std::string& framerate, int64_t network_id, const char* who) {
  AVDictionary* dict = nullptr;
  if (options) {
    for (const auto& [k, v] : *options) av_dict_set(&dict, k.c_str(), v.c_str(), 0);
  }
  av_dict_set(&dict, "framerate", framerate.c_str(), 0);
  if (network_id != kNoNetworkId) {
    av_dict_set_int(&dict, "network_id", network_id, 0);
    LLOG(INFO) << who << " set network_id " << network_id;
  }
  return dict;
}

AVIOContext* NewSourceIOContext(IOSource* source, bool seekable) {
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIOBufferSize));
  CHECK(buffer != nullptr) << "alloc io buffer";
  AVIOContext* pb = avio_alloc_context(buffer, kIOBufferSize, 0, source, &ReadCallback, nullptr,
                                       seekable ? &SeekCallback : nullptr);
  CHECK(pb != nullptr) << "alloc io context";
  return pb;
}

void FreeSourceIOContext(AVIOContext** pb) {
  if (!pb || !*pb) return;
  av_freep(&(*pb)->buffer);
  avio_context_free(pb);
}

AVFormatContext* NewFormatContext(int (*callback)(void*), void* opaque) {
  AVFormatContext* ctx = avformat_alloc_context();
  CHECK(ctx != nullptr) << "alloc format context";
  ctx->interrupt_callback.callback = callback;
  ctx->interrupt_callback.opaque = opaque;
  return ctx;
}

bool StoreSourceOrCancel(std::mutex& mutex, std::shared_ptr<IOSource>& slot,
                         const std::shared_ptr<IOSource>& source,
                         const std::atomic<bool>& interrupted, AVFormatContext** ctx,
                         AVDictionary** dict) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    slot = source;
    if (!interrupted) return false;
  }
  LLOG(INFO) << "cancel open, interrupted";
  av_dict_free(dict);
  avformat_free_context(*ctx);
  *ctx = nullptr;
  return true;
}

int OpenInput(AVFormatContext** ctx, const std::string& url, AVDictionary** dict) {
  (*ctx)->flags = 0;
  AVIOContext* custom_pb = (*ctx)->pb;
  const int r = avformat_open_input(ctx, url.c_str(), nullptr, dict);
  av_dict_free(dict);
  if (r < 0) {
    FreeSourceIOContext(&custom_pb);
    LLOG(ERROR) << "avformat open input error:" << AVErrorToString(r);
  }
  return r;
}

void ProbeStreams(AVFormatContext* ctx, bool fast_parse) {
  ctx->max_analyze_duration = 1000000;
  // The fast parse opens no video decoder: an H.264 or HEVC track's size
  // and rate are in its sample entry and configuration record. Other codecs
  // (MPEG-4 Visual among them) give theirs only once their decoder has seen
  // the stream, so a file holding one is probed whole.
  bool configured = true;
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const AVCodecParameters* par = ctx->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && par->codec_id != AV_CODEC_ID_H264 &&
        par->codec_id != AV_CODEC_ID_HEVC)
      configured = false;
  }
  const bool fast = fast_parse && configured && ctx->iformat && ctx->iformat->name &&
                    std::strcmp(ctx->iformat->name, kMp4FormatName) == 0;
  if (fast) {
    LLOG(VERBOSE) << "enable fast parse for mp4";
    ctx->codec_whitelist = av_strdup("mov_text,aac,mp3");
  }
  // The decoders the whitelist keeps out are refused by FFmpeg with an error
  // line each: expected here, so kept out of the errors a user reads. FFmpeg's
  // messages go through the program's log bridge (set up once), which tells
  // them apart; its other messages keep their levels.
  std::optional<ExpectedDecoderRefusals> expected;
  if (fast) {
    InitFFmpeg();
    expected.emplace();
  }
  avformat_find_stream_info(ctx, nullptr);
}

std::shared_ptr<IOSource> NewBufferedSource(const std::shared_ptr<IOSource>& caller,
                                            int buffer_size, int reserve,
                                            const BufferIOListener& listener,
                                            const std::string& url, int64_t network_id) {
  LLOG(INFO) << "enable buffering, buffer size: " << buffer_size
             << ", reserved back read size: " << reserve;
  std::shared_ptr<IOSource> inner = caller;
  if (inner) {
    LLOG(INFO) << "use buffered custom iosource demux.";
  } else {
    inner = std::make_shared<AVIOSource>(url, 1, AVIO_FLAG_READ, network_id);
  }
  return std::make_shared<BufferedIOSource>(inner, buffer_size, reserve, listener, true);
}

void CloseInput(AVFormatContext** ctx, bool custom_io) {
  if (!*ctx) return;
  AVIOContext* custom = custom_io ? (*ctx)->pb : nullptr;
  avformat_close_input(ctx);
  FreeSourceIOContext(&custom);
}

}  // namespace cor::demux
