#include "widgets/reveal_in_file_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "llog/llog.h"
#include "utilities/helpers.h"
#include "widgets/custom_message_box.h"

namespace atelier {

bool revealInFileManager(QWidget* parent, const QString& path) {
  if (util::Helpers::showInExplorer(path)) return true;
  const QFileInfo info(path);
  const bool folder = info.isDir();
  const QString shown = QDir::toNativeSeparators(folder ? info.absoluteFilePath() : info.absolutePath());
  LLOG(WARNING) << "no file manager could be started for " << shown.toLocal8Bit().constData();
  const QString text =
      folder ? QCoreApplication::translate("RevealInFileManager",
                                           "No file manager could be opened on this desktop.\nThe folder is:\n%1")
             : QCoreApplication::translate(
                   "RevealInFileManager", "No file manager could be opened on this desktop.\nThe file is in the folder:\n%1");
  CustomMessageBox::information(parent, QCoreApplication::applicationName(), text.arg(shown), CustomMessageBox::Ok);
  return false;
}

}  // namespace atelier
