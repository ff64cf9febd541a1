// The main window's file and export commands.
#include "app/corvana_atelier.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QNetworkReply>
#include <QResizeEvent>

#include "models/persistent_export_param.h"
#include "models/hybrid_batch_export_params.h"

namespace atelier {

QStringList CorvanaAtelier::GetFiles2Export(const QStringList&) { return {}; }
void CorvanaAtelier::ExportFile(const QString&) {}
void CorvanaAtelier::ExportClip(const PreviewFilePath&) {}
std::shared_ptr<PersistentExportParam> CorvanaAtelier::RunVideoExportSettings(const PreviewFilePath&) { return {}; }
void CorvanaAtelier::SubmitExport(const std::shared_ptr<PersistentExportParam>&) {}
void CorvanaAtelier::SubmitExportBatch(const QVector<std::shared_ptr<PersistentExportParam>>&) {}
std::shared_ptr<HybridBatchExportParams> CorvanaAtelier::RunBatchExportDialog(const QStringList&) { return {}; }
std::shared_ptr<HybridBatchExportParams> CorvanaAtelier::RunClipBatchExportDialog(int) { return {}; }
void CorvanaAtelier::OnOpenFile() {}
void CorvanaAtelier::OnOpenFolder() {}
void CorvanaAtelier::OnPreviewFile(const PreviewFilePath&) {}
void CorvanaAtelier::OnFileProperties(const QString&) {}
void CorvanaAtelier::OnExportClicked() {}
void CorvanaAtelier::OnViewTaskLists() {}
void CorvanaAtelier::OnExitProgram() {}
void CorvanaAtelier::OnFileAboutToShow() {}
void CorvanaAtelier::OnTaskCanceled(const QStringList&) {}
void CorvanaAtelier::OnExportProgressChanged(int, int, int) {}
void CorvanaAtelier::onLensCombinationChanged(bool) {}
void CorvanaAtelier::OnUndo() {}
void CorvanaAtelier::OnRedo() {}
void CorvanaAtelier::changeEvent(QEvent* event) { QMainWindow::changeEvent(event); }

}  // namespace atelier
