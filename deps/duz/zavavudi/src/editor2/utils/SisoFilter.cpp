/*
 * Pushes audio samples through an FFmpeg filter graph with one input and one output and appends
 * the results to the caller's list. Filter has Init build the graph from the first frame's format,
 * and GenFilterDesc supplies the text of the filters between source and sink. A null sample means
 * end of stream and drains what the graph holds. The first graph error stays in status_ and is
 * returned by later calls. The denoising subclass overrides Filter and uses a denoiser instead of
 * a graph, while the chain feeds each filter's output to the next.
 */
#include "editor2/utils/SisoFilter.h"

#include <sstream>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

#include "editor2/utils/audio_graph.h"
#include "av_toolbox/frame_util.h"
#include "editor2/utils/AudioSampleDenoise.h"
#include "llog/llog.h"

namespace cor {

namespace {

const char* FormatName(int format) {
  const char* name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(format));
  return name ? name : "";
}

}  // namespace

SisoFilter::SisoFilter(AVRational time_base) : timeBase_(time_base) {}

SisoFilter::~SisoFilter() { FreeGraph(); }

// The graph owns both filter contexts, so they are only reset here, not freed. The free calls
// accept null and clear the pointers, which lets this run on a half-built graph, before a rebuild
// and again in the destructor.
void SisoFilter::FreeGraph() {
  avfilter_inout_free(&srcInOut_);
  avfilter_inout_free(&sinkInOut_);
  avfilter_graph_free(&graph_);
  srcContext_ = nullptr;
  sinkContext_ = nullptr;
}

std::shared_ptr<Error> SisoFilter::Filter(const std::shared_ptr<MediaSample>& sample,
                                          SampleList* out) {
  std::shared_ptr<AVFrame> frame = sample ? sample->GetFrame() : nullptr;
  // A sample without a frame takes the same path as a null one. Before the first real frame there
  // is no graph, so nothing needs draining.
  if (frame) {
    Init(frame->sample_rate, FrameLayout(frame.get()), frame->format, out);
  } else if (!initialized_) {
    return nullptr;
  }
  if (status_) return status_;
  int ret;
  if (!frame) {
    ret = av_buffersrc_add_frame_flags(srcContext_, nullptr, 0);
  } else {
    if (sample->GetMeta()) meta_ = *sample->GetMeta();
    // KEEP_REF makes the source take its own reference. Without it the frame's contents would move
    // into the graph and leave the caller's sample empty.
    ret = av_buffersrc_add_frame_flags(srcContext_, frame.get(), AV_BUFFERSRC_FLAG_KEEP_REF);
  }
  if (ret < 0) {
    status_ = MakeAVError(ret, "SisoFilter send frame");
    return status_;
  }
  for (;;) {
    std::shared_ptr<AVFrame> got = NewAVFrame();
    ret = av_buffersink_get_frame(sinkContext_, got.get());
    // EAGAIN means the graph wants more input and EOF that it is drained. Both end the call
    // normally, possibly with nothing appended.
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return nullptr;
    if (ret < 0) {
      status_ = MakeAVError(ret, "SisoFilter get frame");
      return status_;
    }
    // Output times are in milliseconds: with a sink time base of 1/48000, a pts of 96000 becomes
    // 2000.
    got->pts = av_rescale_q(got->pts, av_buffersink_get_time_base(sinkContext_), AVRational{1, 1000});
    std::shared_ptr<MediaSample> result = NewMediaSampleWithFrame(got);
    *result->GetMeta() = meta_;
    out->push_back(result);
  }
}

