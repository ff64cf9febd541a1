/*
 * Expands one macro table into a constant array that serves two readers: coefficients() searches
 * it on the host, and openclSource() prints it as the cases of a switch. Both start from the same
 * float values, so host and kernel agree on the polynomial. Types on the borrowed list have no
 * array entry and are resolved through the render engine by coefficients(), which openclSource()
 * also calls for them. Both paths use the first array entry as their fallback, so the order of the
 * table matters.
 */
#include "template_kernel_lens.h"

#include <charconv>
#include <vector>

#include "Source/LensTables.h"

// X(lens type, c0, c1, c2, c3, c4)
#define COR_OCL_TEMPLATE_LENS_ROWS(X)                                   \
  X(4, 0.0007, 0.0183, 8.474e-6, -5.955e-7, 1.014e-9)                   \
  X(1, -0.0004, 0.0192, -7.897e-6, -1.045e-7, -2.494e-9)                \
  X(2, -0.0004, 0.0192, -7.897e-6, -1.045e-7, -2.494e-9)                \
  X(3, 0.0, 3.3707e-2, 1.0995e-5, -3.4202e-7, 9.3345e-9)                \
  X(6, -0.0008, 0.018, -1.252e-5, -6.696e-8, -1.437e-9)                 \
  X(8, -0.0025, 0.0169, -3.679e-5, 6.7575e-7, -4.1093e-9)               \
  X(9, 0.0026, 0.0171, 1.2190e-5, -2.7019e-7, -9.5596e-10)              \
  X(10, 0.0, 0.0166, -1.1297e-5, 1.3325e-7, -2.015e-9)                  \
  X(11, 0.0, 0.0169, -1.8189e-5, 2.4828e-7, -2.6403e-9)                 \
  X(12, -1.0317e-3, 3.3102e-2, -1.6306e-5, 1.3047e-7, -3.2436e-9)       \
  X(25, -1.0317e-3, 3.3102e-2, -1.6306e-5, 1.3047e-7, -3.2436e-9)       \
  X(13, -2.8074e-3, 2.4317e-2, -5.0450e-5, 1.1095e-6, -8.8568e-9)       \
  X(26, -2.8074e-3, 2.4317e-2, -5.0450e-5, 1.1095e-6, -8.8568e-9)       \
  X(14, -8.7373e-4, 1.5051e-2, -1.3445e-5, 2.2256e-7, -2.0802e-9)       \
  X(15, 0.0, 1.8777e-2, 1.3379e-5, -1.7029e-7, -3.3800e-9)              \
  X(28, 0.0, 1.8777e-2, 1.3379e-5, -1.7029e-7, -3.3800e-9)              \
  X(16, 0.0, 1.8393e-2, -2.1462e-5, 4.0165e-7, -3.7618e-9)              \
  X(17, -2.807e-3, 2.4317e-2, -5.0450e-5, 1.1095e-6, -8.8568e-9)        \
  X(18, 0.0, 3.1036e-2, -8.0394e-6, -3.3297e-7, -2.9722e-9)             \
  X(19, 0.0, 2.4134e-2, -7.45574e-5, 2.0846e-6, -1.4576e-8)             \
  X(22, 0.0, 1.0, 0.000268828, 1.82414e-5, -1.54088e-7)                 \
  X(23, 0.0, 2.0237e-2, 1.2379e-5, -6.4541e-7, -4.9540e-10)             \
  X(24, 0.0, 2.56e-2, -7.0571e-5, 2.2326e-6, -1.7215e-8)                \
  X(27, 0.0, 2.3693e-2, -5.9584e-5, 1.8402e-6, -1.4809e-8)              \
  X(29, 0.0, 2.4029e-2, -6.86e-5, 2.0052e-6, -1.4266e-8)                \
  X(30, 0.0, 1.9269e-2, 6.4339e-6, 9.0452e-7, -9.2109e-9)               \
  X(31, 0.0, 1.0392e-1, 1.8477e-5, 3.6264e-8, -2.2362e-8)               \
  X(32, 0.0, 1.0, -1.6630e-3, 4.0685e-5, -3.4541e-7)                    \
  X(33, 0.0, 2.4134e-2, -7.4557e-5, 2.0846e-6, -1.4576e-8)              \
  X(34, 0.0, 0.05247669, -2.57248e-5, 8.14169254e-7, -7.908613e-9)      \
  X(35, 0.0, 0.09279641, -1.4925244e-5, 1.7604798e-6, -2.254106e-9)     \
  X(37, 0.0, 2.5880234e-2, -1.00010007e-4, 5.29093e-6, -4.71066e-8)     \
  X(38, 0.0, 2.4336e-2, -7.55532e-5, 2.13171e-6, -1.5040305e-8)         \
  X(39, 0.0, 2.36785e-2, -5.894477e-5, 1.810191e-6, -1.4521993e-8)      \
  X(40, 0.0, 2.59398e-2, -7.3377467e-5, 2.29250e-6, -1.7776969e-8)

