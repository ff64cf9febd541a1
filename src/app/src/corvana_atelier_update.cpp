// The main window's update check.
#include "app/corvana_atelier.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QNetworkReply>
#include <QResizeEvent>

#include "models/persistent_export_param.h"
#include "models/hybrid_batch_export_params.h"

namespace atelier {

void CorvanaAtelier::OnCheckUpdates() {}
void CorvanaAtelier::OnReplyFinished(QNetworkReply*) {}
void CorvanaAtelier::OnHasUpdate(const QString&, const QString&, const QString&, QNetworkReply::NetworkError) {}

}  // namespace atelier