void SisoFilter::Init(int sample_rate, uint64_t channel_layout, int sample_format,
                      SampleList* out) {
  if (status_) return;
  if (initialized_) {
    if (sample_rate == srcSampleRate_ && channel_layout == channelLayout_ &&
        sample_format == srcSampleFormat_) {
      return;
    }
    // The old graph may still hold audio, so it is drained into the same list before being freed.
    // The nested call passes null and so cannot come back into Init.
    std::shared_ptr<Error> drained = Filter(nullptr, out);
    if (drained) {
      status_ = drained;
      return;
    }
    FreeGraph();
    LLOG(INFO) << "sample format changed, re-create filtersamplerate: " << srcSampleRate_
               << ", channel layout: " << LayoutText(channelLayout_) << FormatName(srcSampleFormat_)
               << " -> " << "samplerate: " << sample_rate
               << ", channel layout: " << LayoutText(channel_layout) << FormatName(sample_format);
  }
  initialized_ = true;
  srcSampleRate_ = sample_rate;
  channelLayout_ = channel_layout;
  srcSampleFormat_ = sample_format;
  // 0 and -1 mean not chosen yet. The first input then fixes the output rate and format, so after
  // a change from 44100 to 48000 Hz input the rebuilt graph still delivers 44100, while the
  // channel layout follows the new input.
  if (outSampleRate_ == 0) outSampleRate_ = sample_rate;
  if (outSampleFormat_ == -1) outSampleFormat_ = sample_format;

  graph_ = avfilter_graph_alloc();
  if (!graph_) {
    status_ = MakeAVError(AVERROR(ENOMEM), "SisoFilter create abuffer");
    return;
  }
  srcFilter_ = avfilter_get_by_name("abuffer");
  std::string args = AbufferArgs(timeBase_, srcSampleRate_, srcSampleFormat_, channelLayout_);
  int ret = avfilter_graph_create_filter(&srcContext_, srcFilter_, srcPadName_.c_str(),
                                         args.c_str(), nullptr, graph_);
  if (ret < 0) {
    status_ = MakeAVError(ret, "SisoFilter create abuffer");
    return;
  }
  srcInOut_ = NewInOut(srcPadName_, srcContext_);
  sinkFilter_ = avfilter_get_by_name("abuffersink");
  int stage = 0;
  ret = CreateRestrictedSink(graph_, sinkPadName_, outSampleFormat_, channelLayout_,
                             outSampleRate_, &sinkContext_, &stage);
  if (ret < 0) {
    static const char* const kContexts[] = {
        "SisoFilter create abuffersink", "SisoFilter set sink sample format",
        "SisoFilter set sink channel layouts", "SisoFilter set sink sample rate"};
    status_ = MakeAVError(ret, kContexts[stage]);
    return;
  }
  sinkInOut_ = NewInOut(sinkPadName_, sinkContext_);
  std::string desc = GenFilterDesc();
  LLOG(INFO) << "filter desc: " << desc;
  // The two ends look swapped, but the inputs list names what the parsed text flows into, the
  // sink, and the outputs list names what feeds it, the source.
  ret = avfilter_graph_parse_ptr(graph_, desc.c_str(), &sinkInOut_, &srcInOut_, nullptr);
  if (ret < 0) {
    status_ = MakeAVError(ret, "SisoFilter graph parse");
    return;
  }
  ret = avfilter_graph_config(graph_, nullptr);
  if (ret < 0) {
    status_ = MakeAVError(ret, "SisoFilter graph config");
    return;
  }
  LLOG(INFO) << "SisoFilter Output: " << SinkOutputText(sinkContext_);
  avfilter_inout_free(&srcInOut_);
  avfilter_inout_free(&sinkInOut_);
}

AudioVolume::AudioVolume(double volume, AVRational time_base)
    : SisoFilter(time_base), volume_(volume) {}

std::string AudioVolume::GenFilterDesc() { return "volume=" + FormatNumber(volume_); }

AFadeFilter::AFadeFilter(int64_t fade_in_ms, int64_t fade_out_ms, int64_t start_ms,
                         int64_t end_ms, AVRational time_base)
    : SisoFilter(time_base),
      fadeInMs_(fade_in_ms),
      fadeOutMs_(fade_out_ms),
      startMs_(start_ms),
      endMs_(end_ms) {}

