// A reader of the few ONNX fields the engine needs (ModelProto.graph;
// GraphProto.node, .initializer, .input, .output; ValueInfoProto.name, .type;
// TypeProto.tensor_type.shape.dim.dim_value), and of every tensor's extents
// and data, checked against each other before OpenCV reads the model.
#include "onnx_graph_info.h"

#include <algorithm>
#include <set>

namespace bva::engine {

namespace {

struct Cursor {
  const std::uint8_t* p;
  const std::uint8_t* end;
  bool ok = true;

  bool done() const { return !ok || p >= end; }

  std::uint64_t varint() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (p >= end) {
        ok = false;
        return 0;
      }
      const std::uint8_t b = *p++;
      v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) return v;
    }
    ok = false;
    return 0;
  }

  // One field: its number, wire type and, for length-delimited ones, the
  // bytes. Other wire types are skipped.
  bool next(std::uint32_t& field, int& wire, Cursor& payload, std::uint64_t& value) {
    const std::uint64_t key = varint();
    if (!ok) return false;
    field = static_cast<std::uint32_t>(key >> 3);
    wire = static_cast<int>(key & 7);
    switch (wire) {
      case 0:
        value = varint();
        return ok;
      case 1:
        if (end - p < 8) return ok = false;
        p += 8;
        return true;
      case 5:
        if (end - p < 4) return ok = false;
        p += 4;
        return true;
      case 2: {
        const std::uint64_t n = varint();
        if (!ok || n > static_cast<std::uint64_t>(end - p)) return ok = false;
        payload = Cursor{p, p + n};
        p += n;
        return true;
      }
      default:
        return ok = false;
    }
  }
};

std::string Text(const Cursor& c) { return std::string(reinterpret_cast<const char*>(c.p), c.end - c.p); }

// Calls visit(field, wire type, payload, value) for every field of a
// message; false when the message is cut short or visit says so.
template <typename Visit>
bool ForEachField(Cursor c, Visit&& visit) {
  std::uint32_t field;
  int wire;
  Cursor payload{nullptr, nullptr};
  std::uint64_t value;
  while (!c.done()) {
    if (!c.next(field, wire, payload, value)) return false;
    if (!visit(field, wire, payload, value)) return false;
  }
  return c.ok;
}

bool ReadShape(const Cursor& shape, std::vector<int>& extents) {
  return ForEachField(shape, [&](std::uint32_t f, int w, const Cursor& dim, std::uint64_t) {
    if (f != 1 || w != 2) return true;  // Dimension
    int extent = 1;
    const bool ok = ForEachField(dim, [&](std::uint32_t df, int dw, const Cursor&, std::uint64_t dv) {
      if (df == 1 && dw == 0) extent = (dv > 0 && dv < (1u << 30)) ? static_cast<int>(dv) : 1;
      return true;
    });
    extents.push_back(extent);
    return ok;
  });
}

// ValueInfoProto: name, and TypeProto.tensor_type.shape.
bool ReadValue(const Cursor& info, OnnxValue& value) {
  return ForEachField(info, [&](std::uint32_t f, int w, const Cursor& type, std::uint64_t) {
    if (f == 1 && w == 2) value.name = Text(type);
    if (f != 2 || w != 2) return true;
    return ForEachField(type, [&](std::uint32_t tf, int tw, const Cursor& tensor, std::uint64_t) {
      if (tf != 1 || tw != 2) return true;
      return ForEachField(tensor, [&](std::uint32_t sf, int sw, const Cursor& shape, std::uint64_t) {
        return !(sf == 2 && sw == 2) || ReadShape(shape, value.shape);
      });
    });
  });
}

std::string TensorName(const Cursor& tensor) {
  std::string name;
  ForEachField(tensor, [&](std::uint32_t f, int w, const Cursor& text, std::uint64_t) {
    if (f == 8 && w == 2) name = Text(text);
    return true;
  });
  return name;
}

// The bytes one element of an ONNX data type takes in raw_data, and the
// typed field that holds the values otherwise (with the values an element
// takes in it); 0 for a type without a fixed size.
struct ElementLayout {
  std::uint64_t rawBytes;
  std::uint32_t field;  // TensorProto's typed data field
  std::uint64_t perElement;
};

