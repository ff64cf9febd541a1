#include "hub/MediaSourceHubImpl.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <nlohmann/json.hpp>

#include "PlatformSetup.h"
#include "importer_common/install_location.h"
#include "knifebase/AsideFile.h"
#include "knifebase/Process.h"
#include "Util/OryolLogger.h"
#include "av_toolbox/media_sample.h"
#include "files/FileObject.h"
#include "helpers.h"
#include "llog/llog.h"
#include "readers/SingleFrameReader.h"
#include "render/RenderContext.h"

namespace {

constexpr const char* kPluginVersion = "3.0.0";

void KeepCallerMemory(void*, uint8_t*) {}

// A frame record whose planes are the caller's buffers (not owned, not
// copied; releasing the record leaves them alone).
std::shared_ptr<AVFrame> FrameOver(int width, int height, int format, uint8_t* const planes[], const int strides[],
                                   const size_t sizes[], int planeCount) {
  AVFrame* frame = av_frame_alloc();
  if (!frame) return nullptr;
  std::shared_ptr<AVFrame> owned(frame, [](AVFrame* f) { av_frame_free(&f); });
  frame->width = width;
  frame->height = height;
  frame->format = format;
  for (int i = 0; i < planeCount; ++i) {
    frame->data[i] = planes[i];
    frame->linesize[i] = strides[i];
    frame->buf[i] = av_buffer_create(planes[i], sizes[i], &KeepCallerMemory, nullptr, 0);
    if (!frame->buf[i]) return nullptr;
  }
  return owned;
}

}  // namespace

MediaSourceHubImpl::MediaSourceHubImpl() = default;

MediaSourceHubImpl::~MediaSourceHubImpl() {
  {
    std::lock_guard<std::mutex> request(requestMutex);
    stopRequested = true;
    taskReady.notify_all();
    taskDone.notify_all();
  }
  if (worker.joinable()) worker.join();
}

void MediaSourceHubImpl::initialize() {
  if (worker.joinable()) {
    LLOG(WARNING) << "initialize: the render worker runs already, nothing is started";
    return;
  }
  initOryolLibrary();
  {
    std::lock_guard<std::mutex> request(requestMutex);
    if (stopRequested) {
      LLOG(WARNING) << "initialize after finalize: no render worker is started";
      return;
    }
  }
  worker = std::thread([this] { workerLoop(); });
}

void MediaSourceHubImpl::initOryolLibrary() {
  // The log file; without one (no data location, a folder that cannot be
  // made, a file that cannot be opened) the lines stay on the console.
  const std::string logPath = cormedia::Helper::getLogFilePath();
  if (!logPath.empty()) LogFile::Open(logPath);
  // The engine core's lines (the window pool's among them) into this log.
  orxrender::InstallOryolLogger();
  LLOG(INFO) << "\nPremiere plugin version: " << kPluginVersion;
  cormedia::PlatformSetupStage0();
  // Once per process: GLFW and its hidden windows, made on this (the host's
  // main) thread. A failure is logged there and leaves the library without
  // contexts; everything else keeps working.
  platformReady = cormedia::PlatformSetupStage1() == 0;
  LLOG(INFO) << "Platform setup stages finished...";
}

bool MediaSourceHubImpl::prepare(const std::string& path) {
  if (path.empty()) return false;
  std::lock_guard<std::mutex> lock(filesMutex);
  if (files.count(path)) return true;
  auto file = std::make_shared<cormedia::FileObject>();
  file->initialize(path);
  if (!platformReady)
    LLOG(ERROR) << "the frames of " << path << " cannot be drawn: no off-screen OpenGL context could be made (no "
                << "display could be opened); each frame request answers that it was not drawn";
  files.emplace(path, std::move(file));
  return true;
}

void MediaSourceHubImpl::remove(const std::string& path) {
  if (path.empty()) return;
  std::lock_guard<std::mutex> lock(filesMutex);
  files.erase(path);
}

void MediaSourceHubImpl::quiet(const std::string& path) {
  if (path.empty()) return;
  std::lock_guard<std::mutex> request(requestMutex);
  std::lock_guard<std::mutex> lock(filesMutex);
  if (auto file = findLocked(path)) file->quiet();
}

void MediaSourceHubImpl::updateSettings(const std::shared_ptr<MediaSettings>& settings,
                                        const std::string& path) {
  if (path.empty() || !settings) return;
  std::lock_guard<std::mutex> lock(filesMutex);
  if (auto file = findLocked(path)) file->updateSettings(settings);
}

void MediaSourceHubImpl::finalize() {
  {
    std::lock_guard<std::mutex> lock(filesMutex);
    for (auto& entry : files) entry.second->finalize();
    files.clear();
  }
  {
    std::lock_guard<std::mutex> request(requestMutex);
    stopRequested = true;
    taskReady.notify_all();
    taskDone.notify_all();
  }
  if (worker.joinable()) worker.join();
  worker = std::thread();
}

