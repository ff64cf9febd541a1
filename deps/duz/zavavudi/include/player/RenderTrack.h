// The preview player's timeline as the preview sources read it: render tracks
// holding clips, of which file clips name the media they play.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cor {

enum ClipKind : int {
  kClipTypeEmpty = 0,
  kClipTypeFile = 1,
  kClipTypeImage = 2,
};

class Clip {
 public:
  explicit Clip(int type) : type_(type) {}
  virtual ~Clip() = default;
  int GetClipType() const { return type_; }

 private:
  int type_;
};

class FileClip : public Clip {
 public:
  explicit FileClip(std::vector<std::string> urls) : Clip(kClipTypeFile), urls_(std::move(urls)) {}

  const std::vector<std::string>& GetUrls() const { return urls_; }
  std::string GetUrl() const { return urls_.empty() ? std::string() : urls_.front(); }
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

 private:
  std::vector<std::string> urls_;
  std::vector<int64_t> scan_limits_;
  bool audio_ = true;
  bool video_ = true;
  int source_id_ = -1;
  double source_start_ms_ = 0.0;
  double source_duration_ms_ = -1.0;  // unknown: no upper clamp
  int width_ = 0;
  int height_ = 0;
};

class RenderTrack {
 public:
  // media type: 0 video, 1 audio.
  RenderTrack(std::string name, int media_type, bool background_music,
              std::vector<std::shared_ptr<Clip>> clips);

  std::string GetName() const;
  int GetClipCount() const;
  std::shared_ptr<Clip> GetClip(int index) const;
  int GetMediaType() const;
  bool IsBackgroundMusic() const { return background_music_; }

 private:
  mutable std::mutex mutex_;
  std::string name_;
  int media_type_;
  bool background_music_;
  std::vector<std::shared_ptr<Clip>> clips_;
};

}  // namespace cor
