// Reading the numbers of project-file attributes. Numbers are written with
// QDomElement::setAttribute's double and 64-bit integer forms and read with
// QString::toDouble / toLongLong, so the file does not depend on the user's
// locale. An attribute that is absent leaves the field as it is; one whose
// text is not a number also leaves it and logs a W line naming the element
// and the attribute, so a typo never turns into a 0.
#pragma once

#include <QDomElement>
#include <QString>
#include <QXmlStreamAttributes>
#include <cstdint>
#include <string>

namespace atelier::xml {

// An element met by a stream reader: its name and attributes, read as those
// of a tree element are (the long lists of a project file are streamed).
struct StreamElement {
  QString tag;
  QXmlStreamAttributes attributes;
  QString tagName() const { return tag; }
  bool hasAttribute(const QString& name) const { return attributes.hasAttribute(name); }
  QString attribute(const QString& name) const { return attributes.value(name).toString(); }
};

// Each returns true when the field was set from the attribute.
bool readInt64(const QDomElement& element, const QString& name, int64_t& field);
bool readInt64(const StreamElement& element, const QString& name, int64_t& field);
bool readInt32(const QDomElement& element, const QString& name, int32_t& field);
bool readDouble(const QDomElement& element, const QString& name, double& field);
bool readDouble(const StreamElement& element, const QString& name, double& field);
// The W line of a malformed number.
void logMalformedNumber(const QDomElement& element, const QString& name, const QString& text);

// UTF-8 text of the attribute.
bool readText(const QDomElement& element, const QString& name, std::string& field);
bool readText(const StreamElement& element, const QString& name, std::string& field);

}  // namespace atelier::xml
