// atelier::ImageExportDialog: the modal dialog in which photo footage is
// exported: one photo (JPEG or DNG), or a photo group (HDR brackets,
// super-night stacks, interval or burst series) as its separate exposures,
// one merged photo, a sequence of stitched photos or, for long interval
// series, a video. It proposes size, name and folder, checks them when OK is
// pressed and fills one export record, which the main window takes once the
// dialog is accepted. GUI thread only.
#pragma once

#include <QDialog>
#include <QSize>
#include <memory>
#include <utility>

namespace Ui {
class exportImage;
}

namespace atelier {

class CorvaMetaData;
class PersistentExportParam;
class SourceGroup;

class ImageExportDialog : public QDialog {
  Q_OBJECT

 public:
  // path: a photo file, or the key under which the source-group registry
  // knows a photo group.
  ImageExportDialog(const QString& path, QWidget* parent = nullptr);
  ~ImageExportDialog() override;

  std::shared_ptr<PersistentExportParam> exportParam() const { return record_; }
  // The export kind now chosen (the record takes it on OK).
  int exportKind() const { return kind_; }

 public slots:
  void onOkClicked();
  void onCancelClicked();
  void onChangeDirectory();
  void onExportTypeChanged(int index);
  void onExportAllExposures(bool checked);

 private:
  void setupResolution(const std::shared_ptr<SourceGroup>& group);
  void fillExportTypes(const std::shared_ptr<SourceGroup>& group);
  std::pair<int, int> imageAspectRatio() const;
  QSize defaultImageSize() const;
  QSize nativeSize() const;
  // The metadata's size of the picture, else the file's own (0 x 0 when
  // neither gives one).
  QSize pictureSize() const;
  void showFileNameRow(bool shown);
  // Whether the single-photo output is a DNG (else a JPEG).
  bool writesDng(const std::shared_ptr<SourceGroup>& group) const;

  std::unique_ptr<Ui::exportImage> ui_;
  std::shared_ptr<PersistentExportParam> record_;
  int kind_ = 0;
  std::shared_ptr<CorvaMetaData> metadata_;
};

}  // namespace atelier
