#include "files/FileObject.h"

#include "helpers.h"

namespace cormedia {

FileObject::FileObject()
    : appliedSettings(std::make_shared<MediaSettings>()),
      requestedSettings(std::make_shared<MediaSettings>()),
      attributes(std::make_shared<MediaAttributes>()),
      info(std::make_shared<MediaInfo>()) {}

bool FileObject::initialize(const std::string& path) {
  paths = Helper::getRecordingFiles(path);
  return false;
}

void FileObject::quiet() {}

void FileObject::finalize() {}

void FileObject::updateSettings(const std::shared_ptr<MediaSettings>& settings) {
  if (settings) requestedSettings = settings;
}

}  // namespace cormedia
