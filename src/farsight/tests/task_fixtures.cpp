/*
 * Gives the task tests their input and reads back what a run left behind. A clip is copied under
 * the test home and made a footage unit, and the side files and project clips are later looked up
 * from that same path. What cannot be made or read comes back as an empty value or false, so
 * callers have to check before going on. The signal receiver connects when it is constructed, so
 * it must exist before the task is added, and signals from other threads reach its lists only
 * while events are processed.
 */
#include "task_fixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <sstream>

#include "atelier_testing/test_support.h"
#include "farsight/model/frame_analyzer_manager.h"
#include "models/footage_type.h"
#include "models/source_group.h"
#include "utilities/path_resolver.h"
#include "llog_testing/wait_limit.h"

namespace farsight_testing {

QString footageCopy(const std::string& clip, const QString& name) {
  if (clip.empty()) return {};
  const QString folder = atelier::testing::testHome() + "/footage";
  QDir().mkpath(folder);
  const QString path = folder + "/" + name;
  // QFile::copy refuses to overwrite, so a copy left under this name has to go first; having
  // nothing to remove is no error.
  QFile::remove(path);
  return QFile::copy(QString::fromStdString(clip), path) ? path : QString();
}

std::shared_ptr<atelier::SourceGroup> videoGroup(const QString& path) {
  auto group = std::make_shared<atelier::SourceGroup>();
  group->addPath(path);
  group->setFootageType(atelier::FootageType::kVideoNormal);
  group->setGroupPath(path);
  group->init();
  return group;
}

std::vector<QString> existingSideFiles(const QString& path) {
  std::vector<QString> found;
  for (const QString& file : atelier::util::PathResolver::getAnalysisResultPaths(path))
    if (QFileInfo::exists(file)) found.push_back(file);
  return found;
}

bool passesJsonTool(const QString& file) {
  bool ok = false;
  // json.tool takes its input from sys.argv, so the script rewrites argv to hold just the file.
  atelier::testing::runPython("import json.tool,sys\nsys.argv=['json.tool',sys.argv[1]]\njson.tool.main()\n",
                              {file.toStdString()}, ok);
  return ok;
}

std::vector<std::string> projectClips(const QString& footage) {
  bool ok = false;
  // A clip lacking one of the four attributes makes the join raise, which yields an empty list
  // instead of a partial line.
  const std::string out = atelier::testing::runPython(
      "import sys, xml.etree.ElementTree as ET\n"
      "root = ET.parse(sys.argv[1]).getroot()\n"
      "for c in (c for f in root.iter('farsight') for c in f.iter('clip')):\n"
      "    print(' '.join(c.get(k) for k in ('id', 'trim_start', 'trim_end', 'clip_duration')))\n",
      {atelier::util::PathResolver::getProjectFileFor(footage).toStdString()}, ok);
  std::vector<std::string> lines;
  if (!ok) return lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

QString toolWithModels(const QString& from, const QString& tool) {
  namespace fs = std::filesystem;
  const QStringList names = QDir(from).entryList(QDir::Files);
  // A missing or empty model folder ends here, before the earlier tool folder is removed.
  if (names.isEmpty()) return {};
  const fs::path folder = fs::path(atelier::testing::testHome().toStdString()) / "tool_with_models";
  const fs::path own = fs::path(tool.toStdString()).parent_path() / "data";
  std::error_code error;
  // Starting afresh keeps stale models out; remove_all deletes the data links themselves, not what
  // they point to.
  fs::remove_all(folder, error);
  fs::create_directories(folder / "data" / "farsight_model", error);
  if (error) return {};
  // The program's other data (its view parameters) as it has them.
  for (const auto& entry : fs::directory_iterator(own, error))
    if (entry.path().filename() != "farsight_model")
      fs::create_symlink(entry.path(), folder / "data" / entry.path().filename(), error);
  for (const QString& name : names) {
    fs::copy_file((from + "/" + name).toStdString(), folder / "data" / "farsight_model" / name.toStdString(), error);
    if (error) return {};
  }
  const fs::path linked = folder / fs::path(tool.toStdString()).filename();
  // A symbolic link would resolve back to the build tree's program, while a hard link or a copy
  // has its real path in this folder.
  fs::create_hard_link(tool.toStdString(), linked, error);
  if (error) fs::copy_file(tool.toStdString(), linked, error);
  if (error) return {};
  return QString::fromStdString(linked.string());
}

AnalysisSignals::AnalysisSignals() {
  atelier::AnalysisTaskManager& manager = atelier::AnalysisTaskManager::instance();
  // With this as context, a signal from a task thread is queued to the receiver's thread, while
  // one emitted on that thread is recorded at once.
  connect(&manager, &atelier::AnalysisTaskManager::analysisStarted, this,
          [this](const QString& path) { started << path; });
  connect(&manager, &atelier::AnalysisTaskManager::analysisProgress, this,
          [this](const QString& path, float value) { progress.emplace_back(path, value); });
  connect(&manager, &atelier::AnalysisTaskManager::analysisFinished, this,
          [this](const QString& path, bool succeed) { finished.emplace_back(path, succeed); });
}

bool AnalysisSignals::waitFor(const std::function<bool()>& done, int timeoutMs) {
  const int limitMs = llog_testing::WaitLimitMs(timeoutMs);
  QElapsedTimer timer;
  timer.start();
  // The condition is tested before the clock, so one that already holds succeeds without
  // processing events.
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QTest::qWait(10);
  }
  return true;
}

bool AnalysisSignals::waitFinished(const QString& path, int timeoutMs) {
  auto find = [&]() -> const std::pair<QString, bool>* {
    for (const auto& entry : finished)
      if (entry.first == path) return &entry;
    return nullptr;
  };
  if (!waitFor([&] { return find() != nullptr; }, timeoutMs)) {
    // The failure tells a timeout from a run that reported false, as both return false.
    ADD_FAILURE() << "no analysisFinished for " << path.toStdString();
    return false;
  }
  // Searched again because a pointer into the vector is valid only until it grows.
  return find()->second;
}

// Needed before awaiting a second run of one path, since waitFinished would otherwise find the
// first run's entry.
void AnalysisSignals::clear() {
  started.clear();
  progress.clear();
  finished.clear();
}

}  // namespace farsight_testing
