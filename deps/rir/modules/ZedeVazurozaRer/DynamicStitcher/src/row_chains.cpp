// Row chains and choices of the dynamic stitcher: one candidate per row,
// chosen through chains of agreeing candidates across neighbouring rows.
#include "dynamic_stitcher/dynamic_sticher.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>

#include "llog/llog.h"

namespace cor {
namespace {

using Candidate = DynamicSticher::Candidate;
using ChainEntry = DynamicSticher::ChainEntry;

float length(float dx, float dy) {
  return static_cast<float>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
}

// The highest weight of list, the earliest among equals, and the first entry
// when no weight is above 0. list is not empty.
template <class T, class Weight>
const T& heaviest(const std::vector<const T*>& list, Weight weight) {
  const T* best = list.front();
  float bestWeight = 0.f;
  for (const T* e : list) {
    if (weight(*e) > bestWeight) {
      best = e;
      bestWeight = weight(*e);
    }
  }
  return *best;
}

}  // namespace

// Reorders the row's own list, heaviest first, so callers can take front(). The sort is not
// stable: candidates of equal weight end up in no defined order.
void DynamicSticher::sortCandidates(std::vector<Candidate>& list) {
  std::sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) { return a.weight > b.weight; });
}

// Averages how much of the band's rows the chain covers with its mean weight. With 40 rows, a
// chain of 10 entries and mean weight 0.8 gives 10/40 * 0.5 + 0.8 * 0.5 = 0.525. The empty case
// returns early because the mean would divide by zero.
float DynamicSticher::chainValue(const Chain& chain) const {
  if (chain.empty()) return 0.f;
  float sum = 0.f;
  for (const ChainEntry& e : chain) sum += e.cand.weight;
  const float n = static_cast<float>(chain.size());
  return n / m_rowCount * 0.5f + sum / n * 0.5f;
}

// Starts from the heaviest candidate of each row and lets chains of neighbouring rows correct it.
// The first pruning must come before processOverlapRegion, which reads the m_segments it leaves;
// the second is needed because that step rewrites the choices. Afterwards a row holds one choice
// or none.
void DynamicSticher::selectRowChoices() {
  m_rowChoices.assign(m_rowCount, {});
  for (int r = 0; r < m_rowCount; ++r) {
    if (m_rowCandidates[r].empty()) continue;
    sortCandidates(m_rowCandidates[r]);
    m_rowChoices[r].push_back(m_rowCandidates[r].front());
  }
  pruneShortSegments();
  processOverlapRegion();
  pruneShortSegments();
}

// Takes the choice from rows whose segment spans fewer than 3 rows, then marks rows without a
// choice invalid. Marks are only added here; markExcludedRows resets them.
void DynamicSticher::pruneShortSegments() {
  computeRowShifts(1);
  segmentChosenRows(static_cast<float>(m_templWidth));
  for (const ShiftSegment& seg : m_segments)
    if (seg.lastRow - seg.firstRow + 1 < 3)
      for (int r = seg.firstRow; r <= seg.lastRow; ++r) m_rowChoices[r].clear();
  for (int r = 0; r < m_rowCount; ++r)
    if (m_rowChoices[r].empty()) m_rowInvalid[r] = true;
  // Clearing choices has made the shifts and segments stale, so both are computed again for the
  // callers that read m_segments next.
  computeRowShifts(1);
  segmentChosenRows(static_cast<float>(m_templWidth));
}

