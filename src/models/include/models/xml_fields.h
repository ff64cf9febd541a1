// Attribute tables of the project file: each row names an attribute, its
// type, its default and whether an absent attribute resets the field to the
// default (or leaves it). The writer and the reader of an element both walk
// its one table. Numbers are written with QDomElement::setAttribute's typed
// forms and read with QString's parsers (locale-free); booleans are written
// as 0 or 1 and read as true for any non-zero integer. A malformed number,
// and a "nan" or "inf" (which QString's parsers take), gives the default and
// a W line.
#pragma once

#include <QDomElement>
#include <QString>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <variant>

#include "models/xml_attributes.h"

namespace atelier::xml {

template <class T>
struct Field {
  using Member = std::variant<bool T::*, int T::*, uint32_t T::*, int64_t T::*, float T::*, double T::*, QString T::*>;
  const char* name;
  Member member;
  const char* defaultText;
  bool resetWhenAbsent;
};

namespace detail {

template <class V>
bool parse(const QString& text, V& out) {
  bool ok = false;
  if constexpr (std::is_same_v<V, bool>) {
    const qlonglong v = text.toLongLong(&ok, 10);
    out = v != 0;
  } else if constexpr (std::is_same_v<V, int>) {
    out = text.toInt(&ok, 10);
  } else if constexpr (std::is_same_v<V, uint32_t>) {
    out = text.toUInt(&ok, 10);
  } else if constexpr (std::is_same_v<V, int64_t>) {
    out = text.toLongLong(&ok, 10);
  } else if constexpr (std::is_same_v<V, float>) {
    out = text.toFloat(&ok);
    ok = ok && std::isfinite(out);
  } else if constexpr (std::is_same_v<V, double>) {
    out = text.toDouble(&ok);
    ok = ok && std::isfinite(out);
  } else {
    out = text;
    ok = true;
  }
  return ok;
}

}  // namespace detail

template <class T>
void writeFields(QDomElement& element, const T& owner, std::initializer_list<Field<T>> fields) {
  for (const Field<T>& f : fields) {
    const QString name = QString::fromLatin1(f.name);
    std::visit(
        [&](auto member) {
          const auto& v = owner.*member;
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, bool>) element.setAttribute(name, v ? 1 : 0);
          else if constexpr (std::is_same_v<V, int64_t>) element.setAttribute(name, static_cast<qlonglong>(v));
          else if constexpr (std::is_same_v<V, uint32_t>) element.setAttribute(name, static_cast<uint>(v));
          else element.setAttribute(name, v);
        },
        f.member);
  }
}

template <class T>
void readFields(const QDomElement& element, T& owner, std::initializer_list<Field<T>> fields) {
  for (const Field<T>& f : fields) {
    const QString name = QString::fromLatin1(f.name);
    std::visit(
        [&](auto member) {
          auto& v = owner.*member;
          using V = std::decay_t<decltype(v)>;
          V parsed{};
          if (element.hasAttribute(name)) {
            const QString text = element.attribute(name);
            if (detail::parse(text, parsed)) {
              v = parsed;
              return;
            }
            logMalformedNumber(element, name, text);
          } else if (!f.resetWhenAbsent) {
            return;
          }
          detail::parse(QString::fromLatin1(f.defaultText), parsed);
          v = parsed;
        },
        f.member);
  }
}

}  // namespace atelier::xml
