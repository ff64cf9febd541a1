#include "widgets/export_dialog_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

#include "app/atelier_application.h"
#include "meta_data/corva_metadata.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "models/workspace_settings.h"
#include "widgets/custom_message_box.h"

namespace atelier::export_dialog {

void warn(QWidget* dialog, const QString& text) {
  CustomMessageBox::warning(dialog, QCoreApplication::applicationName(), text, QMessageBox::Ok);
}

bool confirm(QWidget* dialog, const QString& text) {
  return CustomMessageBox::warning(dialog, QCoreApplication::applicationName(), text,
                                   QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

bool ensureDestinationFolder(QWidget* dialog, const QString& folder, const QString& failureText,
                             QMessageBox::Icon icon) {
  const bool made = QDir().mkpath(folder);
  const QFileInfo info(folder);
  if (made && info.isDir() && info.isWritable()) return true;
  // A folder that is there but may not be written is no failure to create.
  const QString text = info.isDir() ? QCoreApplication::translate(
                                          "ExportDialog",
                                          "The destination folder is not writable,\nplease choose another folder or "
                                          "make sure you have right to write to it!")
                                    : failureText;
  if (icon == QMessageBox::Question)
    CustomMessageBox::question(dialog, QCoreApplication::applicationName(), text, QMessageBox::Ok);
  else
    warn(dialog, text);
  return false;
}

void chooseDestination(QWidget* dialog, const QString& title, QLineEdit* folderEdit) {
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  const QString folder = QFileDialog::getExistingDirectory(
      dialog, title, settings.lastVisitDir(), QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
  if (folder.isEmpty()) return;
  settings.setLastVisitDir(folder);
  folderEdit->setText(folder);
}

QString destinationPath(const QString& folder, const QString& name) {
  QString path = folder.endsWith('/') || folder.endsWith('\\') ? folder + name : folder + '/' + name;
  return path.replace('\\', '/');
}

QString withExtension(const QString& name, const QString& extension) {
  return name.endsWith(extension, Qt::CaseInsensitive) ? name : name + extension;
}

std::shared_ptr<SourceGroup> sourceGroupOf(const QString& path) {
  AtelierApplication* app = AtelierApplication::instance();
  if (app == nullptr || !app->sourceGroupManager()) return nullptr;
  return app->sourceGroupManager()->getSourceGroup(path);
}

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
