// cormedia::SingleFrameReader: one track of one clip part. Video frames by
// clip time (sequential requests decode forward, a step back or a jump of a
// second or more seeks, a repeat hands out the kept sample) and audio samples
// by sample index into per-channel float buffers. Calls are serialised per
// reader.
#pragma once

#include <climits>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "av_toolbox/any.h"
#include "av_toolbox/setting_keys.h"

struct AVStream;

namespace cor {
class FileClip;
struct MediaAssetTrack;
class MediaAssetReader;
class MediaAssetReaderFrameOutput;
class MediaSample;
class AudioResampler;
struct Error;
}  // namespace cor

namespace cormedia {

// The time of a picture request: milliseconds from the clip's start (num,
// with den 1000), answered by the first picture at or after it; or, shownAt,
// the exact clip time num / den seconds, answered by the picture shown then.
struct FrameTime {
  int64_t num = 0;
  int64_t den = 1000;
  bool shownAt = false;
  static FrameTime Milliseconds(int64_t ms) { return FrameTime{ms, 1000, false}; }
  static FrameTime ShownAt(int64_t num, int64_t den) { return FrameTime{num, den, true}; }
};

class SingleFrameReader {
 public:
  // kind 0 video, 1 audio; trackIndex counts the tracks of that kind.
  SingleFrameReader(std::shared_ptr<cor::FileClip> clip, int kind, int trackIndex);
  virtual ~SingleFrameReader();

  // Opens the clip's first file (a Quill static time-lapse through its media
  // part) and sets the reader up; false when it cannot deliver.
  bool Prepare(const std::map<cor::OutputSettingKey, cor::any>& settings);
  // Every request below answers kOutOfMemory in place of its failure when
  // the decode failed for want of memory.
  // The first picture at or after timeMs (the last one for a time past the
  // stream's end). 0 with the sample, -1 not a video reader, -2 nothing
  // decoded.
  virtual int Extract(std::shared_ptr<cor::MediaSample>& out, int64_t timeMs);
  // The picture shown at clip time num / den seconds, exactly: the last one
  // whose time (taken to the stream's time base to the nearest tick) is at
  // or before it, the first one for a time before every picture. The
  // picture after it is held, so that sequential requests decode every
  // picture once. Results as Extract's.
  int ExtractShownAt(std::shared_ptr<cor::MediaSample>& out, int64_t num, int64_t den);
  // Either of the two by the request.
  int Extract(std::shared_ptr<cor::MediaSample>& out, const FrameTime& time);
  // count samples per channel from sample `first` into buffers[c] (planar
  // float; audio of another sample format is converted), exactly the samples
  // a decode from the stream's start gives at that position, whatever the
  // coded frames' bounds and the requests before. 0, -1 not an audio reader
  // or no file open. What is not delivered is zero-filled: 0 for a request
  // that starts past the stream's end (its duration), -3 when the stream
  // ran out part way or gave nothing inside its duration (a damaged or cut
  // file).
  int ExtractAudio(int64_t first, int64_t count, float** buffers);

  // The decode times of a video stream's index (entries the container
  // hides left out): false when they do not advance from entry to entry (a
  // time-to-sample delta of 0 puts frames at one time; hidden entries between
  // two begin a new edit, which may start where the one before ended), else
  // true with the last in *last (INT64_MIN for an empty index).
  static bool IndexTimesAdvance(AVStream* stream, int64_t* last);

  // Where a sound track ends as its file places it, in samples of its rate
  // from the file's start: the place of its first sample (after an empty
  // first edit or an offset, the silence before it counted) and its stream's
  // duration; -1 for a track without a duration.
  static int64_t SoundEndSamples(const cor::MediaAssetTrack& sound);
  // Whether the index's times step by more than one length between
  // entries (the last step left out): rounded times, gaps, laced frames.
  static bool IndexStepsUneven(AVStream* stream);

  // Whether a failure is one of memory rather than of the file: FFmpeg's
  // AVERROR(ENOMEM), or AVERROR(EAGAIN) handed back as a failure (a thread
  // the decoder could not start); std::bad_alloc, or a std::system_error of
  // ENOMEM or EAGAIN (a thread that could not start).
  static bool OutOfMemory(const cor::Error* error);
  static bool OutOfMemory(std::exception_ptr failure);

  int64_t LastTimeMs() const { return lastTimeMs; }
  // The sample index (at the track's rate) at which the first frame copied
  // from by the last ExtractAudio starts (-1 when nothing was copied).
  int64_t FirstCopiedSample() const { return firstCopied; }
  // Seeks made so far (for inspection).
  int SeekCount() const { return seeks; }
  int Channels() const;

