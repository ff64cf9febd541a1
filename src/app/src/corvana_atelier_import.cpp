// Footage import: opened, dropped and start-up paths, filtered and loaded behind a progress dialog.
#include "app/corvana_atelier.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QNetworkReply>
#include <QResizeEvent>

#include "models/persistent_export_param.h"
#include "models/hybrid_batch_export_params.h"

namespace atelier {

void CorvanaAtelier::importPaths(const QStringList&, const QStringList&) {}
QStringList CorvanaAtelier::FilterFootagePaths(const QStringList&) { return {}; }
QStringList CorvanaAtelier::expandFolders(const QStringList&) { return {}; }
void CorvanaAtelier::loadFootagesWithProgress(const QStringList&) {}
void CorvanaAtelier::SetStartupFootage(const QString&) {}
void CorvanaAtelier::dragMoveEvent(QDragMoveEvent* event) { QMainWindow::dragMoveEvent(event); }
void CorvanaAtelier::dragLeaveEvent(QDragLeaveEvent* event) { QMainWindow::dragLeaveEvent(event); }
void CorvanaAtelier::dropEvent(QDropEvent* event) { QMainWindow::dropEvent(event); }

}  // namespace atelier
