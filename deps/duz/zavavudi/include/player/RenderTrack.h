// The preview player's timeline as the preview sources read it: render tracks
// holding clips, of which file clips name the media they play.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/Clip.h"

namespace cor {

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
