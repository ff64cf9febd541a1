/*
 * Writes a group of source files as a file_group XML element and reads it back. Reading sorts
 * names by whether folder/name exists on disk: found ones join fileNames, absent ones missing_.
 * Writing merges both lists, so a file that is absent for a while stays in the project when it is
 * saved again.
 */
#include "models/source_file_group.h"

#include <QDomElement>
#include <QFileInfo>
#include <QSet>

#include "llog/llog.h"
#include "models/footage_type.h"

namespace atelier {

void SourceFileGroup::serialize(QDomDocument& document, QDomNode& parent) const {
  if (parent.isNull()) return;
  // Present names come first: a, b, c read with b absent is written back as a, c, b with count 3.
  QStringList names = fileNames;
  for (const QString& name : missing_)
    if (!names.contains(name)) names.append(name);
  QDomElement element = document.createElement(QStringLiteral("file_group"));
  element.setAttribute(QStringLiteral("count"), names.size());
  element.setAttribute(QStringLiteral("type"), footageTypeToString(footageType));
  element.setAttribute(QStringLiteral("folder"), folder);
  for (const QString& name : names) {
    QDomElement file = document.createElement(QStringLiteral("file"));
    file.setAttribute(QStringLiteral("name"), name);
    element.appendChild(file);
  }
  parent.appendChild(element);
}

bool SourceFileGroup::deserialize(const QDomNode& node) {
  if (node.isNull()) return false;
  const QDomElement element = node.toElement();
  // A node that is not an element changes nothing and still succeeds; a null node fails.
  if (element.isNull()) return true;
  if (element.hasAttribute(QStringLiteral("type")))
    footageType = footageTypeFromString(element.attribute(QStringLiteral("type")));
  // Must be read before the loop, which builds each path from folder.
  if (element.hasAttribute(QStringLiteral("folder"))) folder = element.attribute(QStringLiteral("folder"));
  // The names already taken, looked up in constant time: a group of many
  // members reads in linear time.
  QSet<QString> seen(fileNames.begin(), fileNames.end());
  for (const QString& name : missing_) seen.insert(name);
  for (QDomElement file = element.firstChildElement(QStringLiteral("file")); !file.isNull();
       file = file.nextSiblingElement(QStringLiteral("file"))) {
    const QString name = file.attribute(QStringLiteral("name"));
    if (seen.contains(name)) continue;
    seen.insert(name);
    const QString path = folder + QLatin1Char('/') + name;
    if (QFileInfo::exists(path)) {
      fileNames.append(name);
    } else {
      LLOG(WARNING) << "file of the project is missing: " << path.toUtf8().constData();
      missing_.append(name);
    }
  }
  return true;
}

}  // namespace atelier
