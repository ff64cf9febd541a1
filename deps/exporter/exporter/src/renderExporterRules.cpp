/*
 * Decides whether a clip position is written or left out around a transition, and turns a decoder
 * report into a state message for the job when H.264 or HEVC decodes without hardware.
 */
#include "exporter/renderExporterRules.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "llog/llog.h"

namespace cor {

bool PositionIsWritten(const TransitionWindow& w, const MediaPosition& p) {
  // Both bounds carry 2 ms of slack: with transformEndMs 1000, 1002 is refused and 1003 passes.
  if (w.transitionActive && w.transformEndMs + 2 >= p.clipTimeMs) return false;
  if (w.cacheThisClip && p.clipTimeMs + 2 >= w.cacheStartMs) return false;
  return true;
}

std::optional<int32_t> SoftwareDecodeNotice(const VideoDecoderInfo& info) {
  if (info.hwaccelEnabled) return std::nullopt;
  if (info.codecID == AV_CODEC_ID_H264) {
    LLOG(INFO) << "exporter message : switchToSoftwareDecodeH264";
    return 0;
  }
  if (info.codecID == AV_CODEC_ID_HEVC) {
    LLOG(INFO) << "exporter message : switchToSoftwareDecodeH265";
    return 1;
  }
  return std::nullopt;
}

VideoReader::DecoderInfoCallback MakeDecoderNoticeHook(std::weak_ptr<Exporter> job) {
  // Holding the job weakly keeps this callback from prolonging its life.
  return [job = std::move(job)](const VideoDecoderInfo& info) {
    const auto code = SoftwareDecodeNotice(info);
    if (!code) return;
    if (auto j = job.lock()) j->ReportState(Exporter::kStateMessage, *code, nullptr);
  };
}

}  // namespace cor
