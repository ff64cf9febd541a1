// cor::DynamicSticher: makes the seam of the seamless blender follow the depth
// of the scene. It measures, for rowCount overlapping row blocks ("rows") of
// the overlap band pair, the shift from band 1 to band 2 by template matching,
// keeps one shift per row through chains of candidates across rows, tracks the
// chosen cells from frame to frame and writes the row shifts into two flow
// maps: flow 1 for band 1 and flow 2 = -flow 1 for band 2. A shift is
// (band-2 position) - (band-1 position): dx along the columns, dy along the rows.
//
// update() keeps headers of the caller's matrices: the flows land in the
// caller's flow maps, and with pre-blur on (the default) the frame step blurs
// the caller's two band images in place (5 x 5 Gaussian, sigma 1: the bytes
// of cv::GaussianBlur, worked out on the calling thread).
//
// Not safe for concurrent use: one caller at a time. Inside a frame step the
// row matching runs on the stitcher's own pool of 6 workers, each with its own
// matcher and score maps; the step waits for every task before it goes on.
// Failures of OpenCV operations propagate as cv::Exception.
#pragma once

#include "mytemplmatch/my_match_template.h"

#include <knifebase/ThreadPool.h>
#include <opencv2/core.hpp>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace cor {

class DynamicSticherInspector;

class DynamicSticher {
 public:
  // A tracked cell: its band-1 rectangle and its shift.
  struct CellMatch {
    float score;
    float dx;
    float dy;
    int x;
    int y;
    int w;
    int h;
  };
  struct Candidate {
    int x;
    int y;
    int w;
    int h;
    float dx;
    float dy;
    float score;
    float weight;
  };
  // States: 0 verification failed, 1 verification accepted, 2 the cell or row
  // got a new choice, 3 the row was searched again and got no new choice.
  struct HistoryEntry {
    int state;
    float score;
  };
  // A run of consecutive rows with one (mean) shift.
  struct ShiftSegment {
    int firstRow;
    int lastRow;
    float dx;
    float dy;
  };
  // A predicted shift and the row at which it applies.
  struct RunShift {
    float dx;
    float dy;
    int row;
  };
  struct CellScore {
    float score;
    float dx;
    float dy;
    float cx;
    float cy;
  };
  // One cell of a group being built.
  struct GroupMember {
    float score;
    float dx;
    float dy;
    int cell;
  };
  struct ChainEntry {
    int row;
    Candidate cand;
  };
  struct RowMark {
    Candidate cand;
    bool set;
  };
  using Chain = std::vector<ChainEntry>;

  DynamicSticher();
  virtual ~DynamicSticher();

  DynamicSticher(const DynamicSticher&) = delete;
  DynamicSticher& operator=(const DynamicSticher&) = delete;

  // Lays out rows, cells and search rectangles from the band maps (two-channel
  // float maps of normalised lens-image coordinates; 0 or 1 marks points
  // outside the lens image) and creates the workers. Throws cv::Exception,
  // before anything changes, for an empty or not two-channel map or a band
  // under 10 x 10.
  void init(const cv::Mat& map1, const cv::Mat& map2, int skipFrameStep, int refreshPeriod, bool wholeTemplates,
            bool keepSmallShifts, bool checkStability, bool preBlur, int bandWidth, int bandHeight, int rowCount,
            int colCount);
  // The seamless blender's form: the text plays no part.
  void init(const cv::Mat& map1, const cv::Mat& map2, int skipFrameStep, int refreshPeriod, const std::string& text,
            bool wholeTemplates, bool keepSmallShifts, bool checkStability, bool preBlur, int bandWidth,
            int bandHeight, int rowCount, int colCount);

  // Measures one frame (bands 8-bit single-channel, H x W) and writes the
  // caller's flow maps (CV_32FC2, H x W). mode 0: the frame on its own;
  // mode 1: the frame continues a sequence.
  void update(const cv::Mat& band1, const cv::Mat& band2, cv::Mat& flow1, cv::Mat& flow2, int mode);
  // Forgets the tracking state; the next update makes a first search.
  void reset();

  void setLensType(int lensType) { m_lensType = lensType; }
  int getSeamAlarm() const { return m_seamAlarm; }
  // Column -1 (either) or a scale of 0 switch the alarm off.
  void setAlarmColumns(int column2, int column1, float scale);
  void setShiftColumnRange(float begin, float end);
  void setExcludedRows(const std::vector<int>& rows) { m_excludedRows = rows; }
  void setMinSegmentRows(int rows) { m_minSegmentRows = rows; }
  void setScoreThreshold(float threshold) { m_scoreThreshold = threshold; }

  // Wall time of the frame step's parts, summed over the frames measured:
  // the bands' blur, the texture mask (edges and the blur's moves), the
  // per-cell texture counts, the matching passes and the shift maps.
  struct StepTimes {
    double blur = 0, mask = 0, cells = 0, match = 0, maps = 0;
    int64_t frames = 0;
  };
  const StepTimes& stepTimes() const { return m_stepTimes; }

