/*
 * Inspects media files to tell whether FFmpeg has a decoder for their first sound stream and
 * whether they hold real video. Each check opens the container itself and closes it before
 * returning.
 */
#include "av_toolbox/sound_codec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace cor {
namespace {

// The first sound stream of an opened container, or -1.
int FirstSoundStream(const AVFormatContext* format) {
  for (unsigned i = 0; i < format->nb_streams; ++i)
    if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return static_cast<int>(i);
  return -1;
}

}  // namespace

// An empty result means a decoder exists. Otherwise the name comes from FFmpeg's codec descriptor,
// then from the container's four-character tag, and is "unknown" when the tag is 0.
std::string UndecodableCodecName(const AVCodecParameters& par) {
  if (par.codec_id != AV_CODEC_ID_NONE && avcodec_find_decoder(par.codec_id)) return {};
  if (const AVCodecDescriptor* known = avcodec_descriptor_get(par.codec_id)) return known->name;
  char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
  av_fourcc_make_string(tag, par.codec_tag);
  return par.codec_tag ? std::string(tag) : std::string("unknown");
}

// Also empty when the file cannot be opened or has no sound, so an empty result alone does not
// prove that there is sound to play.
std::string UndecodableSoundCodec(const std::string& path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return {};
  int sound = FirstSoundStream(format);
  std::string codec = sound >= 0 ? UndecodableCodecName(*format->streams[sound]->codecpar) : std::string();
  // A container whose header leaves a codec to its packets (FFmpeg's own
  // probe of the stream) is judged by what the probe finds.
  if (!codec.empty() && avformat_find_stream_info(format, nullptr) >= 0) {
    // Searched again because probing can add streams or fill in their codecs.
    sound = FirstSoundStream(format);
    codec = sound >= 0 ? UndecodableCodecName(*format->streams[sound]->codecpar) : std::string();
  }
  avformat_close_input(&format);
  return codec;
}

bool HoldsVideoStream(const std::string& path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
  bool video = false;
  for (unsigned i = 0; i < format->nb_streams && !video; ++i) {
    const AVStream* st = format->streams[i];
    // Cover art is stored as a video stream with the attached-picture flag and does not count.
    video = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC);
  }
  avformat_close_input(&format);
  return video;
}

}  // namespace cor
