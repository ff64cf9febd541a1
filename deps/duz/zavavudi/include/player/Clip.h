// Clips of the preview timeline: a stretch of a track's media time that maps
// to times inside its source. File clips play a source range of one or more
// media files with speed segments; empty clips are silence or a blank
// picture; image clips show a still picture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "player/ClipConfig.h"
#include "player/TimeScale.h"

namespace cor {

class Clip {
 public:
  virtual ~Clip() = default;
  virtual void Build(const std::string& trackName, int32_t index, double mediaStart,
                     double startCutscenesDuration, double endCutscenesDuration) = 0;
  virtual ClipType GetClipType() const = 0;
  // A new copy of the clip's own configuration.
  virtual std::shared_ptr<ClipConfig> GetConfig() const = 0;
  virtual std::string ToString() const;
  virtual std::string GetErrorMessage() const { return errorMessage; }

  bool IsValid() const { return valid; }
  // name when set, else e.g. "video[2][FILE]".
  std::string GetLabel() const;

  // mediaStart + S/2 + D - E/2: where the next clip of the track begins.
  double GetMediaEnd() const;
  // The media end plus E: the end of the mapping range.
  double GetExtendedMediaEnd() const;

  int32_t index = -1;
  std::string trackName;
  std::string name;
  double mediaStart = -1.0;  // -1: not built
  double duration = 0.0;     // media length of the clip's own content
  double endCutscenesDuration = 0.0;
  double startCutscenesDuration = 0.0;
  bool valid = true;
  std::string errorMessage;
};

class FileClip : public Clip {
 public:
  explicit FileClip(const std::shared_ptr<FileClipConfig>& config);
  FileClip(std::vector<std::string> urls, double startTimeMsInSrc, double endTimeMsInSrc,
           double totalSrcDuration, AVType avType, std::vector<TimeScale> timescales,
           double endCutscenesDuration, double minScale, double volume, double afadeIn,
           double afadeOut, bool loop, double loopOffset, double muteScaleThreshold, bool denoise,
           double fps);
  FileClip(const std::string& url, double startTimeMsInSrc, double endTimeMsInSrc,
           double totalSrcDuration, AVType avType, std::vector<TimeScale> timescales,
           double endCutscenesDuration, double minScale, double volume, double afadeIn,
           double afadeOut, bool loop, double loopOffset, double muteScaleThreshold, bool denoise,
           double fps);

  void Build(const std::string& trackName, int32_t index, double mediaStart,
             double startCutscenesDuration, double endCutscenesDuration) override;
  ClipType GetClipType() const override { return ClipType::FILE; }
  std::shared_ptr<ClipConfig> GetConfig() const override;
  std::string ToString() const override;

  // Media time to source time: srcTime within the file, srcTimeExtend on the
  // extended source range; repeatOffset (when given) -1 unless t lies past
  // the media time of its source frame in a slowed video segment.
  bool MapMediaTimeToSrcTime(double mediaTime, double* srcTime, double* srcTimeExtend,
                             double* repeatOffset = nullptr) const;
  bool MapSrcTimeToMediaTime(double srcTime, double* mediaTime) const;
  // (srcTime, srcTimeExtend) where the clip's reading starts.
  std::pair<double, double> GetSrcStart() const;
  double GetSrcEnd() const;
  void SeekToMediaTime(double mediaTime);
  std::pair<double, double> GetReadStart() const;
  void ClearSeekPosition() { seekPositionSet = false; }

  std::vector<double> GetRepeatedSamplesMediaTime(double srcPts, double srcTime, double mediaTime,
                                                  double nextSrcTime, double nextMediaTimeMs,
                                                  double* repeatOffset) const;
  std::vector<double> GetEndRepeatedSamplesMediaTime(double mediaTime) const;
  bool GetMinScaleFrameInterval(double srcTime, double frameRate, int64_t* interval) const;
  bool IsInScaledTimeScale(double srcTime) const;
  double MapSrcSpanToMediaDuration(double srcStart, double srcLength) const;
  bool HasMultipleFiles() const { return config_.urls.size() > 1; }
  // One clip per url; only the first keeps the clip's audio.
  std::vector<std::shared_ptr<FileClip>> SplitByFile() const;

