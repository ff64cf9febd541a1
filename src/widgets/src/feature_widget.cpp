#include "widgets/feature_widget.h"

#include <QSettings>

#include "utilities/path_resolver.h"

namespace atelier {
namespace {

// The flags of the introductions already shown: "new_feature.ini" in the
// project root folder, one key per (translated) title. The root folder is
// the resolver's, so an unset project location still names a real folder.
QString introductionsFile() { return util::PathResolver::getProjectRootLocation() + "/new_feature.ini"; }

bool introduced(const QString& title) {
  return QSettings(introductionsFile(), QSettings::IniFormat).value(title, false).toBool();
}

}  // namespace

Feature::Feature(QObject* widget, const QString& title, const QString& description)
    : target_(qobject_cast<FeatureWidget*>(widget)), title_(title), description_(description) {
  // Introduced once: an introduced feature never listens again.
  if (target_ != nullptr && !introduced(title_)) connect(target_, &FeatureWidget::widgetShow, this, &Feature::activate);
}

void Feature::activate() {
  if (introduced(title_)) return;
  emit featureActived(*this);
  // A flag that cannot be written brings the callout back next start.
  QSettings flags(introductionsFile(), QSettings::IniFormat);
  flags.setValue(title_, true);
  flags.sync();
}

}  // namespace atelier
