#include "app/unfinished_exports.h"

#include <QCoreApplication>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <string>
#include <sys/types.h>
#include <unistd.h>

#include "knifebase/AsideFile.h"
#include "llog/llog.h"
#include "models/workspace_settings.h"

namespace atelier::unfinished_exports {
namespace {

// "<process id> <destination>".
QString entryOf(qint64 pid, const QString& destination) { return QString::number(pid) + ' ' + destination; }

bool parse(const QString& entry, qint64* pid, QString* destination) {
  const int space = entry.indexOf(' ');
  if (space <= 0) return false;
  bool ok = false;
  *pid = entry.left(space).toLongLong(&ok);
  *destination = entry.mid(space + 1);
  return ok && *pid > 0 && !destination->isEmpty();
}

// Another process of that id is still there (it may be another program of
// ours that still exports; a process of an id taken again keeps the entry
// until it ends, which is the safe side).
bool processAlive(qint64 pid) {
  if (pid == QCoreApplication::applicationPid()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The record as the file holds it now (another program may have changed it).
QStringList freshRecord(WorkspaceSettings& settings) {
  settings.sync();
  return settings.unfinishedExports();
}

void store(WorkspaceSettings& settings, const QStringList& record) {
  settings.setUnfinishedExports(record);
  settings.sync();
}

std::string local8Bit(const QString& path) { return path.toLocal8Bit().toStdString(); }

}  // namespace

void noteStarted(const QString& destination) {
  if (destination.isEmpty()) return;
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  QStringList record = freshRecord(settings);
  const QString entry = entryOf(QCoreApplication::applicationPid(), destination);
  if (record.contains(entry)) return;
  record << entry;
  store(settings, record);
}

void noteEnded(const QString& destination) {
  if (destination.isEmpty()) return;
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  QStringList record = freshRecord(settings);
  if (record.removeAll(entryOf(QCoreApplication::applicationPid(), destination)) > 0) store(settings, record);
}

std::vector<Unfinished> sweep() {
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  const QStringList record = freshRecord(settings);
  QStringList kept;
  std::vector<Unfinished> found;
  for (const QString& entry : record) {
    qint64 pid = 0;
    QString destination;
    if (!parse(entry, &pid, &destination)) continue;  // unreadable: dropped
    if (processAlive(pid)) {
      kept << entry;
      continue;
    }
    Unfinished unfinished;
    unfinished.destination = destination;
    const std::string path = local8Bit(destination);
    const size_t before = knife::AsidesOf(path).size();
    knife::RemoveStaleAsides(path);
    unfinished.removedPartials = static_cast<int>(before - knife::AsidesOf(path).size());
    LLOG(WARNING) << "the export of " << path << " did not finish when the program last ended"
                  << (unfinished.removedPartials > 0 ? "; its partial file was removed" : "");
    found.push_back(unfinished);
  }
  if (kept.size() != record.size()) store(settings, kept);
  return found;
}

}  // namespace atelier::unfinished_exports
