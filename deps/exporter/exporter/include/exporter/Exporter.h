// The contract between an export job and the program that runs it: the
// abstract job with its outcome states, progress and size estimate; the job
// events; the export configuration; and what the program supplies while a job
// works (the frame render, its per-clip description, the frame mapper and the
// configuration callbacks).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QMetaType>
#include <opencv2/core.hpp>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

#include "av_toolbox/any.h"
#include "av_toolbox/error.h"
#include "av_toolbox/setting_keys.h"
#include "exporter/MediaUnit.h"

namespace cor {

class Exporter {
 public:
  enum State : int32_t {
    kStateError = 0,      // code 1 when the writer could not be started, else 0
    kStateCancelled = 1,  // stopped on request
    kStateFinished = 2,   // the file is complete
    kStateMessage = 3,    // a notice (code 0: H.264 decoding fell back to software; 1: HEVC)
  };

  using StateCallback =
      std::function<void(State state, int32_t code, const std::shared_ptr<Error>& error)>;
  using ProgressCallback = std::function<void(double progress)>;

  virtual ~Exporter();

  // Posts the prepare event and returns at once.
  virtual void Start() = 0;
  // Raises the cancel flag; the job stops at its next step.
  virtual void Cancel() = 0;
  // Stops and frees the job's dispatcher; no callback comes after it returns.
  // Never call it on one of the job's own threads.
  virtual void Release() = 0;
  // Any thread.
  virtual double GetProgress();
  // Estimated size of the output file in bytes.
  virtual int64_t GetEstimatedFileSize() = 0;

  // Stores min(p, 1.0) and reports it through progressCallback.
  void SetProgress(double p);
  void ReportState(State state, const std::shared_ptr<Error>& error);
  void ReportState(State state, int32_t code, const std::shared_ptr<Error>& error);

  // Shares of the size estimate, bit rates in bits per second:
  // durationMs x bitrate / 8000 (integer), and that x 1.1 truncated for video.
  static int64_t EstimatedAudioBytes(int64_t durationMs, int64_t bitrate);
  static int64_t EstimatedVideoBytes(int64_t durationMs, int64_t bitrate);

