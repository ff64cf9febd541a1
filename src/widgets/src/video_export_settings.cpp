/*
 * Gathers the settings of one video export into a PersistentExportParam and accepts once they
 * pass. The constructor derives the duration, aspect type, size, bit rate and file name from the
 * footage's metadata and project, in an order where each step reads what earlier ones stored.
 * Afterwards the slots keep the fields in step: a new format changes the bit rate, the size and
 * the extension, and a new size or bit rate refreshes the expected file size. OnOkClicked checks
 * everything, asks its questions, and only then writes the user's choices into the record.
 */
#include "widgets/video_export_settings.h"

#include <QFileInfo>
#include <QMap>
#include <algorithm>
#include <cmath>

#include "Base/CorvanaCamera.h"
#include "app/atelier_application.h"
#include "exporter/Exporter.h"
#include "exporter/util/VideoWriter.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/farsight_settings.h"
#include "models/footage_type.h"
#include "models/persistent_export_param.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/stitching_prefs.h"
#include "models/timeline_settings.h"
#include "models/workspace_settings.h"
#include "ui_video_export_settings.h"
#include "utilities/helpers.h"
#include "utilities/path_resolver.h"
#include "utilities/presets.h"
#include "utilities/validators.h"
#include "widgets/export_dialog_support.h"

