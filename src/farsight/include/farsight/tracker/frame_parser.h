// The worker of one auto-framing analysis: reads the footage (one file, or
// the two files of a two-file recording), samples about fifteen frames a
// second, renders each sampled frame to a small equirectangular panorama and
// hands the frames to the analyzers. The saliency analyzer is fed every
// unit of the same decode a little behind the first pass, once the lead
// direction at the unit's time is what the whole clip's lead result gives
// there (the lead's smoothing reaches a few of its states ahead); the units
// come with their pictures at half size where a search from the clip's
// start looks at them (every fifth), without otherwise. Should the pass
// use a frame that decode does not hold (it found a region to follow),
// it goes on from that frame on a decode of its own after the first pass.
// The frames no pass looks at are left out of decoding where the decoder
// can leave them out (see cor::VideoReader::SetFrameNeed). Runs on the task's
// thread (parseFrames is connected to its started signal); abort() may be
// called from any thread and takes effect after the frame in progress.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "farsight/tracker/abstract_analyzer.h"

namespace Oryol {
class OffscreenEnv;
}
namespace cor {
class MediaAssetTrack;
class MediaSample;
class PlanRoad;
class Scaler;
class VideoReader;
struct MediaUnit;
}  // namespace cor
namespace orxrender {
class SequenceStabilizer;
}

namespace atelier {

class RenderBase;

class FrameParser : public QObject {
  Q_OBJECT

 public:
  struct Params {
    int64_t start_time = 0;  // ms
    int64_t end_time = 0;    // ms
    std::vector<std::string> paths;  // local 8-bit; first lens first
    std::string offset;
    bool skip_stitching = false;  // the footage has no offset
  };

  // Frames analysed per second of video in the main pass (about).
  static constexpr int kSampleRate = 15;
  // The main pass analyses every step-th unit: the rate rounded up, divided
  // by 15, at least 1.
  static int32_t samplingStep(int32_t numerator, int32_t denominator);

  explicit FrameParser(const Params& params, QObject* parent = nullptr);
  ~FrameParser() override;

  void setMultiTargetAnalyzer(std::shared_ptr<AbstractAnalyzer> analyzer) { multi_target_analyzer_ = std::move(analyzer); }
  void setHeroFollowAnalyzer(std::shared_ptr<AbstractAnalyzer> analyzer) { hero_follow_analyzer_ = std::move(analyzer); }
  void setLeadDirectionAnalyzer(std::shared_ptr<AbstractAnalyzer> analyzer) { lead_direction_analyzer_ = std::move(analyzer); }
  void setSaliencyTargetAnalyzer(std::shared_ptr<AbstractAnalyzer> analyzer) { saliency_target_analyzer_ = std::move(analyzer); }
  void setStabilizer(std::shared_ptr<orxrender::SequenceStabilizer> stabilizer) { stabilizer_ = std::move(stabilizer); }
  const std::shared_ptr<orxrender::SequenceStabilizer>& stabilizer() const { return stabilizer_; }

  // Any thread.
  void abort() { abort_.exchange(true); }
  bool isAborted() const { return abort_.load(); }

 public slots:
  // The whole analysis; emits processingFinished exactly once.
  void parseFrames();

 public:
  // How often the clip was opened for decoding by the last parseFrames: one
  // decode serves every analyzer, but for a saliency pass that goes on on a
  // decode of its own.
  int decodesOfTheClip() const { return decodes_; }
  // Makes the panorama renderer and its off-screen environment; false (with
  // an E line) without video track or when either cannot be set up. Where
  // the renderer is a software one (llvmpipe), the footage one file and its
  // stabiliser (if any) turns a frame at a time, the CPU blend plan draws
  // the analysis picture instead (the renderer's flat panorama: turned as
  // the renderer turns it, with neither the dynamic stitcher's settings nor
  // image fusion); the renderer takes over from a frame the plan refuses.
  bool initRenderingContext(const std::shared_ptr<cor::MediaAssetTrack>& videoTrack);
  // Whether the CPU blend plan draws the analysis picture.
  bool planDrawsPanorama() const { return plan_ != nullptr; }

 signals:
  void processingStarted();
  void processingFinished(bool succeed);
  void processingProgress(float progress);
  void processingResultReady();

 private:
  std::shared_ptr<cor::VideoReader> makeReader();
  // The renderer's flat panorama; false (with an E line) when it cannot be
  // set up.
  bool initFlatRender();
  // The unit's 640 x 320 analysis picture at its time, or null (with a W
  // line) when none could be drawn.
  std::shared_ptr<cor::MediaSample> renderPanorama(const std::shared_ptr<cor::MediaUnit>& unit, int64_t time);
  void releaseRendering();
  // Whether the saliency pass takes the picture of the unit at `index`
  // (from 0), `leftMs` before the range's end, from the first pass's decode.
  bool saliencyTakes(int64_t index, int64_t leftMs) const;
  // The saliency pass's part of the decoded unit at `index`: kept (the
  // picture it takes at half size) until the lead direction at its time is
  // settled.
  void keepForSaliency(const cor::MediaUnit& unit, int64_t index);
  // The saliency pass from the unit saliency_resume_ on, on a decode of its
  // own with the whole clip's lead direction; false when the clip could not
  // be read to the pass's end.
  bool runSaliencyOnItsOwnDecode();
  // Hands the kept units whose lead direction is settled (all of them when
  // `last`, with the whole lead result) to the saliency analyzer, set up on
  // the first; the lead result is asked again where `leadChanged`. A unit
  // whose frame it uses without its picture ends the feeding (the pass goes
  // on on its own decode from there). False when its set-up failed or the
  // run was aborted.
  bool feedSaliency(bool last, bool leadChanged);
  // The next video unit; false (with its line) on an abort, a read error
  // (readError set) or the end of the file.
  bool nextUnit(cor::VideoReader& reader, const char* abortLine, std::shared_ptr<cor::MediaUnit>& unit,
                bool& readError);

  int64_t start_time_;
  int64_t end_time_;
  std::vector<std::string> paths_;
  std::string offset_;
  bool skip_stitching_;
  std::shared_ptr<orxrender::SequenceStabilizer> stabilizer_;
  std::shared_ptr<AbstractAnalyzer> multi_target_analyzer_;
  std::shared_ptr<AbstractAnalyzer> hero_follow_analyzer_;
  std::shared_ptr<AbstractAnalyzer> lead_direction_analyzer_;
  std::shared_ptr<AbstractAnalyzer> saliency_target_analyzer_;
  std::shared_ptr<RenderBase> render_;
  std::unique_ptr<cor::PlanRoad> plan_;
  std::shared_ptr<Oryol::OffscreenEnv> offscreen_env_;
  std::atomic<bool> abort_{false};
  bool saliency_init_failed_ = false;
  int decodes_ = 0;
  // The saliency pass: its kept units, its half-size scaler, whether it was
  // set up, whether it takes no more frames, and the units it was handed.
  std::deque<std::shared_ptr<cor::MediaUnit>> saliency_units_;
  std::unique_ptr<cor::Scaler> saliency_scaler_;
  bool saliency_started_ = false;
  bool saliency_done_ = false;
  int64_t saliency_analysed_ = 0;
  // The lead direction it was last given and the time up to which that is
  // settled.
  std::shared_ptr<DetectedObjects> saliency_lead_;
  int64_t saliency_settled_ = 0;
  // The pictures it holds, and the unit it goes on from on its own decode
  // (-1: none).
  size_t saliency_held_ = 0;
  int64_t saliency_resume_ = -1;
};

}  // namespace atelier
