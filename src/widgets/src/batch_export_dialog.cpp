/*
 * Builds a batch export dialog from the pages whose bits are set in page_flags_, and on OK turns
 * each page's controls into a parameter record held by params_. The table kBatchPages drives
 * everything: the constructor lists and sets up the flagged pages in table order, and onOkClicked
 * applies the same pages in the same order, stopping at the first that refuses. Each page thus has
 * an init function that fills and connects widgets and an apply function that validates first and
 * writes its record last. Two kinds of input do not wait for OK: AI effect clicks go straight into
 * the records, and the panoramic pages' logo and stabilization choices go straight into
 * WorkspaceSettings.
 */
#include "widgets/batch_export_dialog.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QPixmap>
#include <QRadioButton>

#include "Base/CorvanaCamera.h"
#include "app/atelier_application.h"
#include "docks/dewarp_type_dock.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/farsight_settings.h"
#include "models/hybrid_batch_export_params.h"
#include "models/project_settings.h"
#include "models/workspace_settings.h"
#include "ui_batch_export_dialog.h"
#include "utilities/helpers.h"
#include "utilities/logo_picture.h"
#include "utilities/path_resolver.h"
#include "utilities/presets.h"
#include "utilities/validators.h"
#include "widgets/ai_effect_frame.h"
#include "widgets/custom_message_box.h"
#include "widgets/export_dialog_support.h"
#include "widgets/item_delegates.h"
#include "widgets/resolution_editor.h"
#include "widgets/single_lens_export_settings.h"

