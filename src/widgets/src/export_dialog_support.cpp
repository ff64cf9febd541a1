/*
 * Helpers shared by export dialogs for the destination folder, the proposed file name and the
 * project behind the footage. The folder field is filled from the last folder remembered for its
 * purpose, and choosing a new one updates both the memory and the field. A FileNameProposal living
 * under the name field listens to the folder field and renews its proposal when the folder
 * changes. Before an export, ensureDestinationFolder and confirmFreeSpace check the target and
 * talk to the user themselves, so their callers need only the bool.
 */
#include "widgets/export_dialog_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QLineEdit>
#include <QStorageInfo>
#include <algorithm>

#include "app/atelier_application.h"
#include "meta_data/corva_metadata.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "models/workspace_settings.h"
#include "utilities/path_resolver.h"
#include "utilities/validators.h"
#include "widgets/custom_message_box.h"
#include "widgets/small_controls.h"

namespace atelier::export_dialog {

void warn(QWidget* dialog, const QString& text) {
  CustomMessageBox::warning(dialog, QCoreApplication::applicationName(), text, QMessageBox::Ok);
}

// Any answer other than Ok counts as a refusal.
bool confirm(QWidget* dialog, const QString& text) {
  return CustomMessageBox::warning(dialog, QCoreApplication::applicationName(), text,
                                   QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

bool ensureDestinationFolder(QWidget* dialog, const QString& folder, const QString& failureText,
                             QMessageBox::Icon icon) {
  // mkpath also returns true for a folder that already exists, so success here says nothing about
  // the right to write; isWritable() is asked separately.
  const bool made = QDir().mkpath(folder);
  const QFileInfo info(folder);
  if (made && info.isDir() && info.isWritable()) return true;
  // A folder that is there but may not be written is no failure to create;
  // nor is a file of that name, which no right to access would make a
  // folder.
  QString text = failureText;
  if (info.isDir())
    text = QCoreApplication::translate("ExportDialog",
                                       "The destination folder is not writable,\nplease choose another folder or "
                                       "make sure you have right to write to it!");
  else if (info.exists())
    text = QCoreApplication::translate("ExportDialog",
                                       "The destination is a file, not a folder:\n%1\nplease choose a folder.")
               .arg(QDir::toNativeSeparators(info.absoluteFilePath()));
  // Only Question picks the question box; every other icon value ends in the warning box.
  if (icon == QMessageBox::Question)
    CustomMessageBox::question(dialog, QCoreApplication::applicationName(), text, QMessageBox::Ok);
  else
    warn(dialog, text);
  return false;
}

// In MB of 2^20 bytes, as the export task list gives the sizes written.
QString megabytesText(double bytes) { return QString("%1MB").arg(QString::asprintf("%.2f", bytes / 1048576.0)); }

bool confirmFreeSpace(QWidget* dialog, const QString& folder, double expectedBytes) {
  const QStorageInfo storage(folder);
  // A volume that cannot be queried gives no figure to compare with, so the export goes ahead
  // without a question.
  if (!storage.isValid() || !storage.isReady()) return true;
  const qint64 free = storage.bytesAvailable();
  // A negative count means the free space is unknown. A need that exactly equals the free bytes
  // still passes without asking.
  if (free < 0 || expectedBytes <= double(free)) return true;
  return confirm(dialog, QCoreApplication::translate("ExportDialog",
                                                     "This export is estimated to take up to %1 (the picture at "
                                                     "its bit rate, with a second more for hard pictures such as "
                                                     "grain, and the sound), but only %2 are free in the "
                                                     "destination folder:\n%3\nThe export fails when the disk "
                                                     "is full. Export anyway?")
                             .arg(megabytesText(expectedBytes), megabytesText(double(free)),
                                  QDir::toNativeSeparators(folder)));
}

namespace {

// The proposal of a name field, a child of that field.
class FileNameProposal : public QObject {
 public:
  static constexpr const char* kName = "fileNameProposal";
  FileNameProposal(QLineEdit* folderEdit, QLineEdit* nameEdit) : QObject(nameEdit), folder_(folderEdit), name_(nameEdit) {
    setObjectName(kName);
    connect(folderEdit, &QLineEdit::textChanged, this, [this] {
      // The name follows the folder only while the field still holds the last proposal; a name
      // typed by the user stays as it is.
      if (name_->text() == proposed_) propose(wanted_);
    });
  }
  // Keeps the wanted name apart from the unique one made of it. A change of folder then starts
  // again from the wanted name, and an alteration needed in one folder is not carried into the
  // next.
  void propose(const QString& wanted) {
    wanted_ = wanted;
    proposed_ = util::PathResolver::makeUniqueFileName(folder_->text(), wanted);
    // proposed_ is set before the field, so that a slot run by this setText already finds
    // holdsProposedFileName true.
    name_->setText(proposed_);
    // An unacceptable name typed over it gives way to the proposal of now.
    if (auto* validator = qobject_cast<FileNameValidator*>(const_cast<QValidator*>(name_->validator())))
      validator->setRestoreText(proposed_);
  }
  const QString& proposed() const { return proposed_; }

 private:
  QLineEdit* folder_;
  QLineEdit* name_;
  QString wanted_;
  QString proposed_;
};

// The cast is unchecked and relies on no other direct child of the field bearing kName.
FileNameProposal* proposalOf(const QLineEdit* nameEdit) {
  // Found by its name: the class has no meta-object of its own.
  return static_cast<FileNameProposal*>(
      nameEdit->findChild<QObject*>(FileNameProposal::kName, Qt::FindDirectChildrenOnly));
}

}  // namespace

// The first call creates the proposal as a child of nameEdit, which then owns it, and binds it to
// folderEdit. Later calls reuse that object and do not look at folderEdit again.
void proposeFileName(QLineEdit* folderEdit, QLineEdit* nameEdit, const QString& wanted) {
  FileNameProposal* proposal = proposalOf(nameEdit);
  if (proposal == nullptr) proposal = new FileNameProposal(folderEdit, nameEdit);
  proposal->propose(wanted);
}

// False as well when no name was ever proposed for the field.
bool holdsProposedFileName(const QLineEdit* nameEdit) {
  const FileNameProposal* proposal = proposalOf(nameEdit);
  return proposal != nullptr && nameEdit->text() == proposal->proposed();
}

void rememberDestinationFolder(const QString& folder, FolderPurpose purpose) {
  WorkspaceSettings::instance().setLastFolder(purpose, QFileInfo(folder).absoluteFilePath());
}

void chooseDestination(QWidget* dialog, const QString& title, QLineEdit* folderEdit, FolderPurpose purpose) {
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  const QString folder = QFileDialog::getExistingDirectory(
      dialog, title, settings.lastFolder(purpose), QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
  // An empty result means the user cancelled; the field and the remembered folder stay untouched.
  if (folder.isEmpty()) return;
  settings.setLastFolder(purpose, folder);
  // Changing the text also fires textChanged, through which a name still equal to its proposal is
  // made anew for this folder.
  folderEdit->setText(folder);
  fitFolderField(folderEdit);
}

// A dialog whose form gives it a minimum size keeps that one over its
// layout's; so while it has a widened folder field its minimum is raised to
// what its layout needs whenever that is asked again (shown, a field
// changed), else the field and its neighbours would overlap.
namespace {

// Only ever grows the minimum: with 400x300 set and a layout that needs 450x280, the result is
// 450x300. Repeating the call with the same layout changes nothing.
void raiseMinimumToLayout(QWidget* dialog) {
  if (QLayout* layout = dialog->layout()) dialog->setMinimumSize(dialog->minimumSize().expandedTo(layout->totalMinimumSize()));
}

class MinimumFollowsLayout : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest)
      raiseMinimumToLayout(static_cast<QWidget*>(watched));
    // The event is only observed; returning true would keep the dialog from handling its own show
    // and layout requests.
    return false;
  }
};

}  // namespace

void fitFolderField(QLineEdit* folderEdit) {
  // Wide enough for the whole path up to the cap. A longer path is cut off in the field, which is
  // why the tool tip repeats it in full.
  folderEdit->setMinimumWidth(std::min(lineEditWidthForText(folderEdit, folderEdit->text()), kFolderFieldMaxWidth));
  folderEdit->setToolTip(folderEdit->text());
  QWidget* dialog = folderEdit->window();
  // A field without a parent is its own window, so there is no dialog to widen.
  if (dialog == folderEdit) return;
  static const QString kFilterName = QStringLiteral("minimum_follows_layout");
  // One filter serves the whole dialog, however many folder fields it has and however often they
  // are fitted.
  if (dialog->findChild<QObject*>(kFilterName, Qt::FindDirectChildrenOnly) == nullptr) {
    auto* filter = new MinimumFollowsLayout(dialog);
    filter->setObjectName(kFilterName);
    dialog->installEventFilter(filter);
  }
  // A dialog already on screen gets no new Show event, so its minimum is raised at once.
  if (dialog->isVisible()) raiseMinimumToLayout(dialog);
}

void setupDestinationField(QLineEdit* folderEdit, FolderPurpose purpose, bool withValidator) {
  const QString folder = WorkspaceSettings::instance().lastFolder(purpose);
  folderEdit->setText(folder);
  folderEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
  fitFolderField(folderEdit);
  // The field owns the validator as its parent, and the validator is given the remembered folder
  // that the field starts with.
  if (withValidator) folderEdit->setValidator(new FilePathValidator(folder, folderEdit));
}

// Adds a slash only where the folder lacks one and turns backslashes into slashes: "D:\out" and
// "a.mp4" give "D:/out/a.mp4", and so does "D:/out/".
QString destinationPath(const QString& folder, const QString& name) {
  QString path = folder.endsWith('/') || folder.endsWith('\\') ? folder + name : folder + '/' + name;
  return path.replace('\\', '/');
}

// With ".mp4", "clip" becomes "clip.mp4" and "clip.MP4" stays. Another extension is not replaced:
// "clip.mov" becomes "clip.mov.mp4".
QString withExtension(const QString& name, const QString& extension) {
  return name.endsWith(extension, Qt::CaseInsensitive) ? name : name + extension;
}

std::shared_ptr<SourceGroup> sourceGroupOf(const QString& path) {
  AtelierApplication* app = AtelierApplication::instance();
  if (app == nullptr || !app->sourceGroupManager()) return nullptr;
  return app->sourceGroupManager()->getSourceGroup(path);
}

// The group held by the metadata comes first, but only if it has project settings; otherwise the
// group registered for the path is asked. The result is null when neither has any, which
// projectionOf accepts.
std::shared_ptr<ProjectSettings> footageProject(const std::shared_ptr<CorvaMetaData>& metadata, const QString& path) {
  if (metadata)
    if (const std::shared_ptr<SourceGroup> own = metadata->GetSourceGroup())
      if (own->projectSettings()) return own->projectSettings();
  const std::shared_ptr<SourceGroup> group = sourceGroupOf(path);
  return group ? group->projectSettings() : nullptr;
}

int projectionOf(const std::shared_ptr<ProjectSettings>& project) {
  if (!project || !project->stitchingPrefs()) return 64;
  return static_cast<int>(project->stitchingPrefs()->projection);
}

}  // namespace atelier::export_dialog
