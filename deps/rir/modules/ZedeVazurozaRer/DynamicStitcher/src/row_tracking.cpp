// Row tracking steps of the dynamic stitcher: row shifts, segments, committing
// choices as tracked cells, stability, giving up rows, and planning re-matches.
#include "dynamic_stitcher/dynamic_sticher.h"

#include <algorithm>
#include <cmath>

namespace cor {
namespace {

// Maximal runs of set entries as (first, last); with keepLast false a run that
// reaches the last row is left out.
std::vector<std::pair<int, int>> runsOf(const std::vector<bool>& bits, bool keepLast) {
  std::vector<std::pair<int, int>> runs;
  const int n = static_cast<int>(bits.size());
  for (int r = 0; r < n;) {
    if (!bits[r]) {
      ++r;
      continue;
    }
    int e = r;
    while (e + 1 < n && bits[e + 1]) ++e;
    if (keepLast || e + 1 < n) runs.emplace_back(r, e);
    r = e + 1;
  }
  return runs;
}

}  // namespace

// Keeps at most m_historyLength entries, the newest at the back. The length must be at least 1, as
// the first call would otherwise pop from an empty deque.
void DynamicSticher::appendHistory(std::deque<HistoryEntry>& history, const HistoryEntry& entry) const {
  if (static_cast<int>(history.size()) >= m_historyLength) history.pop_front();
  history.push_back(entry);
}

// Matches and histories are cleared together because they are indexed by the same cell number. The
// invalid mark keeps the row out of tracked segments.
void DynamicSticher::dropTrackedRow(int row) {
  m_rowMatches[row].clear();
  m_cellHistory[row].clear();
  m_rowInvalid[row] = true;
}

// Source 0 averages the tracked matches of each row, source 1 its choices. Rows without entries
// get (0, 0), which is also a real shift, so readers have to check for emptiness themselves.
void DynamicSticher::computeRowShifts(int source) {
  m_rowShift.assign(m_rowCount, cv::Point2f(0, 0));
  auto meanOf = [](const auto& list) {
    float dx = 0, dy = 0;
    for (const auto& e : list) {
      dx += e.dx;
      dy += e.dy;
    }
    const float inv = 1.0f / static_cast<float>(list.size());
    return cv::Point2f(dx * inv, dy * inv);
  };
  for (int r = 0; r < m_rowCount; ++r) {
    if (source == 0 && r < static_cast<int>(m_rowMatches.size()) && !m_rowMatches[r].empty())
      m_rowShift[r] = meanOf(m_rowMatches[r]);
    if (source == 1 && r < static_cast<int>(m_rowChoices.size()) && !m_rowChoices[r].empty())
      m_rowShift[r] = meanOf(m_rowChoices[r]);
  }
}

namespace {

// Maximal runs of consecutive non-empty rows whose dx stays within tolerance
// of the run's running mean.
template <class IsEmpty>
std::vector<DynamicSticher::ShiftSegment> segmentRows(int rows, const std::vector<cv::Point2f>& shift,
                                                      float tolerance, IsEmpty isEmpty) {
  std::vector<DynamicSticher::ShiftSegment> segments;
  bool open = false;
  DynamicSticher::ShiftSegment seg{};
  for (int r = 0; r < rows; ++r) {
    if (isEmpty(r)) {
      if (open) segments.push_back(seg);
      open = false;
      continue;
    }
    const cv::Point2f v = shift[r];
    if (open && std::fabs(seg.dx - v.x) < tolerance) {
      // The rows of a segment are consecutive, so this is the number of rows already averaged. A
      // mean of 10 over two rows and a new dx of 13 give (10 * 2 + 13) / 3 = 11.
      const float k = static_cast<float>(r - seg.firstRow);
      seg.dx = (seg.dx * k + v.x) / (k + 1);
      seg.dy = (seg.dy * k + v.y) / (k + 1);
      seg.lastRow = r;
      continue;
    }
    if (open) segments.push_back(seg);
    seg = DynamicSticher::ShiftSegment{r, r, v.x, v.y};
    open = true;
  }
  if (open) segments.push_back(seg);
  return segments;
}

}  // namespace

// Reads m_rowShift, so computeRowShifts(0) has to run first; segmentChosenRows needs source 1 in
// the same way. Both overwrite m_segments. Here an invalid row also ends a segment, while the
// chosen rows are judged by emptiness alone.
void DynamicSticher::segmentTrackedRows(float tolerance) {
  m_segments = segmentRows(static_cast<int>(m_rowMatches.size()), m_rowShift, tolerance,
                           [this](int r) { return m_rowMatches[r].empty() || m_rowInvalid[r]; });
}

void DynamicSticher::segmentChosenRows(float tolerance) {
  m_segments = segmentRows(static_cast<int>(m_rowChoices.size()), m_rowShift, tolerance,
                           [this](int r) { return m_rowChoices[r].empty(); });
}

// Makes the choices of the first search the tracked cells. Stable rows keep the cells and history
// they have. Each new cell starts with one history entry in state 2, so m_rowMatches and
// m_cellHistory stay parallel.
void DynamicSticher::commitFirstChoices() {
  markExcludedRows();
  for (int r = 0; r < static_cast<int>(m_rowChoices.size()); ++r) {
    if (m_rowStable[r] || m_rowInvalid[r]) continue;
    const std::vector<Candidate>& choices = m_rowChoices[r];
    m_rowMatches[r].clear();
    m_cellHistory[r].assign(choices.size(), {});
    if (choices.empty()) {
      m_rowInvalid[r] = true;
      continue;
    }
    for (size_t j = 0; j < choices.size(); ++j) {
      const Candidate& c = choices[j];
      m_rowMatches[r].push_back(CellMatch{c.score, c.dx, c.dy, c.x, c.y, c.w, c.h});
      m_cellHistory[r][j].push_back(HistoryEntry{2, c.score});
    }
  }
  computeRowShifts(0);
}

void DynamicSticher::carryMatchesToChoices(const std::vector<bool>& rows) {
  m_rowChoices.assign(m_rowCount, {});
  for (int r = 0; r < static_cast<int>(m_rowMatches.size()) && r < static_cast<int>(rows.size()); ++r) {
    if (!rows[r]) continue;
    for (const CellMatch& c : m_rowMatches[r])
      m_rowChoices[r].push_back(Candidate{c.x, c.y, c.w, c.h, c.dx, c.dy, c.score, 2.0f});
  }
}

// A row is stable when each of its cells has a full history, was accepted in about nine tenths of
// it and kept a nearly constant score. The required count is cut to a whole number: a length of 15
// asks for 13.
void DynamicSticher::updateRowStability() {
  const int need = static_cast<int>(m_historyLength * 0.9);
  m_rowStable.assign(m_rowCount, false);
  for (int r = 0; r < static_cast<int>(m_cellHistory.size()) && r < m_rowCount; ++r) {
    bool stable = true;
    for (const std::deque<HistoryEntry>& h : m_cellHistory[r]) {
      if (static_cast<int>(h.size()) != m_historyLength) {
        stable = false;
        break;
      }
      int accepted = 0;
      float change = 0;
      for (size_t i = 0; i < h.size(); ++i) {
        if (h[i].state == 1) ++accepted;
        // With 10 entries this adds up 8 differences, and the sum is divided by 10 below, so the
        // scores may change by 0.3 in total before the row stops being stable.
        if (i >= 2) change += std::fabs(h[i].score - h[i - 1].score);
      }
      if (accepted < need || change / static_cast<float>(h.size()) > 0.03f) {
        stable = false;
        break;
      }
    }
    m_rowStable[r] = stable;
  }
  // Runs of 1 to 3 stable rows that end before the last row do not count.
  for (const auto& run : runsOf(m_rowStable, false))
    if (run.second - run.first + 1 <= 3)
      for (int r = run.first; r <= run.second; ++r) m_rowStable[r] = false;
}

// Gives up rows that failed repeatedly, but only where at least 3 neighbouring rows did so
// together; a lone failing row stays tracked. A run that reaches the last row is left out.
void DynamicSticher::dropFailingRows() {
  std::vector<bool> marked(m_rowCount, false);
  for (int r = 0; r < static_cast<int>(m_cellHistory.size()) && r < m_rowCount; ++r) {
    for (const std::deque<HistoryEntry>& h : m_cellHistory[r]) {
      int failures = 0;
      // Walks back from the newest entry to the last success (1 or 2). State 0 neither counts nor
      // stops the walk: 2, 3, 0, 3, 3 holds three failures.
      for (auto it = h.rbegin(); it != h.rend(); ++it) {
        if (it->state == 1 || it->state == 2) break;
        if (it->state == 3) ++failures;
      }
      if (failures >= 3) {
        marked[r] = true;
        break;
      }
    }
  }
  for (const auto& run : runsOf(marked, false))
    if (run.second - run.first + 1 >= 3)
      for (int r = run.first; r <= run.second; ++r) dropTrackedRow(r);
}

// Collects the rows to search again after verification has appended its 0 or 1 to the histories.
// One rejection is enough for an unstable row, while a stable one needs three in succession.
void DynamicSticher::selectRowsToRematch() {
  m_rowRuns.clear();
  std::vector<bool> sel(m_rowCount, false);
  for (int r = 0; r < static_cast<int>(m_cellHistory.size()) && r < m_rowCount; ++r) {
    const size_t need = m_rowStable[r] ? 3 : 1;
    for (const std::deque<HistoryEntry>& h : m_cellHistory[r]) {
      // Also keeps h.end() - need inside the deque.
      if (h.size() < need) continue;
      if (std::all_of(h.end() - need, h.end(), [](const HistoryEntry& e) { return e.state == 0; })) {
        sel[r] = true;
        break;
      }
    }
  }
  // The periodic refresh adds the rows that are not stable. A period of 0 or less turns it off,
  // and the first test also prevents a modulo by zero.
  if (m_refreshPeriod > 0 && m_trackedFrames % m_refreshPeriod == 0)
    for (int r = 0; r < m_rowCount; ++r)
      if (!m_rowStable[r]) sel[r] = true;
  // Comes after both selections so that an excluded row cannot get back in through either of them.
  for (int r : m_excludedRows)
    if (r >= 0 && r < m_rowCount) sel[r] = false;
  planRowRuns(sel);
}

// Groups the rows into runs and notes, for each run, the shifts of tracked segments that overlap
// or touch it. rebuildRowChoices uses them as predictions, by the same run index.
void DynamicSticher::planRowRuns(const std::vector<bool>& rows) {
  computeRowShifts(0);
  segmentTrackedRows(static_cast<float>(m_templWidth * 0.5));
  m_rowRuns = runsOf(rows, true);
  m_runShifts.assign(m_rowRuns.size(), {});
  for (size_t k = 0; k < m_rowRuns.size(); ++k) {
    const int s = m_rowRuns[k].first, e = m_rowRuns[k].second;
    for (const ShiftSegment& seg : m_segments) {
      const int g = seg.firstRow, h = seg.lastRow;
      int row;
      // The row where the shift is tried lies inside the run, as growChain needs. For a run 5 to
      // 10, a segment 2 to 7 gives row 5, 8 to 14 gives row 10, 7 to 9 gives its middle 8, and a
      // covering 3 to 12 gives the run's middle 7.
      if (g <= e && h >= s) {
        if (g < s && h < e)
          row = s;
        else if (g > s && h > e)
          row = e;
        else if (g > s && h < e)
          row = (g + h) / 2;
        else
          row = (s + e) / 2;
      } else if (g == e + 1) {
        // A segment that starts right below the run predicts its last row, and one that ends right
        // above it the first. Segments further away are skipped.
        row = e;
      } else if (h + 1 == s) {
        row = s;
      } else {
        continue;
      }
      m_runShifts[k].push_back(RunShift{seg.dx, seg.dy, row});
    }
  }
}

}  // namespace cor
