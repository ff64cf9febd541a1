// Batch export and the export queue of the main window.
#include "app/corvana_atelier.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QNetworkReply>
#include <QResizeEvent>

#include "models/persistent_export_param.h"
#include "models/hybrid_batch_export_params.h"

namespace atelier {

void CorvanaAtelier::prepareBatchExport(const QStringList&, const std::shared_ptr<HybridBatchExportParams>&) {}
QJsonObject CorvanaAtelier::exportParamProperties(const std::shared_ptr<PersistentExportParam>&) { return {}; }
void CorvanaAtelier::runExportQueue() {}
void CorvanaAtelier::OnBatchExportingTriggered(const QStringList&) {}
void CorvanaAtelier::OnClipBatchExportingTriggered(const QVector<PreviewFilePath>&) {}
void CorvanaAtelier::onOpenWithFCPXTriggered(const QStringList&) {}

}  // namespace atelier
