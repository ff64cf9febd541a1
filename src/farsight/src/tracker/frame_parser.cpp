#include "farsight/tracker/frame_parser.h"

#include <Engine/Offscreen/OffscreenEnv.h>
#include <Stabilization/SequenceStabilizer.h>
#include <av_toolbox/frame_util.h>
#include <bva/detect/remembering_detector.h>
#include <av_toolbox/media_sample.h>
#include <av_toolbox/scaler.h>
#include <exporter/MediaUnit.h>
#include <exporter/road/PlanRoad.h>
#include <exporter/video/VideoReader.h>
#include <llog/llog.h>

#include <algorithm>
#include <cmath>

#include "analyzer_frames.h"
#include "farsight/model/quat_tracker_controller.h"
#include "farsight/rendering/render_base.h"
#include "farsight/tracker/saliency_target_analyzer.h"
#include "utilities/opencv_threads.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace atelier {
namespace {

constexpr int32_t kAnalysisWidth = 640;
constexpr int32_t kAnalysisHeight = 320;
constexpr int32_t kMinTrackLength = 30;
// The multi-view detector's views of one panorama, twice over.
constexpr size_t kRememberedViews = 8;
// The threads the analysis's OpenCV loops run on. A network's layers are
// short loops: past a few threads each one more costs nearly its whole
// share in waiting and contention for little gain in time (on a 5.7K clip,
// 4 threads take about two thirds of the processor time of 15, with the
// same results).
constexpr int kAnalysisThreads = 4;
// The half-size pictures the saliency pass may hold from the first pass's
// decode while it waits for the lead direction (about 6 MB each from a
// 5760 x 2880 file): it runs some 12 behind; past the bound it takes the
// frames from a decode of its own.
constexpr size_t kMostHeldPictures = 16;

AnalyzerOptions baseOptions(int64_t duration) {
  AnalyzerOptions options;
  options.width = kAnalysisWidth;
  options.height = kAnalysisHeight;
  options.duration = duration;
  options.saliency_threshold = 0.5f;
  options.max_track_duration = 300000;
  options.max_lead_deviation = 120;
  return options;
}

// Gives every sample the unit's time (and the clockwise turn a player
// shows its frame with) and groups them.
std::shared_ptr<cor::VideoSampleGroup> stampedGroup(const cor::MediaUnit& unit, double rotation = 0.0) {
  for (const auto& sample : unit.samples) {
    if (!sample || !sample->GetMeta()) continue;
    sample->GetMeta()->sampleTime = static_cast<double>(unit.timeMs);
    sample->GetMeta()->rotation = rotation;
  }
  return std::make_shared<cor::VideoSampleGroup>(unit.samples, std::vector<std::shared_ptr<cor::MediaSample>>{});
}

void logLeftOut(const cor::VideoReader& reader, const char* pass, int64_t units) {
  if (const auto* single = dynamic_cast<const cor::SingleVideoReader*>(&reader))
    LLOG(INFO) << "The " << pass << " left " << single->LeftOutFrames() << " of " << units
               << " frames out of decoding";
}

void analyze(const std::shared_ptr<AbstractAnalyzer>& analyzer, const std::shared_ptr<cor::VideoSampleGroup>& group,
             int64_t time) {
  if (analyzer) analyzer->analyzeFrame(group, time);
}

}  // namespace

int32_t FrameParser::samplingStep(int32_t numerator, int32_t denominator) {
  if (numerator <= 0 || denominator <= 0) return 1;
  const int64_t whole = (static_cast<int64_t>(numerator) + denominator - 1) / denominator;
  // Below 15 frames a second the rule gives 0; every unit is analysed then.
  return static_cast<int32_t>(std::max<int64_t>(1, whole / kSampleRate));
}

FrameParser::FrameParser(const Params& params, QObject* parent)
    : QObject(parent),
      start_time_(params.start_time),
      end_time_(params.end_time),
      paths_(params.paths),
      offset_(params.offset),
      skip_stitching_(params.skip_stitching) {}

FrameParser::~FrameParser() = default;

std::shared_ptr<cor::VideoReader> FrameParser::makeReader() {
  ++decodes_;
  if (paths_.size() >= 2)
    return std::make_shared<cor::CoupleVideoReader>(paths_[0], paths_[1], start_time_, end_time_, nullptr, false);
  return std::make_shared<cor::SingleVideoReader>(paths_[0], start_time_, end_time_, nullptr, false);
}

