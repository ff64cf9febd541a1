/*
 * Remuxes without re-encoding: libavformat reads the input and its video packets go to cor::Muxer
 * with their data unchanged. Streams and panorama metadata are set up before Open, the subtitle
 * packet precedes the video, and Close comes last. The ok flag carries a failure past the
 * remaining steps, so an opened input is still closed.
 */
#include "media_fixtures.h"

#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

#include "av_toolbox/muxer.h"
#include "av_toolbox/packet_util.h"

namespace orxrender_test {

bool Remux(const std::string& input, const std::string& output, int subtitleBytes, const std::string& spherical,
           const std::string& stereo) {
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, input.c_str(), nullptr, nullptr) < 0) return false;
  bool ok = avformat_find_stream_info(in, nullptr) >= 0;
  const int videoIndex = ok ? av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
  ok = ok && videoIndex >= 0;
  if (ok) {
    cor::Muxer muxer(cor::NewOutputAVFormatContext("mp4", output));
    const AVStream* src = in->streams[videoIndex];
    auto v = muxer.NewStream();
    ok = avcodec_parameters_copy(v->codecpar, src->codecpar) >= 0;
    // The source container's tag may not be valid in MP4; zero lets the muxer choose one.
    v->codecpar->codec_tag = 0;
    v->time_base = src->time_base;
    if (!spherical.empty()) muxer.set_panorama_video_metadata(v, spherical, stereo);
    int subtitleIndex = -1;
    if (subtitleBytes > 0) {
      auto s = muxer.NewStream();
      s->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
      s->codecpar->codec_id = AV_CODEC_ID_MOV_TEXT;
      s->time_base = {1, 1000};
      subtitleIndex = s->index;
    }
    ok = ok && muxer.Open(nullptr) == 0;
    if (ok && subtitleIndex >= 0) {
      auto p = cor::NewPacket();
      ok = av_new_packet(p.get(), subtitleBytes) == 0;
      // A repeatable pattern that wraps at 256: byte 0 is 1, byte 36 is 253, byte 37 is 4.
      for (int i = 0; ok && i < subtitleBytes; ++i) p->data[i] = static_cast<uint8_t>(i * 7 + 1);
      p->pts = p->dts = 0;
      p->duration = 1000;
      p->stream_index = subtitleIndex;
      ok = ok && muxer.WritePacket(p, AVRational{1, 1000}) == 0;
    }
    while (ok) {
      auto p = cor::NewPacket();
      if (av_read_frame(in, p.get()) < 0) break;
      if (p->stream_index != videoIndex) continue;
      p->stream_index = v->index;
      // The byte position in the input means nothing in the output, so it is marked unknown.
      p->pos = -1;
      ok = muxer.WritePacket(p, src->time_base) == 0;
    }
    // Close stands first so that it runs even when ok is already false.
    ok = muxer.Close() == 0 && ok;
  }
  avformat_close_input(&in);
  return ok;
}

}  // namespace orxrender_test