ElementLayout LayoutOf(std::uint64_t dataType) {
  switch (dataType) {
    case 1: return {4, 4, 1};    // FLOAT: float_data
    case 2:                      // UINT8
    case 3:                      // INT8
    case 9: return {1, 5, 1};    // BOOL: int32_data
    case 4:                      // UINT16
    case 5:                      // INT16
    case 10:                     // FLOAT16
    case 16: return {2, 5, 1};   // BFLOAT16: int32_data
    case 6: return {4, 5, 1};    // INT32: int32_data
    case 7: return {8, 7, 1};    // INT64: int64_data
    case 8: return {0, 6, 1};    // STRING: string_data
    case 11: return {8, 10, 1};  // DOUBLE: double_data
    case 12: return {4, 11, 1};  // UINT32: uint64_data
    case 13: return {8, 11, 1};  // UINT64: uint64_data
    case 14: return {8, 4, 2};   // COMPLEX64: float_data
    case 15: return {16, 10, 2}; // COMPLEX128: double_data
    default: return {0, 0, 0};
  }
}

// The number of values a repeated field holds: numbers packed (one
// length-delimited run) or one field per value; strings one field each.
struct ValueCount {
  std::uint64_t values = 0;
  bool ok = true;
  void add(int wire, const Cursor& payload, std::uint32_t field) {
    if (wire != 2 || field == 6) {  // one value, or one string
      ++values;
      return;
    }
    const std::uint64_t bytes = static_cast<std::uint64_t>(payload.end - payload.p);
    if (field == 4) {  // packed fixed32
      ok = ok && bytes % 4 == 0;
      values += bytes / 4;
    } else if (field == 10) {  // packed fixed64
      ok = ok && bytes % 8 == 0;
      values += bytes / 8;
    } else {  // packed varints
      Cursor c = payload;
      while (c.ok && c.p < c.end) {
        c.varint();
        ++values;
      }
      ok = ok && c.ok;
    }
  }
};

// Whether a TensorProto's data holds exactly the elements its dimensions
// give (a tensor whose data lies in another file is refused: the engine reads
// one file).
bool TensorDataMatches(const Cursor& tensor) {
  std::uint64_t elements = 1, dataType = 0, location = 0;
  bool overflow = false, haveRaw = false;
  std::uint64_t rawBytes = 0;
  ValueCount typed[12];  // by field number
  const bool read = ForEachField(tensor, [&](std::uint32_t f, int w, const Cursor& payload, std::uint64_t v) {
    if (f == 1) {  // dims: int64, packed or not
      auto multiply = [&](std::uint64_t d) {
        if (d > (std::uint64_t(1) << 62) || (d != 0 && elements > (std::uint64_t(1) << 62) / d)) overflow = true;
        else elements *= d;
      };
      if (w == 0) {
        multiply(v);
      } else if (w == 2) {
        Cursor c = payload;
        while (c.ok && c.p < c.end) multiply(c.varint());
        if (!c.ok) return false;
      }
    } else if (f == 2 && w == 0) {
      dataType = v;
    } else if (f == 9 && w == 2) {
      haveRaw = true;
      rawBytes = static_cast<std::uint64_t>(payload.end - payload.p);
    } else if (f == 14 && w == 0) {
      location = v;
    } else if (f >= 4 && f <= 11 && f != 8 && f != 9) {
      typed[f].add(w, payload, f);
    }
    return true;
  });
  if (!read || overflow || location != 0) return false;
  const ElementLayout layout = LayoutOf(dataType);
  if (layout.field == 0) return false;
  if (haveRaw) return layout.rawBytes != 0 && rawBytes == elements * layout.rawBytes;
  const ValueCount& values = typed[layout.field];
  return values.ok && values.values == elements * layout.perElement;
}

// Every tensor a node's attributes carry (AttributeProto.t and .tensors).
bool NodeTensorsMatch(const Cursor& node) {
  return ForEachField(node, [&](std::uint32_t f, int w, const Cursor& attribute, std::uint64_t) {
    if (f != 5 || w != 2) return true;
    return ForEachField(attribute, [&](std::uint32_t af, int aw, const Cursor& tensor, std::uint64_t) {
      return !((af == 5 || af == 10) && aw == 2) || TensorDataMatches(tensor);
    });
  });
}

}  // namespace