namespace atelier {
namespace {

// Megabits per second. The slider takes these as its range, and setBitRate holds every proposal
// within them.
constexpr int kMinBitrate = 4;
constexpr int kMaxBitrate = 200;

// Without an application object the answer is false, so the dialog then treats footage as outside
// this mode.
bool isWideroamMode() {
  const AtelierApplication* app = AtelierApplication::instance();
  return app != nullptr && app->previewerMode() == 1;
}

std::shared_ptr<ProjectSettings> currentProject() {
  const AtelierApplication* app = AtelierApplication::instance();
  return app ? app->currentProjectSettings() : nullptr;
}

// Format 2 alone is written as .mov; any other number gives .mp4.
QString extensionOf(int format) { return format == 2 ? ".mov" : ".mp4"; }

// The export's sound: AAC at 128 kb/s.
constexpr int64_t kSoundBitrate = 128000;
// The encoder's rate buffer, milliseconds of the bit rate: on hard pictures
// (grain, noise) it writes up to that much more than the rate times the
// length.
constexpr int64_t kRateBufferMs = 1000;

// The most an export at this bit rate writes for the duration, bytes: the
// picture at the rate with its buffer (and the export's own margin), and
// the sound.
double expectedBytes(int mbps, double seconds) {
  // For 10 seconds at 100 Mbps the picture is counted over 11000 ms at 100000000 bits per second,
  // the sound over 10000 ms. The extra second is the rate buffer, so even a duration of 0 gives a
  // picture estimate for one second.
  const auto ms = static_cast<int64_t>(std::llround(seconds * 1000.0));
  return static_cast<double>(cor::Exporter::EstimatedVideoBytes(ms + kRateBufferMs, int64_t(mbps) * 1000000) +
                             cor::Exporter::EstimatedAudioBytes(ms, kSoundBitrate));
}

}  // namespace

// The order is binding. The record's wideroamMode is read by setupAiEffects and computeAspectType,
// its aspectType by defaultResolution, and initBitRate reads the size that the resolution editor
// was just given. Signals are connected after the initial values are in place.
VideoExportSettings::VideoExportSettings(const PreviewFilePath& source, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::exportVideo>()), source_(source) {
  ui_->setupUi(this);
  setWindowTitle(tr("Video Export Settings"));

  WorkspaceSettings& settings = WorkspaceSettings::instance();
  record_ = std::make_shared<PersistentExportParam>(source_, settings.defaultLogoEnabled(), settings.selectLogoPath(),
                                                    settings.defaultLogoSize());
  record_->logoLocation = settings.defaultLogoLocation();
  record_->wideroamMode = isWideroamMode();
  record_->videoOutput = true;

  metadata_ = MetadataCache::instance().getMetadata(record_->filePath, true);

  computeDuration();
  setupAiEffects();

  aspect_type_ = computeAspectType();
  record_->aspectType = aspect_type_;

  // The type list is filled further down, so exportType() answers 0 during this call.
  const QSize size = defaultResolution(usesVideoSizeClass());
  ui_->resolution_editor->initialize(editorMode(), aspectRatioOf(aspect_type_), size, nativeSize());

  initBitRate();
  fillExportTypes();

  // Filled before the connection, so adding the formats does not run OnEncodingFormatChanged.
  util::Helpers::fillEncoderComboBox(ui_->encodingFormatCombo);
  connect(ui_->encodingFormatCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &VideoExportSettings::OnEncodingFormatChanged);

  // The folder has to be in its field before initFileName, whose proposed name is made for that
  // folder.
  export_dialog::setupDestinationField(ui_->filePath, FolderPurpose::VideoExport);
  connect(ui_->changeVideoDirectory, &QPushButton::clicked, this, &VideoExportSettings::OnChangeDirectory);
  ui_->fileName->setAttribute(Qt::WA_MacShowFocusRect, false);

  initFileName();

  ui_->videoOkButton->setDefault(true);
  connect(ui_->videoOkButton, &QPushButton::clicked, this, &VideoExportSettings::OnOkClicked);
  connect(ui_->videoCancelButton, &QPushButton::clicked, this, &VideoExportSettings::OnCancelClicked);

  // Footage that states no camera type is exported at the proposed size: the editor shows it but
  // takes no input.
  if (!metadata_ || !metadata_->HasCameraType()) ui_->resolution_editor->setEnabled(false);
  connect(ui_->resolution_editor, &resolution_editor::ResolutionEditor::ValueChanged, this,
          &VideoExportSettings::OnResolutionChanged);
}

VideoExportSettings::~VideoExportSettings() = default;

// ---- footage facts

bool VideoExportSettings::isFarsightClip() const { return source_.type == PreviewKind::kFarsightClip; }

// The 4 for missing metadata matches none of the codes 0 to 3 that the methods here compare with.
int VideoExportSettings::mediaTypeCode() const { return metadata_ ? metadata_->SourceKind() : 4; }

// Returns 0x0 without metadata, so whoever divides by a side must test it first.
QSize VideoExportSettings::nativeSize() const {
  if (!metadata_) return {0, 0};
  // The footage's size, or the nearest one the encoder takes.
  const DisplaySize size = metadata_->GetDisplaySize();
  const auto [width, height] = cor::EncodableFrameSize(size.width, size.height);
  return {width, height};
}

std::shared_ptr<ProjectSettings> VideoExportSettings::footageProject() const {
  return export_dialog::footageProject(metadata_, record_->filePath);
}

// The number is the index of a rule in the resolution editor's model, which decides the limits and
// divisors of a size.
int VideoExportSettings::editorMode() const {
  return metadata_ && metadata_->GetCamera() == &orxrender::kQuillCamera ? 2 : 0;
}

// Returns 0 while the list is empty or nothing is chosen. For an auto-framing clip the Video entry
// comes back as AutoFramingClip, so code asking "is it a video" must test both or test against
// ImageSequence.
int VideoExportSettings::exportType() const {
  if (ui_->exportTypeList->count() == 0 || ui_->exportTypeList->currentIndex() < 0) return 0;
  const int kind = ui_->exportTypeList->currentData().toInt();
  return kind == PersistentExportParam::Video && isFarsightClip() ? PersistentExportParam::AutoFramingClip : kind;
}

// The first matching case wins, so the order of the tests is part of the rule. It reads
// record_->wideroamMode, which has to be set before. Whatever no case or project setting decides
// gets type 3.
int VideoExportSettings::computeAspectType() const {
  const int m = mediaTypeCode();
  const std::shared_ptr<ProjectSettings> project = footageProject();
  const int p = export_dialog::projectionOf(project);
  const bool bulletTime = metadata_ && metadata_->IsBulletTime();
  // The two bit groups are tested in turn: 0x10 gives 0, 0x4 gives 1, no bit of either gives 3,
  // and with bits of both the 0x30 group wins.
  if (m == 0) return p & 0x30 ? 0 : p & 0xc ? 1 : 3;
  if (!record_->wideroamMode && m == 1 && !bulletTime && !isFarsightClip()) return 3;
  if (isFarsightClip()) return project && project->farsightSettings() ? project->farsightSettings()->aspectType() : 3;
  if (metadata_ && metadata_->GetCamera() == &orxrender::kQuillCamera && metadata_->GetFrameRate() > 90) {
    const double degrees = metadata_->GetOrientationAngle().toRadians() * 180.0 / 3.141592653589793;
    // Rounding first keeps an angle that comes out as 179.9999 from counting as turned. 90 and -90
    // leave a remainder and give type 2; 0 and 180 go on to the next case.
    if (static_cast<int>(std::lround(degrees)) % 180 != 0) return 2;
  }
  if (metadata_ && metadata_->IsWideAngle() && metadata_->IsVideo()) {
    const QSize native = nativeSize();
    // The height is tested because the native size may be 0x0, and the ratio divides by it.
    return native.height() == 0 ? 0 : aspectTypeFromRatio(static_cast<double>(native.width()) / native.height());
  }
  return project && project->timelineSettings() ? project->timelineSettings()->aspect_type : 3;
}

// False only when all three hold: this camera, a static timelapse, and image sequence as the
// chosen type. The answer can change with the type list, so OnExportTypeChanged asks again.
bool VideoExportSettings::usesVideoSizeClass() const {
  const std::shared_ptr<SourceGroup> group = export_dialog::sourceGroupOf(record_->filePath);
  const bool quill = metadata_ && metadata_->GetCamera() == &orxrender::kQuillCamera;
  return !(quill && group && group->footageType() == FootageType::kVideoStaticTimelapse &&
           exportType() == PersistentExportParam::ImageSequence);
}

// Goes from the special cases to the native size. For media code 0 it also stores the projection
// as the record's stereoLayout, so it is more than a query.
QSize VideoExportSettings::defaultResolution(bool videoSizeClass) {
  const QSize native = nativeSize();
  const int m = mediaTypeCode();
  const orxrender::CorvanaCamera* camera = metadata_ ? metadata_->GetCamera() : nullptr;
  // The camera is null without metadata and the address compared with is not, so a match proves
  // that metadata_ can be used.
  if (camera == &orxrender::kHeronRCamera && metadata_->IsWideAngle()) return native;
  if (record_->wideroamMode || m == 2 || (metadata_ && metadata_->IsBulletTime()) || isFarsightClip()) {
    const auto [w, h] = getAspectRatioResolution(camera, record_->aspectType, videoSizeClass, m == 1);
    return {w, h};
  }
  if (native.width() == native.height() && metadata_ && metadata_->HasCameraType())
    return {2 * native.height(), native.height()};
  if (m != 0) return native;
  const int p = export_dialog::projectionOf(footageProject());
  record_->stereoLayout = p;
  // From a native 3840 by 1920, a bit of 0x30 makes the square 3840 by 3840, a bit of 0xc turns
  // the sides to 1920 by 3840.
  if (p & 0x30) return {native.width(), native.width()};
  if (p & 0xc) return {native.height(), native.width()};
  return native;
}

// Sets the length in seconds that the size estimates use. The times it reads are in milliseconds.
// Without a project it stays 0, except for a clip, which then falls back to its own start and end.
void VideoExportSettings::computeDuration() {
  duration_ = 0.0;
  const std::shared_ptr<ProjectSettings> project = currentProject();
  if (isFarsightClip()) {
    const std::shared_ptr<FarsightSettings::FarsightClipConfig> config =
        project && project->farsightSettings() ? project->farsightSettings()->getClipConfig(source_.clipId) : nullptr;
    if (!config) {
      duration_ = static_cast<float>(source_.endMs - source_.startMs) / 1000.0f;
      return;
    }
    // The range the export record takes: both ends from the clip's start.
    const int64_t start = source_.startMs + config->trim_start;
    const int64_t end = source_.startMs + config->trim_end;
    duration_ = (end - start) / 1000.0;
    return;
  }
  if (project) duration_ = (project->trimEnd() - project->trimStart()) / 1000.0;
}

// Hides the effects that do not apply to this footage. With underwater correction on, the whole
// row goes and nothing else is set up.
void VideoExportSettings::setupAiEffects() {
  const std::shared_ptr<ProjectSettings> project = currentProject();
  if (project && project->stitchingPrefs() && project->stitchingPrefs()->under_water_correction) {
    ui_->ai_effect_box->hide();
    ui_->label_ai_effect->hide();
    return;
  }
  const int m = mediaTypeCode();
  const bool bulletTime = metadata_ && metadata_->IsBulletTime();
  // Media codes 1 and 3 and bullet time lose these two effects, but not in wideroam mode and not
  // for an auto-framing clip.
  if (!record_->wideroamMode && !isFarsightClip() && (m == 1 || m == 3 || bulletTime)) {
    ui_->ai_effect_box->hideHuelift();
    ui_->ai_effect_box->hideRemoveGrain();
  }
  ui_->ai_effect_box->hideSuperNight();
  if (metadata_ && metadata_->IsThreeALevelAbove500()) ui_->ai_effect_box->checkRemoveGrain();
  // Has to come last, since it looks at what the lines above have hidden; a row with no effect
  // left goes together with its label.
  if (ui_->ai_effect_box->allEffectsHidden()) {
    ui_->ai_effect_box->hide();
    ui_->label_ai_effect->hide();
  }
}

// ---- bit rate and expected size

void VideoExportSettings::initBitRate() {
  // The range comes before the value, because a slider cuts a value to the range it has at that
  // moment.
  ui_->bitrateSlider->setRange(kMinBitrate, kMaxBitrate);
  int mbps = 0;
  if (metadata_ && metadata_->HasCameraType())
    mbps = util::Helpers::recommendedBitrate(ui_->resolution_editor->width(), ui_->resolution_editor->height(),
                                             static_cast<float>(record_->frameRate), false, record_->wideroamMode);
  else
    mbps = static_cast<int>(util::Helpers::getFileBitrate(record_->filePath) / 1048576);
  setBitRate(mbps);
  // Connected only after the first value is set, so opening the dialog does not pass through
  // OnBitRateChanged.
  connect(ui_->bitrateSlider, &QSlider::valueChanged, this, &VideoExportSettings::OnBitRateChanged);
}

void VideoExportSettings::showExpectedSize(int mbps) {
  ui_->expectFileSize->setText(export_dialog::megabytesText(expectedBytes(mbps, duration_)));
}

// The label and the estimate show what the slider will export: a proposal
// outside its range is shown as the end it is held at.
void VideoExportSettings::setBitRate(int mbps) {
  // A proposal of 300 becomes 200, one of 2 becomes 4.
  mbps = std::clamp(mbps, kMinBitrate, kMaxBitrate);
  ui_->bitrateLabel->setText(QString::asprintf("%d(Mbps)", mbps));
  // The slider signals only a real change. When the value stays the same but the resolution does
  // not, no slot runs, so the estimate is also refreshed directly below.
  ui_->bitrateSlider->setValue(mbps);
  showExpectedSize(mbps);
}

// Reads the size from the resolution editor as it stands at the call and replaces a bit rate the
// user chose by hand.
void VideoExportSettings::applyRecommendedBitRate(int format) {
  setBitRate(util::Helpers::recommendedBitrate(ui_->resolution_editor->width(), ui_->resolution_editor->height(),
                                               static_cast<float>(record_->frameRate), format == 1,
                                               record_->wideroamMode));
}

void VideoExportSettings::OnBitRateChanged(int value) {
  ui_->bitrateLabel->setText(QString::asprintf("%d(Mbps)", value));
  // Goes through the resolution slot for its test of the export type, so an image sequence gets no
  // new estimate.
  OnResolutionChanged();
}

// The estimate follows while a video is exported; an auto-framing clip is a
// video too (its kind is 9, not 3).
void VideoExportSettings::OnResolutionChanged() {
  const int kind = exportType();
  if (kind != PersistentExportParam::Video && kind != PersistentExportParam::AutoFramingClip) return;
  showExpectedSize(ui_->bitrateSlider->value());
}

// ---- export types, codecs and names

void VideoExportSettings::fillExportTypes() {
  // QMap iterates by ascending key, so the entries follow the numbers of the kinds, not the order
  // of insertion. The key becomes the entry's data, which exportType reads back.
  QMap<int, QString> kinds;
  kinds.insert(PersistentExportParam::Video, tr("Video"));
  const std::shared_ptr<SourceGroup> group = export_dialog::sourceGroupOf(record_->filePath);
  if (group && group->footageType() == FootageType::kVideoStaticTimelapse && !(metadata_ && metadata_->IsWideAngle()))
    kinds.insert(PersistentExportParam::ImageSequence, tr("Image Sequence"));
  for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) ui_->exportTypeList->addItem(it.value(), it.key());
  // Adding the first entry selects it and signals that; connecting afterwards keeps the slot out
  // of the filling.
  connect(ui_->exportTypeList, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &VideoExportSettings::OnExportTypeChanged);
}

