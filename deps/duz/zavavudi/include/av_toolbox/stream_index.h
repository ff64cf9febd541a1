// The sample index a demuxer keeps for a stream (FFmpeg 5 reads it through
// avformat_index_get_entries_count / avformat_index_get_entry), read without
// decoding: what frame-time lists and key-frame lists are made from.
#pragma once

#include <cstdint>
#include <vector>

struct AVStream;

namespace cor {

class Demuxer;

struct StreamIndexEntry {
  int64_t timestamp = 0;  // in the stream's time base
  int32_t flags = 0;      // AVINDEX_KEYFRAME, AVINDEX_DISCARD_FRAME
};

// Every entry of the stream's index, in index order; empty without a stream.
std::vector<StreamIndexEntry> ReadStreamIndex(AVStream* stream);

// The frames the stream shows: where the container stores a sample count
// and the index holds entries, the entries less those its edit list hides
// before the first one it shows (AVINDEX_DISCARD_FRAME: a cut made by stream
// copy keeps the samples back to the key frame it needs) and less those it
// hides after its end, where the shown ones fill the track's duration (a
// trim that leaves the rest of the media in the file); the stored count
// otherwise (0: none given).
int64_t ShownFrameCount(AVStream* stream);

// The first video stream, in stream order, whose index holds an entry; null
// when there is none.
AVStream* FirstIndexedVideoStream(Demuxer& demuxer);

}  // namespace cor
