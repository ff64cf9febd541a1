/*
 * Creates render models: a single one chosen by the category of its type, or a composite of two
 * sub-models, one per eye. A composite creator fills one type for both eyes or one for each, wraps
 * it in sphere or plane models and hands the pair to Compose with viewports and texture indices.
 * In the sphere composites the camera controller has to exist first, because both spheres and the
 * composite receive the same one. The panorama composite consists of planes and has no controller.
 */
#include "RenderModel/RenderModelFactory.h"

#include <utility>

#include "RenderModel/PlaneRenderModels.h"
#include "RenderModel/SphereRenderModel.h"
#include "Util/CameraController.h"
#include "Util/SphereViewMode.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

using Indices = std::vector<uint64_t>;

bool IsFisheyeSource(ImageLayout layout) {
  return layout == ImageLayout::HORIZONTAL_MERGED || layout == ImageLayout::RESPECTIVE_2_IMAGES;
}

// Fields without a parameter here keep their defaults, so the creators set the equirectangular
// types afterwards. The model may be null for equirectangular kinds, which need no offset.
RenderModelType TypeOf(RenderModelType::Type kind, const std::shared_ptr<FisheyeModel>& model, ImageLayout layout,
                       int32_t fisheyeIndex, bool dynamicVertex) {
  RenderModelType type(kind);
  type.SetFisheyeModel(model);
  type.SetImageLayout(layout);
  type.SetFisheyeIndex(fisheyeIndex);
  type.SetDynamicVertex(dynamicVertex);
  type.SetContentModel(0);
  return type;
}

// The left and right eye's entries, side by side or stacked.
struct Eyes {
  SubModelViewport left, right;
};
Eyes SideBySide() {
  return {SubModelViewport::FromPixelsAndRatios(0, 0, 0.5f, 1.0f), SubModelViewport::FromRatios(0.5f, 0.0f, 0.5f, 1.0f)};
}
Eyes Stacked() {
  return {SubModelViewport::FromPixelsAndRatios(0, 0, 1.0f, 0.5f), SubModelViewport::FromRatios(0.0f, 0.5f, 1.0f, 0.5f)};
}

// The composite of two eyes; with a controller, it is shared by the two
// spheres and the composite.
std::shared_ptr<CompositeRenderModel> Compose(bool twoImages, const std::shared_ptr<CameraController>& controller,
                                              std::shared_ptr<RenderModel> left, std::shared_ptr<RenderModel> right,
                                              const char* leftName, const char* rightName, Indices leftIndices,
                                              Indices rightIndices, Eyes eyes, bool swapEyes) {
  CompositeRenderModel::Setup setup;
  setup.mode = CompositeRenderModel::PLANES;
  setup.frameTextureCount = twoImages ? 2 : 1;
  setup.cameraController = controller;
  setup.viewport = SubModelViewport::FromPixelsAndRatios(0, 0, 1.0f, 1.0f);
  // Swapping moves only the viewports in this local copy. Names, texture indices and sub-model
  // order stay with their model, so with side-by-side entries the left model goes to ratio 0.5 and
  // the right one to 0.
  if (swapEyes) std::swap(eyes.left, eyes.right);
  setup.subModels.emplace_back(std::move(left), eyes.left, leftName, std::move(leftIndices));
  setup.subModels.emplace_back(std::move(right), eyes.right, rightName, std::move(rightIndices));
  return std::make_shared<CompositeRenderModel>(setup);
}

// Each call makes a new controller, so a creator calls it once and passes the same pointer on; two
// calls would give the eyes separate views.
std::shared_ptr<CameraController> SharedController() {
  return std::make_shared<CameraController>(SphereViewMode());
}

std::shared_ptr<RenderModel> EyeSphere(const RenderModelType& type, const std::shared_ptr<CameraController>& view) {
  return std::make_shared<SphereRenderModel>(type, view, false);
}

}  // namespace

