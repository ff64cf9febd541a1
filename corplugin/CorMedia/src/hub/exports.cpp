// The library's C functions and its exported data word.
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include "CorMedia/MediaSourceHub.h"

extern "C" {

CORMEDIA_EXPORT int32_t NvOptimusEnablementCuda = 1;

MediaSourceHub* mediaSourceAllocator() { return new MediaSourceHub(); }

void mediaSourceDeleter(MediaSourceHub* hub) {
  if (!hub) return;
  hub->finalize();
  delete hub;
}

void setGuiLibraryPath(const std::string& folder) {
  QCoreApplication::setLibraryPaths(QStringList{QString::fromLocal8Bit(folder.data(), int(folder.size()))});
}

}  // extern "C"
