/*
 * Runs one export job on a thread of its own: the constructor fills the source with the clip, and
 * run picks a path by the export kind. The video and merge paths start a worker object, then sleep
 * until finish has reported the end. The worker's signals are relayed directly on its own thread,
 * so mutex_ guards the worker pointers and the wake-up of run. If an encoder fails, a queued slot
 * replaces the exporter with a software one while run goes on sleeping. The settings of the
 * current attempt travel in param_->exporterInfo.
 */
#include "models/runnable_exporter.h"

#include <QFileInfo>
#include <chrono>
#include <cmath>
#include <limits>
#include <exporter/renderExporter.h>
#include <llog/llog.h>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/rational.h>
}

#include "av_toolbox/codec_util.h"

#include "app/atelier_application.h"
#include "farsight/model/frame_analyzer_manager.h"
#include "meta_data/media_type.h"
#include "meta_data/metadata_cache.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "project/rendering/farsight_export_render.h"
#include "project/rendering/photo_sequence_merger.h"
#include "project/rendering/project_export_render.h"
#include "project/rendering/project_exporter.h"
#include "project/rendering/project_source.h"
#include "project/rendering/time_scale_creators.h"
#include "models/workspace_settings.h"
#include "utilities/cuda_context.h"
#include "utilities/path_resolver.h"

