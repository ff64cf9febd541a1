// Offset text check, reader and writer of the lens offset record. Every layout
// of the format is one row of kLayouts; the reader and the writer both walk
// the row, so the two cannot drift apart.
#include "LensOffset/LensOffset.h"

#include <cmath>
#include <numbers>
#include <span>

#include "OffsetNumbers.h"
#include "Source/OffsetText.h"

namespace cor {
namespace {

using offset_numbers::AppendFixed;
using offset_numbers::AppendInt;
using offset_numbers::ReadInt;
using offset_numbers::ReadReal;

// What one per-lens token holds.
enum class Field : uint8_t {
  Radius, CenterX, CenterY, Yaw, Pitch, Roll,
  AuxX, AuxY, AuxZ,
  Dist0, Dist1, Dist2, Dist3, Dist4,
  Xi, FocalX, FocalY,
  Width, Height, LensType,
};

struct Token {
  Field field;
  int8_t decimals;  // -1: an integer token
};

// How the final token carries the camera type.
enum class Closing : uint8_t {
  SharedCode,  // width, height, then camera type × 256 + lens type of all lenses
  Shifted,     // camera type × 256
  Whole,       // camera type as it is
  VersionWord, // (version × 256 + camera type) × 256
};

constexpr Token kNineTokens[] = {
    {Field::Radius, 3}, {Field::CenterX, 3}, {Field::CenterY, 3}, {Field::Yaw, 3},   {Field::Pitch, 3},
    {Field::Roll, 3},   {Field::Width, -1},  {Field::Height, -1}, {Field::LensType, -1}};
constexpr Token kTwelveTokens[] = {
    {Field::Radius, 3}, {Field::CenterX, 3}, {Field::CenterY, 3},    {Field::Yaw, 3},
    {Field::Pitch, 3},  {Field::Roll, 3},    {Field::Width, -1},     {Field::Height, -1},
    {Field::LensType, -1}, {Field::AuxX, 3}, {Field::AuxY, 3},       {Field::AuxZ, 3}};
constexpr Token kVersion2Tokens[] = {
    {Field::Radius, 3}, {Field::CenterX, 3}, {Field::CenterY, 3}, {Field::Yaw, 3},    {Field::Pitch, 3},
    {Field::Roll, 3},   {Field::AuxX, 6},    {Field::AuxY, 6},    {Field::AuxZ, 6},   {Field::Dist0, 8},
    {Field::Dist1, 8},  {Field::Dist2, 8},   {Field::Dist3, 8},   {Field::Width, -1}, {Field::Height, -1},
    {Field::LensType, -1}};
constexpr Token kVersion3Tokens[] = {
    {Field::Xi, 6},     {Field::FocalX, 3},  {Field::FocalY, 3},  {Field::CenterX, 3}, {Field::CenterY, 3},
    {Field::Yaw, 3},    {Field::Pitch, 3},   {Field::Roll, 3},    {Field::AuxX, 6},    {Field::AuxY, 6},
    {Field::AuxZ, 6},   {Field::Dist0, 8},   {Field::Dist1, 8},   {Field::Dist2, 8},   {Field::Dist3, 8},
    {Field::Dist4, 8},  {Field::Width, -1},  {Field::Height, -1}, {Field::LensType, -1}};

struct Layout {
  int version;
  std::span<const Token> perLens;
  Closing closing;
  bool maskLensType;  // the lens type is the low 8 bits of its token
  int distortionSize;
};

enum LayoutId { kShared, kNine, kTwelve, kVersion2, kVersion3 };

// Version 0 one- and two-lens texts share one layout: six reals per lens, then
// the image size and the lens code. (For one lens this is also the nine-token
// block whose lens type token is the final token.)
const Layout kLayouts[] = {
    {0, std::span<const Token>(kNineTokens).first(6), Closing::SharedCode, true, 0},
    {0, kNineTokens, Closing::Shifted, true, 0},
    {0, kTwelveTokens, Closing::Whole, false, 0},
    {2, kVersion2Tokens, Closing::VersionWord, false, 4},
    {3, kVersion3Tokens, Closing::VersionWord, false, 5},
};

size_t TokenCount(const Layout& layout, size_t lenses) {
  return 1 + lenses * layout.perLens.size() + (layout.closing == Closing::SharedCode ? 3 : 1);
}

bool IsRealField(Field f) { return f < Field::Width; }

template <typename T>
bool Holds(const std::vector<T>& v, int i) {
  return i >= 0 && static_cast<size_t>(i) < v.size();
}

}  // namespace

// Field access of the record by token kind, for the reader and the writer.
struct OffsetLayoutAccess {
  static std::vector<float>* RealList(LensOffset& o, Field f) {
    switch (f) {
      case Field::Radius: return &o.radius;
      case Field::CenterX: return &o.centerX;
      case Field::CenterY: return &o.centerY;
      case Field::Yaw: return &o.yaw;
      case Field::Pitch: return &o.pitch;
      case Field::Roll: return &o.roll;
      case Field::Xi: return &o.xi;
      case Field::FocalX: return &o.focalX;
      case Field::FocalY: return &o.focalY;
      default: return nullptr;
    }
  }
  static std::vector<int32_t>* IntList(LensOffset& o, Field f) {
    switch (f) {
      case Field::Width: return &o.widths;
      case Field::Height: return &o.heights;
      case Field::LensType: return &o.lensTypes;
      default: return nullptr;
    }
  }

