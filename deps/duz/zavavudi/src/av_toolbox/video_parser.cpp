/*
 * Opens a media file and returns one decoded video picture near a given time. Open must succeed
 * first; each ScreenshotAt call then seeks, builds a short-lived decoder and feeds it a single
 * packet.
 */
#include "av_toolbox/video_parser.h"

#include "av_toolbox/codec_util.h"
#include "av_toolbox/decoder.h"
#include "av_toolbox/demuxer.h"
#include "av_toolbox/i_demuxer.h"
#include "llog/llog.h"

namespace cor {

VideoParser::VideoParser(const std::string& path) : path_(path) {}
VideoParser::~VideoParser() = default;

bool VideoParser::Open() {
  demuxer_ = std::make_shared<Demuxer>(path_, 0, kNoNetworkId);
  return demuxer_->Open(nullptr, nullptr) == 0;
}

int VideoParser::ScreenshotAt(int64_t time_ms, std::shared_ptr<AVFrame>& out) {
  if (!demuxer_) return -1;
  AVStream* video_stream = demuxer_->GetVideoStream();
  if (!video_stream) return -1;
  // In a 1/90000 time base 1500 ms becomes 135000. The backward seek aims for a key frame at or
  // before that point, which decodes without earlier pictures, so the result can be earlier than
  // asked.
  int64_t ts = av_rescale_q(time_ms, AVRational{1, 1000}, video_stream->time_base);
  if (demuxer_->Seek(video_stream->index, ts, AVSEEK_FLAG_BACKWARD) < 0) return -2;
  std::shared_ptr<AVCodecContext> decode_ctx =
      NewAVDecodeContextFromID(video_stream->codecpar->codec_id);
  if (!decode_ctx) return -3;
  CHECK(avcodec_parameters_to_context(decode_ctx.get(), video_stream->codecpar) == 0);
  Decoder decoder(decode_ctx);
  if (decoder.Open() != 0) return -3;
  std::shared_ptr<AVPacket> packet;
  while (true) {
    std::shared_ptr<AVPacket> p;
    if (demuxer_->NextPacket(p) != 0 || !p) break;
    if (p->stream_index == video_stream->index) {
      packet = p;
      break;
    }
  }
  if (!packet) return -3;
  decoder.SendPacket(packet);
  // End of stream makes a decoder that holds pictures back for reordering release this one at
  // once.
  decoder.SendEOF();
  std::shared_ptr<AVFrame> frame;
  if (decoder.ReceiveFrame(frame) != 0 || !frame) return -3;
  frame->pts = av_rescale_q(frame->pts, video_stream->time_base, AVRational{1, 1000});
  out = frame;
  return 0;
}

}  // namespace cor
