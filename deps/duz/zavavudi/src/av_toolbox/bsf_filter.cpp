/*
 * Runs packets through an FFmpeg bitstream filter: after Open, packets go in with SendPacket and
 * come out through ReceivePacket.
 */
#include "av_toolbox/bsf_filter.h"

#include "av_toolbox/ffmpeg_util.h"
#include "av_toolbox/filter_util.h"
#include "llog/llog.h"

namespace cor {

int32_t BSFFilter::Open(const std::string& name, const AVStream* st) {
  bsfContext_ = NewAVBSFContext(name, st);
  if (!bsfContext_) return -1;
  const int r = av_bsf_init(bsfContext_.get());
  if (r < 0) LLOG(ERROR) << "bsf_init failed:" << r << AVErrorToString(r);
  LLOG(INFO) << "bsf_init ret:" << r;
  return r;
}

// A null packet is passed on as a null pointer, which tells FFmpeg that the input has ended.
int32_t BSFFilter::SendPacket(const std::shared_ptr<AVPacket>& packet) {
  if (!bsfContext_) return AVERROR(EINVAL);
  return av_bsf_send_packet(bsfContext_.get(), packet.get());
}

int32_t BSFFilter::ReceivePacket(const std::shared_ptr<AVPacket>& packet) {
  if (!bsfContext_ || !packet) return AVERROR(EINVAL);
  return av_bsf_receive_packet(bsfContext_.get(), packet.get());
}

}  // namespace cor