namespace atelier {
namespace {

// The longer side of a logo's preview in the dialog.
constexpr int kLogoPreviewSide = 256;

// Data value of the "Customize" entry. fillResolutionCombo adds its entries with data 0 to 4 in
// order, so in a combo that starts empty this is also the row index, and the VR180 video page
// relies on that.
constexpr int kCustomResolution = 4;
// Dewarp type that the file-based constructor appends to the supported types and preselects. It is
// a separate numbering from the resolution data above.
constexpr int kOriginalFov = 5;

// The fixed sizes of the resolution list and radio buttons.
struct PanoramaSize {
  // Key matched against the resolution combo's item data. The photo pages have no such combo and
  // translate their radio buttons to the same keys.
  int data;
  int width;
  int height;
};
// Key 0 is "Original Resolution" and carries 0 x 0, so a zero size in a record means that no fixed
// size was chosen. The other rows are all 2:1. The custom key 4 is left out on purpose, because
// its size comes from a ResolutionEditor.
constexpr PanoramaSize kPanoramaSizes[] = {{0, 0, 0}, {1, 3840, 1920}, {2, 2880, 1440}, {3, 1920, 960}};

// The translation context is spelled out because a free function has no tr() of its own; it must
// keep matching the class name, or the lookup falls back to the English text. Without an
// application instance the toast is skipped.
void postProResToast() {
  if (AtelierApplication* app = AtelierApplication::instance())
    app->showToast({0, QCoreApplication::translate("atelier::BatchExportDialog",
                                                   "ProRes requires width divisible by 16."),
                    2000});
}

}  // namespace

// ---- construction

BatchExportDialog::BatchExportDialog(int pageFlags, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::exportInBatch>()),
      params_(std::make_shared<HybridBatchExportParams>()),
      page_flags_(pageFlags) {
  // The widgets exist only from here on, so this has to come before anything that reads ui_.
  ui_->setupUi(this);
  // An item view does not take ownership of its delegate, so the list widget is also made the
  // delegate's parent and deletes it.
  ui_->batchPageListWidget->setItemDelegate(new NoFocusDelegate(ui_->batchPageListWidget));
  ui_->batchPageListWidget->setAttribute(Qt::WA_MacShowFocusRect, false);
  bool first = true;
  // Only flagged pages are initialized. The others keep the bare state from setupUi, without
  // connections or button groups, which is fine as long as OK applies pages by the same flags. The
  // first flagged row also decides which page is shown at the start.
  for (const BatchPageRow& row : kBatchPages) {
    if (!(page_flags_ & row.bit)) continue;
    auto* item = new QListWidgetItem(tr(row.title), ui_->batchPageListWidget);
    // The page bit is kept on the item, so onPageChanged can find the table row without depending
    // on the item's position, which shifts when pages are left out.
    item->setData(Qt::UserRole, row.bit);
    setupPage(row.record);
    if (first) ui_->stackedWidget->setCurrentWidget(pageWidget(row.record));
    first = false;
  }
  // With no flagged page the list is empty and item(0) would be null. Selecting a row from code
  // does not emit itemPressed, which is why the loop above has already set the stacked widget
  // itself.
  if (ui_->batchPageListWidget->count() > 0) {
    ui_->batchPageListWidget->setCurrentRow(0);
    ui_->batchPageListWidget->item(0)->setSelected(true);
  }
  connect(ui_->batchPageListWidget, &QListWidget::itemPressed, this, &BatchExportDialog::onPageChanged);
  connect(ui_->batchCancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui_->batchOkButton, &QPushButton::clicked, this, &BatchExportDialog::onOkClicked);

  // The dock is created whether or not the wide angle page is flagged, so the file-based
  // constructor can use it without a null check.
  dewarp_dock_ = new ComboBoxDewarpTypeDock(ui_->heronr_video_export_settings->expandLayout());
  dewarp_dock_->setParent(this);
  dewarp_dock_->setObjectName("batch_dewarp_type");
  connect(dewarp_dock_, &DewarpTypeDock::dewarpTypeChanged, this, &BatchExportDialog::OnDewarpTypeChanged);
}

// The delegated constructor runs first and builds all pages from the flags, so by the time this
// body starts the dewarp dock exists and only needs its choices narrowed to the given files.
BatchExportDialog::BatchExportDialog(const QStringList& files, QWidget* parent)
    : BatchExportDialog(pageFlagsForFiles(files), parent) {
  files_ = files;
  MetadataCache& cache = MetadataCache::instance();
  // Two facts are gathered over the wide angle videos: whether any of them reports
  // IsSteadixOnline, and whether any is not cropped. The first uncropped one settles the type
  // list, and the loop still goes on because a later file can set steadix.
  bool steadix = false;
  std::vector<int> types;
  for (const QString& path : files) {
    const std::shared_ptr<CorvaMetaData> meta = cache.getMetadata(path, true);
    // Files without metadata, photos and files from other cameras have no say in the dewarp
    // choices.
    if (!meta || !meta->IsWideAngle() || !meta->IsVideo()) continue;
    steadix = steadix || meta->IsSteadixOnline();
    if (types.empty() && !meta->IsCroppedWideAngleVideo()) types = makeNormalDewarpType()->supportedTypes();
  }
  // One such file in the batch hides the choice for the whole batch. The dock keeps its current
  // type while hidden, and applyWideAngleVideoPage still reads it.
  if (steadix) dewarp_dock_->setVisible(false);
  if (types.empty()) {
    // Only cropped recordings (or none): "Ultra Wide+" first, without "Ultra Wide".
    for (int t : makePovDewarpType()->supportedTypes())
      if (t != 0) types.push_back(t);
  }
  // Added after both branches, so the original type is on offer for any mix of files and comes
  // last. The list must be set before the current type, so that the selected value is already
  // among the choices.
  types.push_back(kOriginalFov);
  dewarp_dock_->setSupportedTypes(types);
  dewarp_dock_->setCurrentType(kOriginalFov);
}

// Defined here, where the generated ui header is included, because destroying the unique_ptr in
// ui_ needs the complete type.
BatchExportDialog::~BatchExportDialog() = default;

// Maps a page to its widget in the stacked widget. A new page needs a case here and in setupPage
// and applyPage as well as a row in kBatchPages. A value outside the enum gives null.
QWidget* BatchExportDialog::pageWidget(BatchRecord page) const {
  switch (page) {
    case BatchRecord::PanoVideo: return ui_->videoStackedPage;
    case BatchRecord::PanoPhoto: return ui_->imageStackedPage;
    case BatchRecord::SingleLensVideo: return ui_->singleLensVideoPage;
    case BatchRecord::SingleLensPhoto: return ui_->singleLensPhotoPage;
    case BatchRecord::VR180Video: return ui_->vr180VideoPage;
    case BatchRecord::VR180Photo: return ui_->vr180PhotoPage;
    case BatchRecord::WideAngleVideo: return ui_->heronr_video_export_page;
    case BatchRecord::WideAnglePhoto: return ui_->heronr_photo_export_page;
    case BatchRecord::FarsightClip: return ui_->farsight_clips_page;
  }
  return nullptr;
}

// Runs once for each flagged page, from the constructor. The init functions make connections and
// add combo entries, so a second run would double both.
void BatchExportDialog::setupPage(BatchRecord page) {
  switch (page) {
    case BatchRecord::PanoVideo: return initPanoVideoPage();
    case BatchRecord::PanoPhoto: return initPanoPhotoPage();
    case BatchRecord::SingleLensVideo: return initSingleLensVideoPage();
    case BatchRecord::SingleLensPhoto: return initSingleLensPhotoPage();
    case BatchRecord::VR180Video: return initVR180VideoPage();
    case BatchRecord::VR180Photo: return initVR180PhotoPage();
    case BatchRecord::WideAngleVideo: return initWideAngleVideoPage();
    case BatchRecord::WideAnglePhoto: return initWideAnglePhotoPage();
    case BatchRecord::FarsightClip: return initFarsightClipsPage();
  }
}

// Returns true once the page's record is written. False means that the page refused its input, and
// OK then keeps the dialog open; a page without a case here would therefore block OK for good.
bool BatchExportDialog::applyPage(BatchRecord page) {
  switch (page) {
    case BatchRecord::PanoVideo: return applyPanoVideoPage();
    case BatchRecord::PanoPhoto: return applyPanoPhotoPage();
    case BatchRecord::SingleLensVideo: return applySingleLensVideoPage();
    case BatchRecord::SingleLensPhoto: return applySingleLensPhotoPage();
    case BatchRecord::VR180Video: return applyVR180VideoPage();
    case BatchRecord::VR180Photo: return applyVR180PhotoPage();
    case BatchRecord::WideAngleVideo: return applyWideAngleVideoPage();
    case BatchRecord::WideAnglePhoto: return applyWideAnglePhotoPage();
    case BatchRecord::FarsightClip: return applyFarsightClipsPage();
  }
  return false;
}

// ---- page switching and OK

void BatchExportDialog::onPageChanged(QListWidgetItem* item) {
  if (item == nullptr) return;
  // The bit stored on the item leads back to the table row; a bit that has no row leaves the shown
  // page alone.
  const BatchPageRow* row = batchPageRow(item->data(Qt::UserRole).toInt());
  // The auto-framing page is only ever built alone.
  if (row == nullptr || row->record == BatchRecord::FarsightClip) return;
  ui_->stackedWidget->setCurrentWidget(pageWidget(row->record));
}

void BatchExportDialog::onOkClicked() {
  // Pages are applied in table order and the first refusal ends the run with the dialog still
  // open. Records of earlier pages are already filled by then; the next OK goes through all pages
  // again and writes their values anew.
  for (const BatchPageRow& row : kBatchPages)
    if ((page_flags_ & row.bit) && !applyPage(row.record)) return;
  accept();
}

// ---- shared controls

void BatchExportDialog::setupDestination(FolderPurpose purpose, QLineEdit* edit, bool withValidator) {
  // The apply functions read the path back from this field when OK is pressed, so the field's text
  // is the only place where the dialog holds the destination.
  export_dialog::setupDestinationField(edit, purpose, withValidator);
}

// Expects a non-empty path; callers test for an empty one first, since that case has its own
// message. False means that the folder could not be provided, and the user has been given the text
// below.
bool BatchExportDialog::makeDestination(QLineEdit* edit) {
  return export_dialog::ensureDestinationFolder(
      this, edit->text(), tr("Failed to create destination folder,\nplease make sure you have right to access!"),
      QMessageBox::Warning);
}

// For an empty field it shows the message of the page's own table row and returns false without
// touching the disk. Some apply functions call it only in that case, to complain about the missing
// path first, and leave creating the folder until the resolution has passed too.
bool BatchExportDialog::checkDestination(QLineEdit* edit, BatchRecord page) {
  if (edit->text().isEmpty()) {
    for (const BatchPageRow& row : kBatchPages)
      if (row.record == page) export_dialog::warn(this, tr(row.emptyDestination));
    return false;
  }
  return makeDestination(edit);
}

// Copies the check states into the record at each click, so the apply functions do not handle
// these three flags. Until the first click the record keeps the values it was created with. The
// lambda holds the shared pointer, which keeps the record alive as long as the connection.
void BatchExportDialog::connectAiEffects(AiEffectFrame* frame, std::shared_ptr<BatchExportParamsBase> record) {
  frame->hideSuperNight();
  connect(frame, &AiEffectFrame::itemClicked, this, [frame, record] {
    record->enableDenoise = frame->isRemoveGrainChecked();
    record->enableHuelift = frame->isHueliftChecked();
    record->enableSuperNight = frame->isSuperNightChecked();
  });
}

// Hides the bitrate rows when the format goes from 0 or 1 to 2 (ProRes) and shows them again on
// the way back. For example 0 to 2 hides them and posts the toast, 2 to 1 shows them, and 0 to 1
// changes nothing but lastFormat. The caller passes its own page's member as lastFormat, so each
// page remembers its format separately.
void BatchExportDialog::applyEncoderChange(int newFormat, int& lastFormat, const BitrateRows& rows) {
  const bool plainBefore = lastFormat == 0 || lastFormat == 1;
  if (plainBefore && newFormat == 2) {
    for (QWidget* row : rows.rows) row->hide();
    postProResToast();
  } else if (lastFormat == 2 && (newFormat == 0 || newFormat == 1)) {
    for (QWidget* row : rows.rows) row->show();
  }
  // Stored on every path, including those that touch no row; otherwise the next change would be
  // compared with a stale format.
  lastFormat = newFormat;
}

// Only the preview is scaled to the side length; the record later receives the path, not this
// picture.
void BatchExportDialog::showLogo(QLabel* label, const QString& path) {
  label->setPixmap(QPixmap::fromImage(util::readLogoPicture(path, kLogoPreviewSide)));
}

// Ties the slider, its percentage text and the stored scale together. The settings hold a fraction
// and the slider whole percent: a stored 0.5 puts the slider at 50 and shows "50%", and moving it
// to 75 stores 0.75. The range starts at 1, so a stored 0 is shown as 1%.
void BatchExportDialog::setupLogoSlider(QSlider* slider, QLineEdit* field, bool video) {
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  field->setText(QString("%1%").arg(100));
  slider->setRange(1, 100);
  slider->setValue(static_cast<int>((video ? settings.batchVideoLogoSize() : settings.batchImageLogoSize()) * 100));
  field->setText(QString("%1%").arg(slider->value()));
  // Connected only after the initial setValue, so opening the dialog does not write the rounded
  // value back to the settings.
  connect(slider, &QSlider::valueChanged, this, [field, video](int value) {
    field->setText(QString("%1%").arg(value));
    WorkspaceSettings& s = WorkspaceSettings::instance();
    if (video)
      s.setBatchVideoLogoSize(value / 100.0f);
    else
      s.setBatchImageLogoSize(value / 100.0f);
  });
}

void BatchExportDialog::selectLogoImage(bool video) {
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  const QString path =
      QFileDialog::getOpenFileName(this, tr("Select Logo Image"), settings.lastVisitDir(), tr("Images (*.png *.jpg)"));
  // An empty path means that the file dialog was cancelled, and the current logo stays.
  if (path.isEmpty()) return;
  setLogoPath(video, path);
}

void BatchExportDialog::resetLogo(bool video) {
  setLogoPath(video, util::PathResolver::getDefaultLogoPath(WorkspaceSettings::instance().language()));
}

// Stores the path at once, so a changed logo stays in the settings even if the dialog is
// cancelled. The panoramic apply functions read it from there, which makes the settings the link
// between the preview and the record.
void BatchExportDialog::setLogoPath(bool video, const QString& path) {
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  if (video)
    settings.setBatchVideoLogoPath(path);
  else
    settings.setBatchImageLogoPath(path);
  showLogo(video ? ui_->videoLogoImage : ui_->imageLogoImage, path);
}

// Wires the logo controls of one panoramic page; video selects both the widgets and the settings
// they are bound to. The two pages share the code but no state.
void BatchExportDialog::setupLogo(bool video) {
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  QCheckBox* use = video ? ui_->useVideoWatermark : ui_->useImageWatermark;
  QPushButton* reset = video ? ui_->resetVideoLogo : ui_->resetImageLogo;
  QPushButton* change = video ? ui_->changeVideoLogo : ui_->changeImageLogo;
  QSlider* slider = video ? ui_->videoLogoSlider : ui_->imageLogoSlider;
  setupLogoSlider(slider, video ? ui_->videoLogoSize : ui_->imageLogoSize, video);
  use->setChecked(video ? settings.batchVideoLogoEnabled() : settings.batchImageLogoEnabled());
  showLogo(video ? ui_->videoLogoImage : ui_->imageLogoImage,
           video ? settings.batchVideoLogoPath() : settings.batchImageLogoPath());
  // Captures the widget pointers by value, because a copy of this lambda lives on in the toggled
  // connection after the function has returned.
  const auto enableLogo = [reset, change, slider](bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{reset, change, slider}) w->setEnabled(on);
  };
  // Called by hand because the toggled signal is connected further down. That order also keeps a
  // restored tick from raising the message box while the dialog is being built.
  enableLogo(use->isChecked());
  connect(reset, &QPushButton::clicked, this, [this, video] { resetLogo(video); });
  connect(change, &QPushButton::clicked, this, [this, video] { selectLogoImage(video); });
  connect(use, &QCheckBox::toggled, this, [this, video, enableLogo](bool on) {
    // Shown only when the photo logo is switched on, not when it is switched off and not for
    // videos.
    if (on && !video)
      CustomMessageBox::information(this, QCoreApplication::applicationName(),
                                    tr("Bottom logo will only apply on jpeg file. Raw file won't be affected!"),
                                    QMessageBox::Ok);
    WorkspaceSettings& s = WorkspaceSettings::instance();
    if (video)
      s.setBatchVideoLogoEnabled(on);
    else
      s.setBatchImageLogoEnabled(on);
    enableLogo(on);
  });
}

