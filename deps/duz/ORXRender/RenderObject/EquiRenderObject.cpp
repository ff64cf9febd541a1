/*
 * Turns a panorama texture into a drawn sphere or flat map through three objects that share
 * parameters, pipeline settings and the texture-format block. The factory derives the parameters
 * and creates the object; SetupResources then uploads the mesh and makes the pipelines, which
 * PrepareRender and ApplyTextureParams build on for drawing. The sphere turns its geometry in the
 * vertex matrix, while the planes keep their grid still and send a rotation to the fragment stage.
 * That rotation takes fragment slot 0, so the planes put the texture format in slot 1 and the
 * sphere puts it in slot 0.
 */
#include "RenderObject/EquiRenderObject.h"

#include <cmath>

#include <glm/matrix.hpp>

#include "Base/MediaTexture.h"
#include "Engine/Base/Camera.h"
#include "Gfx/Gfx.h"
#include "RenderObject/Programs/RenderPrograms.h"
#include "Util/GeometryBuilder.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

using Oryol::ShaderStage;

// Three position floats and two texture floats, 20 bytes a vertex. The mesh builder and the
// pipeline must get the same layout, or the vertex data would be read at wrong offsets; that is
// why each setup makes it once and passes it to both.
Oryol::VertexLayout equiLayout() {
  Oryol::VertexLayout layout;
  layout.Add(Oryol::VertexAttr::Position, Oryol::VertexFormat::Float3);
  layout.Add(Oryol::VertexAttr::TexCoord0, Oryol::VertexFormat::Float2);
  return layout;
}

// Read from the right: world, then view, then projection. A matrix that a caller multiplies on at
// the right therefore acts on the vertex before the world matrix does.
glm::mat4 passMatrix(Oryol::Camera* camera, Oryol::RenderObject& object) {
  return camera->GetProjectionMatrix() * camera->GetViewMatrix() * object.GetWorldMatrix();
}

}  // namespace

float MercatorMapHeight(float maxLatitude) {
  // The logarithm gives the map's y at the top latitude, and the factor 2 adds the equal southern
  // half. Latitude 0 gives 2 ln(1 + 0) = 0; 60 degrees gives 2 ln(2 + 1.732), about 2.63. The
  // value grows without bound towards a quarter turn, so the limit has to stay below pi / 2.
  return 2.0f * std::log(1.0f / std::cos(maxLatitude) + std::tan(maxLatitude));
}

// The radius is always 1 and does not come from the type. The image layout is kept as its raw
// value, from which the sphere's setup makes an ImageLayout again.
EquiObjectParams EquiRenderObject::MakeParams(const RenderModelType& type) {
  EquiObjectParams p;
  p.radius = 1.0f;
  p.slice = type.GetSlice();
  p.stack = type.GetStack();
  p.imageLayout = type.GetImageLayout().Value();
  p.inputEquiType = type.GetInputEquiType();
  p.maxVerticalAngle = type.GetMaxVerticalAngle();
  return p;
}

// The constructors in this hierarchy only hand on the name and store the parameters, so the
// returned object still needs SetupResources before it can be drawn.
std::unique_ptr<EquiRenderObject> EquiRenderObject::CreateObject(const RenderModelType& type) {
  const EquiObjectParams params = MakeParams(type);
  std::unique_ptr<EquiRenderObject> object;
  switch (static_cast<int>(type.GetType())) {
    case RenderModelType::SPHERE_EQUIRECTANGULAR:
      object = std::make_unique<EquiSphereRenderObject>(params, "EquiSphereRenderObject");
      break;
    case RenderModelType::PLANE_EQUIRECTANGULAR:
      object = std::make_unique<EquiPlaneRenderObject>(params, "EquiPlaneRenderObject");
      break;
    case RenderModelType::PLANE_MERCATOR:
      object = std::make_unique<MercatorPlaneRenderObject>(params, "MercatorPlaneRenderObject");
      break;
    default:
      // The object is still null in this branch, so the code after the switch relies on a failed
      // check not returning.
      CHECK(false) << "RenderModelType is not EquiRenderObject";
  }
  // The box size is not part of EquiObjectParams; it is set once here for whichever object was
  // made. An object constructed directly has to be given it separately.
  object->SetFixedFilteringBoxSize(type.GetFixedBoxFilteringSize());
  return object;
}

EquiRenderObject::EquiRenderObject(const EquiObjectParams& params, const std::string& name)
    : SphericalRenderObject(name), params_(params) {}

