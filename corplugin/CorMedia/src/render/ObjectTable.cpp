/*
 * Lists which class draws which fisheye render-model type and shares that list as one table. A row
 * holds a type, a condition on the whole RenderModelType, a name and a function that makes the
 * object. The library's rows come first and the engine's are appended, so row order sets the
 * precedence for a reader that takes the first match. WithMediaObjects attaches the table to a
 * type, which carries it along to wherever objects are made.
 */
#include "ObjectTable.h"

#include <vector>

#include "DynamicSphereObjects.h"
#include "DynamicStitchObjects.h"
#include "FisheyeSphereObjects.h"
#include "FisheyeStitchObjects.h"
#include "RenderObject/Fisheye/FisheyeRenderObject.h"

namespace cormedia {

namespace {

constexpr float kPi = 3.14159265358979323846f;

bool always(const orxrender::RenderModelType&) { return true; }
bool halfTurnOutput(const orxrender::RenderModelType& t) { return t.GetOutputEquiType() == 1; }
bool dynamicVertex(const orxrender::RenderModelType& t) { return t.GetDynamicVertex(); }
// Narrower than dynamicVertex and halfTurnOutput alone, so its row has to stand before theirs.
bool dynamicHalfTurn(const orxrender::RenderModelType& t) { return dynamicVertex(t) && halfTurnOutput(t); }

std::vector<orxrender::FisheyeObjectRow> makeRows() {
  using orxrender::FisheyeObjectParams;
  using orxrender::FisheyeRenderObject;
  using orxrender::RenderModelType;
  // For one type, rows run from the strictest condition to `always`. A PLANE_FISHEYE_DEWARP type
  // with dynamic vertices and output type 1 meets all four of its rows, and the first of them
  // gives the dynamic object with a span of pi; with output type 0 that row drops out and the next
  // gives 2 pi. An `always` row moved up would hide those below it.
  std::vector<orxrender::FisheyeObjectRow> rows = {
      {RenderModelType::SPHERE_STITCHING, dynamicVertex, "DynamicVertexDoubleFisheyeRenderObject",
       [](const FisheyeObjectParams& p, const RenderModelType&, const char* name) -> std::unique_ptr<FisheyeRenderObject> {
         // The lambdas spell out their return type so that they share one signature, whatever
         // derived class they make.
         return std::make_unique<DynamicVertexDoubleFisheyeRenderObject>(p, name);
       }},
      {RenderModelType::SPHERE_FISHEYE_DEWARP, dynamicVertex, "DynamicVertexSingleFisheyeRenderObject",
       [](const FisheyeObjectParams& p, const RenderModelType& t, const char* name) -> std::unique_ptr<FisheyeRenderObject> {
         // One-lens objects also need to know which lens to draw, so these rows read the fisheye
         // index from the type; the two-lens rows leave the type unused.
         return std::make_unique<DynamicVertexSingleFisheyeRenderObject>(p, t.GetFisheyeIndex(), name);
       }},
      {RenderModelType::SPHERE_STITCHING, always, "DoubleFisheyeRenderObject",
       [](const FisheyeObjectParams& p, const RenderModelType&, const char* name) -> std::unique_ptr<FisheyeRenderObject> {
         return std::make_unique<DoubleFisheyeRenderObject>(p, name);
       }},
      {RenderModelType::SPHERE_FISHEYE_DEWARP, always, "SingleFisheyeRenderObject",
       [](const FisheyeObjectParams& p, const RenderModelType& t, const char* name) -> std::unique_ptr<FisheyeRenderObject> {
         return std::make_unique<SingleFisheyeRenderObject>(p, t.GetFisheyeIndex(), name);
       }},
      {RenderModelType::PLANE_STITCHING, dynamicVertex, "DynamicVertexDoubleFisheyeStitchObject",
       [](const FisheyeObjectParams& p, const RenderModelType&, const char* name) -> std::unique_ptr<FisheyeRenderObject> {
         return std::make_unique<DynamicVertexDoubleFisheyeStitchObject>(p, name);
       }},
      {RenderModelType::PLANE_FISHEYE_DEWARP, dynamicHalfTurn, "DynamicVertexSingleFisheyeStitchObject",
       [](const FisheyeObjectParams& p, const RenderModelType& t, const char* name) -> std::unique_ptr<FisheyeRenderObject> {
         // The span is fixed by the row's condition: output type 1 covers half a turn of
         // longitude, pi.
         return std::make_unique<DynamicVertexSingleFisheyeStitchObject>(p, kPi, t.GetFisheyeIndex(), name);
       }},
      {RenderModelType::PLANE_FISHEYE_DEWARP, dynamicVertex, "DynamicVertexSingleFisheyeStitchObject",
       [](const FisheyeObjectParams& p, const RenderModelType& t, const char* name) -> std::unique_ptr<FisheyeRenderObject> {
         return std::make_unique<DynamicVertexSingleFisheyeStitchObject>(p, 2.0f * kPi, t.GetFisheyeIndex(), name);
       }},
      {RenderModelType::PLANE_STITCHING, always, "DoubleFishEyeStitchObject",
       [](const FisheyeObjectParams& p, const RenderModelType&, const char* name) -> std::unique_ptr<FisheyeRenderObject> {
         return std::make_unique<DoubleFishEyeStitchObject>(p, name);
       }},
      {RenderModelType::PLANE_FISHEYE_DEWARP, halfTurnOutput, "SingleFisheyeStitchObject",
       [](const FisheyeObjectParams& p, const RenderModelType& t, const char* name) -> std::unique_ptr<FisheyeRenderObject> {
         return std::make_unique<SingleFisheyeStitchObject>(p, kPi, t.GetFisheyeIndex(), name);
       }},
      {RenderModelType::PLANE_FISHEYE_DEWARP, always, "SingleFisheyeStitchObject",
       [](const FisheyeObjectParams& p, const RenderModelType& t, const char* name) -> std::unique_ptr<FisheyeRenderObject> {
         // Reached for neither dynamic vertices nor output type 1, which leaves the full turn of 2
         // pi.
         return std::make_unique<SingleFisheyeStitchObject>(p, 2.0f * kPi, t.GetFisheyeIndex(), name);
       }},
  };
  // The engine's rows are copied behind the library's, so they serve types without a row above.
  const std::vector<orxrender::FisheyeObjectRow>& engine = FisheyeRenderObject::EngineObjectRows();
  rows.insert(rows.end(), engine.begin(), engine.end());
  return rows;
}

}  // namespace

const orxrender::FisheyeObjectTable& MediaObjectTable() {
  // Built on the first call and shared as a const vector from then on; the language makes this
  // initialisation happen once even with several threads.
  static const orxrender::FisheyeObjectTable table =
      std::make_shared<const std::vector<orxrender::FisheyeObjectRow>>(makeRows());
  return table;
}

// Works on its own copy, so the caller's type stays as it was; apart from the table, the copy
// keeps its settings, such as offset and image layout.
orxrender::RenderModelType WithMediaObjects(orxrender::RenderModelType type) {
  type.SetObjectTable(MediaObjectTable());
  return type;
}

}  // namespace cormedia
