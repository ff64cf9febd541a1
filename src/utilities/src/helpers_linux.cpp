#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "utilities/helpers.h"

namespace atelier::util {

// The folder itself, or the folder that holds the file, in the desktop's
// file manager (no file manager here selects a file); false where the
// desktop has none to start.
bool Helpers::showInExplorer(const QString& path) {
  const QFileInfo info(path);
  return QDesktopServices::openUrl(QUrl::fromLocalFile(info.isDir() ? info.absoluteFilePath() : info.absolutePath()));
}

// Local 8-bit text is UTF-8 on this platform.
std::string Helpers::ansiToUtf8(const std::string& text) { return text; }

// No graphics adapters are enumerated on this platform.
bool Helpers::isCudaOnNonNvidiaAdapter() { return false; }

}  // namespace atelier::util