bool FrameParser::initRenderingContext(const std::shared_ptr<cor::MediaAssetTrack>& videoTrack) {
  if (!videoTrack) {
    LLOG(ERROR) << "Failed to initialize rendering context, video track is empty!";
    return false;
  }
  offscreen_env_ = std::make_shared<Oryol::OffscreenEnv>();
  if (!offscreen_env_->IsValid()) {
    LLOG(ERROR) << "Failed to initialize rendering context, no offscreen OpenGL environment!";
    offscreen_env_.reset();
    return false;
  }
  plan_ = softwareAnalysisPlan(offset_, kAnalysisWidth, kAnalysisHeight, paths_.size() >= 2, stabilizer_,
                               "The analysis picture");
  if (plan_) return true;
  return initFlatRender();
}

bool FrameParser::initFlatRender() {
  auto render = std::make_shared<FlatRender>();
  RenderBase::Config config;
  config.offset = offset_;
  config.width = kAnalysisWidth;
  config.height = kAnalysisHeight;
  config.dual_file = paths_.size() >= 2;
  config.stabilizer = stabilizer_;
  if (!render->init(config, offscreen_env_)) {
    LLOG(ERROR) << "Failed to initialize rendering context, the panorama renderer cannot be set up!";
    render.reset();
    offscreen_env_.reset();
    return false;
  }
  render_ = std::move(render);
  return true;
}

bool FrameParser::nextUnit(cor::VideoReader& reader, const char* abortLine, std::shared_ptr<cor::MediaUnit>& unit,
                           bool& readError) {
  for (;;) {
    if (abort_.load()) {
      LLOG(WARNING) << abortLine;
      return false;
    }
    unit.reset();
    if (const auto error = reader.ReadNextUnit(unit)) {
      readError = true;
      LLOG(ERROR) << "Error occurred while getting frames from video, desc: " << error->desc;
      return false;
    }
    if (!unit) {
      LLOG(INFO) << "Reach EOF of video, break loop";
      return false;
    }
    if (unit->type == cor::kMediaUnitVideo) return true;
  }
}

std::shared_ptr<cor::MediaSample> FrameParser::renderPanorama(const std::shared_ptr<cor::MediaUnit>& unit,
                                                              int64_t time) {
  std::shared_ptr<cor::MediaSample> rendered;
  if (plan_) {
    std::string error;
    if (const auto panorama =
            planPanorama(*plan_, unit->samples.empty() ? nullptr : unit->samples.front(), nullptr, error)) {
      rendered = cor::NewMediaSampleWithFrame(panorama);
    } else {
      LLOG(WARNING) << "The CPU blend plan cannot draw the analysis picture at " << time << " ms (" << error
                    << "), the renderer draws it";
      plan_.reset();
      if (!initFlatRender()) return nullptr;
    }
  }
  if (!rendered) {
    const auto frame = cor::NewVideoFrame(kAnalysisWidth, kAnalysisHeight, AV_PIX_FMT_YUV420P, 32);
    rendered = frame ? cor::NewMediaSampleWithFrame(frame) : nullptr;
    if (!rendered || !render_ || !render_->renderToSample(unit, rendered)) {
      LLOG(WARNING) << "No panorama rendered for the frame at " << time << " ms";
      return nullptr;
    }
  }
  if (rendered->GetMeta()) rendered->GetMeta()->sampleTime = static_cast<double>(time);
  return rendered;
}

void FrameParser::releaseRendering() {
  plan_.reset();
  render_.reset();
  offscreen_env_.reset();
}

