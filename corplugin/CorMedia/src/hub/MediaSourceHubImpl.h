// MediaSourceHubImpl: the object behind every MediaSourceHub operation. It
// keeps the registry of prepared clips, one cormedia::FileObject per path,
// and answers the queries from the per-file records.
//
// Least form: the registry (prepare, remove, quiet, updateSettings), the
// queries, the dialog check and the log set-up of start-up. The render worker,
// frame and audio delivery and the settings dialog are not built yet: frame
// and audio requests answer -1 and showSettingsDialog does nothing.
//
// Locks: requestMutex before filesMutex, everywhere.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "CorMedia/MediaSourceHub.h"

namespace cormedia {
class FileObject;
}

class MediaSourceHubImpl {
 public:
  MediaSourceHubImpl() = default;
  MediaSourceHubImpl(const MediaSourceHubImpl&) = delete;
  MediaSourceHubImpl& operator=(const MediaSourceHubImpl&) = delete;

  // Start-up on the calling thread.
  void initialize();
  void initOryolLibrary();

  // Empty path: false. Registers a new per-file object (whatever its
  // initialize answers) unless the path is registered already; true.
  bool prepare(const std::string& path);
  void remove(const std::string& path);
  void quiet(const std::string& path);
  void updateSettings(const std::shared_ptr<MediaSettings>& settings, const std::string& path);
  // Every file released, the registry emptied, the stop flag set.
  void finalize();

  // The file's shared records, or empty for an empty or unregistered path.
  std::shared_ptr<MediaInfo> getMediaInfo(const std::string& path);
  std::shared_ptr<MediaAttributes> getMediaAttributes(const std::string& path);
  std::shared_ptr<MediaSettings> getAppliedSettings(const std::string& path);
  // A copy of the file's MediaInfo taken under filesMutex; the default record
  // (the fallback values of the queries) for an unregistered path.
  MediaInfo readMediaInfo(const std::string& path);

  bool shouldShowSettingsDialog(const std::string& path);
  void showSettingsDialog(const std::string& path, const std::string& shareFilePath);

  int32_t getVideoFrameRGBA(int64_t time, uint8_t* pixels, const std::string& path);
  int32_t getVideoFrameYUV(int64_t time, uint8_t* planes[3], int32_t strides[3], const std::string& path);
  int32_t getAudioFrame(int64_t start, int64_t count, float** channelBuffers, const std::string& path);

 private:
  // The registered object, or empty; filesMutex held by the caller.
  std::shared_ptr<cormedia::FileObject> findLocked(const std::string& path) const;

  std::string activePath;
  std::thread worker;
  std::mutex requestMutex;
  std::mutex filesMutex;
  std::condition_variable taskReady;
  std::condition_variable taskDone;
  std::map<std::string, std::shared_ptr<cormedia::FileObject>> files;
  bool stopRequested = false;
};
