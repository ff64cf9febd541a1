// The export's road: who draws the frames of an export. Where the OpenGL
// renderer is a software one (Mesa's llvmpipe draws a 5760 x 2880 stitch
// about three times slower than the CPU blend plan) the panorama is taken
// from the CPU road instead: the seamless blender's plan on the decoded
// planes, the same stitch as cor_transcode's, turned per frame by the
// stabiliser's orientation at the frame's time where the export is
// stabilised. The dynamic stitcher's seam and the image fusion of the
// lenses' colours are drawn by the plan too (PlanRoad.h). A stabiliser that
// corrects a rolling shutter turns every row, which stays the renderer's, as
// do flat views. Filters and overlays only the renderer draws (colour filters, a
// logo) are drawn by it on the plan's panorama, uploaded as the source
// picture: the renderer then only copies the panorama through those passes.
// The road is chosen once per export, before the job starts, from the
// renderer's facts, and logged with its reason.
#pragma once

#include <array>
#include <string>

#include <glm/mat4x4.hpp>

namespace orxrender {
class SequenceStabilizer;
}

namespace cor {

// What the road choice knows of the renderer.
struct RendererFacts {
  std::string vendor, renderer, version;
  bool found = false;
  // A rasteriser on the CPU (llvmpipe, softpipe, swrast, SwiftShader).
  bool software = false;
};

// Whether a GL_RENDERER text names a software rasteriser.
bool IsSoftwareRenderer(const std::string& renderer);
// The facts of the OpenGL renderer an offscreen context gets (GUI thread,
// needs the Qt application; asked of the driver once a process, as the
// engine widgets ask it); found false when no context could be made.
RendererFacts ProbeRenderer();
// The facts of the context current on this thread; found false without one.
RendererFacts CurrentRendererFacts();

// Whether the stabiliser's orientation changes within a frame: a rolling
// shutter's sweep over the rows, or lenses exposed at times of their own.
bool TurnsWithinAFrame(orxrender::SequenceStabilizer& stabilizer);
// The blend plan's turn (3 x 3, row by row) that stabilises the frame at
// frameMs (source time) as the renderer's stitch does.
std::array<float, 9> StabilisingTurn(orxrender::SequenceStabilizer& stabilizer, double frameMs);
// The blend plan's turn that draws the renderer's flat panorama turned by
// the rotation its model takes (the plane stitching model's rotation
// matrix: the panorama shows at d what the unturned one shows at R^-1 d).
std::array<float, 9> ContentTurn(const glm::mat4& rotation);

// The picture an export asks for, as the road choice sees it.
struct RoadPicture {
  // Turned by a stabiliser, and whether that one turns within a frame.
  bool stabilised = false;
  bool turnsWithinAFrame = false;
  // What the blend plan cannot draw of the picture ("flat view", a filter's
  // name); empty when it can draw all of it.
  std::string notForPlan;
  // The dynamic stitcher's seam and the image fusion, which the plan draws
  // too (named in the note of its road).
  bool dynamicStitch = false;
  bool imageFusion = false;
  // The renderer's passes the picture needs on the plan's panorama (a
  // filter's name, "logo"), named as logged; empty for none.
  std::string rendererPasses;
  // An equirectangular clip (not a camera file's lenses): the CPU road
  // remaps its frames (PanoramaRoad.h), to its whole panorama or, with
  // flatView, to a flat view of it.
  bool equirectangular = false;
  bool flatView = false;
};

struct RoadChoice {
  bool cpu = false;
  // On the CPU road: the plan's panorama goes through the renderer's passes
  // (the picture's rendererPasses) instead of straight to the encoder.
  bool rendererPasses = false;
  // Which road and why, as logged.
  std::string note;
};

// Picks the road: road is "auto" (the plan where the renderer is a software
// one and the plan can draw the picture, with the renderer's passes on its
// panorama where the picture has some; else the renderer), "gl" or "cpu".
// False with a message when a forced CPU road cannot draw the picture.
bool ChooseExportRoad(const RoadPicture& picture, const std::string& road, const RendererFacts& facts,
                      RoadChoice& choice, std::string& error);

// The source times of a clip's frames, one by one: the time of the next
// one, where the steps between them repeat. The frames' times in their file,
// as the export hands them, step evenly (33.3667 ms at 30000/1001 a second,
// alike to within the arithmetic's last digits), and are told from the
// fourth frame at any rate; a frame rate's times rounded to milliseconds
// step by a pattern (33, 34, 33 at 30 a second), told once three periods
// were seen.
class FrameClock {
 public:
  void add(double ms);
  // False while no pattern shows (fewer than three periods of steps seen,
  // or steps that repeat with no period of up to kMaxPeriod frames).
  bool next(double& ms) const;
  void reset() { count_ = 0; }
  static constexpr int kMaxPeriod = 40;
  // Steps this close (ms) are the same step.
  static constexpr double kSameStep = 1e-6;

 private:
  static constexpr int kSteps = 3 * kMaxPeriod;
  double last_ = 0.0;
  double steps_[kSteps] = {};
  int count_ = 0;  // times seen
};

}  // namespace cor