void FrameParser::parseFrames() {
  // The networks and the pictures' OpenCV work, both passes.
  const util::OpenCvThreadBound bound(kAnalysisThreads);
  emit processingStarted();
  if (paths_.empty()) {
    emit processingFinished(false);
    return;
  }
  if (skip_stitching_) {
    // Footage without an offset: multi-target and hero follow only.
    lead_direction_analyzer_.reset();
    saliency_target_analyzer_.reset();
  }
  auto reader = makeReader();
  cor::VideoReaderOptions readOptions;
  readOptions.softwareDecoder = true;
  if (reader->Init(&readOptions)) {
    LLOG(ERROR) << "Failed to initialize video reader.";
    emit processingFinished(false);
    return;
  }
  if (!multi_target_analyzer_ && !hero_follow_analyzer_ && !lead_direction_analyzer_ && !saliency_target_analyzer_) {
    LLOG(ERROR) << "Please set analyzer before start to parse frames!!!";
    emit processingFinished(false);
    return;
  }
  const auto videoTrack = reader->GetVideoTrack();
  const AVRational rate = videoTrack ? cor::TrackFrameRate(*videoTrack) : AVRational{30, 1};
  // A panorama stored turned (a display matrix) is analysed as a player
  // shows it; the stitched panorama is drawn upright of the lens frames.
  const double shownTurn = skip_stitching_ && videoTrack ? videoTrack->rotation : 0.0;

  AnalyzerOptions options = baseOptions(end_time_ - start_time_);
  options.min_track_length = kMinTrackLength;
  if (multi_target_analyzer_ && hero_follow_analyzer_) {
    // Both look at the same panorama through the same four views: one
    // network run a view serves both (the same network on the CPU gives
    // both the same detections).
    options.detector = std::make_shared<bva::RememberingDetector>(openDetector(0, 1), kRememberedViews);
  }
  struct Step {
    const std::shared_ptr<AbstractAnalyzer>& analyzer;
    const char* failure;
    bool withOffset;
  };
  const Step steps[] = {
      {multi_target_analyzer_, "Failed to initialize multi-target analyzer. Options.width=", false},
      {hero_follow_analyzer_, "Failed to initialize hero follow analyzer. Options.width=", false},
      {lead_direction_analyzer_, "Failed to initialize lead direction analyzer. Options.width=", true},
  };
  for (const Step& step : steps) {
    if (!step.analyzer) continue;
    options.offset = step.withOffset ? offset_ : std::string();
    if (!step.analyzer->init(options)) {
      LLOG(ERROR) << step.failure << options.width << " options.height=" << options.height;
      emit processingFinished(false);
      return;
    }
  }

  if (!skip_stitching_ && !initRenderingContext(videoTrack)) {
    // Footage that needs stitching cannot be analysed without its panorama.
    releaseRendering();
    emit processingFinished(false);
    return;
  }

  const int32_t step = samplingStep(rate.num, rate.den);
  saliency_init_failed_ = false;
  saliency_units_.clear();
  saliency_scaler_.reset();
  saliency_started_ = false;
  saliency_analysed_ = 0;
  saliency_lead_.reset();
  saliency_settled_ = INT64_MIN;
  saliency_held_ = 0;
  saliency_resume_ = -1;
  saliency_done_ = !(saliency_target_analyzer_ && lead_direction_analyzer_);
  // The units between the sampled ones are left out of decoding where the
  // decoder can leave them out, but for those the saliency pass takes.
  const int64_t frameMs = rate.num > 0 && rate.den > 0 ? 1000 * int64_t{rate.den} / rate.num : 33;
  reader->SetFrameNeed([this, step, frameMs](int64_t i) {
    return i % step == 0 || saliencyTakes(i, end_time_ - start_time_ - i * frameMs + frameMs);
  });
  const double span = static_cast<double>(end_time_ - start_time_);
  bool readError = false;
  int64_t n = 0;
  std::shared_ptr<cor::MediaUnit> unit;
  while (nextUnit(*reader, "Abort analysis task before reaching to video end!!!", unit, readError)) {
    if (n++ % step == 0) {
      if (unit->samples.empty()) {
        LLOG(ERROR) << "The frame at " << unit->timeMs << " ms was left out of decoding, but the first pass uses it";
        readError = true;
        break;
      }
      const int64_t time = unit->timeMs;
      const auto decoded = stampedGroup(*unit, shownTurn);
      if (skip_stitching_) {
        analyze(multi_target_analyzer_, decoded, time);
        analyze(hero_follow_analyzer_, decoded, time);
      } else {
        if (const auto rendered = renderPanorama(unit, time)) {
          const auto panorama = std::make_shared<cor::VideoSampleGroup>(
              std::vector<std::shared_ptr<cor::MediaSample>>{rendered},
              std::vector<std::shared_ptr<cor::MediaSample>>{});
          analyze(multi_target_analyzer_, panorama, time);
          analyze(hero_follow_analyzer_, panorama, time);
        }
        analyze(lead_direction_analyzer_, decoded, time);
      }
      const double progress = span > 0 ? static_cast<double>(time) * 0.8 / span : 0.8;
      emit processingProgress(static_cast<float>(std::clamp(progress, 0.0, 0.8)));
    }
    if (saliency_done_) continue;
    keepForSaliency(*unit, n - 1);
    // The lead direction changes with the first pass's sampled units only.
    feedSaliency(false, (n - 1) % step == 0);
  }

  logLeftOut(*reader, "first pass", n);
  reader.reset();
  for (const auto& analyzer : {multi_target_analyzer_, hero_follow_analyzer_, lead_direction_analyzer_})
    if (analyzer) analyzer->finish();
  if (!saliency_done_ && !abort_.load()) feedSaliency(true, true);
  if (saliency_started_) {
    LLOG(INFO) << "The saliency pass analysed " << saliency_analysed_ << " frames of the first pass's decode";
    saliency_units_.clear();
    saliency_scaler_.reset();
    if (saliency_resume_ >= 0 && !abort_.load() && !runSaliencyOnItsOwnDecode()) readError = true;
    saliency_target_analyzer_->finish();
  }
  saliency_units_.clear();
  saliency_scaler_.reset();
  releaseRendering();

  if (abort_.load()) {
    emit processingFinished(false);
    return;
  }
  emit processingProgress(1.0f);
  emit processingFinished(!readError && !saliency_init_failed_);
}

