// Image fusion on the CPU blend plan's panorama, as the render engine's
// dynamic-stitch objects apply it: both lenses are dewarped through the
// plan's own lens maps into small panoramas (a sample at each texel's
// centre of the render engine's map size), the fusion module (the same
// rir::ImageFusion2, "mgp", on the CPU, each solve starting from the last
// one's) turns them into one ratio map per lens, and every
// colour c of a lens becomes (c + 1) g - 1 (c in 0..1, g
// the lens's ratio at that direction), clamped. The plan has blended the
// lenses already: a pixel takes the ratio its blend gives the two lenses
// (lens 0's weight times lens 0's ratio and the rest times lens 1's), which
// is the render engine's pair of fused colours mixed where the lenses' own
// colours agree, and exactly it outside the blend zone. The per-channel
// change is linear in the colour, so on a planar 4:2:0 panorama it is a
// 3 x 3 matrix and an offset on (Y, U, V) (BT.601, the frame's range), made
// once per 8 x 8 pixels from the ratios there, found through the plan's
// turn. The render engine makes the ratio maps every frame; here they are
// made every third frame of a sequence and the two frames between take the
// last ones (through their own turns): the ratios follow the lenses'
// colours, which change slowly: on the benchmark's turning camera the
// panoramas are 49.5 dB or more from the every-frame ones (53.1 dB on
// average), for a third of the making. Made and used on one thread; the rows are shared out, and the
// ratios are made on a worker of their own while the blend finishes (the
// samples the seam step cannot change dewarped beside it). Only the samples
// the fusion module reads are dewarped (rir::ImageFusion2::InputsRead: for
// the band solver, each lens's half and the seam rows); a frame between two
// makings, unturned or turned as the one before, takes the cells' changes
// that frame worked out.
#pragma once

#include <array>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include <opencv2/core.hpp>

class ThreadPool;

namespace rir {
class ImageFusion2;
}

namespace cor {

struct BlendZoneRuns;

class PlanFusion {
 public:
  // The ratio maps are made on one frame of this many.
  static constexpr long kRatiosEvery = 3;

  // mapWidth x mapHeight: the render engine's map size, on which the ratio
  // maps are made.
  PlanFusion(int mapWidth, int mapHeight);
  ~PlanFusion();
  PlanFusion(const PlanFusion&) = delete;
  PlanFusion& operator=(const PlanFusion&) = delete;

  // Dewarps, on the worker and beside the frame's seam step, the lenses'
  // samples whose map entries the seam step leaves as they are (zone0,
  // zone1: the entries it may rewrite in lens0 and lens1; null: any), so
  // that Prepare makes only the rest. lenses, lens0 and lens1: the frame
  // and the maps Prepare is then given (the maps' storage before the seam
  // step); read until Apply or Wait. Where Prepare's frame or maps are
  // others, it dewarps the whole.
  void Start(const AVFrame& lenses, const cv::Mat& lens0, const cv::Mat& lens1, const BlendZoneRuns* zone0,
             const BlendZoneRuns* zone1);
  // Starts making the frame's ratios on the worker (every third call: the
  // others take the last ones, and Start then dewarps nothing). lenses: the frame the
  // panorama is blended from; lens0, lens1 and lens0Weight: the maps it is
  // blended through (StitchStage::BlendMaps, which may still be blending
  // from them); all are read until Apply or Wait, so they must stay until
  // then unchanged. False with a message for maps that do not fit each
  // other (nothing started). Where the fusion module fails, the last
  // frame's ratios serve (logged; before any, Apply leaves the panorama as
  // blended).
  bool Prepare(const AVFrame& lenses, const cv::Mat& lens0, const cv::Mat& lens1, const cv::Mat& lens0Weight,
               std::string& error);
  // Shares rows [0, rows) out as body(first, end) calls and returns when
  // all are done.
  using RowRunner = std::function<void(int rows, const std::function<void(int first, int end)>& body)>;
  // Fuses the planar 4:2:0 panorama (of the maps' size) in place with the
  // ratios Prepare made, once they are made. turn: the plan's turn (row by
  // row, null for none). runRows shares the rows out (empty: OpenCV's
  // threads; the export gives the blend's own pool, idle by then). False
  // with a message for a panorama the maps do not fit.
  bool Apply(const float* turn, AVFrame& panorama, std::string& error, const RowRunner& runRows = {});
  // Waits until the ratios Prepare started are made (for a caller that
  // gives up the frame before Apply).
  void Wait();