 private:
  // A video stream that may store its reordered frames with pts = dts (as a
  // stream copy out of AVI writes B-frames): the decoder hands its pictures
  // out in display order with the packets' times in turn, which holds for a
  // read from the first packet. A read from a later key frame lacks the
  // pictures that show before that key and are decoded after it (the decoder
  // drops them, their references being before the key), so its pictures
  // take times that many pictures early. Each key frame a read from a known
  // place passes has its place in display order kept (its shift: display
  // index less index entry), and seeks land only on such keys (the first
  // entry, shift 0, at the least), the times handed out shifted by the
  // key's. Only for an index of rising times with every sample shown.
  struct DecodeOrderTimes {
    bool usable = false;     // the index allows it
    bool detected = false;   // a picture came out before its own packet's time
    std::vector<int64_t> times;                   // index entries' times, index order
    std::unordered_map<int64_t, int64_t> entryAt;  // file position -> entry
    std::map<int64_t, int64_t> keyShift;           // key entry -> its shift
    bool runKnown = true;    // the pictures since the last seek have known places
    int64_t runShift = 0;    // the shift of the key the read started at
    int64_t expectEntry = -1;  // the key the first picture after a seek must be
    int64_t PositionOf(int64_t t) const;
    int64_t TimeAt(int64_t position) const;
  };
  // The next decoded picture (NextSample's), its time the one it shows at;
  // *restart is set when the stream turned out to be such a one and the
  // pictures since the last seek have no known place.
  std::shared_ptr<cor::Error> NextPicture(std::shared_ptr<cor::MediaSample>& next, bool* restart);
  // A seek for the picture shown at s (stream ticks); for a stream of
  // decode-order times, to the latest key of known place shown at or before
  // s, or none (false) when decoding on from the last picture (at time
  // current, INT64_MIN none) gets there without passing such a key.
  bool SeekForPicture(int64_t s, int64_t current);
  bool Seek(int stream, int64_t streamTime);
  // The start of a picture request, the lock held: -1 not a video reader,
  // -2 no file open, else 0 with the reading started.
  int BeginVideoRequest();
  // Opens the file anew (the reader at the stream's start, nothing decoded
  // yet); false when it cannot deliver.
  bool Open();
  // The last decoded audio frame, planar float, from sample index start.
  struct HeldAudio {
    int64_t start = -1;
    int64_t samples = 0;
    std::vector<std::vector<float>> planes;
  };
  bool Hold(const std::shared_ptr<cor::MediaSample>& sample);
  // Decodes the next frame into held; false at the end (held emptied).
  bool HoldNext();

  std::shared_ptr<cor::FileClip> clip;
  std::shared_ptr<cor::MediaAssetTrack> track;
  std::shared_ptr<cor::MediaAssetReader> reader;
  std::shared_ptr<cor::MediaAssetReaderFrameOutput> output;
  int64_t lastTimeMs = 0;
  std::shared_ptr<cor::MediaSample> lastSample;
  // ExtractShownAt: the picture decoded after lastSample, not yet shown;
  // and whether lastSample was answered for a time before its own (the
  // first picture).
  std::shared_ptr<cor::MediaSample> ahead;
  bool lastBeforeItsTime = false;
  bool seekNext = false;  // the last request found the stream damaged
  int kind;
  std::mutex mutex;
  int trackIndex;
  bool started = false;
  int seeks = 0;
  int64_t firstCopied = -1;
  std::unique_ptr<cor::AudioResampler> resampler;
  HeldAudio held;
  bool audioRead = false;  // an audio request has decoded from the stream
  std::map<cor::OutputSettingKey, cor::any> outputSettings;  // as Prepare was given them
  // The last decode time of the video index (stream time base).
  int64_t lastIndexTime = INT64_MIN;
  DecodeOrderTimes order;
  // An audio reader's stream whose index steps unevenly: decoded on from
  // the start, never seeked by its times.
  bool soundTimesUneven = false;
  int64_t longestFrame = 0;  // samples of the longest audio frame decoded
  // A stream of uneven index times whose codec decodes alike after a seek:
  // each frame decoded keeps its place, the decoded sample it starts at
  // (key) and its time (stream ticks), so that a request back decodes on
  // from a frame placed before instead of from the stream's start.
  bool placesKept = false;
  std::map<int64_t, int64_t> placed;
  // A seek to a placed frame: its place and time until the first frame after
  // it is held (resumeStart -1 none), and whether that frame was the one.
  int64_t resumeStart = -1;
  int64_t resumePts = 0;
  bool resumeLanded = false;
  // A decode of the current request failed for want of memory.
  bool memoryFailed = false;
  // The failure answer of a request: kOutOfMemory after a memory failure.
  int Failed(int answer) const;
  // Notes a failure of the decode.
  void Note(const std::shared_ptr<cor::Error>& error);
};

}  // namespace cormedia