namespace atelier {
namespace {

// Seconds of the record to whole milliseconds, rounded to the nearest.
int64_t toMs(float seconds) { return static_cast<int64_t>(std::llround(static_cast<double>(seconds) * 1000.0)); }

// The codec of the record's encoding format (0 H.264, 1 H.265, 2 ProRes).
int codecOf(const PersistentExportParam& param) {
  // Any number other than 1 or 2 ends as H.264, so a record with an unknown format still exports.
  switch (param.encodingFormat) {
    case 1:
      return AV_CODEC_ID_HEVC;
    case 2:
      return AV_CODEC_ID_PRORES;
    default:
      return AV_CODEC_ID_H264;
  }
}

// The one line that says which encoder the export uses, and why.
void logExportEncoder(const PersistentExportParam& param, const cor::ExporterInfo& info, const char* why) {
  const int codec = codecOf(param);
  const std::string name = info.softwareEncoder ? cor::SoftwareEncoderName(codec) : cor::ProbeHardwareEncoder(codec);
  LLOG(INFO) << "export encoder: " << name << " (" << (info.softwareEncoder ? "software" : "hardware") << ", " << why
             << ") for " << param.destFile.toLocal8Bit().constData();
}

// Clamps instead of wrapping: 3000000000 becomes 2147483647, where a plain cast would give a
// negative bitrate.
int32_t saturatedInt32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace

// A null registry falls back to the application's and then to an empty one, and a null source to a
// new one, so later code uses both unchecked. A null param is kept: destFile_ stays empty and run
// reports an error.
RunnableExporter::RunnableExporter(std::shared_ptr<ProjectSource> source, std::shared_ptr<PersistentExportParam> param,
                                   std::shared_ptr<SourceGroupManager> registry)
    : QThread(nullptr), source_(std::move(source)), param_(std::move(param)), registry_(std::move(registry)) {
  // The end state is emitted from worker threads; a receiver on another thread gets it through a
  // queued connection, which needs the type registered by name.
  cor::RegisterExporterMetaTypes();
  qRegisterMetaType<cor::Exporter::State>("cor::Exporter::State");
  if (!registry_) {
    if (auto* app = AtelierApplication::instance()) registry_ = app->sourceGroupManager();
  }
  if (!registry_) registry_ = std::make_shared<SourceGroupManager>();
  if (!source_) source_ = std::make_shared<ProjectSource>();
  destFile_ = param_ ? param_->destFile : QString();
  prepareSource();
  // What the constructor wrote reaches run through this lock (run takes it
  // first), whatever the thread start itself shows the thread checkers.
  std::lock_guard<std::mutex> lock(mutex_);
}

RunnableExporter::~RunnableExporter() {
  // Blocks without a time limit until run has returned, since run uses the members destroyed
  // below. It does not cancel: an owner that wants a quick end calls cancel first.
  wait();
  endGate_.pass();
  std::shared_ptr<ProjectExporter> exporter;
  std::shared_ptr<PhotoSequenceMerger> merger;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Moved out under the lock but released after it: the workers' relays take mutex_ themselves,
    // so waiting for their threads with the lock held could deadlock.
    exporter = std::move(projectExporter_);
    merger = std::move(sequenceMerger_);
  }
  if (exporter) exporter->Release();
  if (merger) merger->release();
}

// Adds the clip only if the path names an existing video file; in every other case it returns
// quietly and leaves source_ as it was given. It needs source_ and param_, so the constructor
// calls it after setting both.
void RunnableExporter::prepareSource() {
  if (!param_) return;
  const QString path = param_->filePath;
  if (path.isEmpty() || !QFileInfo(path).isFile()) return;
  const auto metadata = MetadataCache::instance().getMetadata(path, false);
  if (!metadata || !metadata->IsVideo()) return;
  std::vector<std::string> files;
  for (const QString& file : util::PathResolver::resolveInputFileNames(path)) {
    files.push_back(file.toLocal8Bit().toStdString());
  }
  if (files.empty()) return;
  // The record holds seconds and the source takes milliseconds: a start of 2.5 becomes 2500.
  source_->addVideoClip(files, param_->projectSettings, toMs(param_->startTime), toMs(param_->endTime), -1);
  const auto prefs = param_->projectSettings ? param_->projectSettings->stitchingPrefs() : nullptr;
  const auto track = prefs ? prefs->playRateTrack() : nullptr;
  if (!track) return;
  for (const auto& item : source_->items()) {
    play_rate::MediaTimePlayRateTrack filled(std::const_pointer_cast<const play_rate::SrcTimePlayRateTrack>(track));
    PlayerTimeScaleCreator creator;
    // The track walks the item's trimmed range and hands its parts to the creator, which collects
    // them as the segments the item is then given. Without a play rate track the items get no
    // segments here.
    filled.accept({item->trimStart(), item->trimEnd()}, creator);
    item->setSegments(creator.segments());
  }
}

// The base settings for every kind, with software decoding and encoding. makeExporterInfo loosens
// these two for the kinds that may use hardware.
std::shared_ptr<cor::ExporterInfo> RunnableExporter::makeSoftwareExporterInfo(const PersistentExportParam& param) {
  auto info = std::make_shared<cor::ExporterInfo>();
  info->destFile = param.destFile.toLocal8Bit().toStdString();
  info->bitrate = saturatedInt32(param.bitrate);
  info->width = param.width;
  info->height = param.height;
  info->writerQueueSize = 5;
  const double rate = static_cast<double>(static_cast<float>(param.frameRate));
  // The rate becomes a fraction whose numerator and denominator are at most 120000: 25.0 gives
  // 25/1.
  info->frameRate = std::make_shared<AVRational>(av_d2q(rate, 120000));
  info->softwareDecoder = true;
  info->softwareEncoder = true;
  // The wideroam mode wins: the output is then not marked spherical, whatever the record says.
  info->spherical = param.wideroamMode ? false : param.spherical;
  return info;
}

std::shared_ptr<cor::ExporterInfo> RunnableExporter::makeExporterInfo(const PersistentExportParam& param) {
  auto info = makeSoftwareExporterInfo(param);
  // A merge of photos keeps software coding and ignores the workspace's hardware settings.
  if (param.exportKind == PersistentExportParam::MergeToVideo) return info;
  const WorkspaceSettings& settings = WorkspaceSettings::instance();
  info->softwareDecoder = !settings.hardwareDecodingExport();
  // The hardware encoder is asked about once in the program's life; an
  // export never starts on one that does not open, to fall back after it
  // failed.
  info->softwareEncoder = !settings.hardwareEncodingExport() || cor::ProbeHardwareEncoder(codecOf(param)).empty();
  return info;
}

void RunnableExporter::dumpVideoExporterInfo(const std::shared_ptr<cor::ExporterInfo>& info) {
  if (!info) return;
  LLOG(INFO) << ">>>>>>>>>>>>>video exporter info<<<<<<<<<<<<<<<<<<\n"
             << "bitrate: " << info->bitrate << "\n"
             << "output width: " << info->width << "\n"
             << "output height: " << info->height << "\n"
             << "software encoder: " << int(info->softwareEncoder) << "\n"
             << "software decoder: " << int(info->softwareDecoder) << "\n"
             << "dest file: " << info->destFile << "\n"
             << "is spherical: " << int(info->spherical);
}

void RunnableExporter::cancel() {
  // Set before the pointers are read. A starting path does the reverse, publishing its worker and
  // then testing the flag, so whichever comes first, one side sees the other and the cancel is not
  // lost.
  cancelled_.store(true);
  std::shared_ptr<ProjectExporter> exporter;
  std::shared_ptr<PhotoSequenceMerger> merger;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    exporter = projectExporter_;
    merger = sequenceMerger_;
  }
  if (exporter) exporter->Cancel();
  if (merger) merger->cancel();
}