// The order of the two entries matters, because bitrateFactorOf goes by row and not by data.
// Signals are blocked since the first entry added to an empty combo moves its index from -1 to 0
// and would emit currentIndexChanged.
void BatchExportDialog::fillBitrateQualityCombo(QComboBox* combo) {
  const QSignalBlocker quiet(combo);
  combo->addItem(tr("High(Recommend)"), 0);
  combo->addItem(tr("Extremely High"), 1);
}

// Row 1, "Extremely High", gives 1.2; row 0 and an empty combo give 1.0.
float BatchExportDialog::bitrateFactorOf(const QComboBox* combo) { return combo->currentIndex() == 1 ? 1.2f : 1.0f; }

// The data values are the keys of kPanoramaSizes plus the custom one. Keep rows and values in
// step, since one page compares the row index with kCustomResolution.
void BatchExportDialog::fillResolutionCombo(QComboBox* combo) {
  const QSignalBlocker quiet(combo);
  combo->addItem(tr("Original Resolution"), 0);
  combo->addItem(tr("4K"), 1);
  combo->addItem(tr("3K"), 2);
  combo->addItem(tr("2K"), 3);
  combo->addItem(tr("Customize"), kCustomResolution);
}

// Turns a resolution key into a size. Key 1 gives 3840 x 1920; key 0 and unknown keys give 0 x 0
// and still succeed. False comes only from the custom key, when the editor rejects its input. The
// editor is touched for that key alone, so callers with a fixed key may pass null.
bool BatchExportDialog::resolutionOf(int data, resolution_editor::ResolutionEditor* editor, int& width, int& height) {
  if (data == kCustomResolution) {
    if (!editor->checkResolution()) return false;
    width = editor->width();
    height = editor->height();
    return true;
  }
  width = height = 0;
  for (const PanoramaSize& size : kPanoramaSizes)
    if (size.data == data) {
      width = size.width;
      height = size.height;
    }
  return true;
}

