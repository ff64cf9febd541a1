/*
 * Holds what the export kinds share: progress and state go out through optional callbacks, sizes
 * are estimated from duration and bitrate, and event codes are checked against a table with one
 * column per job kind. It also prints the info structs from their field lists and gives the frame
 * render hooks default bodies, so a render overrides just those it needs.
 */
#include "exporter/Exporter.h"

#include <algorithm>
#include <sstream>

#include "llog/llog.h"

namespace cor {

Exporter::~Exporter() = default;

double Exporter::GetProgress() { return progress.load(); }

void Exporter::SetProgress(double p) {
  const double stored = std::min(p, 1.0);
  // Stored before the callback runs, so a callback that calls GetProgress reads the new value.
  progress.store(stored);
  if (progressCallback) progressCallback(stored);
}

void Exporter::ReportState(State state, const std::shared_ptr<Error>& error) {
  ReportState(state, 0, error);
}

void Exporter::ReportState(State state, int32_t code, const std::shared_ptr<Error>& error) {
  if (stateCallback) stateCallback(state, code, error);
}

int64_t Exporter::EstimatedAudioBytes(int64_t durationMs, int64_t bitrate) {
  // Milliseconds times bits per second, divided by 8000, gives bytes: 60000 ms at 128000 bit/s is
  // 960000.
  return durationMs * bitrate / 8000;
}

int64_t Exporter::EstimatedVideoBytes(int64_t durationMs, int64_t bitrate) {
  // Adds a tenth to the plain product: 10000 ms at 8000000 bit/s is 10000000 bytes, estimated as
  // 11000000.
  return static_cast<int64_t>(static_cast<double>(durationMs * bitrate / 8000) * 1.1);
}

int RegisterExporterMetaTypes() {
  // The static makes the registration run once; later calls return the same id.
  static const int id = qRegisterMetaType<cor::Exporter::State>("cor::Exporter::State");
  return id;
}

const char* ExportJobEventName(ExportJobKind job, int32_t code) {
  // Returning here means that a table entry which is negative for this job kind matches nothing.
  if (code < 0) return nullptr;
// Expands to one test per table row and picks the code column by job kind, so one number may name
// different events in the two jobs.
#define COR_EXPORT_JOB_EVENT_NAME(name, render, sequence)               \
  if (code == (job == ExportJobKind::kRender ? (render) : (sequence))) \
    return #name;
  COR_EXPORT_JOB_EVENTS(COR_EXPORT_JOB_EVENT_NAME)
#undef COR_EXPORT_JOB_EVENT_NAME
  return nullptr;
}

bool AcceptExportJobEvent(ExportJobKind job, int32_t code) {
  if (ExportJobEventName(job, code)) return true;
  LLOG(VERBOSE) << "unknown event: " << code;
  return false;
}

namespace {

void PrintValue(std::ostream& os, const std::string& v) { os << v; }
void PrintValue(std::ostream& os, bool v) { os << (v ? "true" : "false"); }
void PrintValue(std::ostream& os, int32_t v) { os << v; }
void PrintValue(std::ostream& os, int64_t v) { os << v; }
void PrintValue(std::ostream& os, float v) { os << v; }
void PrintValue(std::ostream& os, double v) { os << v; }
void PrintValue(std::ostream& os, const AVRational& v) { os << v.num << "/" << v.den; }
void PrintValue(std::ostream& os, const cv::Rect& v) {
  os << v.x << "," << v.y << "," << v.width << "x" << v.height;
}
void PrintValue(std::ostream& os, const std::shared_ptr<cv::Mat>& v) {
  if (v) os << v->cols << "x" << v->rows;
  else os << "null";
}
void PrintValue(std::ostream& os, const std::shared_ptr<FrameRender>& v) {
  os << (v ? "set" : "null");
}
// Prints the value behind the pointer through the overloads above. For cv::Mat and FrameRender
// pointers the non-template overloads win, so a picture prints as its size and a render as set or
// null.
template <typename T>
void PrintValue(std::ostream& os, const std::shared_ptr<T>& v) {
  if (v) PrintValue(os, *v);
  else os << "null";
}

}  // namespace

// Relies on the locals os and first of the function it expands in. The first field gets no leading
// space, which gives text like a=1 b=2.
#define COR_PRINT_FIELD(type, name, def) \
  if (!first) os << " ";                  \
  first = false;                          \
  os << #name "=";                        \
  PrintValue(os, name);

std::string ExporterInfo::ToString() const {
  std::ostringstream os;
  bool first = true;
  COR_EXPORTER_INFO_FIELDS(COR_PRINT_FIELD)
  return os.str();
}

std::string FrameRenderInfo::ToString() const {
  std::ostringstream os;
  bool first = true;
  COR_FRAME_RENDER_INFO_FIELDS(COR_PRINT_FIELD)
  return os.str();
}

#undef COR_PRINT_FIELD

FrameRender::~FrameRender() = default;

bool FrameRender::UpdateDiscardedSample(const MediaPosition&, const std::shared_ptr<MediaUnit>&,
                                        double, double) {
  return true;
}

void FrameRender::WillRenderTurnBack(void*, void*, void*) {
  LLOG(WARNING) << "NOT IMPLEMENTED: WillRenderTurnBack";
}

// Null means no error here, and the output sample stays as the caller passed it in.
std::shared_ptr<Error> FrameRender::RenderTurnBackMediaSample(const MediaPosition&,
                                                              const std::shared_ptr<MediaSample>&,
                                                              std::shared_ptr<MediaSample>&) {
  LLOG(WARNING) << "NOT IMPLEMENTED: RenderTurnBackMediaSample";
  return nullptr;
}

void FrameRender::ClipExtensionCVMatEnd(const MediaPosition&, cv::Mat&,
                                        const std::shared_ptr<MediaPosition>&) {
  LLOG(WARNING) << "NOT IMPLEMENTED: ClipExtensionCVMatEnd";
}

std::shared_ptr<Error> FrameRender::RenderCutMediaSample(const MediaPosition&,
                                                         const std::shared_ptr<MediaUnit>&,
                                                         const MediaPosition&,
                                                         const std::shared_ptr<MediaUnit>&,
                                                         std::shared_ptr<MediaSample>&) {
  LLOG(WARNING) << "NOT IMPLEMENTED: RenderCutMediaSample";
  return nullptr;
}

void FrameRender::EndCutRender(void*, void*, void*) {
  LLOG(WARNING) << "NOT IMPLEMENTED: EndCutRender";
}

FrameMapper::~FrameMapper() = default;

}  // namespace cor
