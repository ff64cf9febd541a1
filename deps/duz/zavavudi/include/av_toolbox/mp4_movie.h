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
  bool compositionDropped = false;  // a 'ctts' table FFmpeg drops as invalid
  // The sample tables as their boxes count them (-1: no such table): the
  // samples the time table ('stts') lists and the media ticks they last,
  // the sizes the size table ('stsz', 'stz2') lists, the samples the chunks
  // ('stsc' over 'stco', 'co64') hold. A count that claims more entries than
  // its box holds is kept as claimed (FFmpeg reads on past the box) and named
  // in tableFault.
  int64_t timedSamples = -1;
  int64_t mediaTicks = 0;
  int64_t sizedSamples = -1;
  int64_t chunkedSamples = -1;
  // Where the last picture's presentation ends (media ticks): the latest
  // decode time plus composition offset plus duration of any sample, its
  // decode times moved as FFmpeg moves them; mediaTicks without offsets.
  int64_t presentedTicks = 0;
  std::string tableFault;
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

// The first video track of a movie; null where there is none.
const MovieTrack* VideoTrack(const Movie& movie);

// Why a track's sample tables cannot be read as one list of samples, in
// words that name the tables ("its size table lists 30 samples where its
// time table lists 60"; chunks that hold fewer samples than the sizes); a
// count that claims more entries than its box holds; empty where they
// agree.
std::string SampleTablesCause(const MovieTrack& track);

// Why a file's movie box cannot be read as its media, in words that name
// the box at fault; empty where it can. One check for every reader of a
// file (the import, the exports, the importer plug-in): a time scale
// FFmpeg's reader cannot take; an edit list whose time without media (its
// delays, and what its edits run past the media's end; a movie time scale
// of 0 taken as 1, as FFmpeg takes it) lasts more than a minute and more
// than the media's length; a video track whose sample tables disagree.
std::string MovieBoxCause(const Movie& movie);

// How long a track's picture lasts as its own tables show it, in seconds:
// its edit list's edits (an empty one as the delay it is, a media edit held
// to the media its time table holds from the edit's media time, a last one
// of no duration to the media's end), or the media's length where it has no
// edit list; -1 where the tables do not tell (no time scale, no time table).
double ShownSeconds(const Movie& movie, const MovieTrack& track);

// The tracks of a movie box's bytes (what follows its 8-byte header).
bool ParseMovie(const uint8_t* data, size_t size, Movie* movie, std::string* why);

}  // namespace cor::mp4
