// The main window's language switch, help pages and view toggles.
#include "app/corvana_atelier.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QNetworkReply>
#include <QResizeEvent>

#include "models/persistent_export_param.h"
#include "models/hybrid_batch_export_params.h"

namespace atelier {

void CorvanaAtelier::OnLanguageTriggered(QAction*) {}
void CorvanaAtelier::OnWideroamTutorial() {}
void CorvanaAtelier::OnCorvanaWebsite() {}
void CorvanaAtelier::onUserFAQ() {}
void CorvanaAtelier::OnFeedback() {}
void CorvanaAtelier::OnAboutAtelier() {}
void CorvanaAtelier::OnOpenLogDirectory() {}
void CorvanaAtelier::OnPreferenceSetting() {}
void CorvanaAtelier::OnLoopPlayback(bool) {}
void CorvanaAtelier::OnShowStatusBar(bool) {}
void CorvanaAtelier::OnFootageListToggle(bool) {}
void CorvanaAtelier::OnTimelineToggle(bool) {}
void CorvanaAtelier::OnStitchingSettingsToggle(bool) {}

}  // namespace atelier