  std::string GetUrl() const { return config_.urls.empty() ? std::string() : config_.urls.front(); }
  std::vector<std::string> GetUrls() const { return config_.urls; }
  // 0 for an index outside the list.
  int64_t GetMediaSize(int i) const {
    return i >= 0 && i < static_cast<int>(config_.mediaSizes.size()) ? config_.mediaSizes[i] : 0;
  }
  std::vector<int64_t> GetMediaSizes() const { return config_.mediaSizes; }
  // Only the first file of a clip delivers audio.
  bool FileHasAudio(int i) const { return config_.hasAudio && i == 0; }
  bool HasVideo() const { return config_.hasVideo; }
  int32_t GetClipId() const { return config_.clipId; }
  // "v:0" for a video clip, "a:0" otherwise.
  std::string GetStreamSpecifier() const { return config_.avType == AVType::VIDEO ? "v:0" : "a:0"; }
  AVType GetAVType() const { return config_.avType; }
  std::vector<TimeScale> GetFullTimeScales() const { return fullTimeScales; }
  double GetMinScale() const { return config_.minScale; }
  double GetTotalSrcDuration() const { return config_.totalSrcDuration; }
  double GetSrcEndExtend() const { return srcEndExtend; }
  double GetFps() const { return config_.fps; }
  int GetWidth() const { return config_.width; }
  int GetHeight() const { return config_.height; }
  // Each entry equals the full time scale at its position (within 1e-6).
  bool IsSameTimeScales(const std::vector<TimeScale>& scales) const;

  int32_t fileIndex = 0;
  int32_t fileCount = 0;
  bool seekPositionSet = false;
  double seekSrcTime = 0.0;
  double seekSrcTimeExtend = 0.0;
  std::vector<TimeScale> fullTimeScales;
  double srcStartExtend = 0.0;
  double srcEndExtend = 0.0;
  bool built = false;
  // Set per clip by the video track reader.
  bool backgroundDecoding = false;
  bool cacheHead = true;
  bool cacheTail = true;

 private:
  FileClipConfig config_;
};

class EmptyClip : public Clip {
 public:
  explicit EmptyClip(const std::shared_ptr<EmptyClipConfig>& config);
  EmptyClip(double durationMs, double endCutscenesDuration);

  void Build(const std::string& trackName, int32_t index, double mediaStart,
             double startCutscenesDuration, double endCutscenesDuration) override;
  ClipType GetClipType() const override { return ClipType::EMPTY; }
  std::shared_ptr<ClipConfig> GetConfig() const override;

  bool built = false;

 private:
  EmptyClipConfig config_;
};

class ImageClip : public Clip {
 public:
  explicit ImageClip(const std::shared_ptr<ImageClipConfig>& config);
  ImageClip(std::string path, double durationMs, double fps, double endCutscenesDuration);
  ImageClip(std::shared_ptr<AVFrame> frame, double durationMs, double fps,
            double endCutscenesDuration);

  void Build(const std::string& trackName, int32_t index, double mediaStart,
             double startCutscenesDuration, double endCutscenesDuration) override;
  ClipType GetClipType() const override { return ClipType::IMAGE; }
  std::shared_ptr<ClipConfig> GetConfig() const override;
  std::string ToString() const override;

  bool MapMediaTimeToSrcTime(double mediaTime, double* srcTime, double* srcTimeExtend) const;
  bool MapSrcTimeToMediaTime(double srcTime, double* mediaTime) const;
  // (0, -S/2).
  std::pair<double, double> GetSrcStart() const { return {0.0, -startCutscenesDuration * 0.5}; }

  std::string GetPath() const { return config_.path; }
  bool IsFromMemory() const { return config_.fromMemory; }
  std::shared_ptr<AVFrame> GetFrame() const { return config_.frame; }
  // Bytes of the file that hold the picture; below 1: the whole file.
  int64_t GetMediaSize() const { return config_.mediaSize; }
  double GetFps() const { return config_.fps; }

  bool built = false;

 private:
  ImageClipConfig config_;
};

}  // namespace cor
