// A small icon set for the kit's tests, made at test time: one solid-colour
// PNG per icon and look, packed by Qt's rcc into a resource file and
// registered under ":/kit", so widgets read them the way they read the
// program's own resources.
#pragma once

#include <QColor>
#include <QString>
#include <QTemporaryDir>
#include <map>

namespace atelier::testing {

class KitIcons {
 public:
  // name -> colour of the normal look; the "p", "h", "d" and "c" looks get
  // colours of their own (see colorOf).
  explicit KitIcons(const std::map<QString, QColor>& icons);
  ~KitIcons();
  bool ok() const { return ok_; }
  // ":/kit/<name>".
  static QString path(const QString& name) { return ":/kit/" + name; }
  // The colour of an icon's look ("" normal, "p", "h", "d", "c").
  QColor colorOf(const QString& name, const QString& suffix) const;

 private:
  QTemporaryDir dir_;
  QString rccFile_;
  std::map<QString, QColor> icons_;
  bool ok_ = false;
};

}  // namespace atelier::testing
