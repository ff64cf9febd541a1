// atelier::PlayerSwitcher: the bar above the picture with the Pano Mode /
// Capture Mode switch. It keeps the application's previewer mode, refuses
// Capture Mode for footage that cannot use it (the knob then goes back to
// Pano Mode without a signal) and tells the player widget when the mode
// changed. GUI thread only.
#pragma once

#include <QMetaObject>
#include <QWidget>
#include <memory>

#include "models/preview_file_path.h"

class QFrame;

namespace controls {
class BinarySwitchButton;
}

namespace atelier {

class CorvaMetaData;

class PlayerSwitcher : public QWidget {
  Q_OBJECT

 public:
  explicit PlayerSwitcher(QWidget* parent = nullptr);

  void updateForFile(bool enabled, const PreviewFilePath& path);
  int mode() const { return mode_; }
  controls::BinarySwitchButton* switchButton() const { return switch_; }

 signals:
  void previewerModeChanged();

 public slots:
  void onPanoModeClicked();
  void onCaptureModeClicked();
  void onModeChanged(bool status);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void backToPano();
  // A refusal: the warning box, then the knob back on Pano Mode.
  void refuse(const QString& text);

  controls::BinarySwitchButton* switch_ = nullptr;
  QFrame* padding_ = nullptr;
  QFrame* container_ = nullptr;
  std::shared_ptr<CorvaMetaData> metadata_;
  int mode_ = 0;
  QMetaObject::Connection knob_back_;
};

}  // namespace atelier