// Follows agreeing candidates from the seed down to lastRow, then up to firstRow. Each step
// compares with the candidate taken in the row before, not with the seed, so the shift may drift
// slowly along the chain. The rows of a chain are contiguous, but its entries are not in row
// order: the seed comes first, then the rows below it, then those above. The seed keeps its own
// weight.
DynamicSticher::Chain DynamicSticher::growChain(int seedRow, const Candidate& seed, int firstRow, int lastRow) {
  std::vector<RowMark> marks(m_rowCount, RowMark{Candidate{}, false});
  marks[seedRow] = RowMark{seed, true};
  Chain chain{ChainEntry{seedRow, seed}};
  for (int i = seedRow + 1; i <= lastRow; ++i) {
    // An unset mark means that extendChain accepted nothing for the previous row, so there is no
    // reference left to compare with and the chain ends without bridging the gap.
    if (!marks[i - 1].set || m_rowCandidates[i].empty()) break;
    extendChain(i - 1, i, marks, chain);
  }
  for (int i = seedRow - 1; i >= firstRow; --i) {
    if (!marks[i + 1].set || m_rowCandidates[i].empty()) break;
    extendChain(i + 1, i, marks, chain);
  }
  return chain;
}

// Grows several chains from each segment's best rows, settles on one chain per segment, and writes
// the heaviest resulting entry of each row back as its choice. Chains may run beyond their
// segment, so two segments can claim the same rows; resolveChainOverlaps decides the stretches
// where they disagree. Rows that no chosen chain reaches lose their choice.
void DynamicSticher::processOverlapRegion() {
  const int N = m_rowCount, W = m_bandWidth;
  std::vector<std::vector<Chain>> chains(m_segments.size());
  std::vector<int> chosen(m_segments.size(), 0);
  std::vector<std::vector<Candidate>> collected(N);

  for (size_t k = 0; k < m_segments.size(); ++k) {
    const ShiftSegment& seg = m_segments[k];
    const int f = seg.firstRow, l = seg.lastRow;
    const float g = length(seg.dx, seg.dy);
    std::vector<std::pair<float, int>> rowScores;
    for (int r = f; r <= l; ++r) {
      float sum = 0.f;
      for (const Candidate& c : m_rowChoices[r]) {
        const float lc = length(c.dx, c.dy);
        // A zero shift has no direction, so a fixed 0.87 stands in for the cosine and the division
        // by zero is avoided.
        const float cosine = g > 0 && lc > 0 ? (seg.dx * c.dx + seg.dy * c.dy) / (g * lc) : 0.87f;
        // The three shares add up to 1. A score of 0.9, the segment's own direction (cosine 1) and
        // half the band's width give 0.315 + 0.35 + 0.15 = 0.815.
        sum += c.score * 0.35f + cosine * 0.35f + static_cast<float>(c.w) / W * 0.3f;
      }
      const size_t n = m_rowChoices[r].size();
      rowScores.emplace_back(n ? sum / static_cast<float>(n) : 0.f, r);
    }
    // Equal scores are ordered by row, the higher row number first, which keeps the choice of
    // seeds repeatable.
    std::sort(rowScores.begin(), rowScores.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second > b.second;
    });
    // Up to 10 of the best rows become seeds. Their chains may use the whole band, not just the
    // segment f to l.
    const int seeds = std::min(10, l - f + 1);
    for (int i = 0; i < seeds; ++i) {
      const int q = rowScores[i].second;
      if (m_rowChoices[q].empty()) continue;
      chains[k].push_back(growChain(q, m_rowChoices[q].front(), 0, N - 1));
    }
  }

  for (size_t k = 0; k < m_segments.size(); ++k) {
    std::vector<Chain>& list = chains[k];
    if (list.empty()) continue;
    const int rows = m_segments[k].lastRow - m_segments[k].firstRow + 1;
    size_t longest = 0;
    for (size_t i = 1; i < list.size(); ++i)
      if (list[i].size() > list[longest].size()) longest = i;
    // The test compares lengths alone: the longest chain is taken whole once it has at least as
    // many entries as the segment has rows.
    if (static_cast<int>(list[longest].size()) >= rows) {
      chosen[k] = static_cast<int>(longest);
      const float value = chainValue(list[longest]);
      for (ChainEntry& e : list[longest]) e.cand.weight = value;
    } else {
      // No chain covers the segment: the union of all, the heaviest entry per row.
      for (Chain& chain : list) {
        // Each entry takes over the value of its whole chain, so the choice per row below is one
        // between chains rather than between single matches.
        const float value = chainValue(chain);
        for (ChainEntry& e : chain) e.cand.weight = value;
      }
      std::vector<std::vector<const ChainEntry*>> perRow(N);
      for (const Chain& chain : list)
        for (const ChainEntry& e : chain) perRow[e.row].push_back(&e);
      Chain merged;
      for (int r = 0; r < N; ++r)
        if (!perRow[r].empty())
          merged.push_back(heaviest(perRow[r], [](const ChainEntry& e) { return e.cand.weight; }));
      // perRow points into the chains of list, list[0] included, so this overwrite has to wait
      // until merged holds its copies. The merged chain is in row order and may have gaps.
      list[0] = std::move(merged);
      chosen[k] = 0;
    }
    for (const ChainEntry& e : list[chosen[k]]) collected[e.row].push_back(e.cand);
  }

  m_rowChoices.assign(N, {});
  for (int r = 0; r < N; ++r) {
    if (collected[r].empty()) continue;
    sortCandidates(collected[r]);
    m_rowChoices[r].push_back(collected[r].front());
  }

  const int64_t t0 = cv::getTickCount();
  // Runs last because it overrides the choices just made. It also needs chains and chosen to stay
  // parallel to m_segments.
  resolveChainOverlaps(chains, chosen, m_rowChoices);
  const double seconds = static_cast<double>(cv::getTickCount() - t0) / cv::getTickFrequency();
  LLOG(INFO) << "processOverlapRegion use: " << seconds;
}

