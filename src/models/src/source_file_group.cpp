#include "models/source_file_group.h"

#include <QDomElement>
#include <QFileInfo>

#include "llog/llog.h"
#include "models/footage_type.h"

namespace atelier {

void SourceFileGroup::serialize(QDomDocument& document, QDomNode& parent) const {
  if (parent.isNull()) return;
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
  if (element.isNull()) return true;
  if (element.hasAttribute(QStringLiteral("type")))
    footageType = footageTypeFromString(element.attribute(QStringLiteral("type")));
  if (element.hasAttribute(QStringLiteral("folder"))) folder = element.attribute(QStringLiteral("folder"));
  for (QDomElement file = element.firstChildElement(QStringLiteral("file")); !file.isNull();
       file = file.nextSiblingElement(QStringLiteral("file"))) {
    const QString name = file.attribute(QStringLiteral("name"));
    if (fileNames.contains(name) || missing_.contains(name)) continue;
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
