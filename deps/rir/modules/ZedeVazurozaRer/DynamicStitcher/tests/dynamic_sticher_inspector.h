// Test access to the dynamic stitcher's state and steps.
#pragma once

#include "dynamic_stitcher/dynamic_sticher.h"

namespace cor {

// Wraps a stitcher by reference and opens its state and single steps to tests. A test can put
// values into the fields, run one step through a forwarding method and read the outcome from the
// same fields, without a full update. The forwarders add no checks or set-up, so the caller must
// first bring the stitcher into the state that a step expects.
class DynamicSticherInspector {
 public:
  using S = DynamicSticher;
  explicit DynamicSticherInspector(S& s) : s(s) {}

  // These accessors return references to the live members: an assignment changes the stitcher, and
  // a later step can change what a held reference shows.
  auto& templRects() { return s.m_templRects; }
  auto& searchRects() { return s.m_searchRects; }
  auto& validRects1() { return s.m_validRects1; }
  auto& validRects2() { return s.m_validRects2; }
  auto& rowInvalid() { return s.m_rowInvalid; }
  auto& rowStable() { return s.m_rowStable; }
  auto& rowMatches() { return s.m_rowMatches; }
  auto& rowShift() { return s.m_rowShift; }
  auto& segments() { return s.m_segments; }
  auto& cellHistory() { return s.m_cellHistory; }
  auto& rowRuns() { return s.m_rowRuns; }
  auto& runShifts() { return s.m_runShifts; }
  auto& rowCandidates() { return s.m_rowCandidates; }
  auto& rowChoices() { return s.m_rowChoices; }
  auto& trackedFrames() { return s.m_trackedFrames; }
  auto& prevRowShift() { return s.m_prevRowShift; }
  // Copying this Mat shares its pixels, so a test needs clone() to keep a map that a later step or
  // write may alter.
  auto& coarseShift() { return s.m_coarseShift; }
  auto& flow1() { return s.m_flow1; }
  auto& flow2() { return s.m_flow2; }
  // The layout sizes come back by value, so tests can read but not alter them.
  int bandWidth() const { return s.m_bandWidth; }
  int colCount() const { return s.m_colCount; }
  int templWidth() const { return s.m_templWidth; }

  void computeRowShifts(int source) { s.computeRowShifts(source); }
  void segmentTrackedRows(float tolerance) { s.segmentTrackedRows(tolerance); }
  void segmentChosenRows(float tolerance) { s.segmentChosenRows(tolerance); }
  void commitFirstChoices() { s.commitFirstChoices(); }
  void carryMatchesToChoices(const std::vector<bool>& rows) { s.carryMatchesToChoices(rows); }
  void updateRowStability() { s.updateRowStability(); }
  void dropFailingRows() { s.dropFailingRows(); }
  void selectRowsToRematch() { s.selectRowsToRematch(); }
  void planRowRuns(const std::vector<bool>& rows) { s.planRowRuns(rows); }
  void verifyTrackedCells() { s.verifyTrackedCells(); }
  void pruneShortSegments() { s.pruneShortSegments(); }
  void extendChain(int a, int b, std::vector<S::RowMark>& marks, S::Chain& chain) {
    s.extendChain(a, b, marks, chain);
  }
  void bestCandidateForShift(int row, float dx, float dy, S::Candidate& out) {
    s.bestCandidateForShift(row, dx, dy, out);
  }
  void resolveChainOverlaps(const std::vector<std::vector<S::Chain>>& chains, const std::vector<int>& chosen,
                            std::vector<std::vector<S::Candidate>>& choices) {
    s.resolveChainOverlaps(chains, chosen, choices);
  }
  void rebuildRowChoices() { s.rebuildRowChoices(); }
  void updateSeamAlarm() { s.updateSeamAlarm(); }
  void buildShiftMaps() { s.buildShiftMaps(); }
  void buildTemporalShiftMaps() { s.buildTemporalShiftMaps(); }

 private:
  // Not owned: the stitcher must outlive the inspector.
  S& s;
};

}  // namespace cor