// Picks the candidate of toRow that agrees best with the one marked in fromRow, then adds it to
// the marks and the chain. If none agrees, both stay as they are, which growChain takes as the end
// of the chain.
void DynamicSticher::extendChain(int fromRow, int toRow, std::vector<RowMark>& marks, Chain& chain) {
  if (fromRow == toRow) return;
  // Stays valid while marks[toRow] is written, since the rows differ and marks is never resized.
  const Candidate& ref = marks[fromRow].cand;
  const float L = length(ref.dx, ref.dy);
  const float tw2 = 2.0f * m_templWidth;
  bool shortShift = false;
  std::vector<Candidate> accepted;
  for (const Candidate& c : m_rowCandidates[toRow]) {
    const float lc = length(c.dx, c.dy);
    float cosine;
    if (L < 2.5f || lc < 2.5f) {
      shortShift = true;
      cosine = 0.87f;
    } else if (shortShift) {
      cosine = 0.f;
    } else {
      cosine = L > 1e-8f && lc > 1e-8f ? (c.dx * ref.dx + c.dy * ref.dy) / (L * lc) : 0.87f;
    }
    // Falls from 1 to 0 as the two shifts move two template widths apart. The limit of 0.5 below
    // thus rejects differences above one template width, and 0.8, used with short shifts, those
    // above 0.4 widths.
    const float sim = 1.0f - length(c.dx - ref.dx, c.dy - ref.dy) / tw2;
    if ((cosine < m_scoreThreshold && !shortShift) || sim < 0.5f || (sim < 0.8f && shortShift)) continue;
    Candidate copy = c;
    // Agreement with the neighbour counts 0.3 and the candidate's own weight 0.7: sim 0.9, cosine
    // 1 and weight 0.8 give 0.285 + 0.56 = 0.845. Only the copy is changed, so another chain
    // passing through this row starts from the original weight.
    copy.weight = (sim * 0.5f + cosine * 0.5f) * 0.3f + c.weight * 0.7f;
    accepted.push_back(copy);
  }
  if (accepted.empty()) return;
  sortCandidates(accepted);
  marks[toRow] = RowMark{accepted.front(), true};
  chain.push_back(ChainEntry{toRow, accepted.front()});
}