// Types whose rows come from the render engine's lens table.
#define COR_OCL_TEMPLATE_LENS_BORROWED(X) X(21) X(41) X(42) X(45) X(50)

namespace cor::opencl_template::lens_table {
namespace {

struct Entry {
  int type;
  Row c;
};

// Rounds the literals to float once, here, so the lookup and the generated text cannot round
// differently.
#define COR_ROW(t, c0, c1, c2, c3, c4) \
  Entry{t, Row{float(c0), float(c1), float(c2), float(c3), float(c4)}},
// Type 4 must stay first, because the fallbacks read kRows[0]. Each type may appear once: the
// lookup would take the first of two rows, but the generated switch would get a duplicate case
// label.
constexpr Entry kRows[] = {COR_OCL_TEMPLATE_LENS_ROWS(COR_ROW)};
#undef COR_ROW

#define COR_BORROWED(t) t,
// Keep these types out of kRows: the lookup would never reach the borrowed entry, and the switch
// would hold the label twice.
constexpr int kBorrowed[] = {COR_OCL_TEMPLATE_LENS_BORROWED(COR_BORROWED)};
#undef COR_BORROWED

// Without a precision, to_chars gives the shortest text that reads back as the same float,
// whatever the locale. A whole value such as 1 comes out as "1", and "1f" is no valid literal, so
// it becomes "1.0f"; text with an exponent needs only the suffix.
std::string number(float v) {
  char buf[48];
  auto r = std::to_chars(buf, buf + sizeof(buf), v);
  std::string s(buf, r.ptr);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s + "f";
}

}  // namespace

Row coefficients(int lensType) {
  // Higher bits are ignored: 0x0104 selects type 4.
  const int t = lensType & 0xFF;
  for (const Entry& e : kRows)
    if (e.type == t) return e.c;
  for (int b : kBorrowed) {
    if (b != t) continue;
    std::vector<double> c;
    orxrender::ResolveLensDistortionCoefficients(c, t);
    Row r{};
    // Row{} starts at zero, so a shorter list leaves the higher terms at 0 and a longer one is cut
    // after five.
    for (size_t k = 0; k < r.size() && k < c.size(); ++k) r[k] = static_cast<float>(c[k]);
    return r;
  }
  return kRows[0].c;  // type 4
}

std::string openclSource() {
  std::string s =
      "inline void cl_getCoeff(int lensType, float* c)\n"
      "{\n"
      "  switch (lensType & 0xFF) {\n";
  // Each case sets all five coefficients and returns, so none falls through. Type 22 starts with
  // "case 22: c[0] = 0.0f; c[1] = 1.0f;".
  auto emit = [&](int t, const Row& r) {
    s += "  case " + std::to_string(t) + ":";
    for (int k = 0; k < 5; ++k) s += " c[" + std::to_string(k) + "] = " + number(r[k]) + ";";
    s += " return;\n";
  };
  // Type 4 gets no case of its own; the default branch carries its row.
  for (const Entry& e : kRows)
    if (e.type != 4) emit(e.type, e.c);
  // The borrowed rows are fixed in the text at this moment; the kernel does not ask the render
  // engine again.
  for (int b : kBorrowed) emit(b, coefficients(b));
  s += "  default:";
  for (int k = 0; k < 5; ++k) s += " c[" + std::to_string(k) + "] = " + number(kRows[0].c[k]) + ";";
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

}  // namespace cor::opencl_template::lens_table
