// Our additions to the MP4/MOV files that FFmpeg's muxer writes: the
// spherical V1 uuid box, SA3D, make and model atoms, the camera-motion
// ('camm') track's handler and sample entry, the QuickTime
// compatibility mode's timing, chunking and sample-description values, and
// ProRes compressor names. Applied to the `moov` box on its way out of the
// muxer (see mp4_box_output.h), so the media data is never read or copied.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cor::mp4 {

inline constexpr uint32_t kMovieTimescale = 1000000;
inline constexpr uint16_t kLanguageUnd = 0x55C4;

struct TrackAdditions {
  int mediaType = -1;  // AVMediaType
  int codecId = 0;     // AVCodecID
  uint32_t codecTag = 0;
  int width = 0;
  bool spherical = false;  // both metadata keys present
  std::string projection;
  std::string stereo;
  bool spatialAudio = false;
  bool camm = false;           // camera-motion data track
  std::string handlerName;     // "handler" metadata of a camm track
};

struct FileAdditions {
  std::string format;  // "mp4", "mov", ...
  bool apple = false;
  std::string make, model;
  uint16_t makeLanguage = kLanguageUnd;
  uint16_t modelLanguage = kLanguageUnd;
  std::vector<TrackAdditions> tracks;  // in stream order
};

// The V1 spherical box (size, "uuid", extended type, XML) for the two values.
std::vector<uint8_t> SphericalV1Box(const std::string& projection, const std::string& stereo);
// The 36-byte SA3D box.
std::vector<uint8_t> SpatialAudioBox();
// A QuickTime user-data string atom (0xA9 + `tag3`).
std::vector<uint8_t> UserDataString(const char* tag3, const std::string& text, uint16_t language);
// Packed ISO 639-2 code ("eng" -> 0x15C7); kLanguageUnd for anything not three a..z letters.
uint16_t PackLanguage(const std::string& code);

// `bytes` ends with a complete `moov` box (what FFmpeg wrote last), maybe
// after other data. The moov is replaced by the moov with the additions: 1.
// No moov at the end: 0, bytes unchanged. Offsets inside the moov are left as
// they are (the caller keeps the media where FFmpeg put it).
int RewriteMoov(std::vector<uint8_t>& bytes, const FileAdditions& add);

}  // namespace cor::mp4
