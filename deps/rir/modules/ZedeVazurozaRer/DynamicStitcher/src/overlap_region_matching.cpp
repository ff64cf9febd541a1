// Matching passes of the dynamic stitcher: first search, verification of the
// tracked cells and re-match of chosen row runs, spread over the worker pool.
#include "dynamic_stitcher/dynamic_sticher.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <future>

#include "maps/row_bands.h"

namespace cor {
namespace {

cv::Rect clipToBand(const cv::Rect& r, int W, int H) {
  const int x = std::max(r.x, 0), y = std::max(r.y, 0);
  const int w = std::min(W, r.x + r.width) - x, h = std::min(H, r.y + r.height) - y;
  return w <= 0 || h <= 0 ? cv::Rect(0, 0, 0, 0) : cv::Rect(x, y, w, h);
}

// How much better (in normalised correlation) a shifted match must score than
// the unshifted (or predicted) one to be taken. Two lenses' belts of one
// registered scene differ by their resampling and sensor noise; on the
// synthetic camera with noise of 2 levels a one-pixel neighbour of the true
// peak still came within 0.02 of it.
constexpr double kZeroShiftMargin = 0.03;

float shiftLength(float dx, float dy) {
  return static_cast<float>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
}

void widenToWhole(std::vector<cv::Mat>& maps) {
  for (cv::Mat& m : maps) {
    cv::Size whole;
    cv::Point ofs;
    m.locateROI(whole, ofs);
    m.adjustROI(ofs.y, whole.height - m.rows - ofs.y, ofs.x, whole.width - m.cols - ofs.x);
  }
}

}  // namespace

void DynamicSticher::markExcludedRows() {
  m_rowInvalid.assign(m_rowCount, false);
  for (int r : m_excludedRows)
    if (r >= 0 && r < m_rowCount) m_rowInvalid[r] = true;
}

std::vector<std::vector<cv::Mat>> DynamicSticher::prepareWorkers() {
  std::vector<std::vector<cv::Mat>> maps(m_workerCount);
  const cv::Size mapSize(m_stripWidth - m_templWidth + 1, m_stripHeight - m_templHeight + 1);
  for (int w = 0; w < m_workerCount; ++w) {
    m_workerMatchers[w]->setNeedPrepare(true);
    for (int i = 0; i < m_colCount; ++i) maps[w].emplace_back(mapSize, CV_32FC1, cv::Scalar::all(0));
  }
  return maps;
}

void DynamicSticher::runChunks(int itemCount, const std::function<void(int, int, int)>& task) {
  const int k = itemCount / m_workerCount + 1;
  // Chunk w is [w·k, (w + 1)·k) cut to the items; its worker's scratch is
  // the w-th. Every chunk ends before a failure (the lowest chunk's) leaves
  // the pass: the chunks use the pass's score maps.
  std::vector<RowBand> chunks;
  chunks.reserve(static_cast<size_t>(m_workerCount));
  for (int w = 0; w < m_workerCount; ++w) chunks.push_back({w * k, std::min(w * k + k, itemCount)});
  runRowBands(RowBandWay::Pool, chunks, [&](int start, int end) { task(start, end, start / k); },
              m_threadPool.get());
}

void DynamicSticher::searchAllRows() {
  markExcludedRows();
  std::vector<std::vector<cv::Mat>> maps = prepareWorkers();
  runChunks(m_rowCount, [this, &maps](int start, int end, int w) {
    for (int r = start; r < end; ++r) {
      if (m_rowStable[r]) continue;
      matchRowCells(r, maps[w], w);
      groupRowMatches(r, maps[w]);
      widenToWhole(maps[w]);
    }
    m_workerMatchers[w]->release();
  });
  selectRowChoices();
}

void DynamicSticher::matchRowCells(int row, std::vector<cv::Mat>& maps, int worker) {
  const std::vector<cv::Rect>& templ = m_templRects[row];
  const std::vector<cv::Rect>& search = m_searchRects[row];
  const int cells = static_cast<int>(templ.size());
  const int tw = m_templWidth, th = m_templHeight;

  std::vector<int> selected;
  for (int i = 0; i < m_colCount; ++i)
    if (i < cells && m_cellTexture[row][i] > 5.0f) selected.push_back(i);

  if (!selected.empty()) {
    // The strip is clipped to the band: near the bottom it can be lower than
    // the usual strip, and then the matcher plans for its size.
    const cv::Rect strip = clipToBand(cv::Rect(0, search[selected[0]].y, m_stripWidth, m_stripHeight),
                                      m_bandWidth, m_bandHeight);
    const bool clipped = strip.width != m_stripWidth || strip.height != m_stripHeight;
    const cv::Rect scoreArea(0, 0, strip.width - tw + 1, strip.height - th + 1);
    std::vector<cv::Rect> rects;
    std::vector<cv::Mat> headers;
    for (int i : selected) {
      rects.push_back(templ[i]);
      headers.push_back(clipped ? maps[i](scoreArea) : maps[i]);
    }
    cor::myMatchTemplate& matcher = *m_workerMatchers[worker];
    if (clipped) matcher.setNeedPrepare(true);
    matcher.run(m_band2(strip), m_band1, headers, rects, cv::TM_CCOEFF_NORMED);
    if (clipped) matcher.setNeedPrepare(true);
  }

  size_t next = 0;
  for (int i = 0; i < m_colCount; ++i) {
    const bool isSelected = next < selected.size() && selected[next] == i;
    if (!isSelected) {
      maps[i].setTo(0);
      m_cellScores[row][i] = CellScore{0, 0, 0, 0, 0};
      continue;
    }
    ++next;
    const cv::Rect& t = templ[i];
    const cv::Rect& s = search[i];
    maps[i] = maps[i](cv::Rect(s.x, 0, s.width - t.width + 1, s.height - t.height + 1));
    const float cx = static_cast<float>(t.x + tw / 2), cy = static_cast<float>(t.y + th / 2);
    double maxVal = 0;
    cv::Point loc;
    cv::minMaxLoc(maps[i], nullptr, &maxVal, nullptr, &loc);
    // The calibrated seam (no shift) wins unless another shift matches
    // clearly better: on a registered pair the whole-pixel neighbours of the
    // true peak score within the bands' resampling noise of it.
    const cv::Point zero(t.x - s.x, t.y - s.y);
    if (zero.x >= 0 && zero.y >= 0 && zero.x < maps[i].cols && zero.y < maps[i].rows &&
        maps[i].at<float>(zero) >= maxVal - kZeroShiftMargin)
      loc = zero;
    const float dx = static_cast<float>(t.width / 2 + loc.x + s.x) - cx;
    const float dy = static_cast<float>(t.height / 2 + s.y + loc.y) - cy;
    m_cellScores[row][i] = CellScore{static_cast<float>(maxVal), dx, dy, cx, cy};
  }
}

void DynamicSticher::groupRowMatches(int row, std::vector<cv::Mat>& maps) {
  constexpr float kThreshold = 0.8f;
  const int tw = m_templWidth, th = m_templHeight, W = m_bandWidth, H = m_bandHeight;
  const int half = static_cast<int>(tw * 0.5);
  const std::vector<cv::Rect>& templ = m_templRects[row];
  const std::vector<cv::Rect>& search = m_searchRects[row];
  const int cells = static_cast<int>(templ.size());

  // Whether cell j's map confirms the prediction p; appends the member if so.
  auto neighbour = [&](int j, float pdx, float pdy, std::vector<GroupMember>& group) {
    const cv::Rect& t = templ[j];
    const cv::Rect& s = search[j];
    const cv::Mat& map = maps[j];
    const float fx = static_cast<float>(tw / 2 + t.x) + pdx - static_cast<float>(tw / 2 + s.x);
    const float fy = static_cast<float>(th / 2 + t.y) + pdy - static_cast<float>(th / 2 + s.y);
    int ix = cvRound(fx), iy = cvRound(fy);
    if (map.empty() || ix < -half || ix - map.cols >= half || iy < -half || iy - map.rows >= half) return false;
    ix = std::clamp(ix, 0, map.cols - 1);
    iy = std::clamp(iy, 0, map.rows - 1);
    if (map.at<float>(iy, ix) < kThreshold) return false;
    const int x0 = static_cast<int>(ix - half * 0.5), y0 = static_cast<int>(iy - half * 0.5);
    const int wx = std::max(x0, 0), wy = std::max(y0, 0);
    const int ww = std::min(map.cols, x0 + half) - wx, wh = std::min(map.rows, y0 + half) - wy;
    if (ww <= 0 || wh <= 0) return false;
    double m = 0;
    cv::Point loc;
    cv::minMaxLoc(map(cv::Rect(wx, wy, ww, wh)), nullptr, &m, nullptr, &loc);
    if (!(m > kThreshold)) return false;
    // The predicted shift stands unless a neighbour of it matches clearly better.
    if (map.at<float>(iy, ix) >= m - kZeroShiftMargin) {
      m = map.at<float>(iy, ix);
      loc = cv::Point(ix - wx, iy - wy);
    }
    group.push_back(GroupMember{static_cast<float>(m), pdx + static_cast<float>(loc.x + wx - ix),
                                pdy + static_cast<float>(loc.y + wy - iy), j});
    return true;
  };

  // Shifted by the rounded shift and clipped to the band; a rectangle that
  // reaches over the edge keeps the part that stays inside.
  auto keepInside = [&](cv::Rect rect, float dx, float dy) {
    const int rx = cvRound(dx), ry = cvRound(dy);
    const cv::Rect clipped = clipToBand(rect + cv::Point(rx, ry), W, H);
    if (clipped.width < rect.width || clipped.height < rect.height) rect = clipped - cv::Point(rx, ry);
    return rect;
  };

  for (int i = 0; i < m_colCount && i < cells; ++i) {
    const CellScore& seed = m_cellScores[row][i];
    if (!(seed.score > kThreshold && m_cellTexture[row][i] > 5.0f)) continue;
    std::vector<GroupMember> group{GroupMember{seed.score, seed.dx, seed.dy, i}};
    for (int j = i + 1; j < cells; ++j)
      if (!neighbour(j, seed.dx, seed.dy, group)) break;
    for (int j = i - 1; j >= 0; --j)
      if (!neighbour(j, seed.dx, seed.dy, group)) break;

    Candidate c{};
    const int n = static_cast<int>(group.size());
    if (n == 1) {
      const cv::Rect rect = keepInside(templ[i], seed.dx, seed.dy);
      c = Candidate{rect.x, rect.y, rect.width, rect.height, group[0].dx, group[0].dy, group[0].score, 0.f};
      c.weight = static_cast<float>(rect.width) / W * 0.2f + 0.261f + c.score * 0.5f;
    } else {
      float score = 0, dx = 0, dy = 0;
      int firstCell = group[0].cell;
      for (const GroupMember& m : group) {
        score += m.score;
        dx += m.dx;
        dy += m.dy;
        firstCell = std::min(firstCell, m.cell);
      }
      score /= n;
      dx /= n;
      dy /= n;
      const cv::Rect& t0 = templ[firstCell];
      const cv::Rect rect = keepInside(clipToBand(cv::Rect(t0.x, t0.y, n * tw, th), W, H), dx, dy);
      float direction = 0;
      for (int a = 0; a < n; ++a) {
        for (int b = a + 1; b < n; ++b) {
          const float la = shiftLength(group[a].dx, group[a].dy), lb = shiftLength(group[b].dx, group[b].dy);
          direction += la > 1e-8f && lb > 1e-8f
                           ? (group[a].dx * group[b].dx + group[a].dy * group[b].dy) / (la * lb)
                           : 0.8f;
        }
      }
      direction /= static_cast<float>(n * (n - 1) / 2);
      c = Candidate{rect.x, rect.y, rect.width, rect.height, dx, dy, score, 0.f};
      c.weight = direction * 0.3f + static_cast<float>(rect.width) / W * 0.2f + score * 0.5f;
    }
    m_rowCandidates[row].push_back(c);
  }
}

void DynamicSticher::verifyCell(const cv::Rect& templRect, const cv::Rect& searchRect, float threshold,
                                int& accepted, float& score, int worker) {
  if (templRect.empty() || searchRect.empty()) {
    // Nothing of the cell lies inside the band: it cannot be confirmed.
    score = 0.f;
    accepted = 0;
    return;
  }
  cv::Mat result;
  m_workerMatchers[worker]->run(m_band2(searchRect), m_band1(templRect), result, cv::TM_CCOEFF_NORMED);
  score = result.at<float>(0, 0);
  accepted = score > threshold ? 1 : 0;
}

void DynamicSticher::verifyTrackedCells() {
  dropFailingRows();
  runChunks(m_rowCount, [this](int start, int end, int w) {
    for (int r = start; r < end; ++r) {
      std::vector<CellMatch>& cells = m_rowMatches[r];
      if (m_cellHistory[r].size() < cells.size()) m_cellHistory[r].resize(cells.size());
      for (size_t j = 0; j < cells.size(); ++j) {
        CellMatch& c = cells[j];
        const int rx = cvRound(c.dx), ry = cvRound(c.dy);
        const cv::Rect own(c.x, c.y, c.w, c.h);
        const cv::Rect clipped = clipToBand(own + cv::Point(rx, ry), m_bandWidth, m_bandHeight);
        cv::Rect templRect = own;
        if (!clipped.empty() && (clipped.width < c.w || clipped.height < c.h)) templRect = clipped - cv::Point(rx, ry);
        int accepted = 0;
        float score = 0.f;
        verifyCell(clipped.empty() ? cv::Rect() : templRect, clipped, 0.8f, accepted, score, w);
        c.x = templRect.x;
        c.y = templRect.y;
        c.w = templRect.width;
        c.h = templRect.height;
        c.score = score;
        appendHistory(m_cellHistory[r][j], HistoryEntry{accepted, score});
      }
    }
  });
  selectRowsToRematch();
}

void DynamicSticher::rematchRowRuns() {
  std::vector<std::vector<cv::Mat>> maps(m_workerCount);
  if (!m_rowRuns.empty() && m_workerCount > 0) maps = prepareWorkers();
  std::vector<int> rows;
  for (const auto& run : m_rowRuns)
    for (int r = run.first; r <= run.second; ++r) rows.push_back(r);

  runChunks(static_cast<int>(rows.size()), [this, &maps, &rows](int start, int end, int w) {
    for (int i = start; i < end; ++i) {
      matchRowCells(rows[i], maps[w], w);
      groupRowMatches(rows[i], maps[w]);
      widenToWhole(maps[w]);
    }
    m_workerMatchers[w]->release();
  });

  carryMatchesToChoices(std::vector<bool>(m_rowCount, true));
  for (const auto& run : m_rowRuns) {
    for (int r = run.first; r <= run.second; ++r) {
      m_rowChoices[r].clear();
      std::vector<Candidate>& cands = m_rowCandidates[r];
      if (cands.empty()) continue;
      sortCandidates(cands);
      m_rowChoices[r].push_back(cands.front());
    }
  }
  rebuildRowChoices();
}

}  // namespace cor
