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

bool ReadShape(Cursor c, std::vector<int>& shape) {
  std::uint32_t f;
  int w;
  Cursor sub{nullptr, nullptr};
  std::uint64_t v;
  while (!c.done()) {
    if (!c.next(f, w, sub, v)) return false;
    if (f == 1 && w == 2) {  // Dimension
      int extent = 1;
      std::uint32_t df;
      int dw;
      Cursor dsub{nullptr, nullptr};
      std::uint64_t dv;
      while (!sub.done()) {
        if (!sub.next(df, dw, dsub, dv)) return false;
        if (df == 1 && dw == 0) extent = (dv > 0 && dv < (1u << 30)) ? static_cast<int>(dv) : 1;
      }
      shape.push_back(extent);
    }
  }
  return c.ok;
}

bool ReadValue(Cursor c, OnnxValue& value) {
  std::uint32_t f;
  int w;
  Cursor sub{nullptr, nullptr};
  std::uint64_t v;
  while (!c.done()) {
    if (!c.next(f, w, sub, v)) return false;
    if (f == 1 && w == 2) value.name = Text(sub);
    if (f == 2 && w == 2) {  // TypeProto
      std::uint32_t tf;
      int tw;
      Cursor tsub{nullptr, nullptr};
      std::uint64_t tv;
      while (!sub.done()) {
        if (!sub.next(tf, tw, tsub, tv)) return false;
        if (tf == 1 && tw == 2) {  // Tensor
          std::uint32_t sf;
          int sw;
          Cursor ssub{nullptr, nullptr};
          std::uint64_t sv;
          while (!tsub.done()) {
            if (!tsub.next(sf, sw, ssub, sv)) return false;
            if (sf == 2 && sw == 2 && !ReadShape(ssub, value.shape)) return false;
          }
        }
      }
    }
  }
  return c.ok;
}

std::string TensorName(Cursor c) {
  std::uint32_t f;
  int w;
  Cursor sub{nullptr, nullptr};
  std::uint64_t v;
  while (!c.done()) {
    if (!c.next(f, w, sub, v)) return {};
    if (f == 8 && w == 2) return Text(sub);
  }
  return {};
}

}  // namespace

bool ReadOnnxGraphInfo(const std::vector<std::uint8_t>& bytes, OnnxGraphInfo& info) {
  info = OnnxGraphInfo{};
  if (bytes.empty()) return false;
  Cursor model{bytes.data(), bytes.data() + bytes.size()};
  Cursor graph{nullptr, nullptr};
  bool haveGraph = false;
  std::uint32_t f;
  int w;
  Cursor sub{nullptr, nullptr};
  std::uint64_t v;
  while (!model.done()) {
    if (!model.next(f, w, sub, v)) return false;
    if (f == 7 && w == 2) {
      graph = sub;
      haveGraph = true;
    }
  }
  if (!model.ok || !haveGraph) return false;
  std::set<std::string> initialisers;
  std::vector<OnnxValue> inputs;
  while (!graph.done()) {
    if (!graph.next(f, w, sub, v)) return false;
    if (w != 2) continue;
    if (f == 1) ++info.nodes;
    if (f == 5) initialisers.insert(TensorName(sub));
    if (f == 11 || f == 12) {
      OnnxValue value;
      if (!ReadValue(sub, value)) return false;
      (f == 11 ? inputs : info.outputs).push_back(std::move(value));
    }
  }
  if (!graph.ok || info.nodes == 0 || info.outputs.empty()) return false;
  for (OnnxValue& in : inputs)
    if (!initialisers.count(in.name)) info.inputs.push_back(std::move(in));
  return true;
}

}  // namespace bva::engine
