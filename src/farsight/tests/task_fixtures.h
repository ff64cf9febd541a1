// Footage for the analysis-task tests: a fixture clip copied under a name of
// the test's own into the private home (so side files and project files of
// one test never meet another's), made a footage unit with its project the
// way the footage loader does, and what the tests read back with Python.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace atelier {
class SourceGroup;
}

namespace farsight_testing {

// A copy of the clip as home/footage/name; empty when it cannot be made.
QString footageCopy(const std::string& clip, const QString& name);
// The footage unit of one video file, prepared (its project written).
std::shared_ptr<atelier::SourceGroup> videoGroup(const QString& path);
// The side files of the footage that exist, by suffix (".multi.json", ...).
std::vector<QString> existingSideFiles(const QString& path);
// Whether Python's json.tool accepts the file.
bool passesJsonTool(const QString& file);
// The project file's auto-framing clips as Python's xml.etree reads them:
// one "id trim_start trim_end clip_duration" line each, in file order.
std::vector<std::string> projectClips(const QString& footage);
// A link of the program `tool` (a copy where the file system takes no link)
// in a folder of its own under the test's home, whose data folder holds the
// analysis models of the folder `from` beside the program's other data, so
// that the build tree's program keeps reading the networks the set-up
// installed; empty when that cannot be made.
QString toolWithModels(const QString& from, const QString& tool);

// The task manager's signals as a GUI-thread receiver gets them (queued from
// the task threads; a QSignalSpy would be called on those threads).
class AnalysisSignals : public QObject {
 public:
  AnalysisSignals();
  QStringList started;
  std::vector<std::pair<QString, float>> progress;
  std::vector<std::pair<QString, bool>> finished;
  // The succeed value of the path's first analysisFinished, waiting for it
  // (false after the time limit, with a test failure).
  bool waitFinished(const QString& path, int timeoutMs = 240000);
  // Processes events until done() holds; false after the time limit.
  static bool waitFor(const std::function<bool()>& done, int timeoutMs);
  void clear();
};

}  // namespace farsight_testing
