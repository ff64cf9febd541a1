// The clips of an export: which media to read, which part of it, how the
// playback speed varies along it, how long the transition into the next clip
// lasts and how its sound is treated; the per-switch window of the clip being
// exported, the unit counter of frame quotas and the background music.
//
// Times are milliseconds: source time is time in the clip's media, output time
// is time in the exported video.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cor {

struct VideoSourceContext;

inline constexpr int32_t kExporterImageClip = 0;
inline constexpr int32_t kExporterFileClip = 1;

struct ClipSpeedSegment {
  double timeScale = 1.0;  // output ms per source ms: 2.0 is half speed
  int64_t start = 0;       // covers start <= t < end, source time
  int64_t end = 0;
  double repeatFps = 0.0;  // above 0: the stretch's frames are repeated
};

class ExporterClip {
 public:
  virtual ~ExporterClip();

  virtual int64_t GetStartTime() = 0;
  virtual int64_t GetEndTime() = 0;
  // Output duration of the clip.
  virtual int64_t GetDuration() = 0;
  // The start widened backwards by half of the incoming transition; scale gets
  // the time scale in force there. May be negative.
  virtual int64_t GetTransitionStartTime(double& scale, int64_t incoming) = 0;
  // The end widened forwards by half of the clip's own transition.
  virtual int64_t GetTransitionEndTime(double& scale) = 0;

  int32_t GetType() const { return type; }
  int64_t GetTransition() const { return transition; }

  bool noAudio = false;
  int64_t transition = 0;  // output ms into the next clip; 0 is a hard cut
  int32_t type = kExporterFileClip;
  int32_t frameQuota = 0;  // video units that may be written; 0 no limit
  double volume = 1.0;
  // Handed to the clip's reader (VideoReader.h); empty for most files.
  std::shared_ptr<const VideoSourceContext> sourceContext;

 protected:
  explicit ExporterClip(int32_t clipType) : type(clipType) {}
};

class ExporterFileClip : public ExporterClip {
 public:
  ExporterFileClip(const std::vector<std::string>& urls, int64_t start, int64_t end,
                   const std::vector<ClipSpeedSegment>& segments,
                   std::shared_ptr<const VideoSourceContext> sourceContext);
  ExporterFileClip(const std::string& url, int64_t start, int64_t end,
                   const std::vector<ClipSpeedSegment>& segments,
                   std::shared_ptr<const VideoSourceContext> sourceContext);

  int64_t GetStartTime() override { return start; }
  int64_t GetEndTime() override { return end; }
  int64_t GetDuration() override;
  int64_t GetTransitionStartTime(double& scale, int64_t incoming) override;
  int64_t GetTransitionEndTime(double& scale) override;

  std::vector<ClipSpeedSegment> GetSegments() const { return segments; }
  // The segments cut to the clip and widened by its transition at both ends.
  std::vector<ClipSpeedSegment> GetTransitionSegments() const;

  bool denoiseAudio = false;
  float denoiseBgmWeight = 0.8f;
  float denoiseVoiceWeight = 2.0f;
  float sourceFps = 0.0f;  // 0 unknown
  // Bytes of media in the first file: its size without the camera-metadata
  // trailer; 0 unknown.
  int64_t mediaDataLength = 0;
  int64_t start = 0;
  int64_t end = 0;
  // Sorted by start, covering at least start to end (gaps filled at scale 1).
  std::vector<ClipSpeedSegment> segments;
  // One file: a single reader; two or more: the first two side by side; none:
  // generated frames.
  std::vector<std::string> urls;
};

// The segments sorted by start, with scale-1 fillers before, between and after
// them so that start to end is covered; no segments give one filler.
std::vector<ClipSpeedSegment> NormalizeSpeedSegments(std::vector<ClipSpeedSegment> segments,
                                                     int64_t start, int64_t end);

class ExporterImageClip : public ExporterClip {
 public:
  ExporterImageClip(const std::string& path, int64_t duration);

  int64_t GetStartTime() override { return 0; }
  int64_t GetEndTime() override { return GetDuration(); }
  int64_t GetDuration() override { return duration; }
  int64_t GetTransitionStartTime(double& scale, int64_t incoming) override;
  int64_t GetTransitionEndTime(double& scale) override;

  std::string path;
  int64_t duration = 0;  // output ms
};

// Background music for the whole export.
struct ExporterAudioClip {
  ExporterAudioClip(const std::string& musicPath, double musicVolume)
      : path(musicPath), volume(musicVolume) {}

  std::string path;
  int64_t inPoint = 0;        // source time where reading begins
  int64_t duration = 0;       // 0: until the file ends
  int64_t timelineStart = 0;  // output time where the music begins
  bool repeat = true;
  double volume = 1.0;        // the other mix input gets 1 - volume
};

// The clip being exported with the one before it, and the read window derived
// from both.
class ClipItemInfo {
 public:
  ClipItemInfo(const std::shared_ptr<ExporterClip>& prev, const std::shared_ptr<ExporterClip>& cur);

  int64_t GetReadStart() const { return start < 0 ? 0 : start; }
  int64_t GetReadEnd() const { return end; }
  // Output time that belongs to the clip alone (outside the transitions).
  int64_t GetOwnDuration() const;
  // Output frames of lead-in that lie before the start of the media.
  int32_t GetLeadInFrames(double fps) const;
  // Frames of the previous clip's tail that follow its source time t.
  int32_t GetPrevTailFrames(double fps, int64_t t) const;
  int64_t GetPrevTailTime(double fps, int64_t t) const;
  std::vector<ClipSpeedSegment> GetReadSegments() const;

  int64_t start = 0;
  int64_t end = 0;
  double startScale = 1.0;
  double endScale = 1.0;
  std::shared_ptr<ExporterClip> prev;
  std::shared_ptr<ExporterClip> cur;
};

// Counts the video units written against the frame quotas of a run of clips.
class ClipWriteTimeChecker {
 public:
  void Clear();
  void UpdateClip(const ExporterClip& clip);
  // Before each video unit is written; false drops the unit.
  bool AllowUnit();
  int32_t Remaining() const;

  bool quotaWithTransition = false;
  bool hasTransition = false;
  bool quotaOnly = false;
  bool hasQuota = false;
  int32_t count = 0;
  int32_t total = 0;
};

}  // namespace cor