void BatchExportDialog::fillStereoLayouts(QComboBox* combo, bool horizontalOnly) {
  const QSignalBlocker quiet(combo);
  // The flag is inverted on the way: the helper is told whether to include the further layouts. A
  // QMap iterates in ascending key order, so the entries appear sorted by layout value, and that
  // value is stored as item data for the apply functions.
  const QMap<int, QString> names = util::Helpers::stereoLayoutNames(!horizontalOnly);
  for (auto it = names.cbegin(); it != names.cend(); ++it) combo->addItem(it.value(), it.key());
}

// Tests groups of layout bits, the first match winning. A layout of 4 or 8 gives 1:2, 16 or 32
// gives 1:1, and anything else, such as 0 or 1, gives 2:1. With bits of both groups set, as in 20,
// the result is 1:2.
std::pair<int, int> BatchExportDialog::stereoAspectOf(int layout) {
  if (layout & 0xC) return {1, 2};
  if (layout & 0x30) return {1, 1};
  return {2, 1};
}

// ---- Panoramic Videos

void BatchExportDialog::initPanoVideoPage() {
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  ui_->comboBox_ai_effects->hide();
  ui_->label_pano_ai_effects->hide();
  connectAiEffects(ui_->comboBox_ai_effects, params_->panoVideo());
  // The custom size editor is prepared for 2:1 but stays hidden until "Customize" is chosen.
  ui_->video_resolution->initialize(0, {2, 1}, QSize(0, 0), QSize(0, 0));
  ui_->video_resolution->hide();
  fillBitrateQualityCombo(ui_->pano_bitrate_base_combo);
  fillResolutionCombo(ui_->videoResCombobox);
  connect(ui_->videoResCombobox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
    ui_->video_resolution->setVisible(ui_->videoResCombobox->itemData(index).toInt() == kCustomResolution);
  });
  util::Helpers::fillEncoderComboBox(ui_->panoVideoEncodingCombo);
  // Connected after the combo has been filled, so the entries added above do not pass through
  // applyEncoderChange.
  connect(ui_->panoVideoEncodingCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
    applyEncoderChange(ui_->panoVideoEncodingCombo->itemData(index).toInt(), pano_video_format_,
                       {{ui_->pano_bitrate_desc_label, ui_->pano_bitrate_label, ui_->pano_bitrate_base_label,
                         ui_->pano_bitrate_base_combo}});
  });
  // The stored states are restored before the toggled signals are connected, so they are not
  // written back to the settings.
  ui_->videoLockDirection->setChecked(settings.batchVideoLockDirectionEnabled());
  ui_->useVideoStabilization->setChecked(settings.batchVideoStabEnabled());
  setupDestination(FolderPurpose::VideoExport, ui_->videoDestDir, true);
  setupLogo(true);
  connect(ui_->changeVideoDir, &QPushButton::clicked, this,
          [this] { export_dialog::chooseDestination(this, tr("Select Save Destination"), ui_->videoDestDir, FolderPurpose::VideoExport); });
  // Direction lock depends on stabilization: switching stabilization off clears, disables and
  // stores the lock as off. Switching it on again only makes the box available; the earlier tick
  // does not come back.
  connect(ui_->useVideoStabilization, &QCheckBox::toggled, this, [this](bool on) {
    WorkspaceSettings& s = WorkspaceSettings::instance();
    s.setBatchVideoStabEnabled(on);
    if (on) {
      ui_->videoLockDirection->setEnabled(true);
    } else {
      ui_->videoLockDirection->setChecked(false);
      ui_->videoLockDirection->setEnabled(false);
      s.setBatchVideoLockDirectionEnabled(false);
    }
  });
  connect(ui_->videoLockDirection, &QCheckBox::toggled, this,
          [](bool on) { WorkspaceSettings::instance().setBatchVideoLockDirectionEnabled(on); });
}

bool BatchExportDialog::applyPanoVideoPage() {
  int width = 0;
  int height = 0;
  // All checks come before the first write to the record, so a refused page leaves it as it was.
  // The resolution goes first because checkDestination may create a folder, which should not
  // happen for a size that is then rejected.
  if (!resolutionOf(ui_->videoResCombobox->currentData().toInt(), ui_->video_resolution, width, height)) return false;
  if (!checkDestination(ui_->videoDestDir, BatchRecord::PanoVideo)) return false;
  PanoVideoExportParams& r = *params_->panoVideo();
  r.width = width;
  r.height = height;
  r.stabilization = ui_->useVideoStabilization->isChecked();
  r.directionalLock = ui_->videoLockDirection->isChecked();
  r.logoEnabled = ui_->useVideoWatermark->isChecked();
  r.encodingFormat = ui_->panoVideoEncodingCombo->currentData().toInt();
  r.bitrateFactor = bitrateFactorOf(ui_->pano_bitrate_base_combo);
  r.outputDir = ui_->videoDestDir->text();
  // Taken from the settings, where setLogoPath keeps it, and filled in even when the logo is
  // switched off; logoEnabled tells the two cases apart.
  r.logoPath = WorkspaceSettings::instance().batchVideoLogoPath();
  return true;
}

// ---- Panoramic Photos

