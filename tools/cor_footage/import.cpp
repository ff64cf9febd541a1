// cor_footage import FILE...
//
// import: the footage loader on the files as given; one JSON line per unit
// (type, badge, source path, paths), progress on standard error. Projects go
// to the configured project folder. Exit status 1 when the import failed or
// refused a file as the window's import does (a type it does not open, an
// empty or damaged file: named with the cause, nothing imported), when the
// loader could not read or prepare a file (named with the cause; the others
// are imported), or when a project it writes could not be written (named
// with the cause; an older project file is kept).
#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QStringList>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cor_footage/commands.h"
#include "models/footage_loader.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "utilities/footage_check.h"

namespace cor_footage {
namespace {

int load(int argc, char** argv) {
  QStringList files;
  for (int i = 2; i < argc; ++i) files.push_back(QString::fromLocal8Bit(argv[i]));
  atelier::FootageLoader loader(files, std::make_shared<atelier::SourceGroupManager>());
  QObject::connect(&loader, &atelier::FootageLoader::progressChanged, [](int progress, const QString& text) {
    std::cerr << progress << " " << text.toStdString() << "\n";
  });
  loader.LoadFootagesAsync();
  if (!loader.failure().empty()) {
    std::cerr << "cor_footage: the import failed: " << loader.failure() << "\n";
    return 1;
  }
  // A file the loader could not read or prepare is named with its cause;
  // the others are imported.
  int status = 0;
  for (const QString& refusal : loader.refusals()) {
    std::cerr << "cor_footage: " << refusal.toLocal8Bit().constData() << "\n";
    status = 1;
  }
  for (const auto& unit : loader.loadedGroups()) {
    // The project the import writes (a new one, or one it completes) could
    // not be written: the older file is kept, and the import says so.
    if (const QString unsaved = unit->projectSaveError(); !unsaved.isEmpty()) {
      std::cerr << "cor_footage: the project was not saved: " << unsaved.toLocal8Bit().constData() << "\n";
      status = 1;
    }
    nlohmann::json paths = nlohmann::json::array();
    for (const QString& path : unit->paths()) paths.push_back(path.toStdString());
    std::cout << Json({{"type", unit->footageType()},
                       {"badge", unit->badgeCode()},
                       {"source_path", unit->groupPath().toStdString()},
                       {"paths", paths}})
              << "\n";
  }
  return status;
}

}  // namespace

int import(int argc, char** argv) {
  if (argc < 3 || !onlyFiles(argc, argv)) return Usage();
  QCoreApplication app(argc, argv);
  // A file that is not there (or cannot be read) makes no footage: nothing is
  // done, and the reason is said.
  if (namesUnreadable(std::vector<std::string>(argv + 2, argv + argc))) return 1;
  // The import takes what the window's import takes: a file the window
  // refuses (a type it does not open, an empty or damaged file) is named
  // with its cause, and nothing is imported.
  bool refused = false;
  for (int i = 2; i < argc; ++i) {
    const QString path = QString::fromLocal8Bit(argv[i]);
    QString detail;
    const atelier::util::FootageProblem problem = atelier::util::footageFileProblem(path, &detail);
    const QString cause = atelier::util::footageProblemCause(problem, false, detail);
    if (cause.isEmpty()) continue;
    std::cerr << "cor_footage: " << argv[i] << ": " << cause.toStdString() << "\n";
    refused = true;
  }
  if (refused) return 1;
  return load(argc, argv);
}

}  // namespace cor_footage
