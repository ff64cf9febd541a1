// cor::VideoTrackReader: the preview's video track read clip after clip as
// sample groups, one per frame time: the samples of every file of the
// current clip at one source time and, inside a cut scene, the outgoing
// clip's samples of the same moment. The next clip is connected ahead of
// time, decoders are shared through one decoder pool, and the heads and
// tails of clips are cached on disk where the track asks for it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "av_toolbox/any.h"
#include "av_toolbox/error.h"
#include "av_toolbox/media_sample.h"
#include "editor2/preview2/FileClipFrameReader.h"

namespace cor {

class Clip;
class DecoderPool;
class FileClip;
class ImageClipReader;
class RenderTrack;
class SourceManager;

// Opens the url and gives its first video track's size and duration (ms);
// mediaSize: the bytes holding its media (a camera file's trailer left out),
// 0 for the whole file.
bool ParseVideoInfo(const std::string& url, int32_t* width, int32_t* height, int64_t* durationMs,
                    int64_t mediaSize = 0);

class VideoTrackReader {
 public:
  using Notifier = FileClipFrameReader::Notifier;
  // (clip index, fraction done)
  using ProgressCallback = std::function<void(int, double)>;

  struct ClipState {
    std::shared_ptr<Clip> clip;
    std::vector<std::shared_ptr<FileClip>> parts;
    std::vector<std::shared_ptr<FileClipFrameReader>> frameReaders;
    std::shared_ptr<ImageClipReader> imageReader;
    std::shared_ptr<VideoSampleGroup> heldGroup;
    bool connected = false;
    bool frontCutsceneDone = false;
    bool finished = false;
  };

  VideoTrackReader(SourceManager* sourceManager, std::shared_ptr<RenderTrack> track,
                   const std::map<int, cor::any>& options, const std::string& cacheDir,
                   Notifier notify);
  ~VideoTrackReader();

  VideoTrackReader(const VideoTrackReader&) = delete;
  VideoTrackReader& operator=(const VideoTrackReader&) = delete;

  std::shared_ptr<Error> PrepareCache(const ProgressCallback& progress);
  // The index of the clip the reading continues in.
  int Seek(double mediaTimeMs);
  // The next group; no error and an empty group at the end of the track.
  std::shared_ptr<Error> NextSampleGroup(std::shared_ptr<VideoSampleGroup>& group);

  // Read by the player before every NextSampleGroup; written by Seek and the reading.
  int32_t currentClip_ = 0;
  // Set by the player before PrepareCache and every Seek.
  bool keyFrameOnly_ = false;

  // Diagnostics and tests.
  const std::vector<std::shared_ptr<ClipState>>& GetClipStates() const { return clipStates_; }
  DecoderPool* GetDecoderPool() const { return decoderPool_.get(); }

 private:
  void SetupClipsConfig();
  void SeekClip(int index, double mediaTimeMs, bool pastEnd);
  std::shared_ptr<Error> NextSampleGroupOfClip(std::shared_ptr<VideoSampleGroup>& group,
                                               int index);
  void ConnectClip(int index);
  void FinishClip(int index);
  void DisconnectClip(int index, bool releaseSources, bool trimPool);
  bool IsSampleInFrontCutscenes(double mediaTimeMs, int clipIndex) const;
  static bool IsFromEndCacher(const std::shared_ptr<MediaSample>& sample);
  std::shared_ptr<Error> Fail(std::shared_ptr<Error> error);

  SourceManager* sourceManager_;
  std::shared_ptr<RenderTrack> track_;
  std::map<int, cor::any> options_;
  std::vector<std::shared_ptr<ClipState>> clipStates_;
  std::shared_ptr<DecoderPool> decoderPool_;
  std::shared_ptr<Error> error_;
};

}  // namespace cor
