/*
 * Sets up and tears down the application state that an editing test works on. The constructor
 * builds the project and its group first, registers the group under the footage path, and only
 * then previews that path and opens the window; the destructor undoes this in reverse order.
 */
#include "edited_footage.h"

#include <QDir>
#include <QStringList>

#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "atelier_testing/test_support.h"
#include "knifebase/Process.h"
#include "models/preview_file_path.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/timeline_settings.h"
#include "utilities/path_resolver.h"

namespace atelier::testing {

EditedFootage::EditedFootage(int64_t durationMs, const QString& file)
    : footage(file.isEmpty() ? QDir(testHome()).filePath("clip.corv") : file),
      project(std::make_shared<ProjectSettings>()),
      group(std::make_shared<SourceGroup>()) {
  if (file.isEmpty()) writeFile(footage, "not a camera file");
  // The made-up file holds plain text with no length to read, so the project is given its duration
  // and trim end by hand, whichever file is used.
  project->timelineSettings()->duration = durationMs;
  project->timelineSettings()->trim_end = durationMs;
  group->addPath(footage);
  group->setGroupPath(footage);
  group->setProjectSettings(project);
  app()->sourceGroupManager()->addSourceGroup(footage, group);
  preview(footage);
  window = std::make_unique<CorvanaAtelier>();
  projectFile = util::PathResolver::getProjectFileFor(footage);
}

EditedFootage::~EditedFootage() {
  window.reset();
  preview(QString());
  // Drops every source group, including those a test added itself.
  app()->sourceGroupManager()->clear();
}

AtelierApplication* EditedFootage::app() { return AtelierApplication::instance(); }

bool EditedFootage::makeSceneClip(const std::string& synthcam, const QString& clip, std::string& output) {
  const knife::ProcessResult made = knife::RunProcess(
      {synthcam, "--offset",
       "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_"
       "1920_960_528",
       "--out", (clip + "_frames").toStdString(), "--frames", "12", "--fps", "2", "--corv", clip.toStdString()});
  // Handed back on success as well, so the return value alone tells whether the program succeeded.
  output = made.output;
  return made.Succeeded();
}

void EditedFootage::preview(const QString& path) {
  PreviewFilePath request;
  if (!path.isEmpty()) request.paths = QStringList{path};
  request.name = path;
  app()->setCurrentPreview(request);
}

}  // namespace atelier::testing
