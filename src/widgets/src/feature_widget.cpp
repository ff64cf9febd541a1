#include "widgets/feature_widget.h"

namespace atelier {

Feature::Feature(QObject* widget, const QString& title, const QString& description)
    : target_(qobject_cast<FeatureWidget*>(widget)), title_(title), description_(description) {}

}  // namespace atelier
