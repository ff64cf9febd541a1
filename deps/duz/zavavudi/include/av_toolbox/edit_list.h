// A track's edit list laid over its samples: which samples are read, in
// which order, and the time each shown frame is presented at, worked out
// exactly in ticks of the movie's and the media's time scales. Edits that
// follow on in the media are one run; an empty edit moves what follows;
// an edit that shows media again or out of order is a run of its own,
// decoded from its key frame; an edit that shows only the picture shown
// last holds it. The work is bounded per edit and per shown frame, never
// per sample times the edits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "av_toolbox/mp4_movie.h"

namespace cor {

// One stored sample, in the media's time scale (the stream's time base).
struct StoredSample {
  int64_t dts = 0;
  int64_t pts = 0;
  int64_t pos = -1;  // its byte position in the file
  bool key = false;
};

class EditListPlan {
 public:
  // The samples handed out for one run of edits: [first, last] in decode
  // order, of which those whose pts ranks (in presentation order of the
  // media) lie in [lo, hi] are shown, at their media time less mediaStart
  // plus shownStart. seek: the read goes to first before it (otherwise it
  // goes on from the sample after the last one handed out). Times in fine
  // ticks, 1 / (movie scale x media scale) s.
  struct Segment {
    int first = 0;
    int last = -1;
    int lo = 0;
    int hi = -1;
    __int128 mediaStart = 0;
    __int128 shownStart = 0;
    __int128 shownEnd = 0;  // up to where its last frame is held
    bool seek = true;
  };

  // Null where the list is not followed exactly: a media edit at another
  // rate than 1, no scale, no sample, or no edit that shows a frame. Null
  // with refusal set where the list cannot be read as this media: an edit
  // that runs past the media's end by more than a second and more than the
  // media's length, or a list showing more than a day and more than twice
  // the media. An edit of no duration shows nothing, but for a last one,
  // which shows the media to its end.
  static std::unique_ptr<EditListPlan> Make(const std::vector<mp4::Edit>& edits, uint32_t movieScale,
                                            uint32_t mediaScale, std::vector<StoredSample> samples,
                                            std::string* refusal = nullptr);

  const std::vector<Segment>& segments() const { return segments_; }
  const std::vector<StoredSample>& samples() const { return samples_; }
  // The sample stored at a byte position; -1 when none is.
  int SampleAt(int64_t pos) const;
  // The time sample i is shown at in segment s (media ticks); false where
  // s does not show it.
  bool ShownTime(const Segment& s, int i, int64_t* pts) const;
  // A media time (ticks) moved as segment s moves its frames.
  int64_t Moved(const Segment& s, int64_t mediaTicks) const;
  // The segment a read for the frames shown from t on (media ticks) starts
  // with (its index), from the frame shown at t: false past the last.
  bool SegmentFor(int64_t t, int* index, Segment* from) const;
  // Frames handed out to be shown, the first one's time and the end of
  // what the edits show (media ticks).
  int64_t ShownFrames() const { return shownFrames_; }
  int64_t FirstShown() const { return firstShown_; }
  int64_t End() const { return ToTicks(end_); }
  // Each shown frame's time and whether it is a key frame, in the order
  // they are shown.
  std::vector<std::pair<int64_t, bool>> ShownTimes() const;
  // Some segment after the first starts by a seek (media shown again or
  // out of order): the read goes back in the file.
  bool Jumps() const { return jumps_; }

  // Whether an edit list is one this plan is made for rather than FFmpeg's
  // own reading: more than one media edit or more than one empty edit, each
  // media edit at rate 1. A single edit (a trim, a start offset) or an
  // empty edit before one (a late start) is read by FFmpeg as before.
  static bool Wanted(const std::vector<mp4::Edit>& edits);

 private:
  EditListPlan() = default;
  __int128 PtsFine(int rank) const;
  __int128 EndFine(int rank) const;
  int64_t ToTicks(__int128 fine) const;
  // Fills s.first and s.seek for shown ranks [s.lo, s.hi] read after the
  // sample lastHanded (-1: none).
  void Place(Segment& s, int lastHanded) const;

  std::vector<StoredSample> samples_;
  std::vector<int> order_;  // sample indices by pts
  std::vector<int> rank_;   // rank of each sample in order_
  std::vector<int> keys_;   // key frames' sample indices
  std::unordered_map<int64_t, int> byPos_;
  std::vector<Segment> segments_;
  uint32_t movieScale_ = 0;
  int64_t lastStep_ = 1;  // the last sample's duration (media ticks)
  __int128 end_ = 0;
  int64_t shownFrames_ = 0;
  int64_t firstShown_ = 0;
  bool jumps_ = false;
};

}  // namespace cor