void BatchExportDialog::initPanoPhotoPage() {
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  ui_->image_resolution->initialize(1, {2, 1}, QSize(0, 0), QSize(0, 0));
  ui_->image_resolution->hide();
  setupDestination(FolderPurpose::PhotoExport, ui_->imageDestDir, true);
  ui_->useImageStabilization->setChecked(settings.batchImageStabEnabled());
  // The option is offered only when the flags say so. page_flags_ carries such option bits next to
  // the page bits.
  ui_->panoExportMultipleExposures->setVisible(page_flags_ & BatchExportPages::PanoPhotoMultiExposure);
  ui_->panoExportMultipleExposures->setChecked(false);
  // A button group is exclusive by default, so at most one of the five sizes is checked, whatever
  // their parent widgets are.
  pano_photo_res_group_ = new QButtonGroup(this);
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{ui_->radioButton2k, ui_->radioButton3k,
                                                                   ui_->radioButton4k, ui_->radioButtonOriginal,
                                                                   ui_->radioButtonCustom})
    pano_photo_res_group_->addButton(b);
  connect(pano_photo_res_group_, qOverload<QAbstractButton*>(&QButtonGroup::buttonClicked), this,
          &BatchExportDialog::onPanoPhotoResChanged);
  setupLogo(false);
  connect(ui_->useImageStabilization, &QCheckBox::toggled, this,
          [](bool on) { WorkspaceSettings::instance().setBatchImageStabEnabled(on); });
  connect(ui_->changeImageDir, &QPushButton::clicked, this,
          [this] { export_dialog::chooseDestination(this, tr("Select Save Destination"), ui_->imageDestDir, FolderPurpose::PhotoExport); });
}

void BatchExportDialog::onPanoPhotoResChanged(QAbstractButton*) {
  // Asks the group instead of using the signal's argument; the group has already updated its
  // checked button when buttonClicked arrives.
  ui_->image_resolution->setVisible(pano_photo_res_group_->checkedButton() == ui_->radioButtonCustom);
}

bool BatchExportDialog::applyPanoPhotoPage() {
  // With an empty path checkDestination always returns false, so this only shows the warning,
  // ahead of any complaint about the size.
  if (ui_->imageDestDir->text().isEmpty()) return checkDestination(ui_->imageDestDir, BatchRecord::PanoPhoto);
  int width = 0;
  int height = 0;
  const QAbstractButton* checked = pano_photo_res_group_->checkedButton();
  if (checked == ui_->radioButtonCustom) {
    if (!resolutionOf(kCustomResolution, ui_->image_resolution, width, height)) return false;
  } else {
    // Translates the checked button to a key of kPanoramaSizes: the 3K button gives 2 and so 2880
    // x 1440. The original button, or none at all, gives 0 and so 0 x 0. The key is never the
    // custom one here, so the null editor is not used.
    resolutionOf(checked == ui_->radioButton2k ? 3 : checked == ui_->radioButton3k ? 2 : checked == ui_->radioButton4k ? 1 : 0,
                 nullptr, width, height);
  }
  // Creates the folder only now that the path and the size have both passed.
  if (!makeDestination(ui_->imageDestDir)) return false;
  PanoPhotoExportParams& r = *params_->panoPhoto();
  r.width = width;
  r.height = height;
  r.stabilization = ui_->useImageStabilization->isChecked();
  r.logoEnabled = ui_->useImageWatermark->isChecked();
  r.outputDir = ui_->imageDestDir->text();
  r.logoPath = WorkspaceSettings::instance().batchImageLogoPath();
  if ((page_flags_ & BatchExportPages::PanoPhotoMultiExposure) && ui_->panoExportMultipleExposures->isChecked())
    r.allExposures = true;
  return true;
}

// ---- VR180 Videos

void BatchExportDialog::initVR180VideoPage() {
  connectAiEffects(ui_->comboBox_vr_ai_effects, params_->vr180Video());
  ui_->video180_resolution->initialize(0, stereoAspectOf(ui_->VR180VideoProjectionCombo->currentData().toInt()),
                                       QSize(0, 0), QSize(0, 0));
  // The custom size depends on the aspect of the stereo layout, so on a new layout the old input
  // is cleared and the editor is set up again with the new ratio.
  connect(ui_->VR180VideoProjectionCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
    ui_->video180_resolution->clearResolution();
    ui_->video180_resolution->initialize(
        0, stereoAspectOf(ui_->VR180VideoProjectionCombo->itemData(index).toInt()), QSize(0, 0), QSize(0, 0));
  });
  fillResolutionCombo(ui_->VR180VideoResCombo);
  ui_->video180_resolution->hide();
  // Compares the row index and not the item data, which agrees only while the "Customize" entry
  // sits in row 4.
  connect(ui_->VR180VideoResCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this](int index) { ui_->video180_resolution->setVisible(index == kCustomResolution); });
  fillBitrateQualityCombo(ui_->vr180_bitrate_base_combo);
  util::Helpers::fillEncoderComboBox(ui_->VR180VideoEncodingCombo);
  connect(ui_->VR180VideoEncodingCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
    applyEncoderChange(ui_->VR180VideoEncodingCombo->itemData(index).toInt(), vr180_video_format_,
                       {{ui_->vr180_bitrate_desc_label, ui_->vr180_bitrate_label, ui_->vr180_bitrate_base_label,
                         ui_->vr180_bitrate_base_combo}});
  });
  fillStereoLayouts(ui_->VR180VideoProjectionCombo, false);
  ui_->VR180VideoProjectionCombo->setCurrentIndex(0);
  // Both boxes start ticked each time the dialog opens; unlike the panoramic video page, this one
  // neither reads nor writes stored choices for them.
  ui_->VR180VideoStabCheck->setChecked(true);
  ui_->VR180VideoLockDirectionCheck->setChecked(true);
  // As on the panoramic page, the lock cannot stay ticked without stabilization, so it is cleared
  // and disabled together with it.
  connect(ui_->VR180VideoStabCheck, &QCheckBox::toggled, this, [this](bool on) {
    if (!on) ui_->VR180VideoLockDirectionCheck->setChecked(false);
    ui_->VR180VideoLockDirectionCheck->setEnabled(on);
  });
  setupDestination(FolderPurpose::VideoExport, ui_->VR180VideoDestination, false);
  connect(ui_->VR180VideoBrowse, &QPushButton::clicked, this, [this] {
    export_dialog::chooseDestination(this, tr("Select Save Destination"), ui_->VR180VideoDestination, FolderPurpose::VideoExport);
  });
}

bool BatchExportDialog::applyVR180VideoPage() {
  int width = 0;
  int height = 0;
  if (!resolutionOf(ui_->VR180VideoResCombo->currentData().toInt(), ui_->video180_resolution, width, height))
    return false;
  if (!checkDestination(ui_->VR180VideoDestination, BatchRecord::VR180Video)) return false;
  VR180VideoExportParams& r = *params_->vr180Video();
  r.width = width;
  r.height = height;
  // Logo controls are set up only for the two panoramic pages, so the record states explicitly
  // that there is no logo.
  r.logoEnabled = false;
  r.stabilization = ui_->VR180VideoStabCheck->isChecked();
  r.directionalLock = ui_->VR180VideoLockDirectionCheck->isChecked();
  r.outputDir = ui_->VR180VideoDestination->text();
  r.bitrateFactor = bitrateFactorOf(ui_->vr180_bitrate_base_combo);
  r.encodingFormat = ui_->VR180VideoEncodingCombo->currentData().toInt();
  r.stereoLayout = ui_->VR180VideoProjectionCombo->currentData().toInt();
  return true;
}