// Finds the row's candidate that fits a predicted shift best. out is left untouched when there is
// none, so callers pass a zeroed Candidate and test w > 0 afterwards.
void DynamicSticher::bestCandidateForShift(int row, float pdx, float pdy, Candidate& out) {
  if (m_rowCandidates[row].empty()) return;
  const float P = length(pdx, pdy);
  // The direction of a shift under 1.5 pixels says little, so only the length counts there.
  const float simWeight = P < 1.5f ? 1.0f : 0.5f, dirWeight = P < 1.5f ? 0.0f : 0.5f;
  const float tw2 = 2.0f * m_templWidth;
  std::vector<Candidate> accepted;
  for (const Candidate& c : m_rowCandidates[row]) {
    const float lc = length(c.dx, c.dy);
    const float cosine = P > 1e-8f && lc > 1e-8f ? (c.dx * pdx + c.dy * pdy) / (P * lc) : 0.87f;
    // Compares lengths, not vectors: (10, 0) and (-10, 0) give sim 1, and only the cosine of -1
    // tells them apart, bringing their shared part to 0.
    const float sim = 1.0f - std::fabs(P - lc) / tw2;
    // Only for a tiny prediction are candidates rejected, namely when the lengths differ by more
    // than 0.3 template widths. For longer predictions the candidates are merely ranked.
    if (P < 1.5f && sim < 0.85f) continue;
    Candidate copy = c;
    copy.weight = (sim * simWeight + cosine * dirWeight) * 0.3f + c.weight * 0.7f;
    accepted.push_back(copy);
  }
  if (accepted.empty()) return;
  sortCandidates(accepted);
  out = accepted.front();
}