std::shared_ptr<cormedia::FileObject> MediaSourceHubImpl::findLocked(const std::string& path) const {
  if (path.empty()) return nullptr;
  const auto it = files.find(path);
  return it == files.end() ? nullptr : it->second;
}

std::shared_ptr<MediaInfo> MediaSourceHubImpl::getMediaInfo(const std::string& path) {
  std::lock_guard<std::mutex> lock(filesMutex);
  const auto file = findLocked(path);
  return file ? file->getMediaInfo() : nullptr;
}

std::shared_ptr<MediaAttributes> MediaSourceHubImpl::getMediaAttributes(const std::string& path) {
  std::lock_guard<std::mutex> lock(filesMutex);
  const auto file = findLocked(path);
  return file ? file->getMediaAttributes() : nullptr;
}

std::shared_ptr<MediaSettings> MediaSourceHubImpl::getAppliedSettings(const std::string& path) {
  std::lock_guard<std::mutex> lock(filesMutex);
  const auto file = findLocked(path);
  return file ? file->getAppliedSettings() : nullptr;
}

std::shared_ptr<cormedia::FileObject> MediaSourceHubImpl::fileObject(const std::string& path) {
  std::lock_guard<std::mutex> lock(filesMutex);
  return findLocked(path);
}

std::shared_ptr<orxrender::RenderModel> MediaSourceHubImpl::activeRenderModel() {
  std::lock_guard<std::mutex> request(requestMutex);
  return context ? context->model() : nullptr;
}

std::string MediaSourceHubImpl::activeFile() {
  std::lock_guard<std::mutex> request(requestMutex);
  return activePath;
}

MediaInfo MediaSourceHubImpl::readMediaInfo(const std::string& path) {
  std::lock_guard<std::mutex> lock(filesMutex);
  const auto file = findLocked(path);
  if (!file || !file->getMediaInfo()) return MediaInfo{};
  return *file->getMediaInfo();
}

bool MediaSourceHubImpl::shouldShowSettingsDialog(const std::string& path) {
  std::shared_ptr<MediaInfo> info;
  std::shared_ptr<MediaAttributes> attributes;
  {
    std::lock_guard<std::mutex> lock(filesMutex);
    if (const auto file = findLocked(path)) {
      info = file->getMediaInfo();
      attributes = file->getMediaAttributes();
    }
  }
  if (!info || !attributes) {
    LLOG(WARNING) << "Won't show settings dialog, because the file is not prepared properly!";
    return false;
  }
  const double fps = static_cast<double>(info->fps_num) / static_cast<double>(info->fps_den);
  return !(attributes->camera_type == 7 && fps > 90.0);
}

void MediaSourceHubImpl::showSettingsDialog(const std::string& path, const std::string& shareFilePath) {
  std::shared_ptr<MediaAttributes> attributes;
  std::shared_ptr<MediaSettings> settings;
  {
    std::lock_guard<std::mutex> lock(filesMutex);
    if (const auto file = findLocked(path)) {
      attributes = file->getMediaAttributes();
      // The last answer, even before a rendered frame applied it.
      settings = file->getRequestedSettings() ? file->getRequestedSettings() : file->getAppliedSettings();
    }
  }
  if (!attributes || !settings || shareFilePath.empty()) return;
  std::string folder;
  if (!importer_common::GetInstallLocation(folder)) {
    LLOG(WARNING) << "no install location, the settings dialog is not started";
    return;
  }
  const std::string program = folder + "/ImporterMenu";
  nlohmann::ordered_json share;
  share["Attributes"] = {{"is_video", attributes->is_video ? 1 : 0},
                         {"camera_type", attributes->camera_type},
                         {"support_stabilization", attributes->support_stabilization ? 1 : 0},
                         {"source_media_type", attributes->source_media_type}};
  share["Request"] = {{"enable_stabilization", settings->enable_stabilization ? 1 : 0},
                      {"enable_directional", settings->enable_directional ? 1 : 0},
                      {"enable_dynamic_stitching", settings->enable_dynamic_stitching ? 1 : 0},
                      {"enable_image_fusion", settings->enable_image_fusion ? 1 : 0},
                      {"enable_drone_flag", settings->enable_drone_flag ? 1 : 0},
                      {"projection_layout", settings->projection_layout},
                      {"accessory", settings->accessory},
                      {"dewarp_type", settings->dewarp_type}};
  // A file of this writer's own beside the share file, renamed over it: two
  // dialogs asked for at once never share a half-written file.
  const std::string text = share.dump(2);
  if (!knife::WriteFileAside(shareFilePath, text.data(), text.size())) {
    LLOG(ERROR) << "cannot write the settings file " << shareFilePath << ": " << std::strerror(errno);
    return;
  }
  const knife::ProcessResult result = knife::RunProcess({program, shareFilePath}, dialogTimeoutMs);
  if (!result.started) {
    LLOG(ERROR) << "cannot start the settings dialog " << program;
  } else if (result.timedOut) {
    LLOG(WARNING) << "the settings dialog was still open after " << dialogTimeoutMs << " ms and was ended";
  }
}