void RunnableExporter::finish(cor::Exporter::State state, int errorCode, const QString& desc) {
  // Only the first report counts. A cancel, a failure and a normal end may race on different
  // threads, yet receivers get one exportFinished.
  if (reported_.exchange(true)) return;
  emit exportFinished(destFile_, state, errorCode, desc);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock so that the change can't fall between the waiter's test and its sleep,
    // which would lose the notification. It follows the emit, so directly connected receivers have
    // run before run moves on.
    finished_.store(true);
  }
  wake_.notify_all();
}

// The caller must not hold mutex_. The wait gives the lock up while it sleeps, so cancel, finish
// and the encoder fallback can take it; the test is repeated at least about every 500 ms.
void RunnableExporter::waitUntilFinished() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!finished_.load()) wake_.wait_for(lock, std::chrono::milliseconds(500));
}

void RunnableExporter::run() {
  endGate_.arm();
  { std::lock_guard<std::mutex> lock(mutex_); }
  // A null param_ gives -1 and lands in the default branch. No kind may take that value, as the
  // paths dereference param_ unchecked.
  const int32_t kind = param_ ? param_->exportKind : -1;
  switch (kind) {
    case PersistentExportParam::Video:
    case PersistentExportParam::AutoFramingClip:
      exportVideo();
      break;
    case PersistentExportParam::MergeToVideo:
      exportMergedVideo();
      break;
    case PersistentExportParam::SingleImage:
      exportSingleImageJob();
      break;
    case PersistentExportParam::IntervalSequence:
    case PersistentExportParam::BurstSequence:
      exportPhotoSequence();
      break;
    case PersistentExportParam::ImageSequence:
      exportVideoFrames();
      break;
    case PersistentExportParam::GroupAllExposures:
    case PersistentExportParam::GroupMerged:
      exportMergedGroupImages();
      break;
    case PersistentExportParam::DngImage:
      exportDngImage();
      break;
    default:
      // No path runs; the one end report keeps the task from waiting for ever.
      LLOG(WARNING) << "unknown export kind " << kind << " for " << destFile_.toLocal8Bit().constData();
      finish(cor::Exporter::kStateError, -1, tr("Unknown export kind %1").arg(kind));
      break;
  }
  LLOG(INFO) << "Exporter thread finished: " << destFile_.toLocal8Bit().constData();
  std::lock_guard<std::mutex> lock(mutex_);
  // Differs from finished_, which is set once the end is reported, while run may still be
  // releasing its worker. This flag is set when the chosen path has returned.
  runEnded_ = true;
}

bool RunnableExporter::hasRunEnded() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return runEnded_;
}