EquiRenderObject::~EquiRenderObject() = default;

// The sample count is read from the graphics setup at the time of the call, and the depth format
// is fixed to D16. The pass drawn into has to agree with both. The callers differ only in the
// culled face: the sphere passes Back, the planes pass Front.
Oryol::PipelineSetup EquiRenderObject::pipelineTemplate(const Oryol::VertexLayout& layout, Oryol::Face::Code culled) {
  Oryol::PipelineSetup pipeline;
  pipeline.Layouts[0] = layout;
  pipeline.BlendState.BlendEnabled = false;
  pipeline.BlendState.DepthFormat = Oryol::PixelFormat::D16;
  pipeline.DepthStencilState.DepthCmpFunc = Oryol::CompareFunc::LessEqual;
  pipeline.DepthStencilState.DepthWriteEnabled = true;
  pipeline.RasterizerState.CullFaceEnabled = true;
  pipeline.RasterizerState.CullFace = culled;
  pipeline.RasterizerState.SampleCount = gfx()->GfxSetup().SampleCount;
  pipeline.PrimType = Oryol::PrimitiveType::Triangles;
  return pipeline;
}

// The identity matrix leaves the grid's texture coordinates unturned. Both plane objects can share
// this mesh because their projections differ in the fragment programs and not in the geometry.
int32_t EquiRenderObject::setupPlane() {
  const Oryol::VertexLayout layout = equiLayout();
  drawState.Mesh[0] = gfx()->CreateResource(
      BuildPlane(static_cast<unsigned>(params_.slice), params_.stack, layout, glm::mat3(1.0f)));
  SetupPipelineGroup(pipelineTemplate(layout, Oryol::Face::Front));
  return 0;
}

// The filtering box depends on the texture's width and height, so the block is worked out again at
// each call. The copy in texFormatParams is what GetTexFormatParams shows; without a texture it
// keeps its earlier values and nothing is sent.
void EquiRenderObject::applyTexFormat(const std::shared_ptr<MediaTexture>& texture, int32_t slot) {
  if (!texture) return;
  texFormatParams = MakeTexFormatParams(*texture, GetFilteringBoxSize(texture->GetWidth(), texture->GetHeight()));
  applyUniformBlock(ShaderStage::FragmentShader, slot, &texFormatParams, int32_t(sizeof(texFormatParams)));
}

// ------------------------------------------------------------------ sphere

EquiSphereRenderObject::EquiSphereRenderObject(const EquiObjectParams& params, const std::string& name)
    : EquiRenderObject(params, name) {}

EquiSphereRenderObject::~EquiSphereRenderObject() = default;

TextureRenderObject::ShaderSetupMap EquiSphereRenderObject::ShaderSetups() {
  return {{"RGB", NormalProgram::Setup()}, {"NV12", NormalProgram_NV12::Setup()}, {"YUV", NormalProgram_YUV::Setup()}};
}

// The radius, the image layout and the input type go into the mesh itself, so they are fixed from
// here on. The texture coordinates carry the projection, which is why this object sends no
// rotation block to the fragment stage.
int32_t EquiSphereRenderObject::SetupResources() {
  const Oryol::VertexLayout layout = equiLayout();
  drawState.Mesh[0] = gfx()->CreateResource(BuildEquiSphere(params_.radius, static_cast<unsigned>(params_.slice),
                                                            params_.stack, layout, params_.inputEquiType,
                                                            ImageLayout(params_.imageLayout), glm::mat4(1.0f)));
  SetupPipelineGroup(pipelineTemplate(layout, Oryol::Face::Back));
  return 0;
}

// The draw state goes first, because uniform blocks are applied to the pipeline it selects. In the
// vertex matrix the stabilisation acts first, then the content rotation, then world, view and
// projection.
void EquiSphereRenderObject::PrepareRender(Oryol::Camera* camera, bool) {
  gfx()->ApplyDrawState(drawState);
  // The inverse is taken because the sphere itself is turned. Turning the sphere by -10 degrees
  // shows the same picture as turning the look-up directions by +10 degrees, which is how the
  // equirectangular plane uses the matrix.
  const glm::mat4 s = IsStabilizerEnabled() ? glm::inverse(GetStabilizationMatrix()) : glm::mat4(1.0f);
  // The sphere's texture coordinates are the panorama as the file shows it:
  // a frame stored turned (a display matrix) is read through the turn a
  // player applies, as the plane objects read it. (A picture's own flip
  // belongs to the plane objects' coordinates; the sphere's mesh takes
  // such pictures as they are.)
  const PlaneRenderObject::VSParams vs{passMatrix(camera, *this) * contentRotation * s,
                                       FrameTextureMatrix(false, textureRotation)};
  applyUniformBlock(ShaderStage::VertexShader, 0, &vs, int32_t(sizeof(vs)));
}