  static void Store(LensOffset& o, Field f, int lens, const std::string& token, bool maskLensType) {
    if (auto* list = RealList(o, f)) {
      list->push_back(ReadReal(token));
    } else if (auto* ints = IntList(o, f)) {
      int32_t v = ReadInt(token);
      if (f == Field::LensType && maskLensType) v &= 0xFF;
      ints->push_back(v);
    } else if (f >= Field::AuxX && f <= Field::AuxZ) {
      if (f == Field::AuxX) o.auxVectors.emplace_back(0.f, 0.f, 0.f);
      o.auxVectors[lens][int(f) - int(Field::AuxX)] = ReadReal(token);
    } else {
      if (f == Field::Dist0) o.distortions.emplace_back();
      o.distortions[lens].push_back(ReadReal(token));
    }
  }

  // Value of a token for lens `lens`; the lists were verified to hold it.
  static double Real(LensOffset& o, Field f, int lens) {
    if (auto* list = RealList(o, f)) return (*list)[lens];
    if (f >= Field::AuxX && f <= Field::AuxZ) return o.auxVectors[lens][int(f) - int(Field::AuxX)];
    return o.distortions[lens][int(f) - int(Field::Dist0)];
  }

  // True when the lists hold what writing `lenses` in `layout` reads. Lists
  // the record's version must carry for every lens are asked to hold exactly
  // lensCount entries, every other list the layout reads at least that many.
  static bool CanWrite(LensOffset& o, const Layout& layout, const std::vector<int>& lenses) {
    if (o.lensCount < 0) return false;
    const size_t n = static_cast<size_t>(o.lensCount);
    auto sized = [&](size_t size, Field f) {
      const bool exact =
          f != Field::LensType && (layout.version != 0 || f <= Field::Roll || f == Field::Width);
      return exact ? size == n : size >= n;
    };
    auto check = [&](Field f) {
      if (auto* list = RealList(o, f)) return sized(list->size(), f);
      if (auto* ints = IntList(o, f)) return sized(ints->size(), f);
      if (f >= Field::AuxX && f <= Field::AuxZ) return sized(o.auxVectors.size(), f);
      if (!sized(o.distortions.size(), f)) return false;
      for (int lens : lenses) {
        if (o.distortions[lens].size() < static_cast<size_t>(layout.distortionSize)) return false;
      }
      return true;
    };
    for (const Token& t : layout.perLens) {
      if (!check(t.field)) return false;
    }
    if (layout.closing == Closing::SharedCode) {
      // The image size and lens type of the first written lens stand for all.
      if (!check(Field::Width) || !check(Field::Height) || !check(Field::LensType)) return false;
    }
    // Every real must be written in digits: the text has no letters for
    // infinity or not-a-number.
    for (int lens : lenses) {
      for (const Token& t : layout.perLens) {
        if (IsRealField(t.field) && !std::isfinite(Real(o, t.field, lens))) return false;
      }
    }
    // The camera type is 8 bits of the version word; more would change the
    // version.
    if (layout.closing == Closing::VersionWord && (o.cameraType < 0 || o.cameraType > 255)) return false;
    return true;
  }