// Hides the rows that only matter for a video, then proposes a size for the new type. A size the
// user typed is replaced.
void VideoExportSettings::OnExportTypeChanged(int) {
  const bool video = exportType() != PersistentExportParam::ImageSequence;
  for (QWidget* row : std::initializer_list<QWidget*>{
           ui_->bitrateSlider, ui_->bitrateLabel, ui_->bitrateLabelTitle, ui_->fileName, ui_->fileNameTitleLabel,
           ui_->encodingFormatCombo, ui_->encodingFormatTitle, ui_->ai_effect_box})
    row->setVisible(video);
  record_->videoOutput = video;
  QSize size = nativeSize();
  // Media code 1 keeps the native size; everything else takes the size belonging to the aspect
  // type.
  if (mediaTypeCode() != 1) {
    const orxrender::CorvanaCamera* camera = metadata_ ? metadata_->GetCamera() : nullptr;
    const auto [w, h] = getAspectRatioResolution(camera, record_->aspectType, usesVideoSizeClass(), false);
    size = QSize(w, h);
  }
  ui_->resolution_editor->initialize(editorMode(), aspectRatioOf(aspect_type_), size, nativeSize());
}

// Needs the old and the new format together. Entering format 2 hides the bit rate, leaving it for
// 0 or 1 shows it again with a new recommendation, and a change between 0 and 1 only renews the
// recommendation.
void VideoExportSettings::OnEncodingFormatChanged(int index) {
  const int b = ui_->encodingFormatCombo->itemData(index).toInt();
  const int c = encoding_format_;
  const bool plainBefore = c == 0 || c == 1;
  const bool plainAfter = b == 0 || b == 1;
  if (plainBefore && b == 2) {
    ui_->bitrateSlider->hide();
    ui_->bitrateLabel->hide();
    ui_->bitrateLabelTitle->hide();
    ui_->resolution_editor->onEncodingFormatChanged(b, c);
  } else if (c == 2 && plainAfter) {
    ui_->bitrateSlider->show();
    ui_->bitrateLabel->show();
    ui_->bitrateLabelTitle->show();
    applyRecommendedBitRate(b);
    ui_->resolution_editor->onEncodingFormatChanged(b, c);
  } else {
    applyRecommendedBitRate(b);
  }
  replaceFileNameExtension(b);
  // Stored last: the branches above compare with the previous format.
  encoding_format_ = b;
}

