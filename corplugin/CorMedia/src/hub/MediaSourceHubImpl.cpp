#include "hub/MediaSourceHubImpl.h"

#include "files/FileObject.h"
#include "helpers.h"
#include "llog/llog.h"

namespace {

constexpr const char* kPluginVersion = "3.0.0";

}  // namespace

void MediaSourceHubImpl::initialize() { initOryolLibrary(); }

void MediaSourceHubImpl::initOryolLibrary() {
  // The log file; without one (no data location, a folder that cannot be
  // made, a file that cannot be opened) the lines stay on the console.
  const std::string logPath = cormedia::Helper::getLogFilePath();
  if (!logPath.empty()) LogFile::Open(logPath);
  LLOG(INFO) << "\nPremiere plugin version: " << kPluginVersion;
}

bool MediaSourceHubImpl::prepare(const std::string& path) {
  if (path.empty()) return false;
  std::lock_guard<std::mutex> lock(filesMutex);
  if (files.count(path)) return true;
  auto file = std::make_shared<cormedia::FileObject>();
  file->initialize(path);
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

void MediaSourceHubImpl::showSettingsDialog(const std::string&, const std::string&) {}

int32_t MediaSourceHubImpl::getVideoFrameRGBA(int64_t, uint8_t* pixels, const std::string&) {
  if (!pixels) return -1;
  return -1;
}

int32_t MediaSourceHubImpl::getVideoFrameYUV(int64_t, uint8_t*[3], int32_t[3], const std::string&) { return -1; }

int32_t MediaSourceHubImpl::getAudioFrame(int64_t, int64_t, float**, const std::string&) { return -1; }
