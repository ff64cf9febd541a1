// atelier::PluginMarketingDialog: the once-per-run advertisement of the free
// importer plug-in for the video editor, shown by the main window when camera
// footage is previewed. "Got it" opens the plug-in course page (Chinese for a
// Chinese interface, English otherwise) on the support site of the build
// setting ATELIER_SUPPORT_HOST (none configured: nothing opens) and accepts; "Don't remind me again"
// writes "preference/show_plugin_marketing_dialog" at once. GUI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

class QCheckBox;
class QPushButton;

namespace atelier {

class PluginMarketingDialog : public QDialog {
  Q_OBJECT

 public:
  explicit PluginMarketingDialog(QWidget* parent = nullptr);

  QPushButton* okButton() const { return ok_; }
  QCheckBox* dontRemindBox() const { return dont_remind_; }
  // The course page for an interface language ("preference/lang" codes);
  // empty when no support site is configured.
  static QUrl coursePage(const QString& language);

 public slots:
  void onOkClicked();
  void onDontRemindChecked(bool checked);

 private:
  QPushButton* ok_ = nullptr;
  QCheckBox* dont_remind_ = nullptr;
};

}  // namespace atelier
