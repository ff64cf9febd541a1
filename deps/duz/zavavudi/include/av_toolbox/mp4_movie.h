// What an MP4/MOV file's movie box says of its tracks, read from the boxes
// themselves: each track's handler, media time scale, edit list and
// composition offsets, and the movie's time scale. FFmpeg's MP4 reader keeps
// none of these where a caller can read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cor::mp4 {

// One entry of a track's edit list ('elst'): duration in the movie's time
// scale, media time in the track's (-1: an empty edit), rate in 16.16.
struct Edit {
  int64_t duration = 0;
  int64_t mediaTime = -1;
  int32_t rate = 1 << 16;
};

struct MovieTrack {
  uint32_t id = 0;          // 'tkhd' track ID (FFmpeg's AVStream::id)
  uint32_t handler = 0;     // 'hdlr' handler type, "vide", "soun", ...
  uint32_t mediaScale = 0;  // 'mdhd' time scale
  bool hasEditList = false;
  std::vector<Edit> edits;
  // 'ctts' runs: (sample count, composition offset), in decode order, as
  // FFmpeg's reader takes them (none where it drops the table as invalid),
  // and the offset its decode times are moved back by (0 or negative).
  std::vector<std::pair<uint32_t, int32_t>> compositionOffsets;
  int32_t compositionShift = 0;
};

struct Movie {
  uint32_t movieScale = 0;  // 'mvhd' time scale
  bool fragmented = false;  // 'mvex' in the movie box or a 'moof' beside it
  std::vector<MovieTrack> tracks;
};

constexpr uint32_t FourCC(const char s[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

// True where the first 8 bytes of a file are an ISO media box ('ftyp',
// 'moov', 'mdat', 'free', 'skip', 'wide', 'pnot', 'uuid', 'styp').
bool StartsLikeIsoMedia(const uint8_t* head, size_t size);

// Reads the movie box of the file at path. False (why says the cause) where
// the file cannot be read, holds no movie box, or a box of it is malformed.
bool ReadMovie(const std::string& path, Movie* movie, std::string* why);

// The tracks of a movie box's bytes (what follows its 8-byte header).
bool ParseMovie(const uint8_t* data, size_t size, Movie* movie, std::string* why);

}  // namespace cor::mp4
