// cor::RenderComponent: the component of a file clip. For every video unit it
// asks the clip's presentation-time rebuild for the output times and then
// tells the frame render that the unit is dropped, renders one frame,
// renders the same unit once per output time, renders one frame and
// interpolates the others, or hands the unit to the raw inserter of a repeat
// range. 24, 25 and 15 fps material written at 30 fps gets one inserted frame
// after every 4, 5 or 1 input frames. Audio units get rebuilt pts, or silence
// when the clip is muted or played at another speed. A clip whose widened
// start lies before its media begins with copies of its first frame, each
// followed by silence, and its own units continue both clocks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

#include "exporter/component/component.h"
#include "exporter/util/PtsRebuild.h"
#include "exporter/util/RawVideoFrameInsert.h"
#include "exporter/util/VideoFrameInsert.h"

namespace cor {

class RenderComponent : public Component {
 public:
  RenderComponent(int32_t clipIndex, const std::shared_ptr<ClipItemInfo>& clipItemInfo,
                  const std::shared_ptr<FrameRender>& render, const std::shared_ptr<ExporterInfo>& info);
  ~RenderComponent() override;

  // Set-up, in this order, before Prepare.
  void SetFrameRenderInfo(const std::shared_ptr<FrameRenderInfo>& info) { frameRenderInfo = info; }
  void SetRenderAttachment(const std::shared_ptr<FrameMapper>& attachment) { renderAttachment = attachment; }
  // Empty: the software converter (lead-in copies are deep copies).
  void SetCutsceneConverter(const std::shared_ptr<FrameConverter>& converter);
  void SetSourceDuration(double ms) { sourceDurationMs = ms; }
  // The frame-render info's render option: its low byte not 0 renders slowed
  // units once per output time instead of interpolating.
  void SetCopySameFrame(int32_t option) { copySameFrame = (option & 0xff) != 0; }
  void InitVideo(AVRational outputTimeBase, AVRational outputFrameRate, AVRational sourceTimeBase,
                 AVRational sourceFrameRate, double fpsScale);
  // Only when the clip has audio. frameSize 0 means 1024.
  void InitAudio(uint64_t channelLayout, int32_t sampleFormat, int32_t frameSize, int32_t sampleRate,
                 AVRational timeBase, bool mute);
  void SetClipOutputStart(int64_t ms) { clipOutputStartMs = ms; }
  // Where the clip starts in the file (ms) and which of its streams start
  // later (an empty first edit): following the source's times, such a
  // picture's first frame is held from the clip's start, such sound comes
  // after silence for its delay, so both keep their places against each
  // other. Before Prepare.
  void SetStreamStarts(double clipStartMs, bool pictureLate, bool soundLate) {
    streamsStartMs = clipStartMs;
    pictureStartsLate = pictureLate;
    soundStartsLate = soundLate;
  }

  std::shared_ptr<Error> Prepare() override;
  std::shared_ptr<Error> InputUnit(const std::shared_ptr<MediaUnit>& unit) override;
  std::shared_ptr<Error> EndInput() override;
  // Before InitVideo. On: at rate 1 without a 30 fps conversion, each output
  // frame is the source frame shown at its time on the output's grid (a
  // clip of a variable rate, or one whose average is not its step, keeps its
  // frames' times and does not drift); a frame is then written when the one
  // after it comes, the last one at EndInput. Off: one output frame a unit.
  void SetFollowSourceTimes(bool on) { followInputTimes = on; }
  bool NextOutputUnit(SuperMediaUnitList& out, std::shared_ptr<Error>& error) override;
  std::shared_ptr<Error> RenderCutUnit(const std::shared_ptr<SuperMediaUnit>& outgoing,
                                       const std::shared_ptr<SuperMediaUnit>& incoming,
                                       std::shared_ptr<SuperMediaUnit>& out) override;
  void WillRenderTurnBack(void* a, void* b, void* c) override;
  std::shared_ptr<Error> RenderTurnBackUnit(const std::shared_ptr<SuperMediaUnit>& in,
                                            std::shared_ptr<SuperMediaUnit>& out) override;
  void EndCutRender(void* a, void* b, void* c) override;
  // The filter sees the position shifted by the lead-in.
  bool FilterPosition(const MediaPosition& position) override;
  virtual std::shared_ptr<Error> ActionUnit(const std::shared_ptr<MediaUnit>& unit,
                                            SuperMediaUnitList& pending);

  // For the job's checks and the tests.
  bool HasFrameRateConversion() const { return fps25To30 != nullptr; }
  AVRational RebuildTimeBase() const { return rebuildTimeBase; }
  const std::shared_ptr<VideoPtsRebuild>& VideoRebuild() const { return videoRebuild; }
  const std::shared_ptr<AudioPtsRebuild>& AudioRebuild() const { return audioRebuild; }
  bool HasRawInsert() const { return rawInsert != nullptr; }
  int32_t LeadInFramesLeft() const { return leadInFrames; }
  int32_t LeadInMs() const { return leadInMs; }

