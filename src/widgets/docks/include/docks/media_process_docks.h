// The media processing tab and its docks.
//
// atelier::ImageProcessDock: colour enhancement (ordinary photos) and
// underwater correction (wide-angle videos) as check boxes; it shows the
// stored state and reports toggles, the page stores them.
// atelier::AudioProcessDock: the audio denoising (off, vocal enhancement,
// background noise reduction) of footage with sound; it stores the choice,
// records the usage event and commits.
// atelier::MediaProcessTabPage: the scrolled column of the two docks (image
// dock above the audio dock); it stores the image switches, records their
// usage events and relays the docks' signals.
#pragma once

#include <QWidget>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QRadioButton;

namespace atelier {

class CorvaMetaData;

class ImageProcessDock : public QWidget {
  Q_OBJECT

 public:
  explicit ImageProcessDock(QWidget* parent = nullptr);
  void updateForFile(bool enabled, const QString& path);
  static bool isUnderWaterCorrectionAvailable(const QString& path);
  QCheckBox* colorBox() const { return color_; }
  QCheckBox* underWaterBox() const { return under_water_; }

 signals:
  void useColorEnhancementToggled(bool toggle);
  void underWaterCorrectionToggled(bool toggle);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QGroupBox* box_;
  QCheckBox* color_;
  QCheckBox* under_water_;
};

class AudioProcessDock : public QWidget {
  Q_OBJECT

 public:
  explicit AudioProcessDock(QWidget* parent = nullptr);
  void updateForFile(bool enabled, const QString& path);
  static bool isDenoiseAvailable(const std::shared_ptr<CorvaMetaData>& metadata);
  bool available() const { return available_; }
  // 0 off, 1 vocal enhancement, 2 background noise reduction.
  QRadioButton* button(int type) const;

 signals:
  void audioDenoiseTypeChanged();

 public slots:
  void onAudioDenoiseTypeChanged(QAbstractButton* button);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRadioButton* off_;
  QRadioButton* vocal_;
  QRadioButton* noise_;
  QAbstractButton* current_ = nullptr;
  QGroupBox* box_;
  bool available_ = true;
};

class MediaProcessTabPage : public QWidget {
  Q_OBJECT

 public:
  explicit MediaProcessTabPage(QWidget* parent = nullptr);
  void updateForFile(bool enabled, const QString& path);
  AudioProcessDock* audioDock() const { return audio_; }
  ImageProcessDock* imageDock() const { return image_; }

 signals:
  void audioDenoiseTypeChanged();
  void useColorEnhancementToggled(bool toggle);
  void underWaterCorrectionToggled(bool toggle);

 public slots:
  void onAudioDenoiseTypeChanged();
  void onColorEnhancementStatusChanged(bool toggle);
  void onUnderWaterCorrectionChanged(bool toggle);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AudioProcessDock* audio_;
  ImageProcessDock* image_;
};

}  // namespace atelier
