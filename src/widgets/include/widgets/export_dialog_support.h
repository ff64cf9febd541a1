// What the export dialogs share: their refusal and question boxes (the
// program's message boxes, titled with the application name and parented to
// the dialog), the destination folder check and the destination path rule,
// and the project facts a dialog reads for its footage.
#pragma once

#include <QMessageBox>
#include <QString>
#include <memory>

#include "models/workspace_settings.h"

class QLineEdit;
class QWidget;

namespace atelier {

class CorvaMetaData;
class ProjectSettings;
class SourceGroup;

namespace export_dialog {

// A warning with one OK button.
void warn(QWidget* dialog, const QString& text);
// An OK/Cancel question; true for OK.
bool confirm(QWidget* dialog, const QString& text);
// The folder exists (it is created with its parents when missing) and can be
// written to; otherwise a box (the question icon unless another is given)
// shows the dialog's failure text (or, for a folder that is there but may not
// be written, that cause) with one OK button and false is returned.
bool ensureDestinationFolder(QWidget* dialog, const QString& folder, const QString& failureText,
                             QMessageBox::Icon icon = QMessageBox::Question);
// Before an export starts: where the folder's file system has less free
// space than the export is estimated to take at most (bytes), a question
// names both sizes, says what the estimate counts, names the folder and asks whether to export anyway; true to go on
// (also where the free space cannot be read, or is enough).
bool confirmFreeSpace(QWidget* dialog, const QString& folder, double expectedBytes);
// Bytes as the dialogs' size texts show them: megabytes of 2^20 bytes (the
// unit of the export task list) to two places ("25.50MB").
QString megabytesText(double bytes);
// The folder dialog (titled as given) at the purpose's last folder,
// directories only, links not resolved; a folder chosen is stored back there
// and shown in the edit (its field fitted to it).
void chooseDestination(QWidget* dialog, const QString& title, QLineEdit* folderEdit, FolderPurpose purpose);
// The folder of an accepted export becomes the purpose's last folder: the
// next export of that kind proposes it (typed or chosen alike).
void rememberDestinationFolder(const QString& folder, FolderPurpose purpose);
// The folder field asks for the width that shows its whole folder (up to
// kFolderFieldMaxWidth; a longer one shows its end and has its tool tip);
// the dialog's layout grows to give it.
constexpr int kFolderFieldMaxWidth = 640;
void fitFolderField(QLineEdit* folderEdit);
// A dialog's destination field as every export dialog opens it: the
// purpose's last folder (one that may be written), fitted to it, with the
// path validator where the field is typed into as a path.
void setupDestinationField(QLineEdit* folderEdit, FolderPurpose purpose, bool withValidator = true);
// Sets the name field to `wanted`, with "(n)" where that name is taken in the
// folder field's folder (util::PathResolver::makeUniqueFileName), and keeps
// the proposal following that folder: while the name field still holds what
// was proposed, each change of the folder field (typed, pasted or chosen)
// proposes `wanted` again for the new folder, so a "(1)" made for one folder
// never goes with the file into another. A name the user typed stays as
// typed. Calling it again replaces the wanted name.
void proposeFileName(QLineEdit* folderEdit, QLineEdit* nameEdit, const QString& wanted);
// The name field holds the dialog's proposal (proposeFileName) still.
bool holdsProposedFileName(const QLineEdit* nameEdit);
// folder + name with one "/" between them and every backslash a slash.
QString destinationPath(const QString& folder, const QString& name);
// The name with the extension (".mp4", ".jpg", ...) unless it already ends
// with it in any case.
QString withExtension(const QString& name, const QString& extension);

// The registry's source group of a path (empty without the application
// object or when the path is not registered).
std::shared_ptr<SourceGroup> sourceGroupOf(const QString& path);
// The project of the footage: the metadata's own source group's, else the
// registry's group's for the path.
std::shared_ptr<ProjectSettings> footageProject(const std::shared_ptr<CorvaMetaData>& metadata, const QString& path);
// The "projection" preference of a project; 64 without one.
int projectionOf(const std::shared_ptr<ProjectSettings>& project);

}  // namespace export_dialog
}  // namespace atelier
