/*
 * Builds a Qt resource file of solid-colour 8 by 8 PNGs, one per icon and look, and keeps it
 * registered while the object lives. The constructor saves the pictures and a list of them to a
 * temporary directory, runs rcc on the list and registers the result. A step that reports failure
 * leaves ok_ false, and the destructor then unregisters nothing.
 */
#include "kit_icons.h"

#include <QFile>
#include <QImage>
#include <QResource>

#include "knifebase/Process.h"

namespace atelier::testing {
namespace {

const char* const kSuffixes[] = {"", "p", "h", "d", "c"};

}  // namespace

QColor KitIcons::colorOf(const QString& name, const QString& suffix) const {
  const QColor base = icons_.at(name);
  if (suffix.isEmpty()) return base;
  // Each look turns the base colour's channels its own way.
  if (suffix == "p") return QColor(base.blue(), base.red(), base.green());
  if (suffix == "h") return QColor(base.green(), base.blue(), base.red());
  if (suffix == "d") return QColor(255 - base.red(), 255 - base.green(), 255 - base.blue());
  return QColor(base.red() / 2, base.green() / 2, 255 - base.blue() / 2);
}

KitIcons::KitIcons(const std::map<QString, QColor>& icons) : icons_(icons) {
  if (!dir_.isValid()) return;
  QString qrc = "<RCC><qresource prefix=\"/kit\">\n";
  for (const auto& [name, color] : icons_) {
    for (const char* suffix : kSuffixes) {
      QImage image(8, 8, QImage::Format_RGB32);
      image.fill(colorOf(name, suffix));
      const QString file = name + suffix;
      if (!image.save(dir_.filePath(file), "PNG")) return;
      qrc += "<file>" + file + "</file>\n";
    }
  }
  qrc += "</qresource></RCC>\n";
  QFile list(dir_.filePath("kit.qrc"));
  if (!list.open(QIODevice::WriteOnly) || list.write(qrc.toUtf8()) < 0) return;
  // Closing flushes the buffered text to disk before rcc, a separate process, reads the list.
  list.close();
  rccFile_ = dir_.filePath("kit.rcc");
  const knife::ProcessResult made = knife::RunProcess(
      {"/usr/lib/qt5/bin/rcc", "-binary", dir_.filePath("kit.qrc").toStdString(), "-o", rccFile_.toStdString()});
  ok_ = made.Succeeded() && QResource::registerResource(rccFile_);
}

KitIcons::~KitIcons() {
  if (ok_) QResource::unregisterResource(rccFile_);
}

}  // namespace atelier::testing
