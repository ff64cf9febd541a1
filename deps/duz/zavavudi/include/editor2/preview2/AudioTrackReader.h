// cor::AudioTrackReader: the preview timeline's audio tracks read clip by
// clip through per-clip filter chains (denoise, volume, fades), optionally
// with one channel silenced, and mixed with per-track weights into one
// 48000 Hz stereo signed 16-bit stream, handed out one mixed sample at a time.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "av_toolbox/any.h"
#include "av_toolbox/error.h"
#include "av_toolbox/media_sample.h"

namespace cor {

class AudioEmptyClipReader;
class AudioMixer;
class Clip;
class FileClipFrameReader;
class RenderTrack;
class SisoFilterChain;
class SourceManager;
struct MixedAudioSample;

// Keys of the player's options that the reader reads.
enum AudioTrackReaderOption : int {
  kAudioDisableLeftChannel = 4,   // bool
  kAudioDisableRightChannel = 5,  // bool
};

class AudioTrackReader {
 public:
  struct ClipState {
    std::shared_ptr<Clip> clip;
    std::shared_ptr<FileClipFrameReader> frameReader;
    std::shared_ptr<AudioEmptyClipReader> emptyReader;
    std::shared_ptr<SisoFilterChain> filterChain;
    std::list<std::shared_ptr<MediaSample>> pending;
  };
  struct TrackState {
    int index = 0;
    std::string trackName;
    std::shared_ptr<RenderTrack> track;
    SourceManager* sourceManager = nullptr;
    std::vector<std::shared_ptr<ClipState>> clips;
    int connectedClip = -1;
    int currentClip = -1;
    double nextTime = kFirstTime;
    bool eof = false;
    bool lastMute = false;
  };
  // The smallest positive normal double: a track just sought reads first
  // until its time passes it.
  static constexpr double kFirstTime = 2.2250738585072014e-308;

  AudioTrackReader(SourceManager* sourceManager,
                   const std::vector<std::shared_ptr<RenderTrack>>& tracks,
                   const std::map<int, cor::any>& options);
  ~AudioTrackReader();

  AudioTrackReader(const AudioTrackReader&) = delete;
  AudioTrackReader& operator=(const AudioTrackReader&) = delete;

  void Seek(double mediaTime);
  // The next mixed sample; none (and no error) once every track has ended.
  std::shared_ptr<Error> NextSample(std::shared_ptr<MixedAudioSample>& out);
  void SetBgmWeight(double weight);

  void SeekTrack(int index, double mediaTime);
  std::shared_ptr<Error> NextSampleOfTrack(int index, std::shared_ptr<MediaSample>& out);
  std::shared_ptr<MediaSample> PostFilter(const std::shared_ptr<MediaSample>& sample);
  void ResetMixer();

  // Diagnostics and tests.
  const std::vector<std::shared_ptr<TrackState>>& GetTracks() const { return tracks_; }
  // The weight each mixer input was given at the last ResetMixer or SetBgmWeight.
  const std::vector<double>& GetWeights() const { return weights_; }

 private:
  std::shared_ptr<Error> Fail(std::shared_ptr<Error> error);

  SourceManager* sourceManager_;
  std::vector<std::shared_ptr<TrackState>> tracks_;
  std::list<std::shared_ptr<MixedAudioSample>> outputQueue_;
  std::shared_ptr<AudioMixer> mixer_;
  double bgmWeight_ = -1.0;
  bool mixerUsed_ = false;
  std::map<int, cor::any> options_;
  bool disableLeftChannel_ = false;
  bool disableRightChannel_ = false;
  std::shared_ptr<Error> error_;
  std::vector<double> weights_;
};

}  // namespace cor
