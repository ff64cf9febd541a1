// atelier::AppPreferenceDialog: the application's settings window
// ("Settings"): three pages (Codecs, Performace, Misc) chosen from a list.
// Every control shows one key of the workspace settings and writes it the
// moment it changes; OK only closes the window. The hardware switches ask
// before they are switched on, accessory detection asks before the stored
// detection results are cleared, the thumbnail switch tells that it takes a
// restart. GUI thread only.
#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

namespace atelier {

class AppPreferenceDialog : public QDialog {
  Q_OBJECT

 public:
  // The page numbers the list items carry (role Qt::UserRole).
  enum Page { kCodecPage = 0, kPerformancePage = 1, kMiscPage = 2 };

  explicit AppPreferenceDialog(int page = kCodecPage, QWidget* parent = nullptr);
  ~AppPreferenceDialog() override;

  QListWidget* pageList() const;
  QStackedWidget* pageStack() const;

 public slots:
  void onPageChanged(QListWidgetItem* item);
  void onTogglePlayerHardwareDecoding(bool toggled);
  void onToggleExportHardwareDecoding(bool toggled);
  void onToggleExportHardwareEncoding(bool toggled);
  void onChangeProjectLocation();
  void onAccessoryAutoDetectionToggled(bool toggled);
  void onThumbnailServiceToggled(bool toggled);

 private:
  struct Form;
  // Switched off: stored at once; switched on: stored only once the warning
  // is confirmed, else the box is unchecked again (which stores false).
  void confirmHardwareSwitch(int row, bool toggled);
  void clearDetectionResults();

  Form* form_;
  QButtonGroup* acceleration_group_;
};

}  // namespace atelier
