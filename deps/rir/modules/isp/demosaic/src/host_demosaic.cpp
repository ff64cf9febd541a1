// DFPD, Simple, LDI and Blur on the host: 32-bit integer arithmetic on the
// 16-bit samples, interpolated values clipped to the white level (not Blur).
//
// Tiles overlap by two columns and rows, and a pass at a tile's edge reads
// what the previous pass computed around the tile. So each tile works in a
// window of its own: every pass runs over the tile grown by the margin that
// the later passes read (within the tiled area, columns and rows 4 to
// size − 5), and the border frame outside the tiled area, set before the
// tiles start, is copied in. A tile then writes only its own pixels: of the
// two columns (rows) shared with a neighbour, the first belongs to the left
// (upper) tile. The image is thus the same for any tiling, thread count and
// order, and no pixel is written by two tiles.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <opencv2/core.hpp>

#include "isp/demosaic.h"
#include "isp/raw_types.h"

namespace rir::isp {

namespace {

using Tile = DemosaicImpl::Tile;

struct Box {
  int x0, y0, x1, y1;  // [x0, x1) × [y0, y1)
};

inline bool isGreen(int colour) { return (colour & 1) != 0; }

// The white level as an integer clip bound.
inline int clipBound(float maxValue) {
  return static_cast<int>(std::clamp(maxValue, 0.0f, 65535.0f));
}

// The tile's working copy of the output over the tile and `margin` around it.
class Window {
 public:
  Window(DemosaicImpl& d, const Tile& t, int margin)
      : raw_(d.hostInput), out_(d.hostOutput), t_(t), f(d.filter), M(clipBound(d.maxValue)) {
    const int W = raw_.cols, H = raw_.rows;
    area_ = {4, 4, W - 4, H - 4};
    box_ = {std::max(t.x0 - margin, 0), std::max(t.y0 - margin, 0),
            std::min(t.x0 + t.w + margin, W), std::min(t.y0 + t.h + margin, H)};
    w_ = box_.x1 - box_.x0;
    data_.assign(static_cast<size_t>(3) * w_ * (box_.y1 - box_.y0), 0);
    for (int y = box_.y0; y < box_.y1; ++y) {
      for (int x = box_.x0; x < box_.x1; ++x) {
        uint16_t* p = px(y, x);
        if (inArea(y, x)) {
          p[OwnChannel(y, x, f)] = raw_.ptr<uint16_t>(y)[x];
        } else {  // the border frame, final before the tiles start
          const uint16_t* o = out_.ptr<uint16_t>(y) + 3 * x;
          p[0] = o[0], p[1] = o[1], p[2] = o[2];
        }
      }
    }
  }

  // The tile grown by m, within the tiled area.
  Box grown(int m) const {
    return {std::max(t_.x0 - m, area_.x0), std::max(t_.y0 - m, area_.y0),
            std::min(t_.x0 + t_.w + m, area_.x1), std::min(t_.y0 + t_.h + m, area_.y1)};
  }
  bool inArea(int y, int x) const {
    return x >= area_.x0 && x < area_.x1 && y >= area_.y0 && y < area_.y1;
  }
  uint16_t* px(int y, int x) {
    return &data_[3 * (static_cast<size_t>(y - box_.y0) * w_ + (x - box_.x0))];
  }
  int raw(int y, int x) const { return raw_.ptr<uint16_t>(y)[x]; }
  int clip(int v) const { return v < 0 ? 0 : (v > M ? M : v); }

  // The tile's own pixels into the output.
  void store() {
    const Box own = ownedBox(t_, raw_.cols, raw_.rows);
    for (int y = own.y0; y < own.y1; ++y) {
      std::copy_n(px(y, own.x0), 3 * (own.x1 - own.x0), out_.ptr<uint16_t>(y) + 3 * own.x0);
    }
  }

  static Box ownedBox(const Tile& t, int W, int H) {
    return {t.x0 + (t.x0 > 4 ? 1 : 0), t.y0 + (t.y0 > 4 ? 1 : 0),
            t.x0 + t.w - (t.x0 + t.w < W - 4 ? 1 : 0), t.y0 + t.h - (t.y0 + t.h < H - 4 ? 1 : 0)};
  }

 private:
  const cv::Mat& raw_;
  cv::Mat& out_;
  Tile t_;
  Box area_, box_;
  int w_;
  std::vector<uint16_t> data_;

