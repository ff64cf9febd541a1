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
  int64_t pos = -1;       // the sample's byte position in the file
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
// r_frame_rate, where the samples the index shows (those an edit list hides
// left out) lie in runs, each within a quarter of a frame of the grid that
// starts at its first sample and steps by one frame of that rate, the runs
// parted by gaps of more than a frame and a half that are no more than a
// quarter of the steps (a long first frame, a frame a phone dropped: the
// frame before a gap is held over it), with at least two such samples;
// {0, 1} otherwise (steps that vary, times that go back, an index of key
// frames only, no index). FFmpeg's average counts the stored duration of the
// last sample, which a stream copy that knew none leaves at a tick, so a
// clip of 250 frames 1/30 s apart averages 30.12, and it counts a long first
// frame, so a clip at 30 a second after one of 0.185 s averages 27.
AVRational EvenFrameRate(AVStream* stream);

// The duration of a stream whose edit list shows more than the media's
// stored duration (FFmpeg takes the media header's and only ever shortens it
// by the edits): where the index hides samples (an edit list) and shows one
// decoded at or after the stored end, the end of its last shown sample,
// which is the movie's end (movieEnd, in the stream's time base; 
// AV_NOPTS_VALUE: none given) held between the last shown sample's decode
// time plus one frame and that plus the frames the decoder delays; the
// stored duration otherwise. One frame is the least step between the shown
// samples at the index's end.
int64_t EditedDuration(const AVStream* stream, const std::vector<StreamIndexEntry>& entries, int64_t movieEnd);

// A video stream's index as FFmpeg's MP4 reader lays out an edit list: each
// edit's samples in turn, from the key frame the edit decodes from to the
// key frame after its end, those outside the edit hidden. The times go back
// where a later edit starts over at its key frame. Packets are told from
// their decode time and file position.
class EditedIndex {
 public:
  // margin: how far a frame's decode time may lie before its presentation
  // time (the reordering of B-frames), in the stream's time base.
  EditedIndex(std::vector<StreamIndexEntry> entries, int64_t margin);

  // More than one edit: some later edit starts over at a key frame.
  bool SeveralEdits() const { return runs_.size() > 1; }
  // Some hidden sample that no shown frame needs.
  bool HidesUnneeded() const { return unneededCount_ > 0; }
  // The entry of a packet by its decode time, position and whether it is
  // hidden, searched on from the entry after the last one found (a second
  // search for the same packet finds the same entry only when no other
  // matches); -1 when none does. SetPlace makes the next search start at an
  // entry (after a seek).
  int Find(int64_t dts, int64_t pos, bool hidden);
  void SetPlace(int entry) { next_ = entry >= 0 && entry < size() ? entry : 0; }
  // A hidden sample after the last shown one of its edit: frames decode in
  // index order, so no shown frame before it refers to it, and the next edit
  // starts over at its key frame, whose leading pictures lie before that
  // edit's start (FFmpeg starts an edit at a key frame shown no later than
  // the edit) and are hidden there. And the one key frame an edit shows
  // alone where the edit before showed that same sample alone (many short
  // edits of one picture): its picture is the one decoded before, held over
  // the time of both, so the packets handed out, and the work, do not grow
  // with such edits.
  bool Unneeded(int entry) const;
  // The entry a read for the first frame shown at or after t (in the
  // stream's time base) starts at: in the first edit that may show such a
  // frame, its last key frame decoded the margin before t or earlier (its
  // first entry when it has none); -1 when no edit shows a frame from t on.
  int StartFor(int64_t t) const;
  int size() const { return static_cast<int>(entries_.size()); }

 private:
  // The entry of the one sample an edit of entries [begin, end) shows, where
  // that is its first, a key frame; -1 otherwise.
  int SoleShownKeyFrame(int begin, int end) const;

  std::vector<StreamIndexEntry> entries_;
  std::vector<int> runs_;  // the first entry of each edit
  std::vector<bool> unneeded_;
  int unneededCount_ = 0;
  int64_t margin_ = 0;
  int next_ = 0;
};

// The first video stream, in stream order, whose index holds an entry; null
// when there is none.
AVStream* FirstIndexedVideoStream(Demuxer& demuxer);

}  // namespace cor
