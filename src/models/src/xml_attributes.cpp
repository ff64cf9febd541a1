/*
 * Reads typed values out of XML attributes into fields the caller owns, for tree elements and
 * streamed ones alike. The public overloads forward to shared templates, which supply the
 * conversion and the test a converted value must pass. A field is written just before true is
 * returned, so on false it keeps its earlier value and a caller can put a default there first. An
 * absent attribute gives false silently, while a number that is present but refused is also
 * logged.
 */
#include "models/xml_attributes.h"

#include <cmath>

#include "llog/llog.h"

namespace atelier::xml {

namespace {

void logMalformed(const QString& tag, const QString& name, const QString& text) {
  LLOG(WARNING) << "malformed number \"" << text.toUtf8().constData() << "\" in attribute \""
                << name.toUtf8().constData() << "\" of \"" << tag.toUtf8().constData() << "\" ignored";
}

// Parses the attribute with parse(text, &ok); sets the field only from a
// number that parsed and passes accept. Element is a tree element or a
// streamed one.
template <typename Element, typename T, typename Parse, typename Accept>
bool readNumber(const Element& element, const QString& name, T& field, Parse parse, Accept accept) {
  if (!element.hasAttribute(name)) return false;
  const QString text = element.attribute(name);
  bool ok = false;
  const auto value = parse(text, &ok);
  // An empty attribute ends here too: Qt's conversions refuse an empty string, so it is logged,
  // not treated as absent.
  if (!ok || !accept(value)) {
    logMalformed(element.tagName(), name, text);
    return false;
  }
  field = static_cast<T>(value);
  return true;
}

template <typename Element>
bool readInt64Of(const Element& element, const QString& name, int64_t& field) {
  // With base 10 fixed, "0x10" is refused instead of being read as 16.
  return readNumber(element, name, field, [](const QString& t, bool* ok) { return t.toLongLong(ok, 10); },
                    [](qlonglong) { return true; });
}

template <typename Element>
bool readDoubleOf(const Element& element, const QString& name, double& field) {
  return readNumber(element, name, field, [](const QString& t, bool* ok) { return t.toDouble(ok); },
                    [](double v) { return std::isfinite(v); });
}

template <typename Element>
bool readTextOf(const Element& element, const QString& name, std::string& field) {
  // Text has no malformed case: an empty attribute empties the field and returns true.
  if (!element.hasAttribute(name)) return false;
  field = element.attribute(name).toUtf8().toStdString();
  return true;
}

}  // namespace

void logMalformedNumber(const QDomElement& element, const QString& name, const QString& text) {
  logMalformed(element.tagName(), name, text);
}

bool readInt64(const QDomElement& element, const QString& name, int64_t& field) {
  return readInt64Of(element, name, field);
}

bool readInt64(const StreamElement& element, const QString& name, int64_t& field) {
  return readInt64Of(element, name, field);
}

bool readInt32(const QDomElement& element, const QString& name, int32_t& field) {
  // toInt checks the range itself, so "3000000000" is refused and logged, not wrapped.
  return readNumber(element, name, field, [](const QString& t, bool* ok) { return t.toInt(ok, 10); },
                    [](int) { return true; });
}

bool readDouble(const QDomElement& element, const QString& name, double& field) {
  return readDoubleOf(element, name, field);
}

bool readDouble(const StreamElement& element, const QString& name, double& field) {
  return readDoubleOf(element, name, field);
}

bool readText(const QDomElement& element, const QString& name, std::string& field) {
  return readTextOf(element, name, field);
}

bool readText(const StreamElement& element, const QString& name, std::string& field) {
  return readTextOf(element, name, field);
}

}  // namespace atelier::xml