bool FrameParser::saliencyTakes(int64_t index, int64_t leftMs) const {
  // The frames a search from the clip's start looks at: whether the pass
  // uses them is known only once the frames before them were analysed.
  return !saliency_done_ && saliency_held_ < kMostHeldPictures &&
         index % SaliencyTargetAnalyzer::kDetectEvery == 0 && saliency_target_analyzer_->usesFramesWithin(leftMs);
}

void FrameParser::keepForSaliency(const cor::MediaUnit& unit, int64_t index) {
  auto kept = std::make_shared<cor::MediaUnit>(unit);
  kept->samples.clear();
  // Its time from the unit; the picture, at half size whether or not the
  // analyzer draws it, for the frames it takes.
  if (!unit.samples.empty() && saliencyTakes(index, end_time_ - unit.timeMs)) {
    kept->samples = halfSizeSamples(unit.samples, saliency_scaler_);
    ++saliency_held_;
  }
  saliency_units_.push_back(std::move(kept));
}

namespace {

// The lead direction that gives, at every time up to `settled`, what the
// whole clip's lead result will give there: the last states of the lead's
// one sequence so far. A state's smoothed orientation is settled once
// kSmoothingHalfWindow states follow it (and one more, which its own
// direction is interpolated towards); the frames between two settled states
// take both. Null (settled unset) while too few states are known.
std::shared_ptr<DetectedObjects> settledLead(const std::shared_ptr<DetectedObjects>& lead, int64_t& settled) {
  constexpr size_t h = QuatTrackerController::kSmoothingHalfWindow;
  // The states the tail keeps before the settled ones: the window of the
  // earliest state a frame after the last settled time can still take.
  constexpr size_t kBefore = 2 * h + 8;
  if (!lead || lead->sequences.size() != 1 || !lead->sequences.front()) return nullptr;
  const DetectedObject& sequence = *lead->sequences.front();
  const size_t n = sequence.ss.size();
  if (n < h + 3 || !sequence.ss[n - h - 3]) return nullptr;
  if (n <= kBefore) {
    settled = sequence.ss[n - h - 3]->t;
    return lead;
  }
  auto part = std::make_shared<DetectedObject>(sequence);
  // The states from the tail's first on: the smoothing windows of the
  // states a later frame takes lie within it, and smoothing does not follow
  // the states' signs (the orientations agree, the quaternions may differ
  // in sign).
  part->ss.assign(sequence.ss.begin() + static_cast<std::ptrdiff_t>(n - kBefore), sequence.ss.end());
  if (!part->ss.front()) return nullptr;
  part->st = part->ss.front()->t;
  settled = sequence.ss[n - h - 3]->t;
  auto tail = std::make_shared<DetectedObjects>(*lead);
  tail->sequences = {part};
  return tail;
}

}  // namespace

