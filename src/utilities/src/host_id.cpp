// The installation's host identifier in "event/hostid": its one owner. Every
// reader (the application object, the usage events, the platform facts)
// comes here, so that a first run makes one identifier however many threads
// ask at once.
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <QUuid>
#include <mutex>

#include "llog/llog.h"
#include "utilities/helpers.h"
#include "utilities/path_resolver.h"

namespace atelier::util {

namespace {

// What this program writes: a UUID without braces, nothing around it.
bool isHostId(const QString& text) {
  static const QRegularExpression kForm(
      QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
  return kForm.match(text).hasMatch();
}

std::mutex& hostIdMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

}  // namespace

QString Helpers::getHostId() {
  std::lock_guard<std::mutex> lock(hostIdMutex());
  const QString path = PathResolver::getEventFolder() + "/hostid";
  QFile in(path);
  if (in.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = in.read(257);  // an identifier is 36 bytes
    const QString id = bytes.size() <= 256 ? QString::fromLatin1(bytes).trimmed() : QString();
    if (isHostId(id)) return id;
    if (in.size() > 0) LLOG(WARNING) << "host id file damaged, replaced: " << path.toLocal8Bit().toStdString();
  }

  // When the folder cannot be written, the identifier made then serves the
  // rest of the run (one identifier for every event of the process); it is
  // the one written once the folder takes it.
  static QString* unwritten = new QString;
  const QString id = unwritten->isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : *unwritten;
  // Written aside and renamed, so that a crash never leaves a part of an
  // identifier.
  // A write the disk cuts short is no error to Qt: the system's reason is
  // errno, taken at the step that failed.
  QSaveFile out(path);
  errno = 0;
  if (out.open(QIODevice::WriteOnly) && out.write(id.toLatin1()) == id.size() && out.commit()) {
    unwritten->clear();
    return id;
  }
  const int cause = errno;
  if (unwritten->isEmpty())
    LLOG(WARNING) << "host id cannot be written to " << path.toLocal8Bit().toStdString() << " ("
                  << (cause != 0 ? std::strerror(cause) : out.errorString().toLocal8Bit().toStdString())
                  << "): this run keeps one identifier of its own";
  *unwritten = id;
  return id;
}

}  // namespace atelier::util
