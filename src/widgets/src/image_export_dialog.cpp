#include "widgets/image_export_dialog.h"

#include <QFileInfo>
#include <QImageReader>
#include <QListWidget>

#include "Base/CorvanaCamera.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/footage_type.h"
#include "models/persistent_export_param.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/stitching_prefs.h"
#include "models/timeline_settings.h"
#include "models/workspace_settings.h"
#include "ui_image_export_dialog.h"
#include "utilities/helpers.h"
#include "utilities/path_resolver.h"
#include "utilities/presets.h"
#include "utilities/validators.h"
#include "widgets/export_dialog_support.h"

namespace atelier {
namespace {

constexpr int kMergeToVideoFps = 25;
// More photos than this in an interval series can be merged into a video.
constexpr int kMergeToVideoMinPhotos = 24;

bool isDng(const QString& path) { return isDngFile(path.toLocal8Bit().toStdString()); }

}  // namespace

ImageExportDialog::ImageExportDialog(const QString& path, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::exportImage>()), record_(std::make_shared<PersistentExportParam>()) {
  ui_->setupUi(this);
  setWindowTitle(tr("Image Export Settings"));
  setObjectName("image_export_setting_dlg");
  ui_->exportTypeList->list()->setStyleSheet("background-color: black;");

  record_->setFilePath(path);
  const std::shared_ptr<SourceGroup> group = export_dialog::sourceGroupOf(path);
  setupResolution(group);
  fillExportTypes(group);
  ui_->exportAllExposures->hide();

  export_dialog::setupDestinationField(ui_->filePath, FolderPurpose::PhotoExport);
  ui_->fileName->setAttribute(Qt::WA_MacShowFocusRect, false);
  ui_->imageOkButton->setDefault(true);

  const QFileInfo info(path);
  if (info.isFile()) {
    const std::shared_ptr<CorvaMetaData> own = MetadataCache::instance().getMetadata(path, true);
    QString name = info.completeBaseName() + ".jpg";
    if (isDng(path)) {
      const bool wideAngle = own && own->IsWideAngle();
      if (!wideAngle)
        name = info.completeBaseName() + ".dng";
      else if (record_->clearix())
        name = info.completeBaseName() + "_Clearix" + ".jpg";
    }
    // Its "(n)" follows the folder finally chosen.
    export_dialog::proposeFileName(ui_->filePath, ui_->fileName, name);
    ui_->fileName->setValidator(new FileNameValidator(0, ui_->fileName->text(), ui_->fileName));
  } else if (group && group->isPhotoSequence()) {
    ui_->fileName->setText(path);
    if (group->footageType() == FootageType::kPhotoHdr || group->footageType() == FootageType::kPhotoSuperNight)
      ui_->exportAllExposures->show();
  }
  record_->exportKind = kind_;

  connect(ui_->imageOkButton, &QPushButton::clicked, this, &ImageExportDialog::onOkClicked);
  connect(ui_->imageCancelButton, &QPushButton::clicked, this, &ImageExportDialog::onCancelClicked);
  connect(ui_->changeImageDirectory, &QPushButton::clicked, this, &ImageExportDialog::onChangeDirectory);
  connect(ui_->exportAllExposures, &QCheckBox::toggled, this, &ImageExportDialog::onExportAllExposures);
}

ImageExportDialog::~ImageExportDialog() = default;

QSize ImageExportDialog::nativeSize() const {
  if (!metadata_) return {0, 0};
  const DisplaySize size = metadata_->GetDisplaySize();
  return {size.width, size.height};
}

void ImageExportDialog::setupResolution(const std::shared_ptr<SourceGroup>& group) {
  if (!group) return;
  const QString metadataPath =
      group->isPhotoSequence() && group->pathCount() > 0 ? group->paths().first() : record_->filePath;
  metadata_ = MetadataCache::instance().getMetadata(metadataPath, true);
  if (metadata_) record_->offset = QByteArray::fromStdString(metadata_->GetStoredOffset());

  record_->aspectType = 3;
  const std::shared_ptr<ProjectSettings> project = group->projectSettings();
  const int p = export_dialog::projectionOf(project);
  record_->stereoLayout = p;
  if (p & 0xc) {
    record_->aspectType = 1;
  } else if (p & 0x30) {
    record_->aspectType = 0;
  } else if (metadata_ && metadata_->SourceKind() == 2 && project && project->timelineSettings()) {
    record_->aspectType = project->timelineSettings()->aspect_type;
    record_->viewKind = project->timelineSettings()->aspect_mode;
  }
  const int mode = metadata_ && metadata_->GetCamera() == &orxrender::kQuillCamera ? 3 : 1;
  ui_->resolution_editor->initialize(mode, imageAspectRatio(), defaultImageSize(), nativeSize());
}

std::pair<int, int> ImageExportDialog::imageAspectRatio() const {
  if (metadata_ && !metadata_->IsVideo() && metadata_->IsWideAngle()) {
    const QSize own = pictureSize();
    if (!own.isEmpty()) return {own.width(), own.height()};
  }
  return aspectRatioOf(record_->aspectType);
}

QSize ImageExportDialog::pictureSize() const {
  const QSize s = nativeSize();
  if (s.width() > 0 && s.height() > 0) return s;
  return QImageReader(record_->filePath).size().expandedTo(QSize(0, 0));
}

QSize ImageExportDialog::defaultImageSize() const {
  const QSize s = pictureSize();
  const std::shared_ptr<ProjectSettings> project = export_dialog::footageProject(metadata_, record_->filePath);
  const int p = export_dialog::projectionOf(project);
  if (p & 0xc) return {s.height(), s.width()};
  if (p & 0x30) return {s.width(), s.width()};
  if (metadata_ && metadata_->SourceKind() == 2 && metadata_->GetCamera() != &orxrender::kHeronRCamera) {
    const int aspect = project && project->timelineSettings() ? project->timelineSettings()->aspect_type : 3;
    const auto [w, h] = getAspectRatioResolution(metadata_->GetCamera(), aspect, false, false);
    return {w, h};
  }
  return s;
}

void ImageExportDialog::showFileNameRow(bool shown) {
  ui_->fileName->setVisible(shown);
  ui_->fileNameTitleLabel->setVisible(shown);
}

void ImageExportDialog::fillExportTypes(const std::shared_ptr<SourceGroup>& group) {
  if (!group) return;
  ui_->exportTypeList->setFixedHeight(24);
  connect(ui_->exportTypeList, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &ImageExportDialog::onExportTypeChanged);
  if (isExistingFile(record_->filePath.toLocal8Bit().toStdString())) {
    kind_ = isDng(record_->filePath) ? PersistentExportParam::DngImage : PersistentExportParam::SingleImage;
    ui_->exportTypeList->addItem(tr("Photo"), kind_);
    return;
  }
  switch (group->footageType()) {
    case FootageType::kPhotoHdr:
    case FootageType::kPhotoSuperNight:
      showFileNameRow(false);
      ui_->exportAllExposures->setChecked(true);
      kind_ = PersistentExportParam::GroupAllExposures;
      ui_->exportTypeList->addItem(group->footageType() == FootageType::kPhotoHdr ? tr("HDR") : tr("Super Night"),
                                   kind_);
      break;
    case FootageType::kPhotoBurst:
      showFileNameRow(false);
      kind_ = PersistentExportParam::BurstSequence;
      ui_->exportTypeList->addItem(tr("Burst Sequence"), kind_);
      break;
    case FootageType::kPhotoInterval: {
      kind_ = PersistentExportParam::IntervalSequence;
      ui_->exportTypeList->addItem(tr("Interval Sequence"), kind_);
      const QStringList paths = group->paths();
      const std::shared_ptr<CorvaMetaData> first =
          paths.isEmpty() ? nullptr : MetadataCache::instance().getMetadata(paths.first(), true);
      if (paths.size() > kMergeToVideoMinPhotos && !(first && first->IsDng()))
        ui_->exportTypeList->addItem(tr("Merge to Video"), static_cast<int>(PersistentExportParam::MergeToVideo));
      break;
    }
    default:
      break;
  }
}

void ImageExportDialog::onExportTypeChanged(int index) {
  const int b = ui_->exportTypeList->itemData(index).toInt();
  if (b == kind_) return;
  kind_ = b;
  if (b == PersistentExportParam::IntervalSequence || b == PersistentExportParam::BurstSequence) {
    ui_->fileName->setText(record_->filePath);
    showFileNameRow(false);
  } else if (b == PersistentExportParam::MergeToVideo) {
    showFileNameRow(true);
    export_dialog::proposeFileName(ui_->filePath, ui_->fileName, QStringLiteral("merged.mp4"));
  }
}

void ImageExportDialog::onExportAllExposures(bool checked) {
  if (checked) {
    showFileNameRow(false);
    kind_ = PersistentExportParam::GroupAllExposures;
  } else {
    showFileNameRow(true);
    const std::shared_ptr<SourceGroup> group = export_dialog::sourceGroupOf(record_->filePath);
    if (!group) return;
    const QStringList paths = group->paths();
    const QString suffix = !paths.isEmpty() && isDng(paths.first()) ? ".dng" : ".jpg";
    const QString groupName = group->groupPath().isEmpty() ? record_->filePath : group->groupPath();
    ui_->fileName->setText(util::PathResolver::getMergedImagePath(groupName, suffix));
    kind_ = PersistentExportParam::GroupMerged;
  }
  record_->exportKind = kind_;
}

void ImageExportDialog::onChangeDirectory() {
  export_dialog::chooseDestination(this, tr("Select Save Destination"), ui_->filePath, FolderPurpose::PhotoExport);
}

void ImageExportDialog::onCancelClicked() { reject(); }

bool ImageExportDialog::writesDng(const std::shared_ptr<SourceGroup>& group) const {
  const QStringList paths = group ? group->paths() : QStringList();
  if (paths.isEmpty() || !isDng(paths.first())) return false;
  const std::shared_ptr<CorvaMetaData> own = MetadataCache::instance().getMetadata(record_->filePath, true);
  return !(own && own->IsWideAngle());
}

void ImageExportDialog::onOkClicked() {
  QString name = ui_->fileName->text();
  const QString folder = ui_->filePath->text();
  if (name.isEmpty() || folder.isEmpty()) {
    export_dialog::warn(this, tr("File name or path can't be empty!"));
    return;
  }
  if (!ui_->resolution_editor->checkResolution()) return;
  const QString folderFailure = tr("Failed to create destination folder,\nplease make sure you have right to access!");
  const std::shared_ptr<SourceGroup> group = export_dialog::sourceGroupOf(record_->filePath);
  QString outputDir = folder;
  const int kind = record_->exportKind;
  if (kind == PersistentExportParam::SingleImage || kind == PersistentExportParam::DngImage ||
      kind == PersistentExportParam::GroupMerged) {
    // The question is asked for the file the export will really write.
    name = export_dialog::withExtension(name, writesDng(group) ? ".dng" : ".jpg");
    if (QFileInfo::exists(export_dialog::destinationPath(folder, name)) &&
        !export_dialog::confirm(this, tr("The file already exists, continue to overwrite?")))
      return;
    if (!export_dialog::ensureDestinationFolder(this, folder, folderFailure)) return;
    record_->fileName = name;
    record_->destFile = export_dialog::destinationPath(folder, name);
  } else if (group && group->isPhotoSequence()) {
    const int width = ui_->resolution_editor->width();
    if (kind_ == PersistentExportParam::MergeToVideo && width % 4 != 0) {
      export_dialog::warn(this, tr("Width should be divisible by 4 and height should be divisible by 2!"));
      return;
    }
    if (!export_dialog::ensureDestinationFolder(this, folder, folderFailure)) return;
    // The kind is the record's only once every check has passed.
    record_->exportKind = kind_;
    if (kind_ == PersistentExportParam::MergeToVideo) {
      record_->frameRate = kMergeToVideoFps;
      record_->bitrate = static_cast<int64_t>(util::Helpers::recommendedBitrate(
                             width, ui_->resolution_editor->height(), kMergeToVideoFps, false, false)) *
                         1000000;
      record_->fileName = name;
      record_->destFile = export_dialog::destinationPath(folder, name);
    } else {
      record_->destFile = folder + "/" + QFileInfo(record_->filePath).fileName();
      if (ui_->exportAllExposures->isChecked()) record_->exportKind = PersistentExportParam::GroupAllExposures;
      outputDir = record_->destFile;
    }
  }

  const std::shared_ptr<ProjectSettings> project = group ? group->projectSettings() : nullptr;
  if (project) {
    if (const std::shared_ptr<StitchingPrefs> prefs = project->stitchingPrefs()) {
      record_->stabilization = prefs->stabilization;
      record_->dynamicStitching = prefs->dynamic_stitching;
      record_->imageFusion = prefs->image_fusion;
      record_->skykit = prefs->skykit;
      record_->colorEnhancement = prefs->color_enhancement;
      record_->underWaterCorrection = prefs->under_water_correction;
      record_->accessory = prefs->accessory;
    }
    record_->setProjectSettings(std::shared_ptr<ProjectSettings>(project->clone()));
  }
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  record_->outputDir = outputDir;
  record_->videoOutput = false;
  record_->logoEnabled = settings.defaultLogoEnabled();
  record_->logoPath = settings.selectLogoPath();
  record_->logoSize = settings.defaultLogoSize() * 3.1415927f * 0.5f;
  record_->logoLocation = settings.defaultLogoLocation();
  record_->setResolution(ui_->resolution_editor->width(), ui_->resolution_editor->height());
  export_dialog::rememberDestinationFolder(folder, FolderPurpose::PhotoExport);
  accept();
}

}  // namespace atelier