void MediaSourceHubImpl::quietFiles(const std::string& path) {
  std::lock_guard<std::mutex> request(requestMutex);
  std::lock_guard<std::mutex> lock(filesMutex);
  LLOG(INFO) << "Active file: " << activePath << ", quieting other files...";
  // The requested file joins the recent ones at the front; files that fall
  // out of the recent ones are quieted, the others keep their decoders.
  recentPaths.erase(std::remove(recentPaths.begin(), recentPaths.end(), path), recentPaths.end());
  recentPaths.push_front(path);
  if (recentPaths.size() > kOpenDecoders) recentPaths.resize(kOpenDecoders);
  for (auto& entry : files) {
    if (entry.first == path) {
      entry.second->activate();
    } else if (std::find(recentPaths.begin(), recentPaths.end(), entry.first) == recentPaths.end()) {
      entry.second->quiet();
    }
  }
}

int32_t MediaSourceHubImpl::requestFrame(const cormedia::FrameTime& time,
                                         const std::shared_ptr<cor::MediaSample>& sample, const std::string& path,
                                         bool quietWhenNoActive) {
  std::shared_ptr<cormedia::FileObject> file;
  {
    std::lock_guard<std::mutex> lock(filesMutex);
    file = findLocked(path);
  }
  if (!file || !sample) return -1;
  bool switching;
  {
    std::lock_guard<std::mutex> request(requestMutex);
    if (stopRequested) return -1;
    switching = path != activePath && (quietWhenNoActive || !activePath.empty());
  }
  // Memory refused on the way (the readers' threads could not start, the
  // decoder could not open) is no fault of the file.
  bool outOfMemory = false;
  std::shared_ptr<cor::VideoSampleGroup> group;
  try {
    // The file's readers start when it becomes the active one.
    if (switching) quietFiles(path);
    group = file->extractVideoFrame(time, &outOfMemory);
  } catch (...) {
    if (!cormedia::SingleFrameReader::OutOfMemory(std::current_exception())) throw;
    outOfMemory = true;
  }
  // A group without samples (no reader could open the file, as when it was
  // deleted) has nothing to render: the caller's buffers would keep what
  // they held.
  if (!group || group->samples.empty()) {
    LLOG(INFO) << "extract frame: " << time.num << "/" << time.den << " group: " << group.get()
               << (outOfMemory ? ", out of memory" : "");
    return outOfMemory ? kOutOfMemory : -1;
  }
  auto task = std::make_shared<RenderTask>();
  task->group = group;
  task->sample = sample;
  task->path = path;
  std::unique_lock<std::mutex> request(requestMutex);
  taskDone.wait(request, [&] { return !pendingTask || stopRequested; });
  if (stopRequested) return -1;
  pendingTask = task;
  taskReady.notify_all();
  // No time-out: the worker writes into the caller's buffers until it is done.
  taskDone.wait(request, [&] { return pendingTask != task || stopRequested; });
  // After finalize a task still in the slot is never rendered; one the
  // worker is rendering holds requestMutex, so it is finished here.
  if (pendingTask == task) pendingTask.reset();
  return task->rendered ? 0 : task->drawn ? -1 : kFrameNotDrawn;
}

int32_t MediaSourceHubImpl::getVideoFrameRGBA(int64_t time, uint8_t* pixels, const std::string& path) {
  return getVideoFrameRGBA(cormedia::FrameTime::Milliseconds(time), pixels, path);
}

int32_t MediaSourceHubImpl::getVideoFrameYUV(int64_t time, uint8_t* planes[3], int32_t strides[3],
                                             const std::string& path) {
  return getVideoFrameYUV(cormedia::FrameTime::Milliseconds(time), planes, strides, path);
}

int32_t MediaSourceHubImpl::getVideoFrameRGBA(const cormedia::FrameTime& time, uint8_t* pixels,
                                              const std::string& path) {
  if (!pixels) return -1;
  const MediaInfo info = readMediaInfo(path);
  if (info.width <= 0 || info.height <= 0) return -1;
  const size_t bytes = static_cast<size_t>(info.width) * static_cast<size_t>(info.height) * 4;
  std::memset(pixels, 0, bytes);
  uint8_t* planes[1] = {pixels};
  const int strides[1] = {info.width * 4};
  const size_t sizes[1] = {bytes};
  auto frame = FrameOver(info.width, info.height, AV_PIX_FMT_RGBA, planes, strides, sizes, 1);
  if (!frame) return -1;
  return requestFrame(time, cor::NewMediaSampleWithFrame(frame), path, false);
}

