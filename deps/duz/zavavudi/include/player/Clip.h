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

#include "player/TimeScale.h"

struct AVFrame;

namespace cor {

enum class ClipType : int32_t { FILE = 1, EMPTY = 2, IMAGE = 3 };
// "FILE", "EMPTY", "IMAGE".
const char* ClipTypeName(ClipType type);

enum class AVType : int32_t { VIDEO = 0, AUDIO = 1 };

class Clip {
 public:
  virtual ~Clip() = default;
  virtual void Build(const std::string& trackName, int32_t index, double mediaStart,
                     double startCutscenesDuration, double endCutscenesDuration) = 0;
  virtual ClipType GetClipType() const = 0;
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
  // A clip over the files with only the urls known (the sources' view).
  explicit FileClip(std::vector<std::string> urls);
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

  std::string GetUrl() const { return urls_.empty() ? std::string() : urls_.front(); }
  const std::vector<std::string>& GetUrls() const { return urls_; }
  // "v:0" for a video clip, "a:0" otherwise.
  std::string GetStreamSpecifier() const { return avType_ == AVType::VIDEO ? "v:0" : "a:0"; }
  AVType GetAVType() const { return avType_; }
  std::vector<TimeScale> GetFullTimeScales() const { return fullTimeScales; }
  double GetMinScale() const { return minScale_; }
  double GetTotalSrcDuration() const { return totalSrcDuration_; }
  double GetSrcEndExtend() const { return srcEndExtend; }
  double GetFps() const { return fps_; }

  // Views of the preview sources.
  // 0 for an index beyond the list.
  int64_t GetMjpegScanLimit(int url_index) const {
    return url_index >= 0 && url_index < static_cast<int>(scan_limits_.size())
               ? scan_limits_[url_index]
               : 0;
  }
  // Only URL index 0 carries audio, when the clip's audio is on.
  bool IsAudioEnabled(int url_index) const { return url_index == 0 && audio_; }
  bool IsVideoEnabled() const { return video_; }
  int GetSourceId() const { return source_id_; }
  // The clip's start in the source, clamped to 0 .. the source duration.
  double GetSourceStartTimeMs() const;
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }

  void SetMjpegScanLimits(std::vector<int64_t> limits) { scan_limits_ = std::move(limits); }
  void SetAudioEnabled(bool on) { audio_ = on; }
  void SetVideoEnabled(bool on) { video_ = on; }
  void SetSourceId(int id) { source_id_ = id; }
  void SetSourceStartTimeMs(double ms) { source_start_ms_ = ms; }
  void SetSourceDurationMs(double ms) { source_duration_ms_ = ms; }
  void SetSize(int width, int height) {
    width_ = width;
    height_ = height;
  }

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
  // The clip's configuration.
  std::vector<std::string> urls_;
  double startTimeMsInSrc_ = 0.0;
  double endTimeMsInSrc_ = 0.0;
  double totalSrcDuration_ = 0.0;
  AVType avType_ = AVType::VIDEO;
  std::vector<TimeScale> timescales_;
  double minScale_ = 0.0;
  double volume_ = 1.0;
  double afadeIn_ = 0.0;
  double afadeOut_ = 0.0;
  bool loop_ = false;
  double loopOffset_ = 0.0;
  double muteScaleThreshold_ = 1.0;
  bool denoise_ = false;
  double fps_ = 0.0;

  std::vector<int64_t> scan_limits_;
  bool audio_ = true;
  bool video_ = true;
  int source_id_ = -1;
  double source_start_ms_ = 0.0;
  double source_duration_ms_ = -1.0;  // unknown: no upper clamp
  int width_ = 0;
  int height_ = 0;
};

class EmptyClip : public Clip {
 public:
  EmptyClip(double durationMs, double endCutscenesDuration);

  void Build(const std::string& trackName, int32_t index, double mediaStart,
             double startCutscenesDuration, double endCutscenesDuration) override;
  ClipType GetClipType() const override { return ClipType::EMPTY; }

  bool built = false;

 private:
  double durationMs_;
  double configEndCutscenesDuration_;
};

class ImageClip : public Clip {
 public:
  ImageClip(std::string path, double durationMs, double fps, double endCutscenesDuration);
  ImageClip(std::shared_ptr<AVFrame> frame, double durationMs, double fps,
            double endCutscenesDuration);

  void Build(const std::string& trackName, int32_t index, double mediaStart,
             double startCutscenesDuration, double endCutscenesDuration) override;
  ClipType GetClipType() const override { return ClipType::IMAGE; }
  std::string ToString() const override;

  bool MapMediaTimeToSrcTime(double mediaTime, double* srcTime, double* srcTimeExtend) const;
  bool MapSrcTimeToMediaTime(double srcTime, double* mediaTime) const;
  // (0, -S/2).
  std::pair<double, double> GetSrcStart() const { return {0.0, -startCutscenesDuration * 0.5}; }

  std::string GetPath() const { return path_; }
  bool IsFromMemory() const { return fromMemory_; }
  std::shared_ptr<AVFrame> GetFrame() const { return frame_; }
  // Bytes of the file that hold the picture; below 1: the whole file.
  int64_t GetMediaSize() const { return mediaSize_; }
  void SetMediaSize(int64_t size) { mediaSize_ = size; }
  double GetFps() const { return fps_; }

  bool built = false;

 private:
  std::string path_;
  int64_t mediaSize_ = 0;
  std::shared_ptr<AVFrame> frame_;
  bool fromMemory_ = false;
  double durationMs_ = 0.0;
  double fps_ = 30.0;
  double configEndCutscenesDuration_ = 0.0;
};

}  // namespace cor