 public:
  const uint32_t f;
  const int M;
};

// Calls fn(y, x, colour) for every pixel of the box.
template <class Fn>
inline void forEach(const Box& b, uint32_t f, Fn&& fn) {
  for (int y = b.y0; y < b.y1; ++y) {
    for (int x = b.x0; x < b.x1; ++x) fn(y, x, FC(y, x, f));
  }
}

// 128 · (1 / g_k) / Σ (1 / g), truncated, in single precision.
inline void inverseWeights(const int (&g)[4], int (&w)[4]) {
  float inv[4], sum = 0.0f;
  for (int k = 0; k < 4; ++k) {
    inv[k] = 1.0f / static_cast<float>(g[k]);
    sum += inv[k];
  }
  for (int k = 0; k < 4; ++k) w[k] = static_cast<int>(128.0f * inv[k] / sum);
}

// Red and blue at a green site from the colour differences of its left and
// right (channel of their colour) and upper and lower neighbours.
inline void colourAtGreen(Window& win, int y, int x) {
  uint16_t* p = win.px(y, x);
  const int c = win.raw(y, x);
  const int chH = 2 - FC(y, x - 1, win.f), chV = 2 - FC(y - 1, x, win.f);
  p[chH] = static_cast<uint16_t>(win.clip(
      (win.raw(y, x - 1) + win.raw(y, x + 1) - win.px(y, x - 1)[1] - win.px(y, x + 1)[1]) / 2 + c));
  p[chV] = static_cast<uint16_t>(win.clip(
      (win.raw(y - 1, x) + win.raw(y + 1, x) - win.px(y - 1, x)[1] - win.px(y + 1, x)[1]) / 2 + c));
}

// ---- Blur -------------------------------------------------------------------

void blurTile(DemosaicImpl& d, const Tile& t) {
  const cv::Mat& raw = d.hostInput;
  cv::Mat& out = d.hostOutput;
  const uint32_t f = d.filter;
  const Box own = Window::ownedBox(t, raw.cols, raw.rows);
  auto R = [&](int y, int x) { return static_cast<int>(raw.ptr<uint16_t>(y)[x]); };
  forEach(own, f, [&](int y, int x, int colour) {
    uint16_t* o = out.ptr<uint16_t>(y) + 3 * x;
    const int diag = R(y - 1, x - 1) + R(y - 1, x + 1) + R(y + 1, x - 1) + R(y + 1, x + 1);
    if (!isGreen(colour)) {
      o[2 - colour] = static_cast<uint16_t>(R(y, x));
      o[1] = static_cast<uint16_t>((R(y - 1, x) + R(y + 1, x) + R(y, x - 1) + R(y, x + 1)) >> 2);
      o[colour] = static_cast<uint16_t>(diag >> 2);
    } else {
      o[1] = static_cast<uint16_t>((R(y, x) + diag) / 5);
      o[2 - FC(y, x - 1, f)] = static_cast<uint16_t>((R(y, x - 1) + R(y, x + 1)) >> 1);
      o[2 - FC(y - 1, x, f)] = static_cast<uint16_t>((R(y - 1, x) + R(y + 1, x)) >> 1);
    }
  });
}

// ---- Simple -----------------------------------------------------------------

// 16 / sqrt(v + 4) · 1024 to the nearest integer: 8192 at 0, 4096 at 12, 64
// at 65535 (63.998 there, which truncation would make 63).
const std::array<int32_t, 65536>& simpleWeights() {
  static const std::array<int32_t, 65536> table = [] {
    std::array<int32_t, 65536> t{};
    for (int v = 0; v < 65536; ++v) {
      t[v] = static_cast<int32_t>(std::lround(16.0 / std::sqrt(v + 4.0) * 1024.0));
    }
    return t;
  }();
  return table;
}

void simpleTile(DemosaicImpl& d, const Tile& t) {
  Window win(d, t, 2);
  const auto& T = simpleWeights();
  auto weight = [&](int sum) { return T[std::min(sum, 65535)]; };
  // 1. Green at red and blue sites, around the tile by one.
  forEach(win.grown(1), win.f, [&](int y, int x, int colour) {
    if (isGreen(colour)) return;
    auto R = [&](int dy, int dx) { return win.raw(y + dy, x + dx); };
    const int c = R(0, 0);
    const int64_t wN = weight(std::abs(c - R(-2, 0)) + std::abs(R(-1, 0) - R(-3, 0)) +
                              std::abs(R(1, 0) - R(-1, 0)));
    const int64_t wS = weight(std::abs(R(1, 0) - R(3, 0)) + std::abs(c - R(2, 0)) +
                              std::abs(R(-1, 0) - R(1, 0)));
    const int64_t wW = weight(std::abs(c - R(0, -2)) + std::abs(R(0, -1) - R(0, -3)) +
                              std::abs(R(0, 1) - R(0, -1)));
    const int64_t wE = weight(std::abs(R(0, -1) - R(0, 1)) + std::abs(R(0, 1) - R(0, 3)) +
                              std::abs(c - R(0, 2)));
    const int64_t sum = R(0, -1) * wW + R(0, 1) * wE + R(1, 0) * wS + R(-1, 0) * wN;
    win.px(y, x)[1] = static_cast<uint16_t>(win.clip(static_cast<int>(sum / (wW + wE + wS + wN))));
  });
  // 2. Red and blue at green sites.
  forEach(win.grown(0), win.f, [&](int y, int x, int colour) {
    if (isGreen(colour)) colourAtGreen(win, y, x);
  });
  // 3. The missing colour at red and blue sites.
  forEach(win.grown(0), win.f, [&](int y, int x, int colour) {
    if (isGreen(colour)) return;
    const int g = win.px(y, x)[1];
    const int diagG = win.px(y - 1, x - 1)[1] + win.px(y - 1, x + 1)[1] + win.px(y + 1, x - 1)[1] +
                      win.px(y + 1, x + 1)[1];
    const int diagR = win.raw(y - 1, x - 1) + win.raw(y - 1, x + 1) + win.raw(y + 1, x - 1) +
                      win.raw(y + 1, x + 1);
    win.px(y, x)[colour] = static_cast<uint16_t>(win.clip(g - (diagG - diagR) / 4));
  });
  win.store();
}

// ---- LDI --------------------------------------------------------------------

void ldiTile(DemosaicImpl& d, const Tile& t) {
  Window win(d, t, 3);
  // 1. Green at red and blue sites, around the tile by two.
  forEach(win.grown(2), win.f, [&](int y, int x, int colour) {
    if (isGreen(colour)) return;
    auto R = [&](int dy, int dx) { return win.raw(y + dy, x + dx); };
    const int c = R(0, 0);
    const int g[4] = {
        std::abs(R(-1, 0) - R(1, 0)) + std::abs(R(0, 1) - R(-2, 1)) / 2 +
            std::abs(R(0, -1) - R(-2, -1)) / 2 + std::abs(c - R(-2, 0)) + 1,
        std::abs(R(-1, 0) - R(1, 0)) + std::abs(R(0, -1) - R(2, -1)) / 2 +
            std::abs(R(0, 1) - R(2, 1)) / 2 + std::abs(c - R(2, 0)) + 1,
        std::abs(R(0, -1) - R(0, 1)) + std::abs(R(1, 0) - R(1, -2)) / 2 +
            std::abs(R(-1, 0) - R(-1, -2)) / 2 + std::abs(c - R(0, -2)) + 1,
        std::abs(R(0, -1) - R(0, 1)) + std::abs(R(1, 0) - R(1, 2)) / 2 +
            std::abs(R(-1, 0) - R(-1, 2)) / 2 + std::abs(c - R(0, 2)) + 1};
    int w[4];
    inverseWeights(g, w);
    const int e[4] = {R(-1, 0) - ((c + R(-2, 0)) >> 1), R(1, 0) - ((c + R(2, 0)) >> 1),
                      R(0, -1) - ((c + R(0, -2)) >> 1), R(0, 1) - ((c + R(0, 2)) >> 1)};
    win.px(y, x)[1] =
        static_cast<uint16_t>(win.clip(c + (w[0] * e[0] + w[1] * e[1] + w[2] * e[2] + w[3] * e[3]) / 128));
  });
  // 2. The missing colour at red and blue sites, around the tile by one.
  forEach(win.grown(1), win.f, [&](int y, int x, int colour) {
    if (isGreen(colour)) return;
    auto R = [&](int dy, int dx) { return win.raw(y + dy, x + dx); };
    auto G = [&](int dy, int dx) { return static_cast<int>(win.px(y + dy, x + dx)[1]); };
    const int c = R(0, 0), gc = G(0, 0);
    const int g[4] = {
        std::abs(R(-1, -1) - R(1, 1)) + std::abs(c - R(-2, -2)) + std::abs(G(-1, -1) - gc) + 1,
        std::abs(R(-1, 1) - R(1, -1)) + std::abs(c - R(-2, 2)) + std::abs(G(-1, 1) - gc) + 1,
        std::abs(R(-1, 1) - R(1, -1)) + std::abs(c - R(2, -2)) + std::abs(G(1, -1) - gc) + 1,
        std::abs(R(-1, -1) - R(1, 1)) + std::abs(c - R(2, 2)) + std::abs(G(1, 1) - gc) + 1};
    int w[4];
    inverseWeights(g, w);
    const int sum = w[0] * (R(-1, -1) - G(-1, -1)) + w[1] * (R(-1, 1) - G(-1, 1)) +
                    w[2] * (R(1, -1) - G(1, -1)) + w[3] * (R(1, 1) - G(1, 1));
    win.px(y, x)[colour] = static_cast<uint16_t>(win.clip(gc + sum / 128));
  });
  // 3. Red and blue at green sites of the tile.
  forEach(win.grown(0), win.f, [&](int y, int x, int colour) {
    if (!isGreen(colour)) return;
    auto R = [&](int dy, int dx) { return win.raw(y + dy, x + dx); };
    const int gc = R(0, 0);
    const int g[4] = {
        std::abs(R(-1, 0) - R(1, 0)) + std::abs(R(0, 1) - R(-2, 1)) / 2 + std::abs(R(-2, 0) - gc) +
            std::abs(R(0, -1) - R(-2, -1)) / 2 + 1,
        std::abs(R(-1, 0) - R(1, 0)) + std::abs(R(0, 1) - R(2, 1)) / 2 + std::abs(R(2, 0) - gc) +
            std::abs(R(0, -1) - R(2, -1)) / 2 + 1,
        std::abs(R(1, 0) - R(1, -2)) / 2 + std::abs(R(0, -2) - gc) + std::abs(R(0, -1) - R(0, 1)) +
            std::abs(R(-1, 0) - R(-1, -2)) / 2 + 1,
        std::abs(R(1, 0) - R(1, 2)) / 2 + std::abs(R(0, 2) - gc) + std::abs(R(0, 1) - R(0, -1)) +
            std::abs(R(-1, 0) - R(-1, 2)) / 2 + 1};
    int w[4];
    inverseWeights(g, w);
    uint16_t* p = win.px(y, x);
    const uint16_t* n[4] = {win.px(y - 1, x), win.px(y + 1, x), win.px(y, x - 1), win.px(y, x + 1)};
    for (int m : {0, 2}) {
      int sum = 0;
      for (int k = 0; k < 4; ++k) sum += w[k] * (n[k][m] - n[k][1]);
      p[m] = static_cast<uint16_t>(win.clip(p[1] + sum / 128));
    }
  });
  win.store();
}

// ---- DFPD -------------------------------------------------------------------

void dfpdTile(DemosaicImpl& d, const Tile& t) {
  constexpr int kMargin = 8;
  Window win(d, t, kMargin);
  const int M = win.M;
  // Planes over the tile and kMargin around it, indexed from (y0, x0).
  const int x0 = t.x0 - kMargin, y0 = t.y0 - kMargin, pw = t.w + 2 * kMargin;
  const size_t n = static_cast<size_t>(pw) * (t.h + 2 * kMargin);
  std::vector<uint16_t> gh(n), gv(n), gradH(n), gradV(n);
  std::vector<int16_t> dh(n), dv(n);
  std::vector<uint8_t> vertical(n);
  auto at = [&](int y, int x) { return static_cast<size_t>(y - y0) * pw + (x - x0); };
  auto R = [&](int y, int x) { return win.raw(y, x); };
  // 1. Directional greens and colour differences (up to two beyond the
  // gradients' box, on the right and below, where step 2 reads them).
  const Box b4 = win.grown(4);
  const Box b1{b4.x0, b4.y0, b4.x1 + 2, b4.y1 + 2};
  forEach(b1, win.f, [&](int y, int x, int colour) {
    if (isGreen(colour)) return;
    const int c = R(y, x);
    const int h = std::clamp(((R(y, x - 1) + R(y, x + 1) + c) >> 1) - ((R(y, x - 2) + R(y, x + 2)) >> 2), 0, M);
    const int v = std::clamp(((R(y - 1, x) + R(y + 1, x) + c) >> 1) - ((R(y - 2, x) + R(y + 2, x)) >> 2), 0, M);
    const size_t i = at(y, x);
    gh[i] = static_cast<uint16_t>(h);
    gv[i] = static_cast<uint16_t>(v);
    dh[i] = static_cast<int16_t>(static_cast<uint16_t>(c - h));
    dv[i] = static_cast<int16_t>(static_cast<uint16_t>(c - v));
  });
  // 2. Gradients of the colour differences.
  forEach(b4, win.f, [&](int y, int x, int colour) {
    if (isGreen(colour)) return;
    const size_t i = at(y, x);
    gradH[i] = static_cast<uint16_t>(std::abs(dh[i] - dh[at(y, x + 2)]));
    gradV[i] = static_cast<uint16_t>(std::abs(dv[i] - dv[at(y + 2, x)]));
  });
  // 3, 4. Classifier over the 13 same-parity positions within two, inside the
  // tiled area (the horizontal row and the vertical column count three
  // times), and the first green.
  forEach(win.grown(2), win.f, [&](int y, int x, int colour) {
    if (isGreen(colour)) return;
    int32_t ch = 0, cv = 0;
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        if (((dy + dx) & 1) != 0 || !win.inArea(y + dy, x + dx)) continue;
        const size_t j = at(y + dy, x + dx);
        ch += gradH[j] * (dy == 0 ? 3 : 1);
        cv += gradV[j] * (dx == 0 ? 3 : 1);
      }
    }
    const size_t i = at(y, x);
    vertical[i] = cv < ch;
    win.px(y, x)[1] = vertical[i] ? gv[i] : gh[i];
  });
  // 5. Red and blue at green sites, around the tile by one.
  forEach(win.grown(1), win.f, [&](int y, int x, int colour) {
    if (isGreen(colour)) colourAtGreen(win, y, x);
  });
  const Box tile = win.grown(0);
  // Offsets of the two neighbours along the decided direction.
  auto along = [](bool v, int& dy, int& dx) { v ? (dy = 1, dx = 0) : (dy = 0, dx = 1); };
  // 6. The missing colour along the decided direction.
  forEach(tile, win.f, [&](int y, int x, int colour) {
    if (isGreen(colour)) return;
    const int k = colour, o = 2 - colour;
    int dy, dx;
    along(vertical[at(y, x)], dy, dx);
    const uint16_t *a = win.px(y - dy, x - dx), *b = win.px(y + dy, x + dx);
    win.px(y, x)[k] = static_cast<uint16_t>(win.clip(R(y, x) + (a[k] + b[k] - a[o] - b[o]) / 2));
  });
  // 7, 8. The a posteriori decision, and green refined along it.
  forEach(tile, win.f, [&](int y, int x, int colour) {
    if (isGreen(colour)) return;
    const int o = 2 - colour, c = R(y, x);
    const int lv = 2 * c - win.px(y - 1, x)[o] - win.px(y + 1, x)[o];
    const int lh = 2 * c - win.px(y, x - 1)[o] - win.px(y, x + 1)[o];
    const size_t i = at(y, x);
    vertical[i] = std::abs(lv) < std::abs(lh);
    uint16_t* p = win.px(y, x);
    p[1] = vertical[i] ? gv[i] : gh[i];
    int dy, dx;
    along(vertical[i], dy, dx);
    const uint16_t *a = win.px(y - dy, x - dx), *b = win.px(y + dy, x + dx);
    p[1] = static_cast<uint16_t>(win.clip(c + (a[1] + p[1] + b[1]) / 3 - (a[o] + p[o] + b[o]) / 3));
  });
  // 9. Green sites clipped.
  forEach(tile, win.f, [&](int y, int x, int colour) {
    if (isGreen(colour)) win.px(y, x)[1] = static_cast<uint16_t>(win.clip(R(y, x)));
  });
  // 10. The missing colour refined along the decision.
  forEach(tile, win.f, [&](int y, int x, int colour) {
    if (isGreen(colour)) return;
    const int k = colour, o = 2 - colour;
    int dy, dx;
    along(vertical[at(y, x)], dy, dx);
    uint16_t* p = win.px(y, x);
    const uint16_t *a = win.px(y - dy, x - dx), *b = win.px(y + dy, x + dx);
    p[k] = static_cast<uint16_t>(
        win.clip(R(y, x) + (a[k] + p[k] + b[k]) / 3 - (a[o] + p[o] + b[o]) / 3));
  });
  win.store();
}

}  // namespace

int32_t SimpleDemosaic::Weight(int64_t gradientSum) {
  return simpleWeights()[static_cast<size_t>(std::clamp<int64_t>(gradientSum, 0, 65535))];
}

void DFPDDemosaic::runCPU() {
  runTiles(dfpdTile);
  if (rgbOutput == 1) swapRedBlue();
}

void SimpleDemosaic::runCPU() {
  runTiles(simpleTile);
  if (rgbOutput == 1) swapRedBlue();
}

void LDIDemosaic::runCPU() {
  runTiles(ldiTile);
  if (rgbOutput == 1) swapRedBlue();
}

void BlurDemosaic::runCPU() { runTiles(blurTile); }

}  // namespace rir::isp