// ---- VR180 Photos

void BatchExportDialog::initVR180PhotoPage() {
  ui_->photo180_resolution->initialize(1, stereoAspectOf(ui_->VR180PhotoProjectionCombo->currentData().toInt()),
                                       QSize(0, 0), QSize(0, 0));
  connect(ui_->VR180PhotoProjectionCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
    ui_->photo180_resolution->clearResolution();
    ui_->photo180_resolution->initialize(
        1, stereoAspectOf(ui_->VR180PhotoProjectionCombo->itemData(index).toInt()), QSize(0, 0), QSize(0, 0));
  });
  vr180_photo_res_group_ = new QButtonGroup(this);
  vr180_photo_res_group_->setObjectName("vr180_photo_resolution_group");
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{ui_->originalVR180Res, ui_->VR180Photo4KRes,
                                                                   ui_->VR180Photo3KRes, ui_->VR180Photo2KRes,
                                                                   ui_->customVR180PhotoRes})
    vr180_photo_res_group_->addButton(b);
  ui_->photo180_resolution->hide();
  connect(vr180_photo_res_group_, qOverload<QAbstractButton*>(&QButtonGroup::buttonClicked), this,
          &BatchExportDialog::onVR180PhotoResChanged);
  // The DNG flag limits the list to the horizontal layouts. It applies to the whole batch, because
  // all files share this one combo.
  fillStereoLayouts(ui_->VR180PhotoProjectionCombo, page_flags_ & BatchExportPages::VR180Dng);
  ui_->HDRGroup->setVisible(page_flags_ & BatchExportPages::VR180PhotoMultiExposure);
  setupDestination(FolderPurpose::PhotoExport, ui_->VR180PhotoDestination, false);
  connect(ui_->VR180PhotoBrowse, &QPushButton::clicked, this, [this] {
    export_dialog::chooseDestination(this, tr("Select Save Destination"), ui_->VR180PhotoDestination, FolderPurpose::PhotoExport);
  });
}

void BatchExportDialog::onVR180PhotoResChanged(QAbstractButton*) {
  ui_->photo180_resolution->setVisible(vr180_photo_res_group_->checkedButton() == ui_->customVR180PhotoRes);
}

bool BatchExportDialog::applyVR180PhotoPage() {
  if (ui_->VR180PhotoDestination->text().isEmpty())
    return checkDestination(ui_->VR180PhotoDestination, BatchRecord::VR180Photo);
  int width = 0;
  int height = 0;
  const QAbstractButton* checked = vr180_photo_res_group_->checkedButton();
  if (checked == ui_->customVR180PhotoRes) {
    if (!resolutionOf(kCustomResolution, ui_->photo180_resolution, width, height)) return false;
  } else {
    // Same translation as on the panoramic photo page: 2K is key 3, 3K is 2, 4K is 1, and the
    // original size or no checked button is 0.
    resolutionOf(checked == ui_->VR180Photo2KRes   ? 3
                 : checked == ui_->VR180Photo3KRes ? 2
                 : checked == ui_->VR180Photo4KRes ? 1
                                                   : 0,
                 nullptr, width, height);
  }
  if (!makeDestination(ui_->VR180PhotoDestination)) return false;
  VR180PhotoExportParams& r = *params_->vr180Photo();
  r.width = width;
  r.height = height;
  r.logoEnabled = false;
  r.outputDir = ui_->VR180PhotoDestination->text();
  // The option bit is tested along with the box, because without the bit the group holding the box
  // is hidden and the user has no say over its state.
  if ((page_flags_ & BatchExportPages::VR180PhotoMultiExposure) && ui_->VR180ExportMultipleExposures->isChecked())
    r.allExposures = true;
  r.stereoLayout = ui_->VR180PhotoProjectionCombo->currentData().toInt();
  return true;
}

// ---- Single Lens Videos and Photos

void BatchExportDialog::applySingleLensRatio(int combination, bool video) {
  // The member remembers the current combination for this medium, and the apply function later
  // reads the aspect and view from it. Choosing the same combination again returns early, which
  // keeps a size already typed into the editor.
  int& field = video ? single_lens_video_ratio_ : single_lens_photo_ratio_;
  if (combination == field) return;
  field = combination;
  int aspectType = 0;
  int viewKind = 0;
  aspectRatioSettingOf(combination, aspectType, viewKind);
  const auto [w, h] = getAspectRatioResolution(&orxrender::kQuillCamera, aspectType, video, false);
  // The casts bring both forms to their common base; the conditional operator cannot find a shared
  // type for two unrelated derived pointers by itself.
  SingleLensExportForm* form = video ? static_cast<SingleLensExportForm*>(ui_->quill_video_export_settings)
                                     : static_cast<SingleLensExportForm*>(ui_->quill_photo_export_settings);
  form->resolutionEditor()->initialize(video ? 2 : 3, aspectRatioOf(aspectType), QSize(w, h), QSize(w, h));
}

void BatchExportDialog::onSingleLensVideoRatioChanged(int combination) { applySingleLensRatio(combination, true); }
void BatchExportDialog::onSingleLensPhotoRatioChanged(int combination) { applySingleLensRatio(combination, false); }

void BatchExportDialog::InitQuillVideoAiEffects() {
  connectAiEffects(ui_->quill_video_export_settings->aiEffectFrame(), params_->singleLensVideo());
}