 private:
  std::shared_ptr<Error> ActionVideoUnit(const std::shared_ptr<MediaUnit>& u, SuperMediaUnitList& pending);
  std::shared_ptr<Error> ActionAudioUnit(const std::shared_ptr<MediaUnit>& u, SuperMediaUnitList& pending);
  std::shared_ptr<Error> UpdateUnit(const std::shared_ptr<MediaUnit>& u, int64_t t);
  std::shared_ptr<Error> RenderOne(const MediaPosition& position, int32_t insertFollows,
                                   int32_t inserted, int64_t pts, SuperMediaUnitList& pending);
  // The inserted frame of the 30 fps conversion after the frame of source time
  // mediaMs, at output pts extra; it carries the pts main.
  std::shared_ptr<Error> RenderInserted(int64_t mediaMs, int64_t main, int64_t extra,
                                        SuperMediaUnitList& pending);
  int64_t InsertStep(int64_t mediaMs) const;
  std::shared_ptr<Error> ActionVideoUnitRenderVideoFrame(const RebuildTime& r, const std::shared_ptr<MediaUnit>& u,
                                                         SuperMediaUnitList& pending);
  // Following the source's frame times: the slots r gives the frame before
  // u, which u follows; and the followed frame's one slot (at pts) when it
  // has none where the following ends.
  std::shared_ptr<Error> FollowVideoUnit(const RebuildTime& r, const std::shared_ptr<MediaUnit>& u,
                                         SuperMediaUnitList& pending);
  std::shared_ptr<Error> EndFollowing(int64_t pts, SuperMediaUnitList& pending);
  // The next few slots of the frame held (heldSlots from heldNext), drawn
  // into pending: a frame held for minutes is drawn as the writer takes its
  // pictures, never all at once.
  std::shared_ptr<Error> RenderHeldSlots(SuperMediaUnitList& pending);
  std::shared_ptr<Error> ActionVideoUnitRenderVideoFrameCopySameFrame(const RebuildTime& r,
                                                                      const std::shared_ptr<MediaUnit>& u,
                                                                      SuperMediaUnitList& pending);
  std::shared_ptr<Error> ActionVideoUnitRenderVideoFrameInsert(const RebuildTime& r,
                                                               const std::shared_ptr<MediaUnit>& u,
                                                               SuperMediaUnitList& pending);
  std::shared_ptr<Error> OutputFreezeVideoFrameInsert(SuperMediaUnitList& out);

  int32_t clipIndex;
  bool muteAudio = false;
  bool firstOutput = true;
  bool silencePending = false;
  bool copySameFrame = false;
  int32_t leadInFrames = 0;
  int32_t leadInMs = 0;
  int64_t clipOutputStartMs = 0;
  std::shared_ptr<FrameRenderInfo> frameRenderInfo;
  std::shared_ptr<ExporterInfo> info;
  std::shared_ptr<ClipItemInfo> clipItemInfo;
  std::shared_ptr<FrameConverter> cutsceneConverter;
  AVRational outputTimeBase{1, 30000};
  AVRational outputFrameRate{30, 1};
  AVRational rebuildTimeBase{1, 30000};
  AVRational sourceTimeBase{1, 30000};
  AVRational sourceFrameRate{30, 1};
  AVRational audioTimeBase{1, 48000};
  int32_t audioSampleRate = 48000;
  int32_t audioFrameSize = 1024;
  uint64_t audioChannelLayout = 0;
  int32_t audioSampleFormat = 0;
  std::shared_ptr<FrameRender> render;
  std::shared_ptr<FrameMapper> renderAttachment;
  std::shared_ptr<VideoPtsRebuild> videoRebuild;
  // Following the source's frame times: the last frame of a range at rate
  // 1, whose slots are known when the next one comes, and whether it has one.
  bool followInputTimes = false;
  std::shared_ptr<MediaUnit> followed;
  bool followedWritten = false;
  std::shared_ptr<MediaUnit> held;
  std::vector<int64_t> heldSlots;
  size_t heldNext = 0;
  std::shared_ptr<AudioPtsRebuild> audioRebuild;
  std::shared_ptr<VideoFrameInsert> frameInsert;
  std::shared_ptr<RawVideoFrameInsert> rawInsert;
  std::shared_ptr<Fps25To30> fps25To30;
  std::shared_ptr<VideoTimeManager> leadInVideoClock;
  std::shared_ptr<AudioTimeManager> leadInAudioClock;
  SuperMediaUnitList pending;
  double sourceDurationMs = 99999999999999.0;
  double streamsStartMs = 0;
  bool pictureStartsLate = false;
  bool soundStartsLate = false;
  bool firstAudioSeen = false;
  int64_t soundDelayPts = 0;  // in the audio time base
  bool rawInsertDone = true;
  bool rawInsertFlush = false;
};

}  // namespace cor
