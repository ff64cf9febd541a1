// cor_footage farsight FILE... [--timeout S]
//
// farsight: the auto-framing analysis the footage list's button starts, run
// by the program's task manager one file at a time, headless: each file is
// imported as a footage unit (its project written to the project folder), its
// run prints one JSON line per tenth of progress, then one with the side
// files written and the clips added to its project. Needs an X display and
// the detection models in the program folder's data folder. Exit status 0
// when every file was analysed; 1 when a file could not be imported or
// analysed or its run took longer than the timeout (default 600 s).
#include <QEventLoop>
#include <QFileInfo>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Core/private/qt/qtPlatform.h"
#include "app/atelier_application.h"
#include "common/tool_display.h"
#include "cor_footage/commands.h"
#include "farsight/model/frame_analyzer_manager.h"
#include "llog/llog.h"
#include "models/farsight_settings.h"
#include "models/footage_loader.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "utilities/path_resolver.h"

namespace cor_footage {

// One analysis at a time through the task manager, as the footage list's
// queue runs them.
int farsight(int argc, char** argv) {
  QStringList files;
  int timeoutSeconds = 600;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--timeout") == 0) {
      if (i + 1 >= argc) return Usage();
      try {
        timeoutSeconds = std::stoi(argv[++i]);
      } catch (const std::exception&) {
        return Usage();
      }
      if (timeoutSeconds <= 0) return Usage();
    } else if (argv[i][0] == '-') {
      return Usage();
    } else {
      files.push_back(QString::fromLocal8Bit(argv[i]));
    }
  }
  if (files.isEmpty()) return Usage();
  std::vector<std::string> inputs;
  for (const QString& file : files) inputs.push_back(file.toLocal8Bit().toStdString());
  if (namesUnreadable(inputs)) return 1;
  if (!cor_tools::DisplayOpens("cor_footage", argc, argv)) return cor_tools::kNoDisplayStatus;
  Oryol::PlatformSetupStage0();
  atelier::AtelierApplication app(argc, argv);
  Oryol::PlatformSetupStage1(&app);
  LogOptions::Instance().min_severity = LLOG_WARNING;
  atelier::AnalysisTaskManager& analyses = atelier::AnalysisTaskManager::instance();
  int failures = 0;
  for (const QString& file : files) {
    atelier::FootageLoader loader(QStringList{file}, std::make_shared<atelier::SourceGroupManager>());
    loader.LoadFootagesAsync();
    const auto groups = loader.loadedGroups();
    if (!loader.failure().empty() || groups.empty() || !groups.front()->isVideo()) {
      std::cerr << "cor_footage: not a video footage: " << file.toStdString() << "\n";
      ++failures;
      continue;
    }
    const std::shared_ptr<atelier::SourceGroup> group = groups.front();
    const QString path = group->groupPath();
    const auto project = group->projectSettings();
    const size_t clipsBefore = project && project->farsightSettings() ? project->farsightSettings()->clips().size() : 0;
    QEventLoop loop;
    bool succeed = false;
    int tenth = -1;
    QObject context;
    QObject::connect(&analyses, &atelier::AnalysisTaskManager::analysisProgress, &context,
                     [&](const QString& p, float progress) {
                       const int now = static_cast<int>(progress * 10.0f);
                       if (p != path || now <= tenth) return;
                       tenth = now;
                       std::cout << Json({{"path", path.toStdString()}, {"progress", now / 10.0}}) << std::endl;
                     });
    QObject::connect(&analyses, &atelier::AnalysisTaskManager::analysisFinished, &context,
                     [&](const QString& p, bool ok) {
                       if (p != path) return;
                       succeed = ok;
                       loop.quit();
                     });
    QTimer::singleShot(timeoutSeconds * 1000, &loop, [&] {
      std::cerr << "cor_footage: the analysis took longer than " << timeoutSeconds << " s: " << path.toStdString()
                << "\n";
      analyses.removeAnalysisTask(path);
      loop.quit();
    });
    analyses.addAnalysisTask(path);
    // A file with results, or one that cannot be read, answers at once.
    if (analyses.hasUnfinishedTask()) loop.exec();
    else succeed = analyses.isAnalysisFinished(path);
    if (!succeed) {
      std::cerr << "cor_footage: the analysis failed: " << path.toStdString() << "\n";
      ++failures;
      continue;
    }
    nlohmann::json sides = nlohmann::json::array();
    for (const QString& side : atelier::util::PathResolver::getAnalysisResultPaths(path))
      if (QFileInfo::exists(side)) sides.push_back(side.toStdString());
    nlohmann::json clips = nlohmann::json::array();
    if (project && project->farsightSettings()) {
      const auto& all = project->farsightSettings()->clips();
      for (size_t i = clipsBefore; i < all.size(); ++i)
        clips.push_back({{"id", all[i]->id}, {"trim_end", all[i]->trim_end}, {"duration", all[i]->clip_duration}});
    }
    std::cout << Json({{"path", path.toStdString()}, {"side_files", sides}, {"clips", clips}}) << std::endl;
  }
  analyses.abortAllTasks();
  return failures == 0 ? 0 : 1;
}

}  // namespace cor_footage