void BatchExportDialog::initSingleLensVideoPage() {
  SingleLensVideoExportSettings* form = ui_->quill_video_export_settings;
  connectAiEffects(form->aiEffectFrame(), params_->singleLensVideo());
  // Kept in a local so the toggled lambda below can capture it by value and enable the type
  // container only when the choice was shown in the first place.
  const bool stabTypes = page_flags_ & BatchExportPages::QuillStabTypeChoice;
  if (stabTypes) form->showStabilizationTypes();
  form->hideSourceResolution();
  {
    // The first added entry would otherwise emit currentIndexChanged. The item data is the
    // combination number that applySingleLensRatio expects.
    const QSignalBlocker quiet(form->aspectRatioCombo());
    const QMap<int, QString> names = aspectRatioNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) form->aspectRatioCombo()->addItem(it.value(), it.key());
  }
  fillBitrateQualityCombo(form->bitrateQualityCombo());
  util::Helpers::fillEncoderComboBox(form->encodingCombo());
  connect(form->encodingCombo(), qOverload<int>(&QComboBox::currentIndexChanged), this,
          &BatchExportDialog::OnSingleLensVideoEncodingFormatChanged);
  // Combination 0 is paired with the 16:9 size below. The two have to agree, since
  // applySingleLensRatio skips a combination equal to the stored one and would leave the editor at
  // a different size.
  single_lens_video_ratio_ = 0;
  form->resolutionEditor()->initialize(2, {16, 9}, QSize(1920, 1080), QSize(1920, 1080));
  setupDestination(FolderPurpose::VideoExport, form->destinationEdit(), false);
  form->stabilizationCheck()->setChecked(true);
  connect(form->browseButton(), &QPushButton::clicked, this, [this, form] {
    export_dialog::chooseDestination(this, tr("Select Save Destination"), form->destinationEdit(), FolderPurpose::VideoExport);
  });
  connect(form->aspectRatioCombo(), qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this, form](int index) { applySingleLensRatio(form->aspectRatioCombo()->itemData(index).toInt(), true); });
  connect(form->stabilizationCheck(), &QCheckBox::toggled, this, [form, stabTypes](bool on) {
    if (stabTypes) form->stabilizationTypeContainer()->setEnabled(on);
  });
}

void BatchExportDialog::OnSingleLensVideoEncodingFormatChanged(int index) {
  SingleLensVideoExportSettings* form = ui_->quill_video_export_settings;
  applyEncoderChange(form->encodingCombo()->itemData(index).toInt(), single_lens_video_format_,
                     {{form->bitrateTitleLabel(), form->bitrateLabel(), form->bitrateQualityLabel(),
                       form->bitrateQualityCombo()}});
}

bool BatchExportDialog::applySingleLensVideoPage() {
  SingleLensVideoExportSettings* form = ui_->quill_video_export_settings;
  // The order is empty path, then size, then folder, so the user hears about a missing destination
  // first and no folder is created for a rejected size.
  if (form->destinationEdit()->text().isEmpty())
    return checkDestination(form->destinationEdit(), BatchRecord::SingleLensVideo);
  if (!form->resolutionEditor()->checkResolution()) return false;
  if (!makeDestination(form->destinationEdit())) return false;
  SingleLensVideoExportParams& r = *params_->singleLensVideo();
  r.stabilization = form->stabilizationCheck()->isChecked();
  r.width = form->resolutionEditor()->width();
  r.height = form->resolutionEditor()->height();
  r.outputDir = form->destinationEdit()->text();
  r.bitrateFactor = bitrateFactorOf(form->bitrateQualityCombo());
  r.encodingFormat = form->encodingCombo()->currentData().toInt();
  // Splits the remembered combination into the record's two fields. It comes from the member and
  // not the combo, so it always belongs to the ratio the editor was last set up with.
  aspectRatioSettingOf(single_lens_video_ratio_, r.aspectType, r.viewKind);
  if (form->fpvTypeButton()->isChecked()) r.fpvStabilization = true;
  return true;
}

void BatchExportDialog::initSingleLensPhotoPage() {
  SingleLensPhotoExportSettings* form = ui_->quill_photo_export_settings;
  {
    const QSignalBlocker quiet(form->aspectRatioCombo());
    const QMap<int, QString> names = aspectRatioNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) form->aspectRatioCombo()->addItem(it.value(), it.key());
  }
  form->aspectRatioCombo()->setFixedHeight(24);
  // The same pairing as on the video page, with a larger start size of 2560 x 1440 for photos.
  single_lens_photo_ratio_ = 0;
  form->hideSourceResolution();
  form->allExposuresCheck()->hide();
  form->resolutionEditor()->initialize(3, {16, 9}, QSize(2560, 1440), QSize(2560, 1440));
  setupDestination(FolderPurpose::PhotoExport, form->destinationEdit(), false);
  form->stabilizationCheck()->setChecked(true);
  connect(form->browseButton(), &QPushButton::clicked, this, [this, form] {
    export_dialog::chooseDestination(this, tr("Select Save Destination"), form->destinationEdit(), FolderPurpose::PhotoExport);
  });
  connect(form->aspectRatioCombo(), qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this, form](int index) { applySingleLensRatio(form->aspectRatioCombo()->itemData(index).toInt(), false); });
}

bool BatchExportDialog::applySingleLensPhotoPage() {
  SingleLensPhotoExportSettings* form = ui_->quill_photo_export_settings;
  // Here the size is checked before the path, the reverse of the single lens video page; if both
  // are wrong, the size is handled first.
  if (!form->resolutionEditor()->checkResolution()) return false;
  if (!checkDestination(form->destinationEdit(), BatchRecord::SingleLensPhoto)) return false;
  SingleLensPhotoExportParams& r = *params_->singleLensPhoto();
  r.stabilization = form->stabilizationCheck()->isChecked();
  r.width = form->resolutionEditor()->width();
  r.height = form->resolutionEditor()->height();
  r.outputDir = form->destinationEdit()->text();
  aspectRatioSettingOf(single_lens_photo_ratio_, r.aspectType, r.viewKind);
  return true;
}

// ---- Wide angle Videos and Photos

void BatchExportDialog::initWideAngleVideoPage() {
  SingleLensVideoExportSettings* form = ui_->heronr_video_export_settings;
  connectAiEffects(form->aiEffectFrame(), params_->wideAngleVideo());
  // This page works with the source resolution and has no ratio to pick, so no ratio handler is
  // connected and the record's aspect and view fields are not written on OK.
  form->hideAspectRatioRow();
  form->useSourceResolution();
  fillBitrateQualityCombo(form->bitrateQualityCombo());
  util::Helpers::fillEncoderComboBox(form->encodingCombo());
  connect(form->encodingCombo(), qOverload<int>(&QComboBox::currentIndexChanged), this,
          &BatchExportDialog::OnWideAngleVideoEncodingFormatChanged);
  setupDestination(FolderPurpose::VideoExport, form->destinationEdit(), false);
  form->stabilizationCheck()->setChecked(true);
  connect(form->browseButton(), &QPushButton::clicked, this, [this, form] {
    export_dialog::chooseDestination(this, tr("Select Save Destination"), form->destinationEdit(), FolderPurpose::VideoExport);
  });
}

