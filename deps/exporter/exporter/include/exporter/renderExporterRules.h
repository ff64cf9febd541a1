// Two rules of a timeline export that stand on their own: which rendered
// positions are written at once (not inside a transition's incoming stretch,
// not inside the cached end of a clip with an outgoing transition), and the
// notice a reader's fall-back to software decoding gives.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "editor2/codec/FFmpegDecoder.h"
#include "exporter/Exporter.h"
#include "exporter/MediaUnit.h"
#include "exporter/video/VideoReader.h"

namespace cor {

// The transition fields of the current clip that the position filter reads.
struct TransitionWindow {
  bool transitionActive = false;  // the clip's start is drawn as a transition
  int64_t transformEndMs = 0;     // clip time up to which the transition lasts
  bool cacheThisClip = false;     // the clip's end goes to the cut-scene cache
  int64_t cacheStartMs = 0;       // clip time from which it does
};

// False inside the transition (transformEndMs + 2 >= clip time) or inside the
// cached end (clip time + 2 >= cacheStartMs); true otherwise.
bool PositionIsWritten(const TransitionWindow& window, const MediaPosition& position);

// A decoder that is not hardware-accelerated for H.264 gives notice code 0,
// for HEVC code 1 (each logged as "exporter message : switchToSoftwareDecodeH264"
// or "...H265"); anything else gives none.
std::optional<int32_t> SoftwareDecodeNotice(const VideoDecoderInfo& info);

// The decoder-info hook a timeline export gives each file reader: a notice
// becomes kStateMessage with its code and no error, reported on the reader's
// thread while the job is alive.
VideoReader::DecoderInfoCallback MakeDecoderNoticeHook(std::weak_ptr<Exporter> job);

}  // namespace cor
