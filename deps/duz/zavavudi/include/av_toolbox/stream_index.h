// The sample index a demuxer keeps for a stream (FFmpeg 5 reads it through
// avformat_index_get_entries_count / avformat_index_get_entry), read without
// decoding: what frame-time lists and key-frame lists are made from.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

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

// The rate the stream's frames step by when they step evenly: FFmpeg's
// r_frame_rate, where every sample the index shows (those an edit list hides
// left out) lies within a quarter of a frame of the grid that starts at the
// first one and steps by one frame of that rate, with at least two such
// samples; {0, 1} otherwise (steps that vary, a gap, times that go back, an
// index of key frames only, no index). FFmpeg's average counts the stored
// duration of the last sample, which a stream copy that knew none leaves at
// a tick, so a clip of 250 frames 1/30 s apart averages 30.12.
AVRational EvenFrameRate(AVStream* stream);

// The first video stream, in stream order, whose index holds an entry; null
// when there is none.
AVStream* FirstIndexedVideoStream(Demuxer& demuxer);

}  // namespace cor