void BatchExportDialog::OnWideAngleVideoEncodingFormatChanged(int index) {
  SingleLensVideoExportSettings* form = ui_->heronr_video_export_settings;
  const int format = form->encodingCombo()->itemData(index).toInt();
  // Unlike applyEncoderChange, this sets the visibility on every change: the rows are hidden for a
  // step from 0 or 1 to 2 and shown for any other. From 0 to 2 hides them and posts the toast, 2
  // to 0 shows them, and 0 to 1 shows rows that are already visible.
  const bool hide = (wide_angle_video_format_ == 0 || wide_angle_video_format_ == 1) && format == 2;
  for (QWidget* row : std::initializer_list<QWidget*>{form->bitrateTitleLabel(), form->bitrateLabel(),
                                                     form->bitrateQualityLabel(), form->bitrateQualityCombo()})
    row->setVisible(!hide);
  if (hide) postProResToast();
  wide_angle_video_format_ = format;
}

void BatchExportDialog::OnDewarpTypeChanged(int) {}

bool BatchExportDialog::applyWideAngleVideoPage() {
  SingleLensVideoExportSettings* form = ui_->heronr_video_export_settings;
  if (!checkDestination(form->destinationEdit(), BatchRecord::WideAngleVideo)) return false;
  SingleLensVideoExportParams& r = *params_->wideAngleVideo();
  r.stabilization = form->stabilizationCheck()->isChecked();
  r.width = form->resolutionEditor()->width();
  r.height = form->resolutionEditor()->height();
  r.outputDir = form->destinationEdit()->text();
  r.bitrateFactor = bitrateFactorOf(form->bitrateQualityCombo());
  r.encodingFormat = form->encodingCombo()->currentData().toInt();
  // Read at OK time from the dock, which the file-based constructor has set to kOriginalFov, so
  // that value is used unless the user picked another.
  r.dewarpType = dewarp_dock_->currentType();
  return true;
}

void BatchExportDialog::initWideAnglePhotoPage() {
  SingleLensPhotoExportSettings* form = ui_->heronr_photo_export_settings;
  form->hideAspectRatioRow();
  form->useSourceResolution();
  {
    const QSignalBlocker quiet(form->aspectRatioCombo());
    const QMap<int, QString> names = aspectRatioNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) form->aspectRatioCombo()->addItem(it.value(), it.key());
  }
  form->aspectRatioCombo()->setFixedHeight(24);
  // Multiple exposures are offered only when the flags allow it, and the apply function tests the
  // same bit before it reads the box.
  form->allExposuresCheck()->setVisible(page_flags_ & BatchExportPages::WidePhotoMultiExposure);
  setupDestination(FolderPurpose::PhotoExport, form->destinationEdit(), false);
  form->stabilizationCheck()->setChecked(true);
  connect(form->browseButton(), &QPushButton::clicked, this, [this, form] {
    export_dialog::chooseDestination(this, tr("Select Save Destination"), form->destinationEdit(), FolderPurpose::PhotoExport);
  });
}

bool BatchExportDialog::applyWideAnglePhotoPage() {
  SingleLensPhotoExportSettings* form = ui_->heronr_photo_export_settings;
  if (!checkDestination(form->destinationEdit(), BatchRecord::WideAnglePhoto)) return false;
  SingleLensPhotoExportParams& r = *params_->wideAnglePhoto();
  r.stabilization = form->stabilizationCheck()->isChecked();
  r.width = form->resolutionEditor()->width();
  r.height = form->resolutionEditor()->height();
  r.outputDir = form->destinationEdit()->text();
  if ((page_flags_ & BatchExportPages::WidePhotoMultiExposure) && form->allExposuresCheck()->isChecked())
    r.allExposures = true;
  return true;
}

// ---- Auto Framing Clips

void BatchExportDialog::initFarsightClipsPage() {
  connectAiEffects(ui_->comboBox_farsight_ai_effects, params_->farsightClip());
  const AtelierApplication* app = AtelierApplication::instance();
  // The application, its current project and that project's settings may each be missing; the page
  // then falls back to aspect type 7. The shared pointer keeps the project alive while it is being
  // read.
  const std::shared_ptr<ProjectSettings> project = app ? app->currentProjectSettings() : nullptr;
  const int t = project && project->farsightSettings() ? project->farsightSettings()->aspectType() : 7;
  // The start size follows from the aspect type alone, with no camera passed, in contrast to the
  // single lens pages. It is read once here, so a later change in the project does not reach an
  // open dialog.
  const auto [w, h] = getAspectRatioResolution(nullptr, t, true, false);
  ui_->farsightClipResolutionEditor->initialize(0, aspectRatioOf(t), QSize(w, h), QSize(w, h));
  setupDestination(FolderPurpose::VideoExport, ui_->farsightSaveDestination, false);
  fillBitrateQualityCombo(ui_->farsight_bitrate_base_combo);
  util::Helpers::fillEncoderComboBox(ui_->farsightEncodingCombo);
  connect(ui_->farsightEncodingCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
    applyEncoderChange(ui_->farsightEncodingCombo->itemData(index).toInt(), farsight_clip_format_,
                       {{ui_->farsight_bitrate_desc_label, ui_->farsight_bitrate_label,
                         ui_->farsight_bitrate_base_label, ui_->farsight_bitrate_base_combo}});
  });
  connect(ui_->changeFarsightDestination, &QPushButton::clicked, this, [this] {
    export_dialog::chooseDestination(this, tr("Select Save Destination"), ui_->farsightSaveDestination, FolderPurpose::VideoExport);
  });
}

bool BatchExportDialog::applyFarsightClipsPage() {
  // The same order as for single lens videos: missing path, size, then creating the folder.
  if (ui_->farsightSaveDestination->text().isEmpty())
    return checkDestination(ui_->farsightSaveDestination, BatchRecord::FarsightClip);
  if (!ui_->farsightClipResolutionEditor->checkResolution()) return false;
  if (!makeDestination(ui_->farsightSaveDestination)) return false;
  FarsightClipExportParams& r = *params_->farsightClip();
  r.width = ui_->farsightClipResolutionEditor->width();
  r.height = ui_->farsightClipResolutionEditor->height();
  r.encodingFormat = ui_->farsightEncodingCombo->currentData().toInt();
  r.bitrateFactor = bitrateFactorOf(ui_->farsight_bitrate_base_combo);
  // The folder followed by one separator: a typed one is not doubled.
  const QString folder = ui_->farsightSaveDestination->text();
  // "/out" becomes "/out/" and "/out/" stays as it is. The extra test for '/' matters on Windows,
  // where the separator is a backslash but a path may also end in a forward slash. The other pages
  // store their folder text unchanged, so only this record is sure to end in a separator.
  r.outputDir = folder.endsWith(QDir::separator()) || folder.endsWith('/') ? folder : folder + QDir::separator();
  return true;
}

}  // namespace atelier
