/*
 * Mixes several audio tracks through an FFmpeg graph: one abuffer per input, an amix filter, and
 * an abuffersink restricted to the output format. Inputs must be added before the first frame,
 * because Init builds the graph then from what is registered. AddFrame resamples a frame to its
 * input's declared format, pushes it, drains the sink at once and queues the results with
 * metadata, which GetMixedSamples hands over. The first graph or frame error stays in status_ and
 * stops later mixing.
 */
#include "editor2/utils/AudioMixer.h"

#include <algorithm>
#include <sstream>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include "editor2/utils/audio_graph.h"
#include "av_toolbox/ffmpeg_util.h"
#include "av_toolbox/frame_util.h"
#include "llog/llog.h"

namespace cor {

AudioMixer::AudioMixer(int sample_rate, int sample_format, uint64_t channel_layout)
    : outSampleRate_(sample_rate),
      outSampleFormat_(sample_format),
      outChannelLayout_(channel_layout) {}

// The source nodes form one linked list headed by the first input, so freeing that head frees them
// all. The other inputs hold plain pointers into the same list and are only cleared; freeing them
// as well would be a double free.
AudioMixer::~AudioMixer() {
  if (!inputs_.empty()) avfilter_inout_free(&inputs_.front()->srcInOut);
  for (auto& input : inputs_) input->srcInOut = nullptr;
  avfilter_inout_free(&sinkInOut_);
  avfilter_graph_free(&graph_);
}

void AudioMixer::AddInput(int track_id, AVRational time_base, int sample_rate, int sample_format,
                          uint64_t channel_layout, double weight) {
  auto input = std::make_shared<Input>();
  input->trackId = track_id;
  input->timeBase = time_base;
  input->sampleRate = sample_rate;
  input->sampleFormat = sample_format;
  input->channelLayout = channel_layout;
  input->weight = static_cast<float>(weight);
  // Pads are named by position, not by track id: the second input is in1 even if its track id is
  // 7.
  input->padName = "in" + std::to_string(inputs_.size());
  // An abuffer is created with fixed parameters, so each input has a resampler that brings
  // incoming frames to the declared rate, format and layout.
  input->resampler = std::make_shared<AudioResampler>(time_base);
  input->resampler->SetOutputSampleFormat(sample_format);
  input->resampler->SetOutputSampleRate(sample_rate);
  AVChannelLayout ch{};
  av_channel_layout_from_mask(&ch, channel_layout);
  input->resampler->SetOutputChannelLayout(ch.nb_channels, channel_layout);
  av_channel_layout_uninit(&ch);
  inputs_.push_back(input);
}

// Builds the graph text. Two inputs with default options give [in0][in1]amix=inputs=2:weights=
// followed by both weights, separated by a space, and the sink pad in brackets. Weights follow the
// order of inputs_, which is also the pad order. A dropoutTransition_ of -1 or a null duration_
// leaves that option to amix's default.
std::string AudioMixer::GenFilterDesc() const {
  std::string desc;
  for (const auto& input : inputs_) desc += "[" + input->padName + "]";
  desc += "amix=inputs=" + std::to_string(inputs_.size());
  if (dropoutTransition_ != -1) desc += ":dropout_transition=" + std::to_string(dropoutTransition_);
  if (duration_) desc += std::string(":duration=") + duration_;
  desc += ":weights=";
  for (size_t i = 0; i < inputs_.size(); ++i) {
    if (i) desc += " ";
    desc += FormatNumber(inputs_[i]->weight);
  }
  desc += "[" + sinkPadName_ + "]";
  return desc;
}

void AudioMixer::Init() {
  CHECK(!inputs_.empty()) << "!inputs_.empty()";
  // Set before any step can fail, so a failed setup is not retried on the next frame; status_
  // reports it instead.
  initialized_ = true;
  // A zero numerator marks the output time base as unset. The first input's is then used, even if
  // the others differ, which is only logged.
  if (outputTimebase_.num == 0) {
    for (size_t i = 1; i < inputs_.size(); ++i) {
      if (av_cmp_q(inputs_[i]->timeBase, inputs_[0]->timeBase) != 0) {
        LLOG(ERROR) << "must set output timebase, as input tracks have different timebase";
        break;
      }
    }
    outputTimebase_ = inputs_[0]->timeBase;
  }
  graph_ = avfilter_graph_alloc();
  if (!graph_) {
    status_ = MakeAVError(AVERROR(ENOMEM), "AudioMixer create abuffer");
    return;
  }
  AVFilterInOut* next = nullptr;
  // Walking backwards while prepending leaves the list in input order with the first input as its
  // head. If a create call fails, the first input has no node yet, so the destructor does not free
  // the list a second time.
  for (auto it = inputs_.rbegin(); it != inputs_.rend(); ++it) {
    Input& input = **it;
    input.srcFilter = avfilter_get_by_name("abuffer");
    std::string args =
        AbufferArgs(input.timeBase, input.sampleRate, input.sampleFormat, input.channelLayout);
    int ret = avfilter_graph_create_filter(&input.srcContext, input.srcFilter,
                                           input.padName.c_str(), args.c_str(), nullptr, graph_);
    if (ret < 0) {
      avfilter_inout_free(&next);
      status_ = MakeAVError(ret, "AudioMixer create abuffer");
      return;
    }
    input.srcInOut = NewInOut(input.padName, input.srcContext);
    input.srcInOut->next = next;
    next = input.srcInOut;
  }
  sinkFilter_ = avfilter_get_by_name("abuffersink");
  int stage = 0;
  int ret = CreateRestrictedSink(graph_, sinkPadName_, outSampleFormat_, outChannelLayout_,
                                 outSampleRate_, &sinkContext_, &stage);
  if (ret < 0) {
    // Indexed by stage, so the order of these texts must match the stage numbers
    // CreateRestrictedSink reports.
    static const char* const kContexts[] = {
        "AudioMixer create abuffersink", "AudioMixer set sink sample format",
        "AudioMixer set sink channel layouts", "AudioMixer set sink sample rate"};
    status_ = MakeAVError(ret, kContexts[stage]);
    return;
  }
  sinkInOut_ = NewInOut(sinkPadName_, sinkContext_);
  std::string desc = GenFilterDesc();
  LLOG(INFO) << "filter desc: " << desc;
  // FFmpeg names these lists from the view of the parsed text: the sources are its open outputs
  // and the sink is its open input.
  AVFilterInOut* outputs = inputs_.front()->srcInOut;
  ret = avfilter_graph_parse_ptr(graph_, desc.c_str(), &sinkInOut_, &outputs, nullptr);
  // The parser hands back (or frees) the open outputs list; keep its head.
  inputs_.front()->srcInOut = outputs;
  // The list now belongs to the parser's result held by the first input; nodes the other inputs
  // pointed to may already be freed.
  for (size_t i = 1; i < inputs_.size(); ++i) inputs_[i]->srcInOut = nullptr;
  if (ret < 0) {
    status_ = MakeAVError(ret, "AudioMixer graph parse");
    return;
  }
  ret = avfilter_graph_config(graph_, nullptr);
  if (ret < 0) {
    status_ = MakeAVError(ret, "AudioMixer graph config");
    return;
  }
  LLOG(INFO) << "AudioMixer Output: " << SinkOutputText(sinkContext_);
  avfilter_inout_free(&inputs_.front()->srcInOut);
  avfilter_inout_free(&sinkInOut_);
}

// The track must have been added, otherwise the CHECK fails. If two inputs share an id, the first
// one added is returned.
std::shared_ptr<AudioMixer::Input> AudioMixer::GetInputOfTrack(int track_id) {
  auto itr = std::find_if(inputs_.begin(), inputs_.end(),
                          [&](const std::shared_ptr<Input>& in) { return in->trackId == track_id; });
  CHECK(itr != inputs_.end()) << "itr != inputs_.end()";
  return *itr;
}

// Feeds one track and collects whatever the graph can output. A null sample, or one without a
// frame, ends the track: the resampler's tail is pushed first, then the end marker.
void AudioMixer::AddFrame(int track_id, const std::shared_ptr<MediaSample>& sample) {
  if (!initialized_) Init();
  if (status_) return;
  std::shared_ptr<Input> input = GetInputOfTrack(track_id);
  std::vector<std::shared_ptr<AVFrame>> converted;
  std::shared_ptr<AVFrame> frame = sample ? sample->GetFrame() : nullptr;
  if (frame) {
    input->resampler->Convert(frame, converted);
    input->lastMeta = std::make_shared<MediaSampleMeta>(
        sample->GetMeta() ? *sample->GetMeta() : MediaSampleMeta());
  } else {
    input->ended = true;
    input->resampler->Flush(converted);
  }
  for (const auto& f : converted) {
    // KEEP_REF makes the filter take its own reference; without it the call would empty the frame
    // that converted still owns.
    int ret = av_buffersrc_add_frame_flags(input->srcContext, f.get(), AV_BUFFERSRC_FLAG_KEEP_REF);
    if (ret < 0) {
      status_ = MakeAVError(ret, "AudioMixer add frame");
      return;
    }
  }
  if (!frame) {
    int ret = av_buffersrc_add_frame_flags(input->srcContext, nullptr, AV_BUFFERSRC_FLAG_KEEP_REF);
    if (ret < 0) {
      status_ = MakeAVError(ret, "AudioMixer add frame");
      return;
    }
  }
  std::vector<std::shared_ptr<AVFrame>> mixed;
  status_ = DoRecvFrames(&mixed);
  if (status_) return;
  for (const auto& m : mixed) {
    std::vector<std::shared_ptr<MediaSampleMeta>> metas;
    // Ended inputs are skipped, so positions in inputMetas are not track positions: once input 0
    // has ended, entry 0 describes input 1.
    for (const auto& in : inputs_) {
      if (in->ended) continue;
      auto meta = std::make_shared<MediaSampleMeta>(in->lastMeta ? *in->lastMeta : MediaSampleMeta());
      meta->sampleTime = static_cast<double>(m->pts);
      metas.push_back(meta);
    }
    // With every input ended, the metadata of the track handled in this call stands in, so
    // metas.front() below is valid.
    if (metas.empty()) {
      metas.push_back(std::make_shared<MediaSampleMeta>(input->lastMeta ? *input->lastMeta
                                                                        : MediaSampleMeta()));
    }
    auto result = std::make_shared<MixedAudioSample>();
    result->sample = NewMediaSampleWithFrame(m);
    result->sample->SetMeta(std::make_shared<MediaSampleMeta>(*metas.front()));
    result->inputMetas = std::move(metas);
    mixedSamples_.push_back(result);
  }
}

void AudioMixer::SendEOF(int track_id) {
  LLOG(INFO) << "send eof: " << track_id;
  AddFrame(track_id, nullptr);
}

std::shared_ptr<Error> AudioMixer::DoRecvFrames(std::vector<std::shared_ptr<AVFrame>>* frames) {
  if (!initialized_) Init();
  if (status_) return status_;
  for (;;) {
    std::shared_ptr<AVFrame> frame = NewAVFrame();
    int ret = av_buffersink_get_frame(sinkContext_, frame.get());
    // EAGAIN means the graph needs more input and EOF that it is finished; both are a normal end
    // of draining.
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return nullptr;
    if (ret < 0) {
      status_ = MakeAVError(ret, "AudioMixer get frame");
      return status_;
    }
    frame->pts = CorrectOutputPts(frame->pts, frame->nb_samples,
                                  av_buffersink_get_time_base(sinkContext_));
    frames->push_back(frame);
  }
}

// Converts a sink timestamp to the output time base, or derives one if it is missing. With a
// 1/48000 sink and a 1/1000 output, pts 4800 gives 100. If that frame has 1024 samples, an
// unstamped one after it gets 100 + 21 = 121, and after another 1024 the next gets 100 + 43 = 143.
// Counting from the last real stamp keeps rounding errors from adding up. One sample is taken as
// one sink tick.
int64_t AudioMixer::CorrectOutputPts(int64_t frame_pts, int nb_samples, AVRational sink_time_base) {
  int64_t pts;
  if (frame_pts != AV_NOPTS_VALUE) {
    pts = av_rescale_q(frame_pts, sink_time_base, outputTimebase_);
    lastValidOutputPts_ = pts;
    samplesSinceValidPts_ = nb_samples;
  } else if (lastValidOutputPts_ == AV_NOPTS_VALUE) {
    LLOG(ERROR) << "audio mixer unexpected lastValidOutputPts_ == AV_NOPTS_VALUE";
    // No stamped frame yet: count from the start of the output.
    pts = av_rescale_q(samplesSinceStart_, AVRational{1, outSampleRate_}, outputTimebase_);
    LLOG(INFO) << "audio mixer output nopts. correct to: " << pts << " nb_samples " << nb_samples;
  } else {
    pts = lastValidOutputPts_ + av_rescale_q(samplesSinceValidPts_, sink_time_base, outputTimebase_);
    samplesSinceValidPts_ += nb_samples;
    LLOG(INFO) << "audio mixer output nopts. correct to: " << pts << " nb_samples " << nb_samples;
  }
  samplesSinceStart_ += nb_samples;
  return pts;
}

// Appends to the caller's vector without clearing it, and empties the queue. After an error the
// vector is left untouched.
std::shared_ptr<Error> AudioMixer::GetMixedSamples(
    std::vector<std::shared_ptr<MixedAudioSample>>* out) {
  if (status_) return status_;
  out->insert(out->end(), mixedSamples_.begin(), mixedSamples_.end());
  mixedSamples_.clear();
  return nullptr;
}

// Takes one weight per input, in the order they were added. Before Init the values are only
// stored, and GenFilterDesc picks them up; afterwards they are also sent to the running filter.
void AudioMixer::UpdateWeights(const std::vector<double>& weights) {
  if (weights.size() != inputs_.size()) {
    LLOG(ERROR) << "AudioMixer UpdateWeights require same size of inputs. Inputs("
                << inputs_.size() << ") != NewInputs(" << weights.size() << ")";
    return;
  }
  std::string text;
  for (size_t i = 0; i < weights.size(); ++i) {
    if (i) text += " ";
    text += FormatNumber(weights[i]);
    inputs_[i]->weight = static_cast<float>(weights[i]);
  }
  if (!initialized_) return;
  // This libavfilter's amix takes its run-time weights as "weights".
  int ret = avfilter_graph_send_command(graph_, "amix", "weights", text.c_str(), nullptr, 0, 0);
  if (ret != 0) LLOG(ERROR) << "avfilter_graph_send_command failed, " << AVErrorToString(ret);
}

}  // namespace cor