bool FrameParser::feedSaliency(bool last, bool leadChanged) {
  const std::shared_ptr<DetectedObjects> before = saliency_lead_;
  if (last) {
    saliency_lead_ = lead_direction_analyzer_->getResult();
    saliency_settled_ = INT64_MAX;
  } else if (leadChanged) {
    int64_t settled = INT64_MIN;
    const auto lead = settledLead(lead_direction_analyzer_->getResult(), settled);
    if (lead) {
      saliency_lead_ = lead;
      saliency_settled_ = settled;
    }
  }
  const std::shared_ptr<DetectedObjects> lead = saliency_lead_;
  const int64_t settled = saliency_settled_;
  if (!last && (!lead || saliency_units_.empty() || saliency_units_.front()->timeMs > settled)) return true;
  if (!saliency_started_) {
    AnalyzerOptions options = baseOptions(end_time_ - start_time_);
    options.min_track_length = 0;
    options.offset = offset_;
    options.dual_file = paths_.size() >= 2;
    options.lead_direction = lead;
    options.offscreen_env = offscreen_env_;
    if (!saliency_target_analyzer_->init(options)) {
      LLOG(ERROR) << "Failed to initialize saliency_target_analyzer_. Options.width=" << options.width
                  << " options.height=" << options.height;
      saliency_init_failed_ = true;
      saliency_done_ = true;
      return false;
    }
    saliency_started_ = true;
  } else if (lead != before) {
    saliency_target_analyzer_->setLeadDirection(lead);
  }
  const int64_t duration = end_time_ - start_time_;
  while (!saliency_units_.empty() && saliency_units_.front()->timeMs <= settled) {
    if (abort_.load()) return false;
    const std::shared_ptr<cor::MediaUnit> unit = std::move(saliency_units_.front());
    saliency_units_.pop_front();
    if (!saliency_target_analyzer_->usesFramesWithin(end_time_ - unit->timeMs)) {
      saliency_done_ = true;
      saliency_units_.clear();
      saliency_scaler_.reset();
      break;
    }
    if (!unit->samples.empty()) --saliency_held_;
    if (unit->samples.empty() && saliency_target_analyzer_->usesFrameAhead(1)) {
      // A frame the first pass's decode does not hold: the pass goes on
      // from it on a decode of its own, after the first pass.
      saliency_resume_ = saliency_analysed_;
      saliency_done_ = true;
      saliency_units_.clear();
      saliency_scaler_.reset();
      saliency_held_ = 0;
      return true;
    }
    ++saliency_analysed_;
    saliency_target_analyzer_->analyzeFrame(stampedGroup(*unit), unit->timeMs);
    if (last) {
      const float progress =
          duration > 0 ? 0.8f + static_cast<float>(unit->timeMs) * 0.2f / static_cast<float>(duration) : 1.0f;
      emit processingProgress(std::clamp(progress, 0.8f, 1.0f));
    }
  }
  return true;
}

bool FrameParser::runSaliencyOnItsOwnDecode() {
  auto reader = makeReader();
  cor::VideoReaderOptions readOptions;
  readOptions.softwareDecoder = true;
  if (reader->Init(&readOptions)) {
    LLOG(ERROR) << "Failed to initialize video reader.";
    return false;
  }
  // The whole clip's lead direction from here on, as the first pass left it.
  saliency_target_analyzer_->setLeadDirection(lead_direction_analyzer_->getResult());
  const int64_t resume = saliency_resume_;
  const int64_t duration = end_time_ - start_time_;
  std::shared_ptr<cor::MediaUnit> unit;
  // Asked while the decoder is fed, after every unit decoded so far was
  // analysed: the frames before the one it goes on from, and those up to
  // the next detection, are left out.
  int64_t analysed = resume;
  reader->SetFrameNeed([this, resume, &analysed](int64_t i) {
    return i >= resume && saliency_target_analyzer_->usesFrameAhead(i - analysed + 1);
  });
  int64_t n = 0;
  bool failed = false;
  while (nextUnit(*reader, "Abort lead direction analysis task before reaching to video end!!!", unit, failed)) {
    if (n++ < resume) continue;
    // The first pass read the whole file: stopping here loses no read error.
    if (!saliency_target_analyzer_->usesFramesWithin(end_time_ - unit->timeMs)) break;
    if (unit->samples.empty() && saliency_target_analyzer_->usesFrameAhead(1)) {
      LLOG(ERROR) << "The frame at " << unit->timeMs << " ms was left out of decoding, but the saliency pass uses it";
      failed = true;
      break;
    }
    ++analysed;
    // Frames the analyzer only counts are handed on unscaled.
    cor::MediaUnit handed = *unit;
    if (saliency_target_analyzer_->drawsNextFrame()) handed.samples = halfSizeSamples(unit->samples, saliency_scaler_);
    saliency_target_analyzer_->analyzeFrame(stampedGroup(handed), unit->timeMs);
    const float progress =
        duration > 0 ? 0.8f + static_cast<float>(unit->timeMs) * 0.2f / static_cast<float>(duration) : 1.0f;
    emit processingProgress(std::clamp(progress, 0.8f, 1.0f));
  }
  logLeftOut(*reader, "saliency pass's own decode", analysed);
  LLOG(INFO) << "The saliency pass analysed " << analysed - resume << " frames of its own decode from frame " << resume;
  saliency_scaler_.reset();
  return !failed && !abort_.load();
}

}  // namespace atelier
