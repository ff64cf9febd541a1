/*
 * Holds one key and its value side by side as the element type of Map, with constructors that copy
 * or move each half.
 */
#pragma once
#include <utility>

namespace Oryol {

template <class KEY, class VALUE>
struct KeyValuePair {
  KEY key{};
  VALUE value{};

  KeyValuePair() = default;
  KeyValuePair(const KEY& k, const VALUE& v) : key(k), value(v) {}
  KeyValuePair(const KEY& k, VALUE&& v) : key(k), value(std::move(v)) {}
  KeyValuePair(KEY&& k, VALUE&& v) : key(std::move(k)), value(std::move(v)) {}
  const KEY& Key() const { return key; }
  VALUE& Value() { return value; }
  const VALUE& Value() const { return value; }
};

}  // namespace Oryol