std::string AFadeFilter::GenFilterDesc() {
  LLOG(INFO) << "input start time: " << startMs_;
  // The fade-in is served first and the fade-out gets what time is left, so the two never overlap.
  // With a range of 1000 to 5000 ms and both fades at 3000, the fade-in keeps 3000, the fade-out
  // shrinks to 1000 and starts at 4000: "afade=t=in:st=1:d=3,afade=t=out:st=4:d=1".
  const int64_t total = endMs_ - startMs_;
  const int64_t fade_in = std::min(fadeInMs_, total);
  const int64_t fade_out = std::min(fadeOutMs_, total - fade_in);
  const int64_t fade_out_start = endMs_ - fade_out;
  std::string desc;
  if (fade_in > 0) {
    desc += "afade=t=in:st=" + FormatNumber(startMs_ / 1000.0) +
            ":d=" + FormatNumber(fade_in / 1000.0);
  }
  if (fade_out > 0) {
    if (fade_in > 0) desc += ",";
    desc += "afade=t=out:st=" + FormatNumber(fade_out_start / 1000.0) +
            ":d=" + FormatNumber(fade_out / 1000.0);
  }
  if (fade_in <= 0 && fade_out <= 0) {
    LLOG(WARNING) << "both fade in and fade out duration are zero, fallback to acopy filter";
    return "acopy";
  }
  return desc;
}

RnnDenoiseFilter::RnnDenoiseFilter(float background_weight, float voice_weight,
                                   AVRational time_base)
    : SisoFilter(time_base),
      denoiser_(std::make_shared<AudioSampleDenoise>(time_base, background_weight, voice_weight)) {}

RnnDenoiseFilter::~RnnDenoiseFilter() = default;

std::shared_ptr<Error> RnnDenoiseFilter::Filter(const std::shared_ptr<MediaSample>& sample,
                                                SampleList* out) {
  if (sample) {
    // A refused sample is reported to the caller: its audio would be lost.
    if (std::shared_ptr<Error> err = denoiser_->SendSample(sample)) return err;
  } else {
    denoiser_->SendEof();
  }
  for (;;) {
    std::shared_ptr<MediaSample> got;
    if (std::shared_ptr<Error> err = denoiser_->RecvSample(&got)) return err;
    if (!got) return nullptr;
    out->push_back(got);
  }
}

SisoFilterChain::SisoFilterChain(std::vector<std::shared_ptr<SisoFilter>> filters)
    : filters_(std::move(filters)) {}

// Runs one filter over a whole batch. The null end marker is passed on after the samples its drain
// produced, so {null} may become {a, b, null}, and the next filter handles a and b before it is
// drained itself. An error is kept in status_, which blocks the chain from then on.
std::shared_ptr<Error> SisoFilterChain::FilterStage(SisoFilter& filter, const SampleList& in,
                                                    SampleList* out) {
  for (const std::shared_ptr<MediaSample>& sample : in) {
    status_ = filter.Filter(sample, out);
    if (status_) return status_;
    if (!sample) out->push_back(nullptr);
  }
  return nullptr;
}

std::shared_ptr<Error> SisoFilterChain::Filter(const std::shared_ptr<MediaSample>& sample,
                                               SampleList* out) {
  if (status_) return status_;
  SampleList stage{sample};
  for (const std::shared_ptr<SisoFilter>& filter : filters_) {
    SampleList next;
    if (std::shared_ptr<Error> err = FilterStage(*filter, stage, &next)) return err;
    stage = std::move(next);
  }
  // The marker has travelled through each stage and must still be last. It is internal to the
  // chain, so it is removed before the caller sees the list.
  if (!sample) {
    CHECK(!stage.empty() && stage.back() == nullptr)
        << "!outSamples.empty() && outSamples.back() == nullptr";
    stage.pop_back();
  }
  out->insert(out->end(), stage.begin(), stage.end());
  return nullptr;
}

}  // namespace cor