 private:
  friend class DynamicSticherInspector;

  // Frame step and maps.
  void processFrame();
  void computeValidRects(const cv::Mat& map1, const cv::Mat& map2);
  void countCellTexture();
  void buildShiftMaps();
  void buildTemporalShiftMaps();
  void writeFlowMaps();
  void updateSeamAlarm();
  void resetFrameContainers();
  void resetTrackingState();

  // Matching passes.
  void searchAllRows();
  void verifyTrackedCells();
  void rematchRowRuns();
  void matchRowCells(int row, std::vector<cv::Mat>& maps, int worker);
  void groupRowMatches(int row, std::vector<cv::Mat>& maps);
  void verifyCell(const cv::Rect& templRect, const cv::Rect& searchRect, float threshold, int& accepted,
                  float& score, int worker);
  void markExcludedRows();
  std::vector<std::vector<cv::Mat>> prepareWorkers();
  void runChunks(int itemCount, const std::function<void(int, int, int)>& task);

  // Row tracking steps.
  void computeRowShifts(int source);
  void segmentTrackedRows(float tolerance);
  void segmentChosenRows(float tolerance);
  void commitFirstChoices();
  void carryMatchesToChoices(const std::vector<bool>& rows);
  void updateRowStability();
  void dropFailingRows();
  void selectRowsToRematch();
  void planRowRuns(const std::vector<bool>& rows);
  void appendHistory(std::deque<HistoryEntry>& history, const HistoryEntry& entry) const;
  void dropTrackedRow(int row);

  // Row chains and choices.
  void selectRowChoices();
  void rebuildRowChoices();
  void pruneShortSegments();
  void processOverlapRegion();
  void extendChain(int fromRow, int toRow, std::vector<RowMark>& marks, Chain& chain);
  void bestCandidateForShift(int row, float dx, float dy, Candidate& out);
  void resolveChainOverlaps(const std::vector<std::vector<Chain>>& chains, const std::vector<int>& chosen,
                            std::vector<std::vector<Candidate>>& choices);
  Chain growChain(int seedRow, const Candidate& seed, int firstRow, int lastRow);
  float chainValue(const Chain& chain) const;
  // Highest weight first; the order of equal weights is not defined.
  static void sortCandidates(std::vector<Candidate>& list);

  int m_bandWidth = 60;
  int m_bandHeight = 1080;
  int m_rowCount = 60;
  int m_colCount = 7;
  int m_templWidth = 0;
  int m_templHeight = 0;
  int m_rowStep = 0;
  int m_stripWidth = 0;
  int m_stripHeight = 0;
  int m_seamAlarm = 0;
  int m_alarmColumn2 = -1;
  int m_alarmColumn1 = -1;
  float m_alarmScale = -1.0f;
  float m_shiftColBegin = 0.25f;
  float m_shiftColEnd = 0.75f;
  int m_minSegmentRows = 3;
  int m_lensType = 0;
  std::vector<std::vector<cv::Rect>> m_templRects;
  std::vector<std::vector<cv::Rect>> m_searchRects;
  int m_trackedFrames = 0;
  int m_mode = 0;
  std::vector<cv::Rect> m_validRects1;
  std::vector<cv::Rect> m_validRects2;
  int m_skipFrameStep = 0;
  int m_refreshPeriod = 20;
  bool m_checkStability = true;
  bool m_preBlur = true;
  bool m_keepSmallShifts = true;
  bool m_wholeTemplates = false;
  cv::Mat m_textureMask;
  cv::Mat m_unblurred;  // band 1 before the blur (kept between frames)
  cv::Mat m_blurRows;   // the blur's row sums
  cv::Mat m_band1;
  cv::Mat m_band2;
  cv::Mat m_coarseShift;
  cv::Mat m_flow1;
  cv::Mat m_flow2;
  std::vector<bool> m_rowInvalid;
  std::vector<bool> m_prevRowInvalid;
  std::vector<bool> m_rowStable;
  std::vector<std::vector<float>> m_cellTexture;
  std::vector<std::vector<CellMatch>> m_rowMatches;
  std::vector<cv::Point2f> m_rowShift;
  std::vector<cv::Point2f> m_prevRowShift;
  std::vector<ShiftSegment> m_segments;
  std::vector<std::vector<std::deque<HistoryEntry>>> m_cellHistory;
  int m_historyLength = 10;
  std::vector<std::pair<int, int>> m_rowRuns;
  std::vector<std::vector<RunShift>> m_runShifts;
  std::vector<std::vector<CellScore>> m_cellScores;
  std::vector<std::vector<Candidate>> m_rowCandidates;
  std::vector<std::vector<Candidate>> m_rowChoices;
  std::vector<int> m_excludedRows;
  float m_scoreThreshold = 0.87f;
  std::vector<std::shared_ptr<cor::myMatchTemplate>> m_workerMatchers;
  int m_workerCount = 6;
  std::shared_ptr<ThreadPool> m_threadPool;
  StepTimes m_stepTimes;
};

}  // namespace cor
