/*
 * Helpers that build the two ends of an FFmpeg audio graph and turn formats, layouts and numbers
 * into the text that graph setup and logging need. They keep no state, and errors come back as
 * FFmpeg codes or as null or fallback values.
 */
#include "editor2/utils/audio_graph.h"

#include <cstdio>
#include <locale>
#include <sstream>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

namespace cor {

// For a 1/48000 time base, 48000 Hz, planar float and stereo this gives
// "time_base=1/48000:sample_rate=48000:sample_fmt=fltp:channel_layout=0x3".
std::string AbufferArgs(AVRational time_base, int sample_rate, int sample_format,
                        uint64_t channel_layout) {
  char args[512];
  const char* name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(sample_format));
  std::snprintf(args, sizeof(args), "time_base=%d/%d:sample_rate=%d:sample_fmt=%s:channel_layout=0x%llx",
                time_base.num, time_base.den, sample_rate, name ? name : "none",
                static_cast<unsigned long long>(channel_layout));
  return args;
}

namespace {

// Sets a one-element list option. The byte size passed covers just the value, so the -1 is not
// copied. The element width must match the option's type: 64 bits for channel layouts, int for
// formats and rates.
int SetIntList(AVFilterContext* ctx, const char* key, int64_t value, bool as64) {
  if (as64) {
    int64_t list[2] = {value, -1};
    return av_opt_set_bin(ctx, key, reinterpret_cast<const uint8_t*>(list), sizeof(int64_t),
                          AV_OPT_SEARCH_CHILDREN);
  }
  int list[2] = {static_cast<int>(value), -1};
  return av_opt_set_bin(ctx, key, reinterpret_cast<const uint8_t*>(list), sizeof(int),
                        AV_OPT_SEARCH_CHILDREN);
}

}  // namespace

// On failure, stage tells the caller which step went wrong: 0 creation, 1 sample format, 2 channel
// layout, 3 sample rate. SisoFilter indexes its error texts with it, so both must keep the same
// order.
int CreateRestrictedSink(AVFilterGraph* graph, const std::string& name, int sample_format,
                         uint64_t channel_layout, int sample_rate, AVFilterContext** sink,
                         int* stage) {
  *stage = 0;
  int ret = avfilter_graph_create_filter(sink, avfilter_get_by_name("abuffersink"), name.c_str(),
                                         nullptr, nullptr, graph);
  if (ret < 0) return ret;
  *stage = 1;
  ret = SetIntList(*sink, "sample_fmts", sample_format, false);
  if (ret < 0) return ret;
  *stage = 2;
  ret = SetIntList(*sink, "channel_layouts", static_cast<int64_t>(channel_layout), true);
  if (ret < 0) return ret;
  *stage = 3;
  return SetIntList(*sink, "sample_rates", sample_rate, false);
}

AVFilterInOut* NewInOut(const std::string& name, AVFilterContext* ctx) {
  AVFilterInOut* io = avfilter_inout_alloc();
  if (!io) return nullptr;
  // The name must be an av_malloc copy because avfilter_inout_free releases it.
  io->name = av_strdup(name.c_str());
  io->filter_ctx = ctx;
  io->pad_idx = 0;
  io->next = nullptr;
  return io;
}

std::string LayoutText(uint64_t layout) {
  char buf[1024] = {0};
  AVChannelLayout ch{};
  if (av_channel_layout_from_mask(&ch, layout) == 0) {
    av_channel_layout_describe(&ch, buf, sizeof(buf));
  }
  av_channel_layout_uninit(&ch);
  return buf;
}

// Layouts without a native mask are replaced by the default for their channel count, so two
// channels of unspecified order give 0x3. The result is 0 when that count has no native default.
uint64_t FrameLayout(const AVFrame* frame) {
  if (frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE) return frame->ch_layout.u.mask;
  AVChannelLayout def{};
  av_channel_layout_default(&def, frame->ch_layout.nb_channels);
  uint64_t mask = def.order == AV_CHANNEL_ORDER_NATIVE ? def.u.mask : 0;
  av_channel_layout_uninit(&def);
  return mask;
}

// Reads the negotiated link, so the graph must already be configured.
std::string SinkOutputText(const AVFilterContext* sink) {
  const AVFilterLink* link = sink->inputs[0];
  const char* fmt = av_get_sample_fmt_name(static_cast<AVSampleFormat>(link->format));
  char layout[512] = {0};
  av_channel_layout_describe(&link->ch_layout, layout, sizeof(layout));
  std::ostringstream os;
  os << "srate:" << link->sample_rate << "Hz fmt: " << (fmt ? fmt : "?") << " chlayout:" << layout;
  return os.str();
}

std::string FormatNumber(double value) {
  std::ostringstream os;
  // The classic locale keeps the decimal point a dot. A global locale that writes 0.5 as "0,5"
  // would break the description, where a comma separates filters.
  os.imbue(std::locale::classic());
  os << value;
  return os.str();
}

}  // namespace cor
