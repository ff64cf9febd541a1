// Pieces shared by the audio filter graphs: abuffer arguments, the sink's
// format restrictions, layout texts and the output line.
#pragma once

#include <cstdint>
#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/rational.h>
}

namespace cor {

// "time_base=1/1000:sample_rate=48000:sample_fmt=fltp:channel_layout=0x3"
std::string AbufferArgs(AVRational time_base, int sample_rate, int sample_format,
                        uint64_t channel_layout);
// Creates an abuffersink named `name` in the graph, restricted to one format,
// layout and rate. On failure returns the FFmpeg result and sets *stage to 0
// (creation), 1 (format), 2 (layout) or 3 (rate).
int CreateRestrictedSink(AVFilterGraph* graph, const std::string& name, int sample_format,
                         uint64_t channel_layout, int sample_rate, AVFilterContext** sink,
                         int* stage);
// An open inout entry for pad 0 of ctx, without a next entry.
AVFilterInOut* NewInOut(const std::string& name, AVFilterContext* ctx);
std::string LayoutText(uint64_t layout);
// Channel layout of a frame as a mask (native order, else the default for its
// channel count).
uint64_t FrameLayout(const AVFrame* frame);
// "srate:48000Hz fmt: fltp chlayout:stereo" of the sink's input link.
std::string SinkOutputText(const AVFilterContext* sink);
// Default stream formatting of a double in the classic locale.
std::string FormatNumber(double value);

}  // namespace cor