void VideoExportSettings::replaceFileNameExtension(int format) {
  const QString name = ui_->fileName->text();
  if (name.isEmpty()) return;
  // The proposal is made again for the new extension in its folder.
  if (export_dialog::holdsProposedFileName(ui_->fileName)) {
    export_dialog::proposeFileName(ui_->filePath, ui_->fileName,
                                   QFileInfo(record_->filePath).completeBaseName() + extensionOf(format));
    return;
  }
  QStringList parts = name.split('.');
  // Only the part after the last dot is dropped: "clip.v2.mp4" becomes "clip.v2.mov". A name
  // without a dot keeps all its text and gains the extension.
  if (parts.size() > 1) parts.removeLast();
  ui_->fileName->setText(parts.join('.') + extensionOf(format));
}

// Proposes the first name, always .mp4, and then gives the field its validator, which is built
// with that name and owned by the field.
void VideoExportSettings::initFileName() {
  const QString base = QFileInfo(record_->filePath).completeBaseName();
  QString name;
  if (isFarsightClip()) {
    // value(0) yields an empty text if no name comes back, where indexing an empty list would be
    // an error.
    name = util::PathResolver::getClipNames(base, 1).value(0) + ".mp4";
    ui_->fileName->setText(name);
  } else {
    // Its "(n)" follows the folder finally chosen.
    export_dialog::proposeFileName(ui_->filePath, ui_->fileName, base + ".mp4");
    name = ui_->fileName->text();
  }
  ui_->fileName->setAttribute(Qt::WA_MacShowFocusRect, false);
  ui_->fileName->setValidator(new FileNameValidator(1, name, ui_->fileName));
}

