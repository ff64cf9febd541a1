// cor::Component: what the export job asks of the component of one clip. A
// component takes the clip's units (InputUnit), has the clip's frame render
// draw them and keeps the resulting output units until the job drains them
// (NextOutputUnit); it also renders the incoming frames of a transition and
// the frames of a turn-back replay.
//
// Set up on the job's dispatcher thread, then used on the job queue's worker
// thread only; no locks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

#include "av_toolbox/error.h"
#include "exporter/Exporter.h"
#include "exporter/ExporterClip.h"
#include "exporter/MediaUnit.h"
#include "exporter/cutscene/FrameConverter.h"
#include "exporter/util/TimeManager.h"

namespace cor {

using SuperMediaUnitList = std::vector<std::shared_ptr<SuperMediaUnit>>;

class Component {
 public:
  using PositionFilter = std::function<bool(const MediaPosition&)>;

  // Logs "component release ~~~~".
  virtual ~Component();

  virtual std::shared_ptr<Error> Prepare() = 0;
  virtual std::shared_ptr<Error> InputUnit(const std::shared_ptr<MediaUnit>& unit) = 0;
  // After the clip's last unit: what was held back for the units after it
  // is made ready for NextOutputUnit.
  virtual std::shared_ptr<Error> EndInput() { return nullptr; }
  // True: out holds what is ready (possibly nothing) and the call is to be
  // repeated once it is written; false: nothing more for now (error set: stop).
  virtual bool NextOutputUnit(SuperMediaUnitList& out, std::shared_ptr<Error>& error) = 0;
  virtual std::shared_ptr<Error> RenderCutUnit(const std::shared_ptr<SuperMediaUnit>& outgoing,
                                               const std::shared_ptr<SuperMediaUnit>& incoming,
                                               std::shared_ptr<SuperMediaUnit>& out) = 0;
  virtual void WillRenderTurnBack(void* a, void* b, void* c);
  // Hands the unit back as it is.
  virtual std::shared_ptr<Error> RenderTurnBackUnit(const std::shared_ptr<SuperMediaUnit>& in,
                                                    std::shared_ptr<SuperMediaUnit>& out);
  virtual void EndCutRender(void* a, void* b, void* c) = 0;
  // The installed filter's answer; true without one.
  virtual bool FilterPosition(const MediaPosition& position);

  void SetContentStart(int64_t ms) { contentStartMs = ms; }
  void SetPositionFilter(PositionFilter filter) { positionFilter = std::move(filter); }
  int64_t GetContentStart() const { return contentStartMs; }

 protected:
  // The filter's answer for the position moved later by a lead-in of shiftMs.
  bool FilterShifted(const MediaPosition& position, int32_t shiftMs);

  // Output time (ms, whole export) to which the component adds clip times.
  int64_t contentStartMs = 0;
  PositionFilter positionFilter;
};

// What both components share.
namespace component_detail {

// Converts between a time base and milliseconds (round to nearest).
int64_t ToMs(int64_t pts, AVRational timeBase);
int64_t FromMs(int64_t ms, AVRational timeBase);

// {clip, u's time, (double) u's time, t, 0, contentStart + t}.
MediaPosition PositionAt(int32_t clipIndex, int64_t unitTimeMs, int64_t t, int64_t contentStartMs);

// Sets the sample's frame pts to pts and appends {video unit at pts in ms
// holding it, position} to pending; nothing when the sample is empty.
void AppendVideoOutput(SuperMediaUnitList& pending, const std::shared_ptr<MediaSample>& sample,
                       int64_t pts, AVRational timeBase, const MediaPosition& position);

// Sets the metadata of every sample of the unit: srcTime, the time the
// cut-scene cache and the writer keep (the frame's in the export), to ptsMs;
// srcTimeMs, the time in its file the frame was taken at, to fileMs.
void StampMetaPts(MediaUnit& unit, double ptsMs, double fileMs);

// The lead-in of a clip, decided at its first output: the number of copies
// of its first frame and, when there are any, their duration and the clock
// that numbers them (the others stay as they are). Logs "clip <index>
// repeat first frame:<count>". True when there is a lead-in.
bool StartLeadIn(const ClipItemInfo& clip, int32_t clipIndex, AVRational frameRate, AVRational timeBase,
                 int32_t& frames, int32_t& ms, std::shared_ptr<VideoTimeManager>& videoClock);

// One lead-in copy of the first pending unit's frame at the clock's next
// time; empty when that unit holds no frame. The copy is made by the
// converter (a reference to the same pixels when it fails).
std::shared_ptr<SuperMediaUnit> MakeLeadInCopy(const SuperMediaUnit& first, FrameConverter& converter,
                                               VideoTimeManager& clock, int32_t clipIndex,
                                               int64_t startMs);

// The lead-in step of a drain: while copies remain and the first pending
// unit holds a frame, out = [one copy], framesLeft decreases and true is
// returned; pending stays.
bool TakeLeadInCopy(const SuperMediaUnitList& pending, FrameConverter* converter, VideoTimeManager* clock,
                    int32_t clipIndex, int64_t startMs, int32_t& framesLeft, SuperMediaUnitList& out);

// The last step of a drain: pending moves to the end of out; no error.
bool HandOut(SuperMediaUnitList& pending, SuperMediaUnitList& out, std::shared_ptr<Error>& error);

// Gives every unit the clock's next times: timeMs and clipTimeMs = NowMs,
// outputTimeMs = startMs + clipTimeMs.
void Retime(SuperMediaUnitList& units, StretchClock& clock, int64_t startMs);

// The transition frame of an incoming unit, drawn by the render.
std::shared_ptr<Error> RenderCut(FrameRender& render, const SuperMediaUnit& outgoing,
                                 const SuperMediaUnit& incoming, std::shared_ptr<SuperMediaUnit>& out);

}  // namespace component_detail

// The time in its file at which a sample's frame was taken (ms): the time a
// frame render turns it at by the stabiliser's gyro, wherever the clip's
// in-point falls and whatever its speed; the reader's time where nothing
// else was stamped.
double FileTimeMs(const MediaSample& sample);

// The sample itself when its time in the export is its time in the file,
// else a sample of the same frame and attachment whose metadata, a copy, is
// timed at its file time (FileTimeMs): what the render engine reads the
// stabiliser's time from, handed on without moving what the cut-scene cache
// and the writer read.
std::shared_ptr<MediaSample> SampleAtFileTime(const std::shared_ptr<MediaSample>& sample);

}  // namespace cor
