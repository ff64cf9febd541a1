/*
 * Shows the running and the latest version with the release notes; the dialog's result tells the
 * choice, accepted for download and rejected for later.
 */
#include "widgets/update_dialog.h"

#include <QSignalBlocker>

#include "models/workspace_settings.h"
#include "ui_update_dialog.h"
#include "utilities/app_version.h"

namespace atelier {

UpdateDialog::UpdateDialog(const QString& latestVersion, const QString& releaseNotes, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::updateNote>()) {
  ui_->setupUi(this);
  ui_->currentVersionLabel->setText(QString::fromLatin1(kApplicationVersion));
  ui_->latestVersionlLabel->setText(latestVersion);
  ui_->udpateNotes->setText(releaseNotes);
  // The stored state is shown, not written back.
  const QSignalBlocker quiet(ui_->checkOnStartup);
  ui_->checkOnStartup->setChecked(WorkspaceSettings::instance().checkUpdatesOnStartup());
}

UpdateDialog::~UpdateDialog() = default;

void UpdateDialog::on_laterButton_clicked() { reject(); }

void UpdateDialog::on_downloadButton_clicked() { accept(); }

// setupUi connects the on_ slots by object name, so renaming the check box or the slot drops the
// link without a build error.
void UpdateDialog::on_checkOnStartup_toggled(bool checked) {
  WorkspaceSettings::instance().setCheckUpdatesOnStartup(checked);
}

}  // namespace atelier