void EquiSphereRenderObject::ApplyTextureParams(const std::shared_ptr<MediaTexture>& texture) {
  applyTexFormat(texture, 0);
}

// ------------------------------------------------------------------ plane

EquiPlaneRenderObject::EquiPlaneRenderObject(const EquiObjectParams& params, const std::string& name)
    : EquiRenderObject(params, name) {}

EquiPlaneRenderObject::~EquiPlaneRenderObject() = default;

TextureRenderObject::ShaderSetupMap EquiPlaneRenderObject::ShaderSetups() {
  return {{"RGB", EquiPlaneProgram::Setup()},
          {"NV12", EquiPlaneProgram_NV12::Setup()},
          {"YUV", EquiPlaneProgram_YUV::Setup()}};
}

int32_t EquiPlaneRenderObject::SetupResources() { return setupPlane(); }

void EquiPlaneRenderObject::PrepareRender(Oryol::Camera* camera, bool) {
  gfx()->ApplyDrawState(drawState);
  const glm::mat4 s = IsStabilizerEnabled() ? GetStabilizationMatrix() : glm::mat4(1.0f);
  const PlaneRenderObject::VSParams vs{passMatrix(camera, *this), glm::mat4(1.0f)};
  applyUniformBlock(ShaderStage::VertexShader, 0, &vs, int32_t(sizeof(vs)));
  // The rotation leads from an output direction back to the source, hence the inverse: with
  // content turned by 30 degrees, a pixel reads the source at its own direction turned by -30.
  const glm::mat4 fs = glm::inverse(contentRotation) * s;
  applyUniformBlock(ShaderStage::FragmentShader, 0, &fs, int32_t(sizeof(fs)));
}

void EquiPlaneRenderObject::ApplyTextureParams(const std::shared_ptr<MediaTexture>& texture) {
  applyTexFormat(texture, 1);
}

// ------------------------------------------------------------------ Mercator

MercatorPlaneRenderObject::MercatorPlaneRenderObject(const EquiObjectParams& params, const std::string& name)
    : EquiRenderObject(params, name) {}

MercatorPlaneRenderObject::~MercatorPlaneRenderObject() = default;

TextureRenderObject::ShaderSetupMap MercatorPlaneRenderObject::ShaderSetups() {
  return {{"RGB", MercatorPlaneProgram::Setup()},
          {"NV12", MercatorPlaneProgram_NV12::Setup()},
          {"YUV", MercatorPlaneProgram_YUV::Setup()}};
}

int32_t MercatorPlaneRenderObject::SetupResources() { return setupPlane(); }

// Unlike the equirectangular plane, this object reads neither the stabiliser switch nor its
// matrix; only the content rotation turns the picture.
void MercatorPlaneRenderObject::PrepareRender(Oryol::Camera* camera, bool) {
  gfx()->ApplyDrawState(drawState);
  const PlaneRenderObject::VSParams vs{passMatrix(camera, *this), glm::mat4(1.0f)};
  applyUniformBlock(ShaderStage::VertexShader, 0, &vs, int32_t(sizeof(vs)));
  // The inverse content rotation and y_max, half the map height.
  struct {
    glm::mat4 rotation;
    // Only the first value is used; the other three fill up a whole vec4, so that the block is 64
    // + 16 = 80 bytes. A latitude limit of 60 degrees puts about 1.317 here.
    float yMax[4];
  } fs{glm::inverse(contentRotation), {MercatorMapHeight(params_.maxVerticalAngle) / 2.0f, 0.0f, 0.0f, 0.0f}};
  static_assert(sizeof(fs) == 80, "FSParam is five vec4");
  applyUniformBlock(ShaderStage::FragmentShader, 0, &fs, int32_t(sizeof(fs)));
}

void MercatorPlaneRenderObject::ApplyTextureParams(const std::shared_ptr<MediaTexture>& texture) {
  applyTexFormat(texture, 1);
}

}  // namespace orxrender
