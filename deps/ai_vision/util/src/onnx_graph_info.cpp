// A reader of the few ONNX fields the engine needs (ModelProto.graph;
// GraphProto.node, .initializer, .input, .output; ValueInfoProto.name, .type;
// TypeProto.tensor_type.shape.dim.dim_value).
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
        if (f == 1) ++info.nodes;
        if (f == 5) initialisers.insert(TensorName(payload));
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

}  // namespace bva::engine