  // Written on the job's threads, read on any thread.
  std::atomic<double> progress{0.0};
  // Both may be empty; set before Start.
  StateCallback stateCallback;
  ProgressCallback progressCallback;
};

// Registers cor::Exporter::State as the Qt meta type "cor::Exporter::State"
// (once per process; later calls return the same id).
int RegisterExporterMetaTypes();

// Events a job posts to its own dispatcher. X(name, render exporter code,
// sequence exporter code; -1 where that job has no such event).
#define COR_EXPORT_JOB_EVENTS(X) \
  X(kEventPrepare, 0, 0)         \
  X(kEventCancel, 1, 1)          \
  X(kEventNext, 2, 2)            \
  X(kEventComplete, 3, 3)        \
  X(kEventTurnBack, 4, -1)       \
  X(kEventError, 5, 4)

struct RenderExporterEvents {
#define COR_RENDER_EXPORTER_EVENT(name, render, sequence) name = render,
  enum Code : int32_t { COR_EXPORT_JOB_EVENTS(COR_RENDER_EXPORTER_EVENT) };
#undef COR_RENDER_EXPORTER_EVENT
};

struct SequenceExporterEvents {
#define COR_SEQUENCE_EXPORTER_EVENT(name, render, sequence) name = sequence,
  enum Code : int32_t { COR_EXPORT_JOB_EVENTS(COR_SEQUENCE_EXPORTER_EVENT) };
#undef COR_SEQUENCE_EXPORTER_EVENT
};

enum class ExportJobKind { kRender, kSequence };

// The event's name when the job knows the code; nullptr otherwise.
const char* ExportJobEventName(ExportJobKind job, int32_t code);
// True for a code of the job's set; otherwise logs "unknown event: <code>"
// (verbose) and returns false, and the job ignores the event.
bool AcceptExportJobEvent(ExportJobKind job, int32_t code);

class FrameRender;

// The export configuration, made once per export and shared by the program,
// the job and the writer. X(type, name, default).
// jobQueueSize: units between the reader and the render (the one rendered
// and one waiting; the reader holds the next). Each decoded lens frame held
// is 24 MiB at 5760 x 2880, and a deeper queue keeps the render no busier.
#define COR_EXPORTER_INFO_FIELDS(X)                        \
  X(std::string, destFile, )                               \
  X(std::string, cacheDir, )                               \
  X(int32_t, width, 0)                                     \
  X(int32_t, height, 0)                                    \
  X(int32_t, bitrate, 0)                                   \
  X(int32_t, fps, 0)                                       \
  X(bool, turnBack, false)                                 \
  X(bool, spherical, false)                                \
  X(bool, fallbackTo30Fps, false)                          \
  X(bool, restartJobQueuePerClip, false)                   \
  X(bool, softwareDecoder, false)                          \
  X(bool, softwareEncoder, false)                          \
  X(int32_t, jobQueueSize, 2)                              \
  X(int32_t, writerQueueSize, 2)                           \
  X(double, reserved1, 1.0)                                \
  X(int64_t, bgmFadeOutSeconds, 1)                         \
  X(int32_t, containerFlag, 0)                             \
  X(std::shared_ptr<int64_t>, overlayEndMs, )              \
  X(std::shared_ptr<std::string>, presetOverride, )        \
  X(std::shared_ptr<std::string>, metadataMake, )          \
  X(std::shared_ptr<std::string>, metadataModel, )         \
  X(std::shared_ptr<std::string>, metadataComment, )       \
  X(std::shared_ptr<AVRational>, frameRate, )              \
  X(bool, highProfile, false)                              \
  X(int32_t, colorStandard, 0)

// What the frame render of one clip is and which enhancements the clip gets;
// made by the job per clip and filled by the configure-render callback.
#define COR_FRAME_RENDER_INFO_FIELDS(X)          \
  X(cv::Rect, overlayRect, )                     \
  X(std::shared_ptr<cv::Mat>, overlayPicture, )  \
  X(int32_t, extentLeft, 0)                      \
  X(int32_t, extentRight, 0)                     \
  X(int32_t, extentBottom, 0)                    \
  X(int32_t, extentTop, 0)                       \
  X(std::shared_ptr<FrameRender>, render, )      \
  X(bool, denoise, false)                        \
  X(bool, hdr, false)                            \
  X(bool, superNight, false)                     \
  X(bool, cartoon, false)                        \
  X(bool, underwater, false)                     \
  X(float, superNightParam, 3.0f)                \
  X(float, hdrStrength, 0.3f)                    \
  X(int32_t, denoiseParamA, 0)                   \
  X(int32_t, denoiseParamB, 1)                   \
  X(float, denoiseLevel, 3.0f)                   \
  X(int32_t, accelType, 0)                       \
  X(int32_t, renderOption, 0)

#define COR_RECORD_FIELD(type, name, def) type name{def};

struct ExporterInfo {
  COR_EXPORTER_INFO_FIELDS(COR_RECORD_FIELD)
  // "destFile=... width=... frameRate=30000/1001 ..." in field order; empty
  // pointers print as "null". For log lines.
  std::string ToString() const;
};

struct FrameRenderInfo {
  COR_FRAME_RENDER_INFO_FIELDS(COR_RECORD_FIELD)
  std::string ToString() const;
};

#undef COR_RECORD_FIELD

struct ClipInfo {
  int32_t clipIndex = 0;
  bool hasVideoTrack = false;
  int32_t width = 0;  // of the clip's video track; 0 without one
  int32_t height = 0;
};

struct TransformRenderInfo {
  bool transformPending = false;  // a transition from the previous clip starts this clip
  int32_t prevClipIndex = 0;
  int64_t firstCachedMs = 0;      // clip time of the first unit in the cut-scene cache
  int64_t transformEndMs = 0;     // clip time of the last one plus the previous clip's tail
};

// Render hint of RenderMediaSample: whether the position passes the
// component's filter, and 1 for the frame the 30 fps conversion inserts.
struct RenderHint {
  bool filterPosition = true;
  int32_t insertedFrame = 0;
};

// Renders the frames of one clip; the program implements it and the
// components call it on the job queue.
class FrameRender {
 public:
  virtual ~FrameRender();
  // Layout the clip's frame insertion works on: 1 planar YUV 4:2:0, any other
  // value packed 8-bit BGR.
  virtual int32_t GetFrameInsertType(double clipEndMs, double sourceFrameMs,
                                     double outputFrameMs) = 0;
  // A video unit that will not be written; false fails the export.
  virtual bool UpdateDiscardedSample(const MediaPosition& position,
                                     const std::shared_ptr<MediaUnit>& unit, double rate,
                                     double speed);
  // A video unit before it is rendered; false fails the export.
  virtual bool UpdateSample(const std::shared_ptr<MediaUnit>& unit) = 0;
  // insertFollows: 1 when an inserted frame comes right after this one.
  virtual std::shared_ptr<Error> RenderMediaSample(const MediaPosition& position,
                                                   std::shared_ptr<MediaSample>& out,
                                                   int32_t insertFollows,
                                                   const RenderHint& hint) = 0;
  // A new frame of the output size (width rounded up to a multiple of 4).
  virtual std::shared_ptr<Error> RenderToMat(const MediaPosition& position,
                                             std::shared_ptr<cv::Mat>& out) = 0;
  virtual void WillRenderTurnBack(void* a, void* b, void* c);
  virtual std::shared_ptr<Error> RenderTurnBackMediaSample(const MediaPosition& position,
                                                           const std::shared_ptr<MediaSample>& in,
                                                           std::shared_ptr<MediaSample>& out);
  // A finished packed frame of the frame insertion, extension cropped off;
  // may change it in place.
  virtual void ClipExtensionCVMatEnd(const MediaPosition& record, cv::Mat& image,
                                     const std::shared_ptr<MediaPosition>& position);
  virtual std::shared_ptr<Error> MatToMediaSample(std::shared_ptr<MediaSample>& out,
                                                  const std::shared_ptr<MediaPosition>& position,
                                                  const cv::Mat& image) = 0;
  virtual std::shared_ptr<Error> RenderCutMediaSample(const MediaPosition& outgoingPosition,
                                                      const std::shared_ptr<MediaUnit>& outgoing,
                                                      const MediaPosition& incomingPosition,
                                                      const std::shared_ptr<MediaUnit>& incoming,
                                                      std::shared_ptr<MediaSample>& out);
  virtual void EndCutRender(void* a, void* b, void* c);
  virtual void ClipFinished() = 0;
  virtual bool Init() = 0;
};

// Pixel layouts a frame mapper reports.
inline constexpr int32_t kFrameMapperBGR = 2;

// Converts frames between the encoder's pixel format and image matrices.
class FrameMapper {
 public:
  virtual ~FrameMapper();
  virtual int32_t GetPixelLayout() = 0;
  virtual void SetPixelFormat(int32_t format) = 0;
  virtual std::shared_ptr<cv::Mat> MapMediaSample2CVMat(const std::shared_ptr<AVFrame>& frame) = 0;
  virtual std::shared_ptr<AVFrame> MapCVMat2MediaSample(const cv::Mat& image) = 0;
};

using OutputSettings = std::map<OutputSettingKey, any>;
using InputSettings = std::map<InputSettingKey, any>;

// The configuration hooks a job calls; every one may be empty.
struct ExporterCallbacks {
  // Once per clip before its component is made; false fails the export.
  std::function<bool(const ClipInfo&, std::shared_ptr<FrameRenderInfo>&, const TransformRenderInfo&)>
      configureRender;
  // When a clip's units are all read, and on cancel and error.
  std::function<bool(int32_t clipIndex)> clipFinished;
  // Once at prepare; may replace the video pixel format.
  std::function<void(AVPixelFormat&)> pixelFormat;
  // By every file reader when it configures its decoder.
  std::function<void(int32_t clipIndex, OutputSettings&)> decoderSettings;
  // When the writer builds its video encoder settings.
  std::function<void(InputSettings&)> encoderSettings;
  // The writer's metadata hook.
  std::function<void(InputSettings&)> metadataSettings;
};

}  // namespace cor

Q_DECLARE_METATYPE(cor::Exporter::State)
