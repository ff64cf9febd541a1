// The main window's action wiring, language menu and action states.
#include "app/corvana_atelier.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QNetworkReply>
#include <QResizeEvent>

#include "models/persistent_export_param.h"
#include "models/hybrid_batch_export_params.h"

namespace atelier {

void CorvanaAtelier::setActiveFile(bool, const PreviewFilePath&) {}
void CorvanaAtelier::setPlaybackActionsDisabled(bool) {}
void CorvanaAtelier::setFullScreenMode(bool) {}
void CorvanaAtelier::refreshEditActions() {}
void CorvanaAtelier::pushUndoCommand(QUndoCommand*) {}
QPoint CorvanaAtelier::exportProgressAnchor() const { return {}; }
void CorvanaAtelier::queueFeatureIntroduction(const std::shared_ptr<Feature>&) {}
void CorvanaAtelier::keyReleaseEvent(QKeyEvent* event) { QMainWindow::keyReleaseEvent(event); }
void CorvanaAtelier::resizeEvent(QResizeEvent* event) { QMainWindow::resizeEvent(event); }

}  // namespace atelier
