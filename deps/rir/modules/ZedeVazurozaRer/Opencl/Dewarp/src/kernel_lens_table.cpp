/*
 * Supplies the kernels' lens polynomials as host rows and as generated OpenCL text. A lookup takes
 * the type's low byte and tries the built-in rows, then the render engine's row for borrowed
 * types, and last the type-4 row. The OpenCL text is built through the same lookup, so host and
 * kernel agree on each type.
 */
#include "OpenclDewarp/kernel_lens_table.h"

#include <charconv>
#include <vector>

#include "Source/LensTables.h"

namespace cor::kernel_lens {
namespace {

struct Entry {
  int type;
  Row c;
  bool cuda;
};

#define COR_LENS_ENTRY(t, c0, c1, c2, c3, c4, cu) \
  Entry{t, Row{float(c0), float(c1), float(c2), float(c3), float(c4)}, cu != 0},
constexpr Entry kRows[] = {COR_KERNEL_LENS_ROWS(COR_LENS_ENTRY)};
#undef COR_LENS_ENTRY

#define COR_LENS_BORROWED(t) t,
constexpr int kBorrowed[] = {COR_KERNEL_LENS_BORROWED(COR_LENS_BORROWED)};
#undef COR_LENS_BORROWED

Row typeFourRow() {
  for (const Entry& e : kRows)
    if (e.type == 4) return e.c;
  return Row{};
}

std::string number(float v) {
  char buf[48];
  auto r = std::to_chars(buf, buf + sizeof(buf), v);
  std::string s(buf, r.ptr);
  // to_chars gives the shortest text that reads back as the same float, which for 1 is "1". Since
  // "1f" is not a valid literal, ".0" is added first.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s + "f";
}

}  // namespace

Row coefficients(int lensType, Table table) {
  const int t = lensType & 0xFF;
  // A row not marked for CUDA is passed over for that table, so the type can end at the type-4
  // row.
  for (const Entry& e : kRows)
    if (e.type == t && (table == Table::Opencl || e.cuda)) return e.c;
  for (int b : kBorrowed) {
    if (b == t) {
      std::vector<double> c;
      orxrender::ResolveLensDistortionCoefficients(c, t);
      Row r{};
      for (size_t k = 0; k < r.size() && k < c.size(); ++k) r[k] = static_cast<float>(c[k]);
      return r;
    }
  }
  return typeFourRow();
}

std::array<Row, 256> dense(Table table) {
  std::array<Row, 256> rows{};
  for (int t = 0; t < 256; ++t) rows[t] = coefficients(t, table);
  return rows;
}

std::string openclSource() {
  std::string s =
      "inline void cl_getCoeff(int lensType, float* c)\n"
      "{\n"
      "  switch (lensType & 0xFF) {\n";
  const Row four = typeFourRow();
  auto emit = [&](int t) {
    const Row r = coefficients(t, Table::Opencl);
    // The default branch already covers rows equal to type 4's. A type may not be emitted twice,
    // since duplicate case labels do not compile.
    if (t != 4 && r == four) return;
    s += "  case " + std::to_string(t) + ":";
    for (int k = 0; k < 5; ++k) s += " c[" + std::to_string(k) + "] = " + number(r[k]) + ";";
    s += " return;\n";
  };
  for (const Entry& e : kRows) emit(e.type);
  for (int b : kBorrowed) emit(b);
  s += "  default:";
  for (int k = 0; k < 5; ++k) s += " c[" + std::to_string(k) + "] = " + number(four[k]) + ";";
  s +=
      " return;\n"
      "  }\n"
      "}\n"
      "inline float cl_fov2Radius(float t, int lensType)\n"
      "{\n"
      "  float c[5];\n"
      "  cl_getCoeff(lensType, c);\n"
      "  return c[0] + c[1] * t + c[2] * t * t + c[3] * t * t * t + c[4] * t * t * t * t;\n"
      "}\n";
  return s;
}

}  // namespace cor::kernel_lens
