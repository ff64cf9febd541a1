// Whether FFmpeg decodes a file's sound: the track a reader takes for the
// sound (the first) may be in a codec FFmpeg does not know (a sample entry
// of another maker's four-character code) or knows without a decoder
// (MPEG-H 3D Audio); such a track opens no decoder, and a caller names its
// codec instead of failing later with FFmpeg's bare codec id.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/codec_par.h>
}

namespace cor {

// The codec of the stream when FFmpeg has no decoder for it: the codec's
// short name ("mpegh_3d_audio"), or the stream's four-character code
// ("qqqq") when FFmpeg does not know the codec; empty when it decodes.
std::string UndecodableCodecName(const AVCodecParameters& par);

// The same for the first sound track of a media file, from the container's
// header (probing the track's packets only where the header left its codec
// unknown); empty when that track decodes, when the file has no sound, or
// when the file does not open (which its reader reports).
std::string UndecodableSoundCodec(const std::string& path);

// Whether a media file holds a video stream (a still picture attached as
// cover art does not count), from the container's header; false when the
// file does not open.
bool HoldsVideoStream(const std::string& path);

}  // namespace cor
