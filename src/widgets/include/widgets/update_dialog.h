// atelier::UpdateDialog ("Updates Available"): tells the user that a newer
// version of the program exists, with the release notes, and lets the start-up
// check be switched off. "DownLoad" accepts the dialog (1), "Later" and the
// window's close reject it (0). The dialog opens and downloads nothing: the
// update check that runs it opens the download link when it is accepted.
//
// The check box writes preference/check_updates_on_startup at once on every
// toggle, whichever button closes the dialog afterwards.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class updateNote;
}

namespace atelier {

class UpdateDialog : public QDialog {
  Q_OBJECT

 public:
  // The release notes show as rich text when they look like HTML (the
  // server's HTML note), as plain text otherwise.
  UpdateDialog(const QString& latestVersion, const QString& releaseNotes, QWidget* parent = nullptr);
  ~UpdateDialog() override;

 private slots:
  // Connected by name by the form.
  void on_laterButton_clicked();
  void on_downloadButton_clicked();
  void on_checkOnStartup_toggled(bool checked);

 private:
  std::unique_ptr<Ui::updateNote> ui_;
};

}  // namespace atelier
