/*
 * Translates footage type codes to names and back by scanning one shared table; an unknown code
 * gives an empty string, an unknown name gives kVideoNormal.
 */
#include "models/footage_type.h"

namespace atelier {

QString footageTypeToString(int code) {
  for (const FootageTypeName& entry : kFootageTypeNames)
    if (entry.code == code) return QString::fromLatin1(entry.name.data(), static_cast<int>(entry.name.size()));
  return QString();
}

int footageTypeFromString(const QString& name) {
  for (const FootageTypeName& entry : kFootageTypeNames)
    if (name == QLatin1String(entry.name.data(), static_cast<int>(entry.name.size()))) return entry.code;
  return FootageType::kVideoNormal;
}

}  // namespace atelier