std::shared_ptr<RenderModel> RenderModelFactory::CreateRenderModel(const RenderModelType& type) {
  switch (type.GetCategory()) {
    case 1:
      return std::make_shared<SphereRenderModel>(type);
    case 2:
      return std::make_shared<PlaneStitchingRenderModel>(type);
    // Takes category 3, which GetCategory also answers, after logging an error, for types without
    // a category such as AUTO or PLANE_MERCATOR.
    default:
      return std::make_shared<PlaneRenderModel>(type);
  }
}

std::shared_ptr<CompositeRenderModel> RenderModelFactory::CreateFisheye2DVRSphere(
    const std::shared_ptr<FisheyeModel>& model, ImageLayout fisheyeLayout, bool dynamicVertex) {
  CHECK(IsFisheyeSource(fisheyeLayout))
      << "CreateFisheye2DVRSphere: "
      << "fisheyeLayout == ImageLayout::HORIZONTAL_MERGED || fisheyeLayout == ImageLayout::RESPECTIVE_2_IMAGES";
  // Both eyes show the same stitched picture, so one type serves both spheres, and the lens index
  // stays 0 because neither eye is tied to one lens.
  const RenderModelType type = TypeOf(RenderModelType::SPHERE_STITCHING, model, fisheyeLayout, 0, dynamicVertex);
  auto view = SharedController();
  return Compose(fisheyeLayout == ImageLayout::RESPECTIVE_2_IMAGES, view, EyeSphere(type, view),
                 EyeSphere(type, view), "sphere_left", "sphere_right", {}, {}, SideBySide(), false);
}

std::shared_ptr<CompositeRenderModel> RenderModelFactory::CreateFisheye3DVRSphere(
    const std::shared_ptr<FisheyeModel>& model, ImageLayout fisheyeLayout, bool dynamicVertex, bool swapEyes) {
  CHECK(IsFisheyeSource(fisheyeLayout))
      << "CreateFisheye3DVRSphere: "
      << "fisheyeLayout == ImageLayout::HORIZONTAL_MERGED || fisheyeLayout == ImageLayout::RESPECTIVE_2_IMAGES";
  const bool two = fisheyeLayout == ImageLayout::RESPECTIVE_2_IMAGES;
  auto view = SharedController();
  // Each eye dewarps one lens. With two textures an eye's texture holds a whole lens image, so the
  // layout is HORIZONTAL_MERGED, for which LayoutTextureTransform is the identity; with one merged
  // texture the eye takes its half.
  const auto eye = [&](int32_t index, ImageLayout half) {
    return EyeSphere(TypeOf(RenderModelType::SPHERE_FISHEYE_DEWARP, model, two ? ImageLayout::HORIZONTAL_MERGED : half,
                            index, dynamicVertex),
                     view);
  };
  // The left eye selects texture 0. The right eye selects texture 1 when there are two, and
  // texture 0 again when one merged texture holds both halves.
  return Compose(two, view, eye(0, ImageLayout::LEFT_HALF), eye(1, ImageLayout::RIGHT_HALF), "sphere_left",
                 "sphere_right", {0}, {two ? 1u : 0u}, SideBySide(), swapEyes);
}

