// Reading the numbers of project-file attributes. Numbers are written with
// QDomElement::setAttribute's double and 64-bit integer forms and read with
// QString::toDouble / toLongLong, so the file does not depend on the user's
// locale. An attribute that is absent leaves the field as it is; one whose
// text is not a number also leaves it and logs a W line naming the element
// and the attribute, so a typo never turns into a 0.
#pragma once

#include <QDomElement>
#include <QString>
#include <cstdint>
#include <string>

namespace atelier::xml {

// Each returns true when the field was set from the attribute.
bool readInt64(const QDomElement& element, const QString& name, int64_t& field);
bool readInt32(const QDomElement& element, const QString& name, int32_t& field);
bool readDouble(const QDomElement& element, const QString& name, double& field);
// The W line of a malformed number.
void logMalformedNumber(const QDomElement& element, const QString& name, const QString& text);

// UTF-8 text of the attribute.
bool readText(const QDomElement& element, const QString& name, std::string& field);

}  // namespace atelier::xml
