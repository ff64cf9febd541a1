// atelier::BatchExportDialog: export options for many footage items at once.
// It offers one page per kind of footage found in the selection (panoramic,
// single-lens, VR180 and wide-angle videos and photos, auto-framing clips;
// see widgets/batch_export_pages.h) and on OK writes each shown page's
// choices into its record of HybridBatchExportParams, which the main window
// turns into one export job per selected file. A page that refuses its input
// keeps the dialog open on the page showing, with every input kept. GUI
// thread only.
#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>

#include "models/workspace_settings.h"
#include "widgets/batch_export_pages.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidgetItem;
class QSlider;
class QWidget;

namespace Ui {
class exportInBatch;
}

namespace resolution_editor {
class ResolutionEditor;
}

namespace atelier {

class AiEffectFrame;
class ComboBoxDewarpTypeDock;
class HybridBatchExportParams;
struct BatchExportParamsBase;

class BatchExportDialog : public QDialog {
  Q_OBJECT

 public:
  // Exactly the pages whose bits are set (BatchExportPages).
  BatchExportDialog(int pageFlags, QWidget* parent = nullptr);
  // The pages of the selection's footage, with the dewarp choice prepared
  // for its wide-angle videos.
  BatchExportDialog(const QStringList& files, QWidget* parent = nullptr);
  ~BatchExportDialog() override;

  // The records the pages fill; read after the dialog was accepted.
  std::shared_ptr<HybridBatchExportParams> params() const { return params_; }
  int pageFlags() const { return page_flags_; }
  ComboBoxDewarpTypeDock* dewarpDock() const { return dewarp_dock_; }

 public slots:
  void onOkClicked();
  void onPanoPhotoResChanged(QAbstractButton* button);
  void onVR180PhotoResChanged(QAbstractButton* button);
  void onPageChanged(QListWidgetItem* item);
  void onSingleLensVideoRatioChanged(int combination);
  void onSingleLensPhotoRatioChanged(int combination);
  void OnDewarpTypeChanged(int index);
  void OnWideAngleVideoEncodingFormatChanged(int index);
  void OnSingleLensVideoEncodingFormatChanged(int index);
  void InitQuillVideoAiEffects();

 private:
  struct BitrateRows {
    QWidget* rows[4];
  };

  void setupPage(BatchRecord page);
  bool applyPage(BatchRecord page);
  QWidget* pageWidget(BatchRecord page) const;

  void initPanoVideoPage();
  void initPanoPhotoPage();
  void initSingleLensVideoPage();
  void initSingleLensPhotoPage();
  void initVR180VideoPage();
  void initVR180PhotoPage();
  void initWideAngleVideoPage();
  void initWideAnglePhotoPage();
  void initFarsightClipsPage();
  bool applyPanoVideoPage();
  bool applyPanoPhotoPage();
  bool applySingleLensVideoPage();
  bool applySingleLensPhotoPage();
  bool applyVR180VideoPage();
  bool applyVR180PhotoPage();
  bool applyWideAngleVideoPage();
  bool applyWideAnglePhotoPage();
  bool applyFarsightClipsPage();

  // Shared controls.
  void setupDestination(FolderPurpose purpose, QLineEdit* edit, bool withValidator);
  // An empty field gives the page's warning; a folder that cannot be made
  // gives the folder warning. Either keeps the dialog open.
  bool checkDestination(QLineEdit* edit, BatchRecord page);
  bool makeDestination(QLineEdit* edit);
  void connectAiEffects(AiEffectFrame* frame, std::shared_ptr<BatchExportParamsBase> record);
  void applyEncoderChange(int newFormat, int& lastFormat, const BitrateRows& rows);
  void setupLogoSlider(QSlider* slider, QLineEdit* field, bool video);
  // The logo controls of the video page (video) or the photo page: the
  // check box switches the logo and its controls, Reset takes the default
  // logo, Change another picture, the slider its size.
  void setupLogo(bool video);
  void showLogo(QLabel* label, const QString& path);
  void setLogoPath(bool video, const QString& path);
  void selectLogoImage(bool video);
  void resetLogo(bool video);
  void applySingleLensRatio(int combination, bool video);
  static void fillBitrateQualityCombo(QComboBox* combo);
  static float bitrateFactorOf(const QComboBox* combo);
  static void fillResolutionCombo(QComboBox* combo);
  // The size of a resolution-list item; false when "Customize" is chosen
  // and the editor refuses its size.
  static bool resolutionOf(int data, resolution_editor::ResolutionEditor* editor, int& width, int& height);
  static void fillStereoLayouts(QComboBox* combo, bool horizontalOnly);
  static std::pair<int, int> stereoAspectOf(int layout);

  std::unique_ptr<Ui::exportInBatch> ui_;
  ComboBoxDewarpTypeDock* dewarp_dock_ = nullptr;
  std::shared_ptr<HybridBatchExportParams> params_;
  QButtonGroup* pano_photo_res_group_ = nullptr;
  QButtonGroup* vr180_photo_res_group_ = nullptr;
  int page_flags_ = 0;
  QStringList files_;
  int single_lens_video_ratio_ = 0;
  int single_lens_photo_ratio_ = 0;
  int pano_video_format_ = 0;
  int single_lens_video_format_ = 0;
  int wide_angle_video_format_ = 0;
  int vr180_video_format_ = 0;
  int farsight_clip_format_ = 0;
};

}  // namespace atelier
