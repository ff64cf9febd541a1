/*
 * Mixes audio inputs through an libavfilter graph described as text, and reads the audio track of
 * a clip's file. Inputs, volumes and fades are set first, and Init then turns them into a filter
 * description and builds the graph, after which SendSample pushes frames through each input's
 * resampler into the graph and drains finished frames into queue_. SendEOF ends every input to
 * bring out the tail, and TakeOutput hands the queue over. AudioReader is separate from the graph:
 * it yields one decoded sample per call, starting at the clip's inPoint.
 */
#include "exporter/audio/AudioSampleMixer.h"

#include <sstream>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
}

#include "editor2/reader/MediaAssetReader.h"
#include "editor2/reader/MediaAssetReaderOutput.h"
#include "editor2/utils/audio_graph.h"
#include "exporter/ExporterErrors.h"
#include "llog/llog.h"

namespace cor {

namespace {

// Every input is cut to this frame size, whatever its source's packet length, so the inputs
// advance in equal steps.
constexpr int kMixFrameSamples = 1024;

std::shared_ptr<Error> Fail(int ret, const char* context) { return MakeAVError(ret, context); }

}  // namespace

AudioSampleMixer::AudioSampleMixer(int32_t sampleRate, int32_t sampleFormat, uint64_t channelLayout,
                                   const AVRational& timeBase)
    : sampleRate_(sampleRate), sampleFormat_(sampleFormat), channelLayout_(channelLayout), timeBase_(timeBase) {}

AudioSampleMixer::~AudioSampleMixer() {
  for (auto& in : inputs_) avfilter_inout_free(&in->openOutput);
  avfilter_inout_free(&sinkInput_);
  // The graph owns the source and sink contexts, so the pointers to them are dead after this.
  avfilter_graph_free(&graph_);
}

// Call before Init, which creates one graph source per input. The returned index is what
// SendSample takes and what volumes and fades refer to; it also makes the label, such as input0.
int32_t AudioSampleMixer::AddInput(int32_t sampleRate, int32_t sampleFormat, uint64_t channelLayout,
                                   const AVRational& timeBase, double weight) {
  auto in = std::make_shared<Input>();
  const int32_t index = static_cast<int32_t>(inputs_.size());
  in->name = "input" + std::to_string(index);
  in->weight = weight;
  in->sampleRate = sampleRate;
  in->sampleFormat = sampleFormat;
  in->channelLayout = channelLayout;
  in->timeBase = timeBase;
  in->resampler = std::make_shared<AudioResampler>(timeBase);
  in->resampler->SetOutputSampleFormat(sampleFormat);
  // The channel count is the number of bits set in the layout mask: stereo, 0x3, gives 2.
  in->resampler->SetOutputChannelLayout(av_popcount64(channelLayout), channelLayout);
  in->resampler->SetOutputSampleRate(sampleRate);
  in->resampler->SetOutputFrameSize(kMixFrameSamples);
  inputs_.push_back(in);
  return index;
}

std::string AudioSampleMixer::FadeText(const AfadeValue& fade) {
  std::string s = fade.fadeOut ? "afade=t=out" : "afade=t=in";
  if (fade.bySamples) {
    s += ":ss=" + std::to_string(static_cast<int64_t>(fade.start)) +
         ":ns=" + std::to_string(static_cast<int64_t>(fade.duration));
  } else {
    s += ":st=" + FormatNumber(fade.start) + ":d=" + FormatNumber(fade.duration);
  }
  return s + ":curve=tri";
}

std::string AudioSampleMixer::FilterDescription() const {
  auto volumeOf = [&](int32_t i) -> const VolumeValue* {
    // The first entry for an index wins; later duplicates are ignored.
    for (const auto& v : volumes_)
      if (v.index == i) return &v;
    return nullptr;
  };
  std::string d;
  // With a single input there is no amix, so its weight and the fades_ list play no part; only its
  // volume and the output fade count.
  if (inputs_.size() == 1) {
    d += "[" + inputs_[0]->name + "]";
    const VolumeValue* v = volumeOf(0);
    if (v) d += "volume=volume=" + FormatNumber(v->volume);
    if (outputFade_) d += std::string(v ? ", " : "") + FadeText(*outputFade_);
    // The two labels need a filter between them, so unit gain stands in when nothing else is set.
    if (!v && !outputFade_) d += "volume=volume=" + FormatNumber(1.0);
    return d + "[" + sinkName_ + "]";
  }
  std::vector<std::string> labels;
  for (size_t i = 0; i < inputs_.size(); ++i) {
    std::string label = "[" + inputs_[i]->name + "]";
    std::string part;
    if (const VolumeValue* v = volumeOf(static_cast<int32_t>(i)))
      part = label + "volume=volume=" + FormatNumber(v->volume);
    for (const auto& f : fades_) {
      if (f.index != static_cast<int32_t>(i)) continue;
      // The input label opens the chain only if no volume did so already. Volume 0.5 with a fade
      // gives "[input0]volume=volume=0.5, afade=...", and an input with neither goes to amix under
      // its own label.
      part += (part.empty() ? label : std::string(", ")) + FadeText(f);
      break;
    }
    if (!part.empty()) {
      label = "[" + inputs_[i]->name + "Volume]";
      d += part + label + ";";
    }
    labels.push_back(label);
  }
  for (const auto& l : labels) d += l;
  d += "amix=inputs=" + std::to_string(inputs_.size());
  // -1 leaves the option out, so amix uses its own default.
  if (dropoutTransition_ != -1) d += ":dropout_transition=" + std::to_string(dropoutTransition_);
  if (duration_) d += ":duration=" + *duration_;
  d += ":weights=";
  for (size_t i = 0; i < inputs_.size(); ++i) d += (i ? " " : "") + FormatNumber(inputs_[i]->weight);
  if (outputFade_) d += ", " + FadeText(*outputFade_);
  return d + "[" + sinkName_ + "]";
}

// Reads the settings once, so volumes, fades and inputs changed after this have no effect on the
// running graph.
std::shared_ptr<Error> AudioSampleMixer::Init() {
  graph_ = avfilter_graph_alloc();
  if (!graph_) return Fail(AVERROR(ENOMEM), "AudioMixer graph alloc");
  const AVFilter* abuffer = avfilter_get_by_name("abuffer");
  AVFilterInOut* next = nullptr;
  // Walks backwards so that each new entry can point at the one made before it. With two inputs,
  // input1 is made first with no successor, then input0 points at it and becomes the head used for
  // parsing.
  for (size_t k = inputs_.size(); k-- > 0;) {
    Input& in = *inputs_[k];
    const std::string args = AbufferArgs(in.timeBase, in.sampleRate, in.sampleFormat, in.channelLayout);
    int ret = avfilter_graph_create_filter(&in.source, abuffer, in.name.c_str(), args.c_str(), nullptr, graph_);
    if (ret < 0) return Fail(ret, "AudioMixer create abuffer");
    in.openOutput = NewInOut(in.name, in.source);
    in.openOutput->next = next;
    next = in.openOutput;
  }
  int stage = 0;
  int ret = CreateRestrictedSink(graph_, sinkName_, sampleFormat_, channelLayout_, sampleRate_, &sink_, &stage);
  if (ret < 0) {
    static const char* kStages[] = {"AudioMixer create abuffersink", "AudioMixer set sink sample format",
                                    "AudioMixer set sink channel layouts", "AudioMixer set sink sample rate"};
    return Fail(ret, kStages[stage < 0 || stage > 3 ? 0 : stage]);
  }
  // Names are seen from the parsed text's side: the sink is an open input that the text's last
  // label feeds, and the sources are open outputs that its first labels read.
  sinkInput_ = NewInOut(sinkName_, sink_);
  const std::string desc = FilterDescription();
  LLOG(INFO) << "filter desc: " << desc;
  AVFilterInOut* outputs = inputs_.empty() ? nullptr : inputs_.front()->openOutput;
  ret = avfilter_graph_parse_ptr(graph_, desc.c_str(), &sinkInput_, &outputs, nullptr);
  // Parsing takes the lists over and hands back what is left open.
  for (auto& in : inputs_) in->openOutput = nullptr;
  avfilter_inout_free(&outputs);
  if (ret < 0) return Fail(ret, "AudioMixer graph parse");
  ret = avfilter_graph_config(graph_, nullptr);
  if (ret < 0) return Fail(ret, "AudioMixer graph config");
  LLOG(INFO) << "AudioMixer Output: " << SinkOutputText(sink_);
  char* dump = avfilter_graph_dump(graph_, nullptr);
  LLOG(INFO) << "AudioMixer graph dump: \n" << (dump ? dump : "");
  av_free(dump);
  avfilter_inout_free(&sinkInput_);
  return nullptr;
}

// Pulls frames until the sink has none left. EAGAIN (more input needed) and EOF are both normal
// ends, not errors.
std::shared_ptr<Error> AudioSampleMixer::Drain() {
  while (true) {
    // A new frame each round, because the queued MediaSample keeps this one.
    auto frame = std::shared_ptr<AVFrame>(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    const int ret = av_buffersink_get_frame(sink_, frame.get());
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return nullptr;
    if (ret < 0) return Fail(ret, "AudioMixer get frame");
    frame->pts = av_rescale_q(frame->pts, av_buffersink_get_time_base(sink_), timeBase_);
    queue_.push_back(std::make_shared<MediaSample>(frame));
  }
}

// A null sample, or one without a frame, ends the input: the resampler gives up its remainder,
// then a null frame tells the source that no more will come. An index outside the inputs makes
// at() throw.
std::shared_ptr<Error> AudioSampleMixer::SendSample(int32_t i, const std::shared_ptr<MediaSample>& sample) {
  Input& in = *inputs_.at(static_cast<size_t>(i));
  std::vector<std::shared_ptr<AVFrame>> frames;
  if (sample && sample->GetFrame()) {
    // May give no frame at all: 500 samples are held until 1024 are there or the input is ended.
    in.resampler->Convert(sample->GetFrame(), frames);
  } else {
    in.resampler->Flush(frames);
    LLOG(INFO) << this << "  resample input index:" << i << " send EOF output frame " << frames.size();
  }
  for (const auto& f : frames) {
    // With KEEP_REF the graph takes a reference of its own and leaves f's intact for the
    // shared_ptr to release.
    const int ret = av_buffersrc_add_frame_flags(in.source, f.get(), AV_BUFFERSRC_FLAG_KEEP_REF);
    if (ret < 0) {
      LLOG(ERROR) << "AudioSampleMixer  error";
      return Fail(ret, "AudioMixer add frame");
    }
  }
  if (!sample || !sample->GetFrame()) {
    const int ret = av_buffersrc_add_frame_flags(in.source, nullptr, 0);
    if (ret < 0) {
      LLOG(ERROR) << "AudioSampleMixer  error";
      return Fail(ret, "AudioMixer add frame");
    }
  }
  return Drain();
}

std::shared_ptr<Error> AudioSampleMixer::SendEOF() {
  for (size_t i = 0; i < inputs_.size(); ++i) {
    if (auto err = SendSample(static_cast<int32_t>(i), nullptr)) {
      LLOG(ERROR) << "AudioSampleMixer send EOF error!";
      return err;
    }
  }
  return nullptr;
}

void AudioSampleMixer::TakeOutput(std::vector<std::shared_ptr<MediaSample>>& out) {
  out.insert(out.end(), queue_.begin(), queue_.end());
  queue_.clear();
}

// ---- reader ----

AudioReader::AudioReader(std::shared_ptr<ExporterAudioClip> clip) : clip_(std::move(clip)) {}

AudioReader::~AudioReader() {
  // Released in the reverse order of Init, so whatever was built on the asset goes before it.
  output_.reset();
  reader_.reset();
  track_.reset();
  asset_.reset();
}

std::shared_ptr<Error> AudioReader::Init() {
  asset_ = std::make_shared<MediaAsset>(clip_->path);
  if (auto err = asset_->Load(kNoNetworkId)) {
    LLOG(ERROR) << "asset load failed ~~~~";
    return err;
  }
  const auto tracks = asset_->GetTracksWithMediaType(AVMEDIA_TYPE_AUDIO);
  if (tracks.empty()) {
    LLOG(INFO) << "asset can not find audio track ~~~~";
    return MakeExporterError(ExporterErrorSite::NoAudioTrack);
  }
  track_ = tracks.front();
  reader_ = std::make_shared<MediaAssetReader>(asset_);
  reader_->SeekTo(track_->stream_index, av_rescale_q(clip_->inPoint, AVRational{1, 1000}, track_->time_base), 1);
  output_ = std::make_shared<MediaAssetReaderFrameOutput>(track_, std::map<OutputSettingKey, any>{}, nullptr);
  reader_->AddOutput(output_);
  if (auto err = reader_->StartReading()) {
    LLOG(ERROR) << "start reader audio failed ~~~~";
    return err;
  }
  return nullptr;
}

// Success with an empty unit means the end of the track; callers must test the unit as well as the
// error. The sample's pts stays in the track's time base, and only the unit's own time is in
// milliseconds.
std::shared_ptr<Error> AudioReader::ReadSample(std::shared_ptr<MediaUnit>& unit) {
  unit.reset();
  std::shared_ptr<MediaSample> sample;
  std::shared_ptr<Error> err;
  if (firstRead_) {
    firstRead_ = false;
    // Seeking may land before inPoint, so the first read asks for a sample at or after it. Later
    // reads just take the next one.
    err = output_->NextSampleToTime(av_rescale_q(clip_->inPoint, AVRational{1, 1000}, track_->time_base),
                                    kNextSampleAtOrAfterOnly, sample);
  } else {
    err = output_->NextSample(sample);
  }
  if (err) return err;
  if (sample && sample->GetFrame()) {
    unit = std::make_shared<MediaUnit>(kMediaUnitAudio,
                                       av_rescale_q(sample->GetFrame()->pts, track_->time_base, AVRational{1, 1000}));
    unit->samples.push_back(sample);
  }
  return nullptr;
}

}  // namespace cor
