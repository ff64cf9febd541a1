// The stitching stage of cor_transcode and the export's plan road: every
// decoded dual-fisheye frame (yuv420p, both lenses side by side) goes through
// the seamless blender as its three planes (the YUV420P class, dynamic seam
// on) and comes out as an equirectangular yuv420p frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include <opencv2/core.hpp>

#include "stitch_setup.h"

namespace cor {
class SeamlessBlender;
class SeamlessBlenderImpl;
struct BlendZoneRuns;
class TemplateBlenderImpl;
}

namespace cor_transcode {

// Checks a camera offset text the way the stitcher reads it: false with the
// reason in `error` when it does not parse, names fewer than two lenses or
// gives a lens that cannot be stitched (cor_stitch::CheckOffset).
bool CheckStitchOffset(const std::string& offset, std::string& error);

class StitchStage {
 public:
  StitchStage();
  ~StitchStage();
  StitchStage(const StitchStage&) = delete;
  StitchStage& operator=(const StitchStage&) = delete;

  // Sets the blender up for lens frames of in_width × in_height and a
  // panorama of out_width × out_height (both even). False with a message.
  bool Init(const std::string& offset, int in_width, int in_height, int out_width, int out_height,
            std::string& error);
  // The same with the dynamic seam set up as `seam` says.
  bool Init(const std::string& offset, int in_width, int in_height, int out_width, int out_height,
            const cor_stitch::SeamSettings& seam, std::string& error);
  // The panorama of one lens frame (yuv420p of the Init size), carrying its
  // time stamps and colour range. False with a message. Panorama frames come
  // from a small pool: one is taken again once nobody else holds it (the
  // encoder let go of it and of its buffers); the blend writes every pixel,
  // so a frame is cleared only when it is made.
  // afterSeamStep, where given, is called once on this thread when the
  // frame's seam step has rewritten the maps (BlendMaps then gives this
  // frame's maps), while the rest of the blend may still run beside it.
  bool Stitch(const AVFrame& lenses, std::shared_ptr<AVFrame>& panorama, std::string& error,
              const std::function<void()>& afterSeamStep = nullptr);
  // Turns the panoramas that follow: the panorama pixel of direction d (the
  // blender's axes: x towards longitude 0, z up) shows what the unturned
  // panorama shows at r d (r row by row). A null r turns nothing.
  void SetRotation(const float* r);
  // The turn of the panorama after the next one, where it is known (null:
  // not known): its blend plans are built while the next one blends. The
  // panoramas are the same bytes with or without it.
  void SetNextRotation(const float* r);
  // The maps the last panorama was blended through, unturned (headers on
  // the blender's own storage, valid until the next Stitch): per panorama
  // pixel where each lens is sampled in the lens frame (CV_32FC2, texture
  // coordinates of the side-by-side frame: 0 to 1 over its width and
  // height), and lens 0's blend weight (CV_32FC1;
  // lens 1 weighs one less it). False before Init.
  bool BlendMaps(cv::Mat& lens0, cv::Mat& lens1, cv::Mat& lens0Weight) const;
  // The entries of lens 0's or 1's map (as BlendMaps gives it) that a
  // frame's seam step may rewrite; the others keep their values through
  // Stitch. Null where the stage does not know them (any may change).
  const cor::BlendZoneRuns* SeamZone(int lens) const;
  // Turned plans the panoramas took built ahead, and built when they came;
  // plans blended a band of rows at a time as they were built, and of them
  // the pairs (luma and chroma) whose rows were built together.
  int64_t PlansBuiltAhead() const;
  int64_t PlansBuiltInLine() const;
  int64_t PlansBuiltBlending() const;
  int64_t PlanPairsBuiltTogether() const;
  // The turned plans kept (one per plane size): each one's panorama width
  // and whether it turns its points a row at a time in closed form (else
  // pixel by pixel), the last frame's first.
  std::vector<std::pair<int, bool>> TurnedPlanForms() const;
  // The same plans (in the same order): each one's panorama width, the
  // columns and rows apart of the pixels its build works out in full (and
  // the columns apart of those around the seam's rewrite zone), and
  // how many of its pixels its last build turned through the per-pixel
  // formula, in full from the closed-form turn and along the line between
  // those (the last two: the cheap turn), and of those along the line the
  // ones it took between points of a plan twice its size (the chroma's
  // plan on the luma's grid).
  struct TurnedPlanTurn {
    int cols = 0, gridCols = 0, gridRows = 0, zoneCols = 1;
    size_t formula = 0, closedForm = 0, alongTheLine = 0, onLargerGrid = 0;
    // It follows the seam step's rewrites by grid cells; the rewrites it
    // followed in part (of them by grid cells), and those it was built
    // again whole for.
    bool byCells = false;
    int64_t updatesInPart = 0, updatesByCells = 0, rebuiltForRewrites = 0;
    // It decides the grid cells around the rewrite zone each on its own;
    // its pixels that read the zone, and of them those its last build
    // worked out in full (the others on the grid).
    bool zoneCells = false;
    size_t zonePixels = 0, zoneInFull = 0;
    size_t Pixels() const { return formula + closedForm + alongTheLine; }
    size_t Cheap() const { return closedForm + alongTheLine; }
  };
  std::vector<TurnedPlanTurn> TurnedPlanTurns() const;
  // The seam step's blend-zone runs rewritten since Init (of both lenses).
  int64_t SeamRunsRewritten() const;
  // Runs body(first, end) over rows [0, rows) in strips on the blend's own
  // pool (idle between frames), all done when it returns; before Init, here.
  void RunRows(int rows, const std::function<void(int first, int end)>& body) const;

 private:
  std::shared_ptr<AVFrame> FreeFrame(std::string& error);

  std::unique_ptr<cor::SeamlessBlender> blender_;
  // Its CPU back end and the template blender behind it (owned by blender_).
  cor::SeamlessBlenderImpl* impl_ = nullptr;
  cor::TemplateBlenderImpl* template_ = nullptr;
  std::vector<std::shared_ptr<AVFrame>> pool_;
  int in_width_ = 0, in_height_ = 0, out_width_ = 0, out_height_ = 0;
};

}  // namespace cor_transcode