  // The ratio per panorama pixel of the last frame Apply fused, mixed by
  // the blend weight (CV_32FC3, R G B, the map size), for the tests.
  const cv::Mat& MixedRatios() const { return mixed_; }
  // Whether the last Apply took the cells' changes the one before it made
  // (the same ratios, turn, panorama size and range), for the tests.
  bool KeptCellChanges() const { return keptCellChanges_; }

 private:
  // The mixed ratios of the frame; false with a message when the module
  // fails (mixed_ then keeps the last ones). early: Early has dewarped all
  // but the samples in redo_ from these maps.
  bool Ratios(const AVFrame& lenses, const cv::Mat& lens0, const cv::Mat& lens1, const cv::Mat& lens0Weight,
              int panoramaWidth, int panoramaHeight, bool early, std::string& error);
  // The sample grid and colour matrix of a frame and panorama size.
  void Layout(const AVFrame& lenses, int panoramaWidth, int panoramaHeight);
  // Start's work on the worker.
  void Early(const AVFrame& lenses, const cv::Mat& lens0, const cv::Mat& lens1, const BlendZoneRuns* zone0,
             const BlendZoneRuns* zone1);

  // The frame and maps an early dewarp was started from.
  struct EarlyMaps {
    const void* frame = nullptr;
    const void* lens0 = nullptr;
    const void* lens1 = nullptr;
    size_t step0 = 0, step1 = 0;
    int cols = 0, rows = 0;
    bool operator==(const EarlyMaps&) const = default;
  };

  // Whether this frame takes the last ratios made (all but the first of
  // every kRatiosEvery frames, when the last ones were made for these maps'
  // size and the frame's range).
  bool Reuses(const AVFrame& lenses, const cv::Mat& lens0) const;

  int mapWidth_, mapHeight_;
  // The panorama size of the maps Prepare was given.
  int panoramaWidth_ = 0, panoramaHeight_ = 0;
  bool initialised_ = false;
  // Prepare's calls so far, and the panorama size and range the last ratios
  // were made for.
  long prepared_ = 0;
  cv::Size madeFor_;
  int madeRange_ = -1;
  std::unique_ptr<rir::ImageFusion2> module_;
  // Both lenses dewarped at kSamples times the map size (BGR), reduced to it.
  cv::Mat fine_[2], small_[2];
  // The panorama column and row whose map entry each of their samples takes,
  // and those of the map texels.
  std::vector<int> columns_, rows_, texelColumns_, texelRows_;
  // Per fine row (lens 0's rows, then lens 1's), its spans of samples
  // [first, second) whose map entries the seam step may rewrite:
  // redo_[redoStart_[row]] .. redo_[redoStart_[row + 1]].
  std::vector<int> redoStart_;
  std::vector<std::pair<int, int>> redo_;
  // Per fine row, its spans of samples the fusion module reads (all until
  // it tells after its Init): need_[needStart_[row]] .. need_[needStart_[row + 1]].
  std::vector<int> needStart_;
  std::vector<std::pair<int, int>> need_;
  bool needKnown_ = false;
  const std::pair<int, int>* NeedOf(int row) const { return need_.data() + needStart_[size_t(row)]; }
  int NeedCount(int row) const { return needStart_[size_t(row) + 1] - needStart_[size_t(row)]; }
  const std::pair<int, int>* RedoOf(int row) const { return redo_.data() + redoStart_[size_t(row)]; }
  int RedoCount(int row) const { return redoStart_[size_t(row) + 1] - redoStart_[size_t(row)]; }
  float toRgb_[9] = {};
  float lumaOffset_ = 0.0f;
  // Lens 0's weight at each texel (0..1).
  cv::Mat weights_;
  cv::Mat ratio_[2];
  cv::Mat mixed_;
  // The ratios made so far (mixed_'s generation).
  long ratiosMade_ = 0;
  // What the kept cells' changes were made for, and the changes
  // (coefficient i of cell c of cell row r at (12 r + i) * cellCols + c),
  // kept where they take at most kMaxKeptChanges bytes.
  struct CellChangesKey {
    long ratios = -1;
    bool turned = false;
    std::array<float, 9> turn{};
    int width = 0, height = 0, range = -1;
    bool vector = false;
    bool operator==(const CellChangesKey&) const = default;
  };
  static constexpr size_t kMaxKeptChanges = size_t(6) << 20;
  CellChangesKey cellChangesKey_;
  std::vector<float> cellChanges_;
  bool keptCellChanges_ = false;
  // The worker that makes the ratios, and the frame it is making.
  std::unique_ptr<ThreadPool> worker_;
  std::future<void> pending_;
  // The early dewarp of the frame, and what it was started from.
  std::future<void> started_;
  EarlyMaps early_;
};

}  // namespace cor
