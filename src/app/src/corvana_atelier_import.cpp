// Footage import: opened, dropped and start-up paths, filtered and loaded behind a progress dialog.
#include "app/corvana_atelier.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSet>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <mutex>

#include "app/atelier_application.h"
#include "llog/llog.h"
#include "models/footage_loader.h"
#include "models/source_group.h"
#include "utilities/footage_check.h"
#include "utilities/path_resolver.h"
#include "utilities/thread_end_gate.h"
#include "widgets/custom_message_box.h"
#include "widgets/footage/footage_list_panel.h"
#include "widgets/import_progress_dialog.h"

namespace atelier {
namespace {

using util::PathResolver;

#define FILTER_LOG() \
  ::LogMessage(LLOG_FILE, "atelier::CorvanaAtelier::FilterFootagePaths", __LINE__, LLOG_WARNING).stream()

constexpr int kStatusMs = 3000;

}  // namespace

void CorvanaAtelier::importPaths(const QStringList& files, const QStringList& folders) {
  if (files.isEmpty() && folders.isEmpty()) return;
  QCoreApplication::processEvents();
  QStringList refused;
  const QStringList accepted = FilterFootagePaths(expandFolders(folders, &refused) + files, &refused);
  if (!refused.isEmpty()) {
    CustomMessageBox::warning(this, QCoreApplication::applicationName(),
                              tr("These footages can't be imported:") + "\n" + refused.join('\n'), QMessageBox::Ok);
  }
  if (accepted.isEmpty()) return;
  import_progress_dialog_ = new ImportProgressDialog(tr("Loading files..."), tr("Cancel"), 0,
                                                     static_cast<int>(accepted.size()), this, Qt::WindowFlags());
  // The dialog deletes itself after the load; the window's pointer must not
  // outlive it.
  connect(import_progress_dialog_, &QObject::destroyed, this, [this](QObject* gone) {
    if (gone == import_progress_dialog_) import_progress_dialog_ = nullptr;
  });
  loadFootagesWithProgress(accepted);
}

QStringList CorvanaAtelier::FilterFootagePaths(const QStringList& paths, QStringList* refused) {
  QStringList accepted;
  if (paths.isEmpty()) return accepted;
  for (const QString& path : paths) {
    const int type = PathResolver::getFileMediaType(path);
    if (type == PathResolver::kProjectFile) {
      accepted << path;
      continue;
    }
    if (type == PathResolver::kVideo && PathResolver::isLowResProxyVideo(path)) continue;
    QString detail;
    const util::FootageProblem problem = util::footageFileProblem(path, &detail);
    const QString refusal = util::footageRefusalLine(path, problem, false, detail);
    if (!refusal.isEmpty()) {
      FILTER_LOG() << path.toLocal8Bit().constData() << " is refused: " << refusal.toLocal8Bit().constData();
      if (refused != nullptr) *refused << refusal;
      continue;
    }
    const QStringList resolved = PathResolver::resolveInputFileNames(path);
    if (resolved.isEmpty()) continue;
    const QString candidate = QString(resolved.first()).replace('\\', '/');
    if (accepted.contains(candidate, Qt::CaseSensitive) ||
        (footage_list_panel_ != nullptr && footage_list_panel_->containsFile(candidate)) ||
        !PathResolver::allFilesExist(resolved)) {
      FILTER_LOG() << path.toLocal8Bit().constData() << " is ignored";
      continue;
    }
    accepted << candidate;
  }
  const int imported = static_cast<int>(accepted.size());
  statusBar()->showMessage(
      tr("%1 footage(s) imported, %2 footage(s) ignored").arg(imported).arg(static_cast<int>(paths.size()) - imported),
      kStatusMs);
  return accepted;
}

QStringList CorvanaAtelier::expandFolders(const QStringList& folders, QStringList* refused) {
  QStringList files;
  for (const QString& folder : folders) {
    const QString refusal = util::footageRefusalLine(folder, util::footageFolderProblem(folder), true);
    if (!refusal.isEmpty()) {
      if (refused != nullptr) *refused << refusal;
      continue;
    }
    const QString prefix = folder.endsWith('/') ? folder : folder + '/';
    for (const QString& name : util::importFolderFiles(folder)) files << prefix + name;
  }
  return files;
}

void CorvanaAtelier::loadFootagesWithProgress(const QStringList& paths) {
  QStringList kept;
  for (const QString& path : paths) {
    const int type = PathResolver::getFileMediaType(path);
    if ((type == PathResolver::kImage || type == PathResolver::kVideo) && QFileInfo::exists(path)) kept << path;
  }
  AtelierApplication* app = AtelierApplication::instance();
  auto* loader = new FootageLoader(kept, app != nullptr ? app->sourceGroupManager() : nullptr);
  auto* thread = new QThread();
  thread->setObjectName(QStringLiteral("FootageLoader"));
  footage_loader_thread_ = thread;
  loader->moveToThread(thread);
  // The thread ends with the load. It and the loader are deleted here once
  // the thread has ended and its gate is passed.
  const util::ThreadEndGate gate;
  connect(thread, &QThread::started, loader, [loader, gate] {
    gate.arm();
    loader->LoadFootagesAsync();
    QThread::currentThread()->quit();
  });

  QPointer<ImportProgressDialog> dialog = import_progress_dialog_;
  if (dialog != nullptr) {
    connect(dialog, &QProgressDialog::canceled, loader, [loader] { loader->stopRequested() = true; },
            Qt::DirectConnection);
    connect(loader, &FootageLoader::progressRangeChanged, dialog, &ImportProgressDialog::OnProgressRangeChanged);
    connect(loader, &FootageLoader::progressChanged, dialog, &ImportProgressDialog::OnProgressChanged);
    // A load whose last progress does not reach the dialog's maximum (paths
    // the loader skips, a failed run) still closes the dialog when it ends.
    connect(thread, &QThread::finished, dialog, [dialog] {
      if (dialog != nullptr && dialog->isVisible()) dialog->reset();
      if (dialog != nullptr && dialog->isVisible()) dialog->hide();
    });
  }
  thread->start(QThread::InheritPriority);
  bool cancelled = false;
  if (dialog != nullptr) {
    dialog->exec();
    // The user's Cancel (its button, or the dialog's own close); not a
    // dialog that ended with the program's event loop.
    cancelled = dialog != nullptr && dialog->wasCanceled();
    // Scheduled only now: scheduled before a window's first event loop runs
    // (the start-up footage), it would go in the dialog's own loop at once.
    if (dialog != nullptr) dialog->deleteLater();
    // A dialog that ended before the load (Cancel, or the event loop told to
    // quit) stops the loader.
    loader->stopRequested() = true;
  }
  // The results, the loader and the thread are touched only once the thread
  // has ended (a Cancel may even come before the load began).
  thread->wait();
  gate.pass();
  delete thread;
  std::vector<std::shared_ptr<SourceGroup>> loaded;
  QStringList refused;
  {
    std::lock_guard<std::mutex> lock(loader->loadMutex());
    loaded = loader->loadedGroups();
    refused = loader->refusals();
    if (!loader->failure().empty())
      refused << tr("The import failed: %1").arg(QString::fromLocal8Bit(loader->failure().c_str()));
  }
  if (!loaded.empty() && footage_list_panel_ != nullptr) {
    footage_list_panel_->addSourceGroups(QVector<std::shared_ptr<SourceGroup>>(loaded.begin(), loaded.end()));
  } else if (loaded.empty() && !cancelled) {
    statusBar()->showMessage(tr("Incomplete files and low resolution files are ignored."), kStatusMs);
  }
  delete loader;
  // The files the loader could not read or prepare (or the cause of a load
  // that failed as a whole) are named, as the files refused before it.
  if (!refused.isEmpty()) {
    CustomMessageBox::warning(this, QCoreApplication::applicationName(),
                              tr("These footages can't be imported:") + "\n" + refused.join('\n'), QMessageBox::Ok);
  }
  if (cancelled) tellCancelledImport(kept, loaded);
}

// The files of a cancelled import that no listed footage holds, counted and
// said in a box of their own (a click meant for the window may have met
// Cancel), in the status line and in the log.
void CorvanaAtelier::tellCancelledImport(const QStringList& files,
                                         const std::vector<std::shared_ptr<SourceGroup>>& loaded) {
  QSet<QString> listed;
  for (const auto& group : loaded)
    for (const QString& path : group->paths()) listed.insert(path);
  int left = 0;
  for (const QString& path : files)
    if (!listed.contains(path)) ++left;
  if (left == 0) return;
  LLOG(WARNING) << "footage import cancelled: " << left << " of " << files.size() << " files not imported";
  const QString told = tr("The import was cancelled: %1 of %2 files were not imported.").arg(left).arg(files.size());
  // The status line's count, made before the load, would say otherwise; it
  // tells the box's words until the next message.
  statusBar()->showMessage(told);
  CustomMessageBox::information(this, QCoreApplication::applicationName(), told, CustomMessageBox::Ok);
}

// Taken up once the event loop runs: a load begun before it would keep its
// dialog's loop from hearing a quit (a close or SIGTERM during the load would
// be lost to the event loop that starts after it).
void CorvanaAtelier::SetStartupFootage(const QStringList& paths) {
  QTimer::singleShot(0, this, [this, paths] {
    // All in one import, as one drop of them: a folder as Open Folder takes
    // it, anything else as Open Files takes a typed name (a missing one is
    // named with its cause).
    QStringList files;
    QStringList folders;
    for (const QString& path : paths) {
      const QFileInfo info(path);
      (info.isDir() ? folders : files) << QDir::cleanPath(info.absoluteFilePath());
    }
    importPaths(files, folders);
  });
}

void CorvanaAtelier::dragMoveEvent(QDragMoveEvent* event) {
  if (seekline_mode_) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void CorvanaAtelier::dragLeaveEvent(QDragLeaveEvent* event) {
  if (seekline_mode_) {
    event->ignore();
    return;
  }
  event->accept();
}

void CorvanaAtelier::dropEvent(QDropEvent* event) {
  if (isWindowModified()) OnSaveChanges();
  if (!busy_) {
    QStringList files;
    QStringList folders;
    for (const QUrl& url : event->mimeData()->urls()) {
      QString path = url.toLocalFile();
      if (QFileInfo(path).isFile()) {
        files << path;
        continue;
      }
      if (path.endsWith('/')) path.chop(1);
      folders << path;
    }
    QCoreApplication::processEvents();
    importPaths(files, folders);
    event->setDropAction(event->proposedAction());
  }
  event->accept();
}

}  // namespace atelier