  static std::string Write(LensOffset& o, const Layout& layout, const std::vector<int>& lenses) {
    std::string out;
    AppendInt(out, static_cast<uint32_t>(lenses.size()));
    out += '_';
    for (int lens : lenses) {
      for (const Token& t : layout.perLens) {
        if (t.decimals < 0) {
          AppendInt(out, (*IntList(o, t.field))[lens]);
        } else {
          AppendFixed(out, Real(o, t.field, lens), t.decimals);
        }
        out += '_';
      }
    }
    const int first = lenses.empty() ? 0 : lenses.front();
    const int64_t ct = o.cameraType;
    switch (layout.closing) {
      case Closing::SharedCode:
        AppendInt(out, o.widths[first]);
        out += '_';
        AppendInt(out, o.heights[first]);
        out += '_';
        AppendInt(out, ct * 256 + o.lensTypes[first]);
        break;
      case Closing::Shifted: AppendInt(out, ct * 256); break;
      case Closing::Whole: AppendInt(out, ct); break;
      case Closing::VersionWord: AppendInt(out, (int64_t(layout.version) * 256 + ct) * 256); break;
    }
    return out;
  }

  static const Layout* LayoutOfVersion0(const LensOffset& o) {
    if (o.lensCount == 1 || o.lensCount == 2) return &kLayouts[kShared];
    return &kLayouts[o.auxVectors.size() == static_cast<size_t>(o.lensCount) ? kTwelve : kNine];
  }
};

namespace {

// True when every real token of the lenses reads as a finite float: the
// reader stores floats, and a number beyond their range (1e39, or thousands of
// digits) would become an infinity that no lens has.
bool RealsAreFinite(const Layout& layout, const std::vector<std::string>& tokens, int32_t lenses) {
  size_t at = 1;
  for (int32_t lens = 0; lens < lenses; ++lens) {
    for (const Token& t : layout.perLens) {
      if (IsRealField(t.field) && !std::isfinite(ReadReal(tokens[at]))) return false;
      ++at;
    }
  }
  return true;
}

// The layout of a token list by its lens count, version word and token
// count, or nullptr when none fits.
const Layout* LayoutOf(const std::vector<std::string>& tokens, int32_t n) {
  const int32_t word = ReadInt(tokens.back());
  const int32_t v = word >> 16;
  const size_t count = tokens.size();
  const auto fits = [&](LayoutId id) { return count == TokenCount(kLayouts[id], n); };
  switch (v) {
    case 0:
      if (n == 1 || n == 2) return fits(kShared) ? &kLayouts[kShared] : nullptr;
      if (fits(kTwelve)) return &kLayouts[kTwelve];
      return fits(kNine) ? &kLayouts[kNine] : nullptr;
    case 2: return fits(kVersion2) ? &kLayouts[kVersion2] : nullptr;
    case 3: return fits(kVersion3) ? &kLayouts[kVersion3] : nullptr;
    default: return nullptr;
  }
}

// The layout of a token list, or nullptr when the text breaks a rule. The
// rules run in order; the first that fails rejects.
const Layout* Classify(const std::string& text, std::vector<std::string>& tokens) {
  for (char c : text) {
    const bool ok = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == '_';
    if (!ok) return nullptr;
  }
  orxrender::SplitString(text, "_", tokens);
  for (size_t i = 0; i < tokens.size(); ++i) {
    int stops = 0;
    for (char c : tokens[i]) {
      if (c == '.') ++stops;
      else if (!(c >= '0' && c <= '9') && c != '-' && c != 'e') return nullptr;
    }
    if (stops > 1 || (i == 0 && stops > 0)) return nullptr;
  }
  const int32_t n = ReadInt(tokens.front());
  if (n != 1 && n != 2 && n != 6 && n != 8) return nullptr;
  const Layout* layout = LayoutOf(tokens, n);
  return layout && RealsAreFinite(*layout, tokens, n) ? layout : nullptr;
}

}  // namespace

int LensOffset::CheckOffset(const std::string& text) const {
  std::vector<std::string> tokens;
  return Classify(text, tokens) ? 0 : -1;
}

int LensOffset::SetOffset(const std::string& text) {
  if (CheckOffset(text) != 0) return -1;
  offsetText = text;
  ParseText(text);
  scales.assign(static_cast<size_t>(lensCount), 1.0f);
  return 0;
}

void LensOffset::ClearLenses() {
  lensTypes.clear();
  widths.clear();
  heights.clear();
  centerX.clear();
  centerY.clear();
  radius.clear();
  roll.clear();
  pitch.clear();
  yaw.clear();
  auxVectors.clear();
  distortions.clear();
  polynomials.clear();
  xi.clear();
  focalX.clear();
  focalY.clear();
}

void LensOffset::ParseText(const std::string& text) {
  std::vector<std::string> tokens;
  const Layout* layout = Classify(text, tokens);
  if (!layout) return;  // only accepted texts arrive here
  ClearLenses();
  version = layout->version;
  lensCount = ReadInt(tokens.front());
  const int32_t word = ReadInt(tokens.back());
  variantCode = word;
  size_t at = 1;
  for (int lens = 0; lens < lensCount; ++lens) {
    for (const Token& t : layout->perLens) {
      OffsetLayoutAccess::Store(*this, t.field, lens, tokens[at++], layout->maskLensType);
    }
  }
  switch (layout->closing) {
    case Closing::SharedCode:
      widths.assign(lensCount, ReadInt(tokens[at]));
      heights.assign(lensCount, ReadInt(tokens[at + 1]));
      lensTypes.assign(lensCount, word & 0xFF);
      cameraType = word >> 8;
      break;
    case Closing::Shifted: cameraType = word >> 8; break;
    case Closing::Whole: cameraType = word; break;
    case Closing::VersionWord: cameraType = (word >> 8) & 0xFF; break;
  }
  if (version == 2) {
    // radius / (f·k) as a polynomial in the angle in degrees, d0 taken as 1.
    const double k = std::numbers::pi / 180.0;
    for (const auto& d : distortions) {
      polynomials.push_back({0.0, 1.0, d[1] * k, d[2] * k * k, d[3] * k * k * k});
    }
  }
}

int LensOffset::GetOffset(std::string& text) {
  const Layout* layout = nullptr;
  switch (version) {
    case 0: layout = OffsetLayoutAccess::LayoutOfVersion0(*this); break;
    case 2: layout = &kLayouts[kVersion2]; break;
    case 3: layout = &kLayouts[kVersion3]; break;
    default: return 0;
  }
  if (lensCount < 0) return 0;
  std::vector<int> lenses(static_cast<size_t>(lensCount));
  for (int i = 0; i < lensCount; ++i) lenses[i] = i;
  if (!OffsetLayoutAccess::CanWrite(*this, *layout, lenses)) return 0;
  offsetText = OffsetLayoutAccess::Write(*this, *layout, lenses);
  text = offsetText;
  return 1;
}

int LensOffset::GetOffsetOfLenses(std::string& text, const std::vector<bool>& flags) {
  if (lensCount < 0) return 0;
  std::vector<int> lenses;
  const bool all = flags.size() != static_cast<size_t>(lensCount);
  for (int i = 0; i < lensCount; ++i) {
    if (all || flags[i]) lenses.push_back(i);
  }
  const Layout* layout;
  if (lensCount == 2) {
    layout = &kLayouts[kShared];
  } else {
    layout = &kLayouts[auxVectors.size() == static_cast<size_t>(lensCount) ? kTwelve : kNine];
  }
  if (!OffsetLayoutAccess::CanWrite(*this, *layout, lenses)) return 0;
  offsetText = OffsetLayoutAccess::Write(*this, *layout, lenses);
  text = offsetText;
  return 1;
}

}  // namespace cor
