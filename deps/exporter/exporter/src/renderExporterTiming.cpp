/*
 * Settles the output frame rate and time base, and gives file clips a frame count.
 * ResolveRenderOutputTiming prefers a usable rational rate to the whole fps, then may swap either
 * for 30 fps. ForceRepeatFrameQuotas changes clips only if some segment repeats frames.
 */
#include "exporter/renderExporterTiming.h"

#include <cmath>
#include <string>

#include "exporter/ExporterErrors.h"
#include "llog/llog.h"

namespace cor {

namespace {

// Some file clip's known rate is (nearly) a whole multiple of the output rate.
bool SomeSourceFits(const std::vector<std::shared_ptr<ExporterClip>>& clips, AVRational frameRate) {
  const float output = static_cast<float>(frameRate.num) / static_cast<float>(frameRate.den);
  for (const auto& clip : clips) {
    const auto* file = dynamic_cast<const ExporterFileClip*>(clip.get());
    // A rate of 0 must be skipped, since its quotient 0 would pass as a whole multiple.
    if (!file || file->sourceFps == 0.0f) continue;
    const float q = file->sourceFps / output;
    const float f = std::fabs(q - std::trunc(q));
    // Near-whole quotients can fall on either side: 59.94 over 30 is 1.998, fraction 0.998, and
    // fits; 25 over 30 gives 0.833 and doesn't.
    if (f < 0.05f || f > 0.95f) return true;
  }
  return false;
}

}  // namespace

std::shared_ptr<Error> ResolveRenderOutputTiming(ExporterInfo& info,
                                                 const std::vector<std::shared_ptr<ExporterClip>>& clips,
                                                 RenderOutputTiming& timing) {
  if (clips.empty()) return MakeError(-1, kRenderExporterDomain, "no clips to export");
  const bool rateUsable = info.frameRate && info.frameRate->num > 0 && info.frameRate->den > 0;
  if (!rateUsable && info.fps <= 0) {
    return MakeError(-1, kRenderExporterDomain, "no output frame rate: fps is not above 0 and frameRate is unset");
  }
  RenderOutputTiming t;
  if (rateUsable) {
    const AVRational r = *info.frameRate;
    const double rounded = std::floor(static_cast<double>(r.num) / r.den + 0.5);
    // The clip set-up divides by the whole rate: one that rounds to no frame
    // a second cannot be exported.
    if (rounded < 1.0) {
      return MakeError(-1, kRenderExporterDomain,
                       "output frame rate " + std::to_string(r.num) + "/" + std::to_string(r.den) +
                           " rounds to 0 frames per second");
    }
    // The caller's fps is overwritten with the rounded rate, while timing keeps the exact one:
    // 30000/1001 stores 30, and a frame lasts 1001 ticks of 1/30000 s.
    info.fps = static_cast<int32_t>(rounded);
    t.frameRate = r;
    t.videoTimeBase = AVRational{1, r.num};
  } else {
    t.frameRate = AVRational{info.fps * 1000, 1000};
    t.videoTimeBase = AVRational{1, info.fps * 1000};
  }
  if (info.fallbackTo30Fps && !SomeSourceFits(clips, t.frameRate)) {
    t.frameRate = AVRational{30000, 1000};
    t.videoTimeBase = AVRational{1, 30000};
  }
  // Assigned only on success, so an error leaves the caller's timing untouched.
  timing = t;
  return nullptr;
}

void ForceRepeatFrameQuotas(const std::vector<std::shared_ptr<ExporterClip>>& clips, AVRational frameRate) {
  bool anyRepeat = false;
  for (const auto& clip : clips) {
    if (const auto* file = dynamic_cast<const ExporterFileClip*>(clip.get())) {
      for (const auto& seg : file->segments) anyRepeat = anyRepeat || seg.repeatFps > 0.0;
    }
  }
  // One repeating segment is enough to set quotas on all file clips that have none.
  if (!anyRepeat) return;
  for (size_t k = 0; k < clips.size(); ++k) {
    auto* file = dynamic_cast<ExporterFileClip*>(clips[k].get());
    if (!file || file->frameQuota != 0) continue;
    // Milliseconds become frames, with the fraction dropped: 2500 ms at 30000/1001 is 74.9, stored
    // as 74.
    file->frameQuota = static_cast<int32_t>(static_cast<double>(file->GetDuration()) / 1000.0 * frameRate.num /
                                            frameRate.den);
    LLOG(INFO) << "force set clip " << k << "  export frame count:" << file->frameQuota;
  }
}

}  // namespace cor