void RunnableExporter::exportVideo() {
  auto info = makeExporterInfo(*param_);
  dumpVideoExporterInfo(info);
  logExportEncoder(*param_, *info,
                   !WorkspaceSettings::instance().hardwareEncodingExport() ? "the hardware encoder is not wanted"
                   : info->softwareEncoder                                 ? "no hardware encoder opens"
                                                                           : "the hardware encoder opens");
  // Must be in place before createVideoExporter, which reads it for the hook, and before
  // onEncoderFailed, which copies it for the second attempt.
  param_->exporterInfo = info;
  // False means that finish has already reported the error, so there is nothing to wait for.
  if (!createVideoExporter()) return;
  // One wait covers both attempts: a first encoder failure does not call finish, so this thread
  // sleeps on while the exporter is replaced.
  waitUntilFinished();
  releaseProjectExporter();
}

// Called first on the run thread and, after an encoder failure, again from onEncoderFailed. It
// returns false only after reporting through finish, so callers need not report again.
bool RunnableExporter::createVideoExporter() {
  // An auto-framed clip is drawn along its tracked subject sequence, which
  // the analysis of the footage must still hold.
  std::shared_ptr<DetectedObject> sequence;
  if (param_->exportKind == PersistentExportParam::AutoFramingClip) {
    sequence = AnalysisTaskManager::getSequence(param_->filePath, static_cast<int32_t>(param_->clipId));
    if (!sequence) {
      finish(cor::Exporter::kStateError, -1,
             tr("The tracked subject of this clip is missing, please analyse the footage again"));
      return false;
    }
  }
  auto cuda = std::make_shared<CudaContext>();
  auto exporter = std::make_shared<ProjectExporter>(source_, param_, cuda);
  if (!exporter->exporter()) {
    finish(cor::Exporter::kStateError, -1, tr("Failed to start the exporter"));
    return false;
  }
  if (sequence) {
    exporter->SetRender(std::make_shared<FarsightExportRender>(sequence, param_, cuda));
  } else {
    exporter->SetRender(std::make_shared<ProjectExportRender>(source_, param_, cuda));
  }
  // A copy of the pointer, so the callback keeps describing this attempt even after the fallback
  // puts another info into param_.
  const auto attemptInfo = param_->exporterInfo;
  if (encoderSettingsHook_) {
    // A raw pointer, because a shared one stored in the exporter's own callback could keep the
    // exporter alive for ever.
    ProjectExporter* raw = exporter.get();
    const EncoderSettingsHook hook = encoderSettingsHook_;
    exporter->exporter()->SetEncoderSettingsCallback([raw, hook, attemptInfo](cor::InputSettings& settings) {
      // The exporter's own settings go first, so the hook sees them and has the last word.
      raw->ConfigureEncoderSettings(settings);
      hook(settings, *attemptInfo);
    });
  }
  // Every relay runs on the exporter's thread; the encoder fallback is
  // handed to the GUI thread from there. (Connecting here and invoking
  // there keeps every hand-over on a lock or queue the thread checkers see.)
  connect(
      exporter.get(), &ProjectExporter::progressChanged, this,
      [this](double progress) { emit progressChanged(destFile_, progress); }, Qt::DirectConnection);
  connect(
      exporter.get(), &ProjectExporter::exportFailed, this,
      [this](int subState) {
        // Orders this thread's last use of the connection before the GUI
        // thread's release of the exporter (which takes the same lock).
        { std::lock_guard<std::mutex> lock(mutex_); }
        // Queued because onEncoderFailed releases the exporter, which must not happen on the
        // exporter's own thread inside its signal. The slot is found by name, and the thread this
        // object lives in must run an event loop.
        QMetaObject::invokeMethod(this, "onEncoderFailed", Qt::QueuedConnection, Q_ARG(int, subState));
      },
      Qt::DirectConnection);
  connect(exporter.get(), &ProjectExporter::exportWarned, this, &RunnableExporter::onExporterWarned,
          Qt::DirectConnection);
  connect(
      exporter.get(), &ProjectExporter::exportFinished, this,
      [this](cor::Exporter::State state, int code, QString desc) { finish(state, code, desc); }, Qt::DirectConnection);
  std::shared_ptr<ProjectExporter> previous;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    previous = std::move(projectExporter_);
    // Published before the cancel test and before Start, with all relays already connected, so
    // neither an early signal nor a cancel is missed.
    projectExporter_ = exporter;
  }
  if (previous) previous->Release();
  // A cancel that came before this exporter existed still stops it.
  if (cancelled_.load()) exporter->Cancel();
  exporter->Start();
  return true;
}