// Compares the chosen chains of each pair of segments over their common rows. Where their dx
// disagree over a long enough stretch, the better side's entries are put forward, and the heaviest
// one put forward for a row replaces its choice.
void DynamicSticher::resolveChainOverlaps(const std::vector<std::vector<Chain>>& chains,
                                          const std::vector<int>& chosen,
                                          std::vector<std::vector<Candidate>>& choices) {
  const int N = m_rowCount, W = m_bandWidth;
  const size_t K = chains.size();
  const Chain empty;
  auto chosenChain = [&](size_t k) -> const Chain& {
    return chains[k].empty() ? empty : chains[k][chosen[k]];
  };
  std::vector<std::pair<int, int>> spans(K);
  for (size_t k = 0; k < K; ++k) {
    // An empty chain keeps this reversed span, which fails the overlap test below against any
    // other span.
    spans[k] = {N, -1};
    for (const ChainEntry& e : chosenChain(k)) {
      spans[k].first = std::min(spans[k].first, e.row);
      spans[k].second = std::max(spans[k].second, e.row);
    }
  }

  std::vector<std::vector<Candidate>> pending(N);
  for (size_t k1 = 0; k1 < K; ++k1) {
    for (size_t k2 = k1 + 1; k2 < K; ++k2) {
      const auto [f1, l1] = spans[k1];
      const auto [f2, l2] = spans[k2];
      // The comparison is strict, so spans that share just one end row, such as 0 to 5 and 5 to 9,
      // do not count as overlapping.
      if (!(f1 < l2 && f2 < l1)) continue;
      int ends[4] = {f1, l1, f2, l2};
      std::sort(ends, ends + 4);
      // Of the four sorted ends the middle two bound the common rows: 0 to 10 and 4 to 20 give 4
      // to 10, and a nested 5 to 8 inside 0 to 20 gives 5 to 8.
      const int lo = ends[1], hi = ends[2];
      // Indexed by row. A width of 0 marks a row where that chain has no entry.
      std::vector<Candidate> A(N, Candidate{}), B(N, Candidate{});
      for (const ChainEntry& e : chosenChain(k1))
        if (e.row >= lo && e.row <= hi) A[e.row] = e.cand;
      for (const ChainEntry& e : chosenChain(k2))
        if (e.row >= lo && e.row <= hi) B[e.row] = e.cand;

      std::vector<std::pair<int, int>> stretches;
      for (int r = lo; r <= hi; ++r) {
        if (!(std::fabs(A[r].dx - B[r].dx) > m_templWidth * 0.5f)) continue;
        if (!stretches.empty() && stretches.back().second == r - 1)
          stretches.back().second = r;
        else
          stretches.emplace_back(r, r);
      }
      // Stretches at most 2 rows apart join; what stays under 3 rows goes.
      std::vector<std::pair<int, int>> kept;
      for (size_t i = 0; i < stretches.size(); ++i) {
        if (i + 1 < stretches.size() && stretches[i + 1].first - stretches[i].second <= 2) {
          // Joining moves the start of the next stretch back, so several can merge in turn. Rows 3
          // to 4 and 6 to 7 become 3 to 7, which at 5 rows is kept though neither part would be;
          // row 5 then belongs to the stretch too.
          stretches[i + 1].first = stretches[i].first;
          continue;
        }
        if (stretches[i].second - stretches[i].first + 1 >= 3) kept.push_back(stretches[i]);
      }

      for (const auto& stretch : kept) {
        // Plain names, not a structured binding: lambdas below capture them.
        const int first = stretch.first, last = stretch.second;
        auto score = [&](const std::vector<Candidate>& side, float& out) {
          float sum = 0.f;
          int n = 0;
          for (int r = first; r <= last; ++r) {
            if (side[r].w == 0) continue;
            sum += static_cast<float>(side[r].w) / W * 0.8f + side[r].score * 0.19999999f;
            ++n;
          }
          if (n) out = sum / static_cast<float>(n);
          return n > 0;
        };
        float scoreA = 0.f, scoreB = 0.f;
        const bool hasA = score(A, scoreA), hasB = score(B, scoreB);
        // A has to score strictly higher; a tie goes to B.
        const bool takeA = hasA && hasB && scoreA > scoreB;
        const std::vector<Candidate>& side = takeA ? A : B;
        const float weight = takeA ? scoreA : scoreB;
        for (int r = first; r <= last; ++r) {
          if (side[r].w == 0) continue;
          Candidate c = side[r];
          // The stretch's mean score replaces the entry's weight, so entries put forward by
          // different pairs of chains can be compared row by row below.
          c.weight = weight;
          pending[r].push_back(c);
        }
      }
    }
  }

  for (int r = 0; r < N; ++r) {
    if (pending[r].empty()) continue;
    std::vector<const Candidate*> list;
    for (const Candidate& c : pending[r]) list.push_back(&c);
    const Candidate& best = heaviest(list, [](const Candidate& c) { return c.weight; });
    if (choices[r].empty())
      choices[r].push_back(best);
    else
      choices[r][0] = best;
  }
}

