// The main window's language switch, help pages and view toggles.
#include "app/corvana_atelier.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QUrl>

#include "app/command_messages.h"
#include "app/service_hosts.h"
#include "docks/stitching_control_panel.h"
#include "models/analytics/event_tracker.h"
#include "models/workspace_settings.h"
#include "utilities/helpers.h"
#include "widgets/about_atelier.h"
#include "widgets/app_preference_dialog.h"
#include "widgets/report_problem_dialog.h"
#include "widgets/reveal_in_file_manager.h"
#include "widgets/custom_message_box.h"
#include "widgets/export_tasks_list.h"
#include "widgets/footage/footage_list_panel.h"
#include "widgets/timeline/timeline_panel.h"
#include "llog/llog.h"

namespace atelier {
namespace {

constexpr int kLanguageChangedEvent = usageEventCode("language_changed");
constexpr int kWebsiteEvent = usageEventCode("official_website_clicked");
constexpr int kTutorialEvent = usageEventCode("wideroam_tutorial_clicked");
constexpr int kUserFaqEvent = usageEventCode("user_faq_clicked");
static_assert(kLanguageChangedEvent >= 0 && kWebsiteEvent >= 0 && kTutorialEvent >= 0 && kUserFaqEvent >= 0);

// The exit code after which the start-up code starts the program again.
constexpr int kRestartExitCode = 42;

QString supportPage(const QString& query) {
  return QStringLiteral("https://%1/support/supportcourse?%2").arg(supportHost(), query);
}

}  // namespace

void CorvanaAtelier::openHelpPage(const QString& host, const QString& url) {
  if (host.isEmpty()) {
    LLOG(WARNING) << "no host configured for " << url.toStdString();
    showCommandMessage(this, CommandMessageId::PageNotConfigured);
    return;
  }
  QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

void CorvanaAtelier::OnLanguageTriggered(QAction* action) {
  if (isWindowModified()) OnSaveChanges();
  if (action == nullptr) return;
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  const QString code = action->data().toString();
  const QString current = settings.language();
  if (code == current) return;
  CustomMessageBox box(this);
  box.setIcon(QMessageBox::Information);
  box.setWindowTitle(QCoreApplication::applicationName());
  box.setText(tr("You must restart Corvana Atelier to switch to the new language.\nDo you want to restart now?"));
  QPushButton* yes = box.addButton(tr("Yes"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(tr("No"), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  if (box.clickedButton() != yes) {
    // The check mark returns to the language in use.
    if (language_group_ != nullptr) {
      for (QAction* entry : language_group_->actions()) {
        if (entry->data().toString() == current) {
          entry->setChecked(true);
          break;
        }
      }
    }
    return;
  }
  settings.setLanguage(code);
  auto properties = makeEventProperties();
  properties->addProperty("language_name", settings.language().toStdString());
  EventTracker::instance().trackWithProperties(properties, kLanguageChangedEvent);
  exit_code_ = kRestartExitCode;
  QApplication::closeAllWindows();
  // A close the user refused (an unfinished analysis, running exports)
  // keeps the window working, and with it its task list.
  if (isVisible() || export_tasks_list_ == nullptr) return;
  export_tasks_list_->hide();
  export_tasks_list_.reset();
}

void CorvanaAtelier::OnWideroamTutorial() {
  EventTracker::instance().track(kTutorialEvent);
  const QString language = WorkspaceSettings::instance().language();
  const bool chinese = language == QLatin1String("zh_CN") || language == QLatin1String("zh_TW");
  openHelpPage(supportHost(), supportPage(chinese ? QStringLiteral("post_id=11137&activity=corva")
                                                  : QStringLiteral("post_id=11139&activity=corva")));
}

void CorvanaAtelier::OnCorvanaWebsite() {
  EventTracker::instance().track(kWebsiteEvent);
  OnFeedback();
}

void CorvanaAtelier::onUserFAQ() {
  EventTracker::instance().track(kUserFaqEvent);
  openHelpPage(supportHost(),
               supportPage(QStringLiteral("post_id=18191&locale=") + WorkspaceSettings::instance().language()));
}

void CorvanaAtelier::OnFeedback() {
  openHelpPage(websiteHost(), QStringLiteral("http://%1/").arg(websiteHost()));
}

void CorvanaAtelier::OnAboutAtelier() {
  AboutAtelier dialog(this);
  dialog.exec();
}

void CorvanaAtelier::OnReportProblem() {
  ReportProblemDialog dialog(this);
  dialog.exec();
}

void CorvanaAtelier::OnOpenLogDirectory() {
  const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::AppLocalDataLocation);
  if (locations.isEmpty()) return;
  revealInFileManager(this, locations.first());
}

void CorvanaAtelier::OnPreferenceSetting() {
  AppPreferenceDialog dialog(AppPreferenceDialog::kCodecPage, this);
  dialog.exec();
}

void CorvanaAtelier::OnLoopPlayback(bool checked) { WorkspaceSettings::instance().setLoopPlayback(checked); }

void CorvanaAtelier::OnShowStatusBar(bool checked) { statusBar()->setVisible(checked); }

void CorvanaAtelier::OnFootageListToggle(bool show) {
  if (footage_list_panel_ != nullptr) footage_list_panel_->setVisible(show);
}

void CorvanaAtelier::OnTimelineToggle(bool show) {
  if (timeline_panel_ != nullptr) timeline_panel_->setVisible(show);
}

void CorvanaAtelier::OnStitchingSettingsToggle(bool show) {
  if (stitching_control_panel_ != nullptr) stitching_control_panel_->setVisible(show);
}

}  // namespace atelier
