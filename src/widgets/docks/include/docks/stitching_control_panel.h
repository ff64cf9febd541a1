// atelier::StitchingControlPanel: the column beside the player. An export
// strip (caption, progress button, export button) above a tab widget with
// the base settings, media processing and file facts pages. The panel owns
// no setting: it turns the pages' reports into render requests of the
// player's project render delegate or into signals of its own, records the
// tab and stabilisation usage events, forwards the previewed footage to the
// pages, and lies under a transparent cover while a Seekline box is drawn.
#pragma once

#include <QSize>
#include <QWidget>

#include "models/preview_file_path.h"

class QTabWidget;

namespace atelier {

class BaseSettingTabPage;
class CustomButton;
class FileInfoTabPage;
class MediaProcessTabPage;
class PlayerCanvas;
class ProgressButton;
class ProjectRenderDelegate;
class SeeklineTransparentOverlay;

class StitchingControlPanel : public QWidget {
  Q_OBJECT

 public:
  explicit StitchingControlPanel(QWidget* parent = nullptr);

  void updateForPreview(bool enabled, const PreviewFilePath& preview);
  void setExportDisabled(bool disabled);
  void setExportProgress(int finished, int total);
  // Set by the main window right after construction (not owned).
  void setPlayerCanvas(PlayerCanvas* canvas) { player_canvas_ = canvas; }

  QWidget* exportSection() const { return export_section_; }
  CustomButton* exportButton() const { return export_button_; }
  ProgressButton* progressButton() const { return progress_button_; }
  QTabWidget* tabWidget() const { return tab_widget_; }
  BaseSettingTabPage* baseSettingPage() const { return base_page_; }
  MediaProcessTabPage* mediaProcessPage() const { return media_page_; }
  FileInfoTabPage* fileInfoPage() const { return file_page_; }
  SeeklineTransparentOverlay* seeklineOverlay() const { return seekline_overlay_; }

  QSize sizeHint() const override;

 signals:
  void offsetNeedUpdate(bool rebuild);
  void offsetReset();
  void audioDenoiseTypeChanged();
  void projectionTypeChanged();
  void lensCombinationChanged(bool is_selfie);
  void exportButtonClicked();
  void progressButtonClicked();
  void aspectRatioChanged();
  void renderParamChanged();

 public slots:
  void OnEnterSeekline();
  void OnExitSeekline();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The delegate of the canvas's previewer, fetched for every request.
  std::shared_ptr<ProjectRenderDelegate> delegate() const;
  void connectPages();

  QWidget* export_section_;
  CustomButton* export_button_;
  ProgressButton* progress_button_;
  QTabWidget* tab_widget_;
  BaseSettingTabPage* base_page_;
  MediaProcessTabPage* media_page_;
  FileInfoTabPage* file_page_;
  PlayerCanvas* player_canvas_ = nullptr;
  SeeklineTransparentOverlay* seekline_overlay_ = nullptr;
};

}  // namespace atelier
