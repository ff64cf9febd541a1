// Single-input audio filters over a libavfilter graph (abuffer -> description
// -> abuffersink) and the chain that runs a sample through a list of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

#include "av_toolbox/error.h"
#include "av_toolbox/media_sample.h"

struct AVFilter;
struct AVFilterContext;
struct AVFilterInOut;
struct AVFilterGraph;

namespace cor {

class AudioSampleDenoise;

using SampleList = std::vector<std::shared_ptr<MediaSample>>;

class SisoFilter {
 public:
  virtual ~SisoFilter();
  SisoFilter(const SisoFilter&) = delete;
  SisoFilter& operator=(const SisoFilter&) = delete;

  // Sends the sample (empty: end of stream) and appends every output sample.
  virtual std::shared_ptr<Error> Filter(const std::shared_ptr<MediaSample>& sample,
                                        SampleList* out);
  // Builds the graph for this input format, or rebuilds it (draining the old
  // graph into out) when the format changed. Failures land in the status.
  void Init(int sample_rate, uint64_t channel_layout, int sample_format, SampleList* out);
  virtual std::string GenFilterDesc() = 0;

  const std::shared_ptr<Error>& status() const { return status_; }

 protected:
  explicit SisoFilter(AVRational time_base);

 private:
  void FreeGraph();

  int32_t outSampleRate_ = 0;
  uint64_t channelLayout_ = 0;
  int32_t outSampleFormat_ = -1;
  MediaSampleMeta meta_;
  int32_t srcSampleRate_ = 0;
  int32_t srcSampleFormat_ = -1;
  AVRational timeBase_;
  std::string srcPadName_ = "in";
  const AVFilter* srcFilter_ = nullptr;
  AVFilterContext* srcContext_ = nullptr;
  AVFilterInOut* srcInOut_ = nullptr;
  std::string sinkPadName_ = "out";
  const AVFilter* sinkFilter_ = nullptr;
  AVFilterContext* sinkContext_ = nullptr;
  AVFilterInOut* sinkInOut_ = nullptr;
  AVFilterGraph* graph_ = nullptr;
  std::shared_ptr<Error> status_;
  bool initialized_ = false;
};

class AudioVolume : public SisoFilter {
 public:
  AudioVolume(double volume, AVRational time_base);
  std::string GenFilterDesc() override;

 private:
  double volume_;
};

class AFadeFilter : public SisoFilter {
 public:
  AFadeFilter(int64_t fade_in_ms, int64_t fade_out_ms, int64_t start_ms, int64_t end_ms,
              AVRational time_base);
  std::string GenFilterDesc() override;

 private:
  int64_t fadeInMs_;
  int64_t fadeOutMs_;
  int64_t startMs_;
  int64_t endMs_;
};

// Noise suppression in a filter chain; builds no graph.
class RnnDenoiseFilter : public SisoFilter {
 public:
  RnnDenoiseFilter(float background_weight, float voice_weight, AVRational time_base);
  ~RnnDenoiseFilter() override;
  std::shared_ptr<Error> Filter(const std::shared_ptr<MediaSample>& sample,
                                SampleList* out) override;
  std::string GenFilterDesc() override { return std::string(); }

 private:
  std::shared_ptr<AudioSampleDenoise> denoiser_;
};

class SisoFilterChain {
 public:
  explicit SisoFilterChain(std::vector<std::shared_ptr<SisoFilter>> filters);
  std::shared_ptr<Error> Filter(const std::shared_ptr<MediaSample>& sample, SampleList* out);

 private:
  std::shared_ptr<Error> FilterStage(SisoFilter& filter, const SampleList& in, SampleList* out);

  std::vector<std::shared_ptr<SisoFilter>> filters_;
  std::shared_ptr<Error> status_;
};

}  // namespace cor