bool ReadOnnxGraphInfo(const std::vector<std::uint8_t>& bytes, OnnxGraphInfo& info) {
  info = OnnxGraphInfo{};
  if (bytes.empty()) return false;
  Cursor graph{nullptr, nullptr};
  bool haveGraph = false;
  const Cursor model{bytes.data(), bytes.data() + bytes.size()};
  if (!ForEachField(model, [&](std::uint32_t f, int w, const Cursor& payload, std::uint64_t) {
        if (f == 7 && w == 2) {
          graph = payload;
          haveGraph = true;
        }
        return true;
      }) ||
      !haveGraph)
    return false;
  std::set<std::string> initialisers;
  std::vector<OnnxValue> inputs;
  if (!ForEachField(graph, [&](std::uint32_t f, int w, const Cursor& payload, std::uint64_t) {
        if (w != 2) return true;
        if (f == 1) {
          if (!NodeTensorsMatch(payload)) return false;
          ++info.nodes;
        }
        if (f == 5) {
          // A tensor whose dimensions ask for more than its data holds
          // would be read past its end.
          if (!TensorDataMatches(payload)) return false;
          initialisers.insert(TensorName(payload));
        }
        if (f == 11 || f == 12) {
          OnnxValue value;
          if (!ReadValue(payload, value)) return false;
          (f == 11 ? inputs : info.outputs).push_back(std::move(value));
        }
        return true;
      }))
    return false;
  if (info.nodes == 0 || info.outputs.empty()) return false;
  for (OnnxValue& in : inputs)
    if (!initialisers.count(in.name)) info.inputs.push_back(std::move(in));
  return true;
}

namespace {

int VarintBytes(std::uint64_t v) {
  int n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

// The fields of a message of the given number and wire type 2.
template <typename Visit>
bool ForEachMessage(const Cursor& c, std::uint32_t number, Visit&& visit) {
  return ForEachField(c, [&](std::uint32_t f, int w, const Cursor& payload, std::uint64_t) {
    return f != number || w != 2 || visit(payload);
  });
}

// Where each Dimension's dim_value of a TensorShapeProto lies: its varint's
// first byte and length (length 0 for a symbolic extent).
struct ExtentPlace {
  const std::uint8_t* at = nullptr;
  int bytes = 0;
  std::uint64_t value = 0;
};

bool ExtentPlaces(const Cursor& shape, std::vector<ExtentPlace>& places) {
  return ForEachMessage(shape, 1, [&](const Cursor& dim) {
    ExtentPlace place;
    Cursor c = dim;
    std::uint32_t f;
    int w;
    Cursor payload{nullptr, nullptr};
    std::uint64_t v;
    while (!c.done()) {
      const std::uint8_t* field = c.p;
      if (!c.next(f, w, payload, v)) return false;
      if (f == 1 && w == 0 && *field == 0x08) {
        place.at = field + 1;  // after the key (field 1, varint)
        place.bytes = static_cast<int>(c.p - place.at);
        place.value = v;
      }
    }
    places.push_back(place);
    return c.ok;
  });
}

}  // namespace

bool DeclareOnnxInputExtents(std::vector<std::uint8_t>& bytes, const std::string& name, const std::vector<int>& shape) {
  if (bytes.empty()) return false;
  std::vector<ExtentPlace> places;
  bool found = false;
  const Cursor model{bytes.data(), bytes.data() + bytes.size()};
  const bool read = ForEachMessage(model, 7, [&](const Cursor& graph) {
    return ForEachMessage(graph, 11, [&](const Cursor& info) {
      OnnxValue value;
      if (found || !ReadValue(info, value) || value.name != name) return true;
      found = true;
      return ForEachMessage(info, 2, [&](const Cursor& type) {
        return ForEachMessage(type, 1, [&](const Cursor& tensor) {
          return ForEachMessage(tensor, 2, [&](const Cursor& extents) { return ExtentPlaces(extents, places); });
        });
      });
    });
  });
  if (!read || !found || places.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] <= 0) return false;
    const std::uint64_t want = static_cast<std::uint64_t>(shape[i]);
    if (places[i].at && places[i].value == want) continue;
    if (!places[i].at || VarintBytes(want) != places[i].bytes) return false;
  }
  for (std::size_t i = 0; i < shape.size(); ++i) {
    std::uint64_t v = static_cast<std::uint64_t>(shape[i]);
    std::uint8_t* out = bytes.data() + (places[i].at - bytes.data());
    for (int k = 0; k < places[i].bytes; ++k) {
      out[k] = static_cast<std::uint8_t>((v & 0x7f) | (k + 1 < places[i].bytes ? 0x80 : 0));
      v >>= 7;
    }
  }
  return true;
}

}  // namespace bva::engine