// Turns the fresh matches of the re-matched runs into tracked cells. state is -1 for rows outside
// the runs, 3 for rows with no accepted match and 2 for rows newly matched; the last two go into
// the history, where dropFailingRows reads them. m_runShifts must be parallel to m_rowRuns, and
// m_rowChoices must already hold the carried matches outside the runs.
void DynamicSticher::rebuildRowChoices() {
  const int N = m_rowCount, tw = m_templWidth;
  std::vector<int> state(N, -1);
  for (const auto& run : m_rowRuns)
    for (int r = run.first; r <= run.second; ++r) state[r] = 3;

  std::vector<std::vector<Candidate>> collected(N);
  for (size_t k = 0; k < m_rowRuns.size(); ++k) {
    const int f = m_rowRuns[k].first, l = m_rowRuns[k].second;
    // Shorter runs cannot hold a chain of 3 rows and are handled by the second loop.
    if (l - f + 1 < 3) continue;
    std::vector<Chain> grown;
    for (int j = f; j <= l; ++j)
      if (!m_rowChoices[j].empty()) grown.push_back(growChain(j, m_rowChoices[j].front(), f, l));
    // The shifts of tracked segments that touch the run give further seeds, so a run can continue
    // its neighbours even where its own heaviest candidates point elsewhere.
    for (const RunShift& p : m_runShifts[k]) {
      if (p.row < 0 || p.row >= N) continue;
      Candidate c{};
      bestCandidateForShift(p.row, p.dx, p.dy, c);
      if (c.w > 0) grown.push_back(growChain(p.row, c, f, l));
    }
    for (Chain& chain : grown) {
      if (chain.size() < 3) continue;
      const float value = chainValue(chain);
      for (ChainEntry& e : chain) {
        e.cand.weight = value;
        collected[e.row].push_back(e.cand);
      }
    }
  }
  for (int r = 0; r < N; ++r) {
    if (collected[r].empty()) continue;
    state[r] = 2;
    sortCandidates(collected[r]);
    m_rowChoices[r] = {collected[r].front()};
  }

  // In runs of 1 or 2 rows each row is matched on its own against the neighbouring segments'
  // shifts. Without such a shift the row stays in state 3.
  for (size_t k = 0; k < m_rowRuns.size(); ++k) {
    const int f = m_rowRuns[k].first, l = m_rowRuns[k].second;
    if (l - f + 1 >= 3) continue;
    for (int r = f; r <= l; ++r) {
      std::vector<Candidate> found;
      for (const RunShift& p : m_runShifts[k]) {
        Candidate c{};
        bestCandidateForShift(r, p.dx, p.dy, c);
        if (c.w > 0) found.push_back(c);
      }
      if (found.empty()) continue;
      sortCandidates(found);
      state[r] = 2;
      m_rowChoices[r] = {found.front()};
    }
  }

  // Carried and new choices are segmented together, so a new row that continues a long tracked
  // segment survives. In segments that are too short, only rows of the runs are taken back.
  computeRowShifts(1);
  segmentChosenRows(static_cast<float>(tw / 2));
  for (const ShiftSegment& seg : m_segments) {
    if (seg.lastRow - seg.firstRow + 1 >= m_minSegmentRows) continue;
    for (int r = seg.firstRow; r <= seg.lastRow; ++r) {
      if (state[r] == -1) continue;
      m_rowChoices[r].clear();
      state[r] = 3;
    }
  }

  for (int r = 0; r < N; ++r) {
    if (state[r] == -1) continue;
    // A row without history that was not matched has nothing to record. One that was matched
    // starts its histories here, which also makes the front() below valid.
    if (m_cellHistory[r].empty()) {
      if (state[r] != 2) continue;
      m_cellHistory[r].assign(m_rowChoices[r].size(), {});
      m_rowInvalid[r] = false;
    }
    // State 2 implies a choice: it is set together with one, and clearing the choice sets the
    // state back to 3. In state 3 the earlier match stays and its score is what gets recorded.
    if (state[r] == 2) {
      const Candidate& c = m_rowChoices[r].front();
      m_rowMatches[r] = {CellMatch{c.score, c.dx, c.dy, c.x, c.y, c.w, c.h}};
    }
    const float score = m_rowMatches[r].empty() ? 0.f : m_rowMatches[r].front().score;
    appendHistory(m_cellHistory[r].front(), HistoryEntry{state[r], score});
  }

  // Shifts and segments are computed anew on each call, because the rows dropped by the first call
  // split or remove segments that the second one examines.
  auto dropShortTracked = [this](float tolerance, bool smallShifts) {
    computeRowShifts(0);
    segmentTrackedRows(tolerance);
    for (const ShiftSegment& seg : m_segments) {
      const bool drop = smallShifts ? length(seg.dx, seg.dy) < 3.0f
                                    : seg.lastRow - seg.firstRow + 1 < m_minSegmentRows;
      if (!drop) continue;
      for (int r = seg.firstRow; r <= seg.lastRow; ++r) dropTrackedRow(r);
    }
  };
  dropShortTracked(static_cast<float>(2 * tw), false);
  if (!m_keepSmallShifts) dropShortTracked(static_cast<float>(tw / 2), true);
}

}  // namespace cor
