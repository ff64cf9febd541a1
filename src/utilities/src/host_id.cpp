// The installation's host identifier in "event/hostid".
#include <QFile>
#include <QSaveFile>
#include <QUuid>

#include "utilities/helpers.h"
#include "utilities/path_resolver.h"

namespace atelier::util {

QString Helpers::getHostId() {
  const QString path = PathResolver::getEventFolder() + "/hostid";
  QString id;
  QFile in(path);
  if (in.open(QIODevice::ReadOnly)) id = QString::fromLocal8Bit(in.readAll());
  if (!id.isEmpty()) return id;

  id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // Written aside and renamed, so that a crash never leaves a part of an
  // identifier; when the folder cannot be written the identifier serves this
  // run only.
  QSaveFile out(path);
  if (out.open(QIODevice::WriteOnly)) {
    out.write(id.toLocal8Bit());
    out.commit();
  }
  return id;
}

}  // namespace atelier::util
