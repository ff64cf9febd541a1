// atelier::VideoExportSettings: the modal dialog in which one video footage
// item is exported, as a video (H.264, H.265 or ProRes 422) or, for a static
// time-lapse recording, as an image sequence. It proposes the resolution,
// bit rate, name and folder from the footage and its project, shows the
// expected size, offers the AI effects that suit the footage, checks the
// choices when OK is pressed and fills one export record, which the main
// window takes once the dialog is accepted. GUI thread only.
#pragma once

#include <QDialog>
#include <QSize>
#include <memory>

#include "models/preview_file_path.h"

namespace Ui {
class exportVideo;
}

namespace atelier {

class CorvaMetaData;
class PersistentExportParam;
class ProjectSettings;

class VideoExportSettings : public QDialog {
  Q_OBJECT

 public:
  VideoExportSettings(const PreviewFilePath& source, QWidget* parent = nullptr);
  ~VideoExportSettings() override;

  // The job being prepared; complete once the dialog was accepted.
  std::shared_ptr<PersistentExportParam> exportParam() const { return record_; }
  // The exported duration in seconds that the size estimate uses.
  double duration() const { return duration_; }

 public slots:
  void OnCancelClicked();
  void OnOkClicked();
  void OnBitRateChanged(int value);
  void OnExportTypeChanged(int index);
  void OnChangeDirectory();
  void OnResolutionChanged();
  void OnEncodingFormatChanged(int index);

 private:
  int exportType() const;
  int computeAspectType() const;
  bool usesVideoSizeClass() const;
  QSize defaultResolution(bool videoSizeClass);
  void computeDuration();
  void setupAiEffects();
  void initBitRate();
  void setBitRate(int mbps);
  void applyRecommendedBitRate(int format);
  void fillExportTypes();
  void initFileName();
  void replaceFileNameExtension(int format);
  int editorMode() const;
  QSize nativeSize() const;
  int mediaTypeCode() const;
  bool isFarsightClip() const;
  std::shared_ptr<ProjectSettings> footageProject() const;
  void showExpectedSize(int mbps);

  std::unique_ptr<Ui::exportVideo> ui_;
  std::shared_ptr<PersistentExportParam> record_;
  std::shared_ptr<CorvaMetaData> metadata_;
  int aspect_type_ = 0;
  PreviewFilePath source_;
  int encoding_format_ = 0;
  double duration_ = 0.0;
};

}  // namespace atelier
