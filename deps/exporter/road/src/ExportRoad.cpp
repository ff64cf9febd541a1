#include "exporter/road/ExportRoad.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <glm/gtc/quaternion.hpp>

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include "Core/private/qt/qtPlatform.h"
#include "Stabilization/SequenceStabilizer.h"

namespace cor {

bool TurnsWithinAFrame(orxrender::SequenceStabilizer& stabilizer) {
  return stabilizer.GetSweepTimeMs() > 0.0f || stabilizer.GetSecondaryExposureRawData() != nullptr;
}

namespace {

// The blend plan's turn that looks up what the renderer shows at its
// direction d at m^-1 d (m a rotation). The blender's x, y and z are the
// renderer's -z, -x and y (the renderer counts longitude from the other
// side), so the blender's turn is P^-1 m^-1 P with P that change.
std::array<float, 9> BlenderTurnOfInverse(const glm::mat3& m) {
  // glm is column-major: m[c][r] is row r, column c, and m^-1 = m^T is m[r][c].
  constexpr int axis[3] = {2, 0, 1};
  constexpr float sign[3] = {-1.0f, -1.0f, 1.0f};
  std::array<float, 9> turn{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) turn[r * 3 + c] = sign[r] * sign[c] * m[axis[r]][axis[c]];
  return turn;
}

}  // namespace

std::array<float, 9> StabilisingTurn(orxrender::SequenceStabilizer& stabilizer, double frameMs) {
  // The renderer's stitch shows at its direction d what the lenses see at
  // S^-1 d, S the stabilised orientation at the frame's exposure-centred
  // gyro time.
  return BlenderTurnOfInverse(glm::mat3_cast(stabilizer.GetStabilizedQuaternion(stabilizer.GetGyroTimestamp(frameMs))));
}

std::array<float, 9> ContentTurn(const glm::mat4& rotation) {
  // The flat panorama's stitch shows at d what its unturned stitch shows at
  // R^-1 d, R taken with its vertical axis the other way up from the
  // stabiliser's (F R F, F mirroring y): the same turn about the vertical,
  // tilts the other way. (Held against the renderer's picture by the
  // auto-framing parser's tests.)
  glm::mat3 m(rotation);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if ((i == 1) != (j == 1)) m[i][j] = -m[i][j];
  return BlenderTurnOfInverse(m);
}

bool IsSoftwareRenderer(const std::string& renderer) { return Oryol::IsSoftwareRenderer(renderer); }

namespace {
RendererFacts FactsOf(std::string vendor, std::string renderer, std::string version) {
  RendererFacts facts;
  facts.vendor = std::move(vendor);
  facts.renderer = std::move(renderer);
  facts.version = std::move(version);
  facts.found = !facts.renderer.empty();
  facts.software = IsSoftwareRenderer(facts.renderer);
  return facts;
}
}  // namespace

RendererFacts CurrentRendererFacts() {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (!context) return RendererFacts{};
  QOpenGLFunctions* gl = context->functions();
  const auto text = [gl](GLenum name) {
    const auto* s = reinterpret_cast<const char*>(gl->glGetString(name));
    return std::string(s ? s : "");
  };
  return FactsOf(text(GL_VENDOR), text(GL_RENDERER), text(GL_VERSION));
}

RendererFacts ProbeRenderer() {
  Oryol::RendererStrings strings = Oryol::ProbeRendererStrings();
  return FactsOf(std::move(strings.vendor), std::move(strings.renderer), std::move(strings.version));
}

bool ChooseExportRoad(const RoadPicture& picture, const std::string& road, const RendererFacts& facts,
                      RoadChoice& choice, std::string& error) {
  // The blend plan draws the stitched panorama, turned per frame by the
  // stabiliser where there is one. A rolling shutter's sweep (or lenses of
  // their own exposure times) needs a turn per image row, which the plan's
  // one turn a frame does not give.
  const bool cpuDraws = picture.notForPlan.empty() && !picture.turnsWithinAFrame;
  // On a software renderer the plan is the faster road for both: the
  // turned plan is built again each frame a row at a time, which costs a
  // fraction of llvmpipe's draw (5760 x 2880: see the render engine's README).
  if (road == "cpu" && !cpuDraws) {
    error = "the CPU road draws the panorama only (no flat view, no renderer filters, "
            "stabilised only without a rolling shutter): not " +
            (picture.notForPlan.empty() ? std::string("a rolling-shutter correction") : picture.notForPlan);
    return false;
  }
  const std::string renderer = facts.found ? facts.renderer + " (" + facts.vendor + ")" : "no renderer answered";
  const std::string what = picture.equirectangular
                               ? (picture.flatView ? "flat view of an equirectangular clip" : "equirectangular clip")
                           : picture.stabilised ? "stabilised panorama"
                                                : "unstabilised panorama";
  // The plan that draws on the CPU road: the blend plan of a camera file's
  // lenses, the remap plan of an equirectangular clip.
  const std::string plan = picture.equirectangular ? "the CPU remap plan" : "the CPU blend plan";
  // The renderer's passes on the plan's panorama, where there are any.
  const std::string passes =
      picture.rendererPasses.empty() ? std::string() : " + the renderer's passes (" + picture.rendererPasses + ")";
  // What the plan draws besides the stitch, at the end of its note.
  std::string draws;
  if (picture.dynamicStitch || picture.imageFusion)
    draws = std::string("; the plan draws the ") +
            (picture.dynamicStitch && picture.imageFusion ? "dynamic stitching and the image fusion"
             : picture.dynamicStitch                       ? "dynamic stitching"
                                                           : "image fusion");
  choice.rendererPasses = false;
  if (road == "cpu") {
    choice.cpu = true;
    choice.rendererPasses = !picture.rendererPasses.empty();
    choice.note = plan + passes + ", as asked (" + what + "); renderer " + renderer + draws;
  } else if (road == "gl") {
    choice.cpu = false;
    // A forced renderer is not probed first: no facts mean none were asked.
    choice.note = facts.found ? "the renderer, as asked: " + renderer : std::string("the renderer, as asked");
  } else if (cpuDraws && facts.found && facts.software) {
    choice.cpu = true;
    choice.rendererPasses = !picture.rendererPasses.empty();
    choice.note = plan + passes + " (" + what + "): the renderer " + renderer +
                  " is a software one" +
                  (picture.rendererPasses.empty() ? "" : ", which stitches slower than the plan and draws only the passes") +
                  (picture.stabilised ? ", slower than the plan turned per frame" : "") + draws;
  } else {
    choice.cpu = false;
    const std::string why =
        !cpuDraws ? ": the blend plan draws no " +
                        (picture.notForPlan.empty() ? std::string("rolling-shutter correction") : picture.notForPlan)
                  : ": not a software one";
    choice.note = "the renderer " + renderer + why;
  }
  return true;
}

void FrameClock::add(double ms) {
  if (count_ > 0) {
    // The steps of the last kSteps frames, newest at (count_ − 1) mod kSteps.
    steps_[(count_ - 1) % kSteps] = ms - last_;
  }
  last_ = ms;
  ++count_;
}

bool FrameClock::next(double& ms) const {
  const int steps = std::min(count_ - 1, kSteps);
  auto step = [&](int back) { return steps_[(count_ - 2 - back + 2 * kSteps) % kSteps]; };
  // The shortest period q whose steps repeat over all steps seen (three
  // times at least, so that a few steps alike by chance are not taken):
  // the next step is the one q back.
  for (int q = 1; 3 * q <= steps && q <= kMaxPeriod; ++q) {
    bool repeats = true;
    for (int b = 0; b + q < steps && repeats; ++b) repeats = std::fabs(step(b) - step(b + q)) <= kSameStep;
    if (!repeats) continue;
    const double s = step(q - 1);
    if (!(s > 0.0)) return false;
    ms = last_ + s;
    return true;
  }
  return false;
}

}  // namespace cor
