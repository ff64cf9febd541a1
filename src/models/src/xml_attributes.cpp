#include "models/xml_attributes.h"

#include <cmath>

#include "llog/llog.h"

namespace atelier::xml {

void logMalformedNumber(const QDomElement& element, const QString& name, const QString& text) {
  LLOG(WARNING) << "malformed number \"" << text.toUtf8().constData() << "\" in attribute \""
                << name.toUtf8().constData() << "\" of \"" << element.tagName().toUtf8().constData()
                << "\" ignored";
}

// Parses the attribute with parse(text, &ok); sets the field only from a
// number that parsed and passes accept.
template <typename T, typename Parse, typename Accept>
bool readNumber(const QDomElement& element, const QString& name, T& field, Parse parse, Accept accept) {
  if (!element.hasAttribute(name)) return false;
  const QString text = element.attribute(name);
  bool ok = false;
  const auto value = parse(text, &ok);
  if (!ok || !accept(value)) {
    logMalformedNumber(element, name, text);
    return false;
  }
  field = static_cast<T>(value);
  return true;
}

bool readInt64(const QDomElement& element, const QString& name, int64_t& field) {
  return readNumber(element, name, field, [](const QString& t, bool* ok) { return t.toLongLong(ok, 10); },
                    [](qlonglong) { return true; });
}

bool readInt32(const QDomElement& element, const QString& name, int32_t& field) {
  return readNumber(element, name, field, [](const QString& t, bool* ok) { return t.toInt(ok, 10); },
                    [](int) { return true; });
}

bool readDouble(const QDomElement& element, const QString& name, double& field) {
  return readNumber(element, name, field, [](const QString& t, bool* ok) { return t.toDouble(ok); },
                    [](double v) { return std::isfinite(v); });
}

bool readText(const QDomElement& element, const QString& name, std::string& field) {
  if (!element.hasAttribute(name)) return false;
  field = element.attribute(name).toUtf8().toStdString();
  return true;
}

}  // namespace atelier::xml