void VideoExportSettings::OnChangeDirectory() {
  export_dialog::chooseDestination(this, tr("Select Save Destination"), ui_->filePath, FolderPurpose::VideoExport);
}

// ---- the two buttons

void VideoExportSettings::OnCancelClicked() { reject(); }

// Every check and question comes before the first write to the record, so any early return leaves
// the record as it was and the dialog open. Accepting is the last step, when the record is
// complete.
void VideoExportSettings::OnOkClicked() {
  const QString folder = ui_->filePath->text();
  QString name = ui_->fileName->text();
  if (folder.isEmpty() || name.isEmpty()) {
    export_dialog::warn(this, tr("File name or path can't be empty!"));
    return;
  }
  // A refusal has already been told to the user and may have reset the fields, so the numbers are
  // read only after it passes.
  if (!ui_->resolution_editor->checkResolution()) return;
  int w = ui_->resolution_editor->width();
  int h = ui_->resolution_editor->height();
  // The editor excuses the native size from its divisors, so an odd width can still arrive here
  // and is refused.
  if (w < 1 || w % 2 != 0) {
    export_dialog::warn(this, tr("Export resolution is invalid!"));
    return;
  }
  // The question is asked for the file the export will really write.
  name = export_dialog::withExtension(name, extensionOf(encoding_format_));
  // The question appears only if the file exists; declining it returns to the dialog to change the
  // name or folder.
  if (QFileInfo::exists(export_dialog::destinationPath(folder, name)) &&
      !export_dialog::confirm(this, tr("The file alreay exists, continue to overwrite?")))
    return;
  // Comes before the question about free space, which is asked for this folder.
  if (!export_dialog::ensureDestinationFolder(
          this, folder, tr("Failed to create destination folder,\nplease make sure you have right to access!")))
    return;

  const int kind = exportType();
  // A video larger than the destination's free space is told before it
  // starts; the user may go on (other files may be removed meanwhile).
  if (kind != PersistentExportParam::ImageSequence &&
      !export_dialog::confirmFreeSpace(this, folder, expectedBytes(ui_->bitrateSlider->value(), duration_)))
    return;
  record_->exportKind = kind;
  // An image sequence has no single file: both names hold the folder, and the encoding format is
  // not written.
  if (kind == PersistentExportParam::ImageSequence) {
    record_->fileName = folder;
    record_->destFile = folder;
  } else {
    record_->fileName = name;
    record_->destFile = export_dialog::destinationPath(folder, name);
    record_->encodingFormat = encoding_format_;
  }
  record_->outputDir = folder;
  // The width is aligned again, because the user may have typed another size since choosing the
  // format: 1928 is even and passes the test above, but is no multiple of 16.
  if (encoding_format_ == 2) {
    const QSize aligned = util::Helpers::alignSizeToAspect(QSize(w, h), 16, aspectRatioOf(aspect_type_));
    w = aligned.width();
    h = aligned.height();
  }
  record_->setResolution(w, h);
  // Megabits become bits per second, 100 to 100000000. The slider's value is stored even when
  // format 2 hides it.
  record_->bitrate = static_cast<int64_t>(ui_->bitrateSlider->value()) * 1000000;
  record_->setAiEffects(ui_->ai_effect_box->isSuperNightChecked(), ui_->ai_effect_box->isHueliftChecked(),
                        ui_->ai_effect_box->isRemoveGrainChecked());

  // The project comes from the file's own source group; without one the stitching choices and
  // project settings stay as the record was built.
  const std::shared_ptr<SourceGroup> group = export_dialog::sourceGroupOf(record_->filePath);
  const std::shared_ptr<ProjectSettings> project = group ? group->projectSettings() : nullptr;
  if (project) {
    if (const std::shared_ptr<StitchingPrefs> prefs = project->stitchingPrefs()) record_->takeStitchingChoices(*prefs);
    record_->slowMotionPadding = util::Helpers::hasSlowSpeedRamp(project, metadata_, record_->wideroamMode);
    // The record receives a clone that it owns, not the live project object.
    record_->setProjectSettings(std::shared_ptr<ProjectSettings>(project->clone()));
  }
  // Reached only by an export that passed every check, so a canceled or refused attempt does not
  // change the remembered folder.
  export_dialog::rememberDestinationFolder(folder, FolderPurpose::VideoExport);
  accept();
}

}  // namespace atelier