void RunnableExporter::onExporterWarned(cor::Exporter::State state, int addition) {
  // Of all warnings, only a message with addition 1 stands for the switch to software decoding;
  // the rest are dropped.
  if (state != cor::Exporter::kStateMessage || addition != 1) return;
  LLOG(WARNING) << "exporter switch to software decoding for H.265 source files";
  emit switchToSoftwareDecoding();
}

void RunnableExporter::onEncoderFailed(int) {
  // The call was queued, so the export may have ended in the meantime; a new exporter would then
  // run with nobody waiting for it.
  if (reported_.load()) return;
  // One retry only: the first failure raises the count from 0 to 1 and starts the software
  // encoder, and a second failure ends the export with an error.
  if (encoderRetries_.load() == 0) {
    encoderRetries_.fetch_add(1);
    LLOG(INFO) << "Try to switch to software encoder";
    releaseProjectExporter();
    // Later exports of this program start on the software encoder.
    if (!param_->exporterInfo->softwareEncoder) cor::SetHardwareEncoderAnswer(codecOf(*param_), std::string());
    // The first exporter's threads are gone now; the second one gets a copy
    // of its own.
    auto info = std::make_shared<cor::ExporterInfo>(*param_->exporterInfo);
    info->softwareEncoder = true;
    param_->exporterInfo = info;
    logExportEncoder(*param_, *info, "the hardware encoder failed");
    // The result can be ignored: on failure finish has been called, which wakes run.
    createVideoExporter();
    return;
  }
  finish(cor::Exporter::kStateError, -1,
         tr("Failed to switch to software encoder, please check source path or destination path!"));
}

void RunnableExporter::releaseProjectExporter() {
  std::shared_ptr<ProjectExporter> exporter;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Moving the pointer out makes a second call harmless and keeps cancel from fetching an
    // exporter that is being released.
    exporter = std::move(projectExporter_);
  }
  if (exporter) exporter->Release();
}

void RunnableExporter::exportMergedVideo() {
  auto info = makeExporterInfo(*param_);
  const auto group = registry_->getSourceGroup(param_->filePath);
  // The first photo of the group stands for all of them; without a group, or with an empty one,
  // the path itself is used.
  const QString first = group && group->pathCount() > 0 ? group->paths().first() : param_->filePath;
  const auto metadata = MetadataCache::instance().getMetadata(first, false);
  // Replaces the record's choice with the media type of that first file; missing metadata or media
  // type means not spherical.
  info->spherical = metadata && metadata->GetMediaType() && metadata->GetMediaType()->GetCode() == 1;
  dumpVideoExporterInfo(info);
  param_->exporterInfo = info;
  auto merger = std::make_shared<PhotoSequenceMerger>(param_, *registry_);
  connect(
      merger.get(), &PhotoSequenceMerger::progressChanged, this,
      [this](double progress) { emit progressChanged(destFile_, progress); }, Qt::DirectConnection);
  connect(
      merger.get(), &PhotoSequenceMerger::exportFinished, this,
      [this](cor::Exporter::State state, int code, QString desc) { finish(state, code, desc); }, Qt::DirectConnection);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sequenceMerger_ = merger;
  }
  // Same order as for the video: publish, test for an earlier cancel, then start.
  if (cancelled_.load()) merger->cancel();
  merger->start();
  waitUntilFinished();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared before the release, so cancel and the destructor no longer find the merger; the
    // local pointer keeps it alive until release returns.
    sequenceMerger_.reset();
  }
  merger->release();
}

}  // namespace atelier