int32_t MediaSourceHubImpl::getVideoFrameYUV(const cormedia::FrameTime& time, uint8_t* planes[3],
                                             int32_t strides[3], const std::string& path) {
  if (!planes || !strides || !planes[0] || !planes[1] || !planes[2]) return -1;
  const MediaInfo info = readMediaInfo(path);
  if (info.width <= 0 || info.height <= 0) return -1;
  // Rows shorter than the picture would be overrun by the read-back.
  if (strides[0] < info.width || strides[1] < (info.width + 1) / 2 || strides[2] < (info.width + 1) / 2) {
    LLOG(ERROR) << "getVideoFrameYUV: row strides " << strides[0] << "/" << strides[1] << "/" << strides[2]
                << " are shorter than the picture's " << info.width << " pixels";
    return -1;
  }
  const int lineSizes[3] = {strides[0], strides[1], strides[2]};
  const size_t sizes[3] = {static_cast<size_t>(info.height) * strides[0],
                           static_cast<size_t>(info.height / 2) * strides[1],
                           static_cast<size_t>(info.height / 2) * strides[2]};
  auto frame = FrameOver(info.width, info.height, AV_PIX_FMT_YUV420P, planes, lineSizes, sizes, 3);
  if (!frame) return -1;
  return requestFrame(time, cor::NewMediaSampleWithFrame(frame), path, true);
}

int32_t MediaSourceHubImpl::getAudioFrame(int64_t start, int64_t count, float** channelBuffers,
                                          const std::string& path) {
  std::shared_ptr<cormedia::FileObject> file;
  {
    std::lock_guard<std::mutex> lock(filesMutex);
    file = findLocked(path);
  }
  if (!file || !channelBuffers) return -1;
  if (!file->getMediaInfo() || !file->getMediaInfo()->has_audio) {
    LLOG(WARNING) << "failed to get audio, no audio in the media source";
    return -1;
  }
  return file->extractAudio(start, count, channelBuffers);
}

void MediaSourceHubImpl::workerLoop() {
  while (true) {
    std::unique_lock<std::mutex> request(requestMutex);
    taskReady.wait(request, [this] { return pendingTask || stopRequested; });
    if (stopRequested) break;
    const std::shared_ptr<RenderTask> task = pendingTask;
    try {
      task->rendered = renderTask(*task);
    } catch (const std::exception& e) {
      LLOG(ERROR) << "render worker: the frame of " << task->path << " failed: " << e.what();
      task->rendered = false;
    } catch (...) {
      LLOG(ERROR) << "render worker: the frame of " << task->path << " failed";
      task->rendered = false;
    }
    pendingTask.reset();
    taskDone.notify_all();
  }
  // The engine's objects and the GL context end on the thread that made them.
  std::lock_guard<std::mutex> request(requestMutex);
  if (context) context->releaseAll();
  context.reset();
}

bool MediaSourceHubImpl::renderTask(RenderTask& task) {
  std::lock_guard<std::mutex> lock(filesMutex);
  const std::string path = task.path;
  const auto it = files.find(path);
  const std::shared_ptr<cormedia::FileObject> file = it == files.end() ? nullptr : it->second;
  if (!file) {
    LLOG(INFO) << "File object removed or uninitialized.";
    return false;
  }
  // From here on the frame was read: a failure is one of drawing it.
  task.drawn = false;
  if (!platformReady) {
    // Without the window pool the engine has no off-screen context to make.
    LLOG(ERROR) << "no off-screen OpenGL contexts (the platform set-up failed), the frame is not rendered";
    return false;
  }
  if (!context) context = std::make_unique<cormedia::RenderContext>();
  if (path != activePath || context->empty()) {
    context->release();
    // A file whose context cannot be built keeps no active path, so that
    // its next request tries again.
    activePath = context->build(file) ? path : std::string();
    if (activePath.empty()) return false;
  }
  const bool rendered = context->render(task.group, task.sample);
  if (whileRendering) whileRendering();
  if (!rendered) return false;
  task.drawn = true;
  AVFrame* frame = task.sample->GetFrame().get();
  if (frame && frame->format == AV_PIX_FMT_RGBA) {
    // BGRA for the host, in place on the caller's plane.
    cv::Mat plane(frame->height, frame->width, CV_8UC4, frame->data[0], static_cast<size_t>(frame->linesize[0]));
    cv::cvtColor(plane, plane, cv::COLOR_RGBA2BGRA);
  }
  return true;
}