std::shared_ptr<CompositeRenderModel> RenderModelFactory::CreateFisheye3DVRPanorama(
    const std::shared_ptr<FisheyeModel>& model, ImageLayout fisheyeLayout, bool dynamicVertex, int32_t outputEquiType,
    ImageLayout outputLayout, bool swapEyes) {
  CHECK(IsFisheyeSource(fisheyeLayout))
      << "CreateFisheye3DVRPanorama: "
      << "fisheyeLayout == ImageLayout::HORIZONTAL_MERGED || fisheyeLayout == ImageLayout::RESPECTIVE_2_IMAGES";
  CHECK(outputLayout == ImageLayout::LEFT_RIGHT || outputLayout == ImageLayout::TOP_BOTTOM)
      << "CreateFisheye3DVRPanorama: "
      << "outputLayout == ImageLayout::LEFT_RIGHT || outputLayout == ImageLayout::TOP_BOTTOM";
  const bool two = fisheyeLayout == ImageLayout::RESPECTIVE_2_IMAGES;
  const auto eye = [&](int32_t index, ImageLayout half) {
    RenderModelType type = TypeOf(RenderModelType::PLANE_FISHEYE_DEWARP, model,
                                  two ? ImageLayout::HORIZONTAL_MERGED : half, index, dynamicVertex);
    type.SetOutputEquiType(outputEquiType);
    return std::shared_ptr<RenderModel>(std::make_shared<PlaneStitchingRenderModel>(type));
  };
  // The planes share no view, so the controller is null. The output layout only chooses the
  // viewports; which half or texture an eye reads depends on the fisheye layout.
  return Compose(two, nullptr, eye(0, ImageLayout::LEFT_HALF), eye(1, ImageLayout::RIGHT_HALF), "plane_l", "plane_r",
                 {0}, {two ? 1u : 0u}, outputLayout == ImageLayout::LEFT_RIGHT ? SideBySide() : Stacked(), swapEyes);
}

std::shared_ptr<CompositeRenderModel> RenderModelFactory::CreateEqui2DVRSphere(int32_t inputEquiType) {
  // The null model is allowed because this type needs no offset. Both eyes show the whole image
  // from one frame texture.
  RenderModelType type = TypeOf(RenderModelType::SPHERE_EQUIRECTANGULAR, nullptr, ImageLayout::HORIZONTAL_MERGED, 0, false);
  type.SetInputEquiType(inputEquiType);
  auto view = SharedController();
  return Compose(false, view, EyeSphere(type, view), EyeSphere(type, view), "sphere_left", "sphere_right", {}, {},
                 SideBySide(), false);
}

std::shared_ptr<CompositeRenderModel> RenderModelFactory::CreateEqui3DVRSphere(int32_t inputEquiType,
                                                                               ImageLayout inputLayout) {
  CHECK(inputLayout == ImageLayout::LEFT_RIGHT || inputLayout == ImageLayout::TOP_BOTTOM ||
        inputLayout == ImageLayout::RESPECTIVE_2_IMAGES)
      << "CreateEqui3DVRSphere: "
      << "inputLayout == ImageLayout::LEFT_RIGHT || inputLayout == ImageLayout::TOP_BOTTOM || "
         "inputLayout == ImageLayout::RESPECTIVE_2_IMAGES";
  const bool two = inputLayout == ImageLayout::RESPECTIVE_2_IMAGES;
  auto view = SharedController();
  const auto eye = [&](ImageLayout layout) {
    RenderModelType type = TypeOf(RenderModelType::SPHERE_EQUIRECTANGULAR, nullptr, layout, 0, false);
    type.SetInputEquiType(inputEquiType);
    return EyeSphere(type, view);
  };
  const bool side = inputLayout == ImageLayout::LEFT_RIGHT;
  // Two separate images are each shown whole. A single stereo image is split between the eyes, so
  // TOP_BOTTOM gives TOP_HALF to the left eye and BOTTOM_HALF to the right.
  const ImageLayout left = two ? ImageLayout::HORIZONTAL_MERGED : side ? ImageLayout::LEFT_HALF : ImageLayout::TOP_HALF;
  const ImageLayout right =
      two ? ImageLayout::HORIZONTAL_MERGED : side ? ImageLayout::RIGHT_HALF : ImageLayout::BOTTOM_HALF;
  // The eyes are placed side by side even when the input is stacked, since the input layout
  // decides only what each eye reads.
  return Compose(two, view, eye(left), eye(right), "sphere_left", "sphere_right", {0}, {two ? 1u : 0u}, SideBySide(),
                 false);
}

}  // namespace orxrender
