// The output timing a timeline export decides at prepare: the frame rate and
// time base of the written video (from the configuration, with the fall-back
// to 30 fps when no source rate fits the output rate), the frame quotas that
// repeat segments force on the file clips, and whether the background music
// fades out.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

#include "av_toolbox/error.h"
#include "exporter/Exporter.h"
#include "exporter/ExporterClip.h"

namespace cor {

struct RenderOutputTiming {
  AVRational frameRate{0, 1};
  AVRational videoTimeBase{0, 1};
};

// frameRate {fps x 1000, 1000} in time base {1, fps x 1000}; a usable
// info.frameRate (both terms above 0) replaces both ({1, numerator}) and sets
// info.fps to its rounded rate. With info.fallbackTo30Fps, unless some file
// clip's known source rate is within 0.05 of a whole multiple of the output
// rate, the output becomes 30 fps. An empty clip list, neither a positive
// fps nor a usable frameRate, or a usable frameRate below 0.5 (it rounds to 0
// frames per second), is refused with an error that says so (domain
// "RenderExporter", code -1) and leaves timing and info as they were.
std::shared_ptr<Error> ResolveRenderOutputTiming(ExporterInfo& info,
                                                 const std::vector<std::shared_ptr<ExporterClip>>& clips,
                                                 RenderOutputTiming& timing);

// When any file clip has a repeat segment, every file clip without a frame
// quota gets trunc(duration / 1000 x frame rate) as its quota (I line per clip).
void ForceRepeatFrameQuotas(const std::vector<std::shared_ptr<ExporterClip>>& clips, AVRational frameRate);

// The music fades out only in exports longer than 2000 ms.
inline bool ExportNeedsMusicFade(int64_t totalDurationMs) { return totalDurationMs > 2000; }

}  // namespace cor
