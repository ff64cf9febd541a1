/*
 * Turns the frames of a media source into draw state and issues the draws of a pass.
 * SetupPipelineGroup has to run first, since UpdateMediaTextures checks that there are pipelines,
 * picks one by the frame's format name and fills the texture slots. Render can then repeat the
 * draw from that state until the next update replaces it. The current format name ties the steps
 * together: BindTexture and applyUniformBlock find their program through it. The camera is known
 * just between the two pass callbacks, and the computed filtering box size depends on it.
 */
#include "RenderObject/TextureRenderObject.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "Base/MediaTexture.h"
#include "Engine/Base/Camera.h"
#include "Gfx/Gfx.h"
#include "Media/FrameTextureData.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

// Order matters: a program that declares both names is bound through the first.
constexpr const char* kImageNames[] = {"samplerImage", "tex"};

// The first image name with the suffix that the program's fragment stage
// declares, or an empty string.
std::string declaredImageName(const Oryol::ShaderSetup* setup, const std::string& suffix) {
  if (setup == nullptr) return std::string();
  for (const char* base : kImageNames) {
    const std::string name = base + suffix;
    if (setup->TextureIndexByName(Oryol::ShaderStage::FragmentShader, name.c_str()) >= 0) return name;
  }
  return std::string();
}

}  // namespace

float CameraRollDegrees(const glm::quat& q) {
  const float t = q.x * q.y + q.z * q.w;
  // Near a quarter turn the result snaps. For a pure roll about z, t is half the sine of the
  // angle, so rolls within about 3.6 degrees of 90 give exactly 90. A roll of 30 degrees has t =
  // 0.25 and takes the last line: atan2(0.5, 0.866) is 30.
  if (t > 0.499f) return 90.0f;
  if (t < -0.499f) return -90.0f;
  return glm::degrees(std::atan2(2.0f * t, 1.0f - 2.0f * (q.x * q.x + q.z * q.z)));
}

TextureRenderObject::TextureRenderObject(const std::string& name) : RenderObjectGroup(name, glm::vec3(0, 1, 0)) {}

TextureRenderObject::~TextureRenderObject() {
  pipelineGroup_.clear();
  boundTextures.clear();
  textureFormat.clear();
}

// Built on first use because ShaderSetups is pure virtual and cannot be called from the base
// constructor. The map is not rebuilt afterwards, so references and iterators into it stay valid
// for the object's life.
const TextureRenderObject::ShaderSetupMap& TextureRenderObject::shaderSetupMap() {
  if (!shaderSetups_) shaderSetups_ = std::make_unique<ShaderSetupMap>(ShaderSetups());
  return *shaderSetups_;
}

void TextureRenderObject::OnBeforeRenderPass(Oryol::Camera* camera, const glm::vec4& rect) {
  RenderObjectGroup::OnBeforeRenderPass(camera, rect);
  passCamera = camera;
}

void TextureRenderObject::OnAfterRenderPass(Oryol::Camera* camera) {
  // The camera is a borrowed pointer, so it must not outlive the pass.
  passCamera = nullptr;
  RenderObjectGroup::OnAfterRenderPass(camera);
}

bool TextureRenderObject::SetupPipelineGroup(const Oryol::PipelineSetup& pipelineTemplate) {
  Oryol::Gfx* g = gfx();
  for (const auto& [format, setup] : shaderSetupMap()) {
    const Oryol::Id shader = g->CreateResource(setup);
    if (!shader.IsValid()) {
      LLOG(ERROR) << "failed create shader, " << setup.Locator.Location().CStr();
      // Skipping keeps the other formats usable. The gap shows when a frame of this format
      // arrives: UpdateMediaTextures finds no pipeline and returns false.
      continue;
    }
    Oryol::PipelineSetup pipeline = pipelineTemplate;
    pipeline.Shader = shader;
    const Oryol::Id id = g->CreateResource(pipeline);
    if (!id.IsValid()) {
      LLOG(ERROR) << "failed create pipeline, " << setup.Locator.Location().CStr();
      continue;
    }
    pipelineGroup_[format] = id;
  }
  return true;
}

// The names come from the RGB program but fragmentSlots looks them up in the program of each
// format, so all programs of a subclass have to share them. With two images and a program using
// "tex", the result is "tex", "texRight".
std::vector<std::string> TextureRenderObject::TextureNames() {
  const ShaderSetupMap& setups = shaderSetupMap();
  CHECK(!setups.empty());
  const auto rgb = setups.find("RGB");
  const Oryol::ShaderSetup* program = rgb == setups.end() ? nullptr : &rgb->second;
  const int32_t n = TextureCount();
  if (n <= 0) return {};
  std::vector<std::string> names;
  if (n <= 2) {
    for (const char* suffix : {"", "Right"}) {
      if (int32_t(names.size()) == n) break;
      const std::string name = declaredImageName(program, suffix);
      if (!name.empty()) names.push_back(name);
    }
  }
  // More than two images, or a name the RGB program does not declare, ends here; such a subclass
  // has to override this method.
  CHECK(n <= 2 && int32_t(names.size()) == n && (n == 1 || names.size() == 2))
      << "texture render object: " << Name() << " no pre-defined texture name, require override TextureNames()";
  return names;
}

std::vector<int32_t> TextureRenderObject::fragmentSlots(const std::string& format, const std::string& suffix) {
  const ShaderSetupMap& setups = shaderSetupMap();
  const auto it = setups.find(format);
  if (it == setups.end()) {
    LLOG(ERROR) << "texture render object: " << Name() << " not support texture format: " << format;
    return {};
  }
  std::vector<int32_t> slots;
  for (const std::string& name : TextureNames()) {
    const std::string full = name + suffix;
    const int32_t index = it->second.TextureIndexByName(Oryol::ShaderStage::FragmentShader, full.c_str());
    // One missing name empties the whole result, so that element i of a non-empty list belongs to
    // image i.
    if (index < 0) return {};
    // The index is the texture's place in the program's declarations; the draw state arrays are
    // addressed by bind slot, hence the conversion.
    slots.push_back(it->second.TexBindSlot(index));
  }
  return slots;
}

std::vector<int32_t> TextureRenderObject::TextureIndices(const std::string& format) {
  return fragmentSlots(format, std::string());
}

std::vector<int32_t> TextureRenderObject::TextureIndicesSubPlane(const std::string& format, int subPlane) {
  return fragmentSlots(format, "_sub" + std::to_string(subPlane));
}

// Needs a format from an earlier UpdateMediaTextures. That call also clears the fragment slots, so
// fragment textures bound here must be bound again after each update, while vertex slots are left
// alone.
bool TextureRenderObject::BindTexture(int stage, const std::string& name, Oryol::Id id) {
  const ShaderSetupMap& setups = shaderSetupMap();
  const auto it = setups.find(textureFormat);
  if (it == setups.end()) {
    LLOG(ERROR) << "can't bind texture: " << name << ", texture render object: " << Name()
                << " not support texture format: " << textureFormat;
    return false;
  }
  const auto stageCode = stage == 0 ? Oryol::ShaderStage::VertexShader : Oryol::ShaderStage::FragmentShader;
  const int32_t index = it->second.TextureIndexByName(stageCode, name.c_str());
  if (index < 0) {
    LLOG(ERROR) << "can't bind texture: " << name << ", texture symbol not found";
    return false;
  }
  const int32_t slot = it->second.TexBindSlot(index);
  if (stage == 1) {
    drawState.FSTexture[slot] = id;
  } else if (stage == 0) {
    drawState.VSTexture[slot] = id;
  } else {
    return false;
  }
  return true;
}

bool TextureRenderObject::UpdateMediaTextures(const std::shared_ptr<FrameTextureData>& frame, double time) {
  CHECK(!pipelineGroup_.empty()) << "Must call SetupPipelineGroup before render";
  CHECK(frame);
  const std::vector<TextureData>& entries = frame->GetTextureDatas();
  // Starts at 1 because each entry is compared with the first; a single entry has nothing to
  // differ from.
  for (size_t i = 1; i < entries.size(); i++) {
    if (!entries[0].mediaTexture || !entries[i].mediaTexture ||
        !IsSameMediaTextureFormat(entries[0].mediaTexture.get(), entries[i].mediaTexture.get())) {
      LLOG(ERROR) << "texture frames has different format";
      return false;
    }
  }
  if (entries.empty()) {
    // Nothing to take a size or format from: as too few textures.
    LLOG(ERROR) << "required texture count: " << TextureCount() << ", current have: 0";
    return false;
  }
  const std::shared_ptr<MediaTexture>& first = entries[0].mediaTexture;
  CHECK(first);
  textureWidth = first->GetWidth();
  textureHeight = first->GetHeight();
  textureFormat = first->GetFormatName();
  // The next program may use fewer or other slots than the last one, and an id left behind would
  // stay bound to a texture of an old frame.
  for (Oryol::Id& id : drawState.FSTexture) id = Oryol::Id::InvalidId();
  // The old binding's slots are gone: nothing may be drawn from it.
  boundTextures.clear();
  const auto pipeline = pipelineGroup_.find(textureFormat);
  if (pipeline == pipelineGroup_.end()) {
    LLOG(ERROR) << "current render object " << Name() << " not support texture frame format: " << textureFormat;
    return false;
  }
  drawState.Pipeline = pipeline->second;
  const std::vector<int32_t> indices = TextureIndices(textureFormat);
  // Surplus textures are accepted; the loops below stop at the number of slots.
  if (entries.size() < indices.size()) {
    LLOG(ERROR) << "required texture count: " << indices.size() << ", current have: " << entries.size();
    return false;
  }
  boundTextures.resize(indices.size());
  for (size_t i = 0; i < indices.size(); i++) {
    const TextureData& textureData = entries[i];
    CHECK(textureData.mediaTexture && textureData.mediaTexture->GetTexture().IsValid());
    boundTextures[i] = textureData.mediaTexture;
  }
  sampleTime = time;
  // Stays set until a draw really happens, so a suppressed draw does not lose the news of the
  // frame.
  newFrame = true;
  textureFlip = first->GetFlipVertical();
  textureRotation = first->GetRotation();
  if (!indices.empty()) {
    const std::vector<int32_t> sub0 = TextureIndicesSubPlane(textureFormat, 0);
    const std::vector<int32_t> sub1 = TextureIndicesSubPlane(textureFormat, 1);
    for (size_t i = 0; i < indices.size(); i++) {
      const MediaTexture& texture = *entries[i].mediaTexture;
      drawState.FSTexture[indices[i]] = texture.GetTexture();
      const int planes = texture.GetSubPlaneTextureCount();
      // A sub-plane is bound when the texture has it and the program declares it; the slot lists
      // are empty for programs without such names.
      if (planes >= 1 && i < sub0.size()) drawState.FSTexture[sub0[i]] = texture.GetSubPlaneTexture(0);
      if (planes >= 2 && i < sub1.size()) drawState.FSTexture[sub1[i]] = texture.GetSubPlaneTexture(1);
    }
  }
  return true;
}

void TextureRenderObject::Draw() { gfx()->Draw(0, 1); }

int32_t TextureRenderObject::Render(Oryol::Camera* camera) {
  const int32_t count = TextureCount();
  std::vector<std::shared_ptr<MediaTexture>> taken;
  bool expired = false;
  // Taking strong references before drawing keeps the textures alive until they have been told
  // they were consumed.
  for (const std::weak_ptr<MediaTexture>& weak : boundTextures) {
    std::shared_ptr<MediaTexture> mediaTexture = weak.lock();
    if (!mediaTexture) {
      expired = true;
      break;
    }
    CHECK(mediaTexture->GetTexture().IsValid());
    taken.push_back(std::move(mediaTexture));
  }
  // After a failed update nothing is bound, so an object that expects one texture compares 1 with
  // 0 and skips its draw. The children are rendered either way.
  if (!expired && size_t(count) == boundTextures.size()) {
    PrepareRender(camera, newFrame);
    // Follows PrepareRender, which applies the draw state whose program receives this block.
    if (!taken.empty()) ApplyTextureParams(taken[0]);
    newFrame = false;
    Draw();
  }
  // Runs even if the draw was skipped, for the textures locked before an expired one ended the
  // loop.
  for (const auto& mediaTexture : taken) mediaTexture->NotifyConsumed();
  return RenderObjectGroup::Render(camera);
}

glm::vec2 TextureRenderObject::GetFilteringBoxSize(int width, int height) {
  if (fixedFilteringBoxSize != 0.0f) return glm::vec2(fixedFilteringBoxSize);
  auto* camera = dynamic_cast<Oryol::OrthographicCamera*>(passCamera);
  auto* scene = dynamic_cast<Oryol::Scene*>(FindScene());
  const int32_t viewportHeight = scene ? scene->viewport[3] : 0;
  // A perspective camera fails the cast and gives zero, as does a call outside a pass.
  if (camera == nullptr || viewportHeight == 0) return glm::vec2(0.0f);
  int dim = height;
  int alternative = width;
  if (textureRotation == 90.0f || textureRotation == 270.0f) {
    dim = width;
    alternative = height;
  }
  const float a = std::fabs(CameraRollDegrees(camera->Quaternion()));
  // A camera on its side swaps the dimension again. For a 1920 x 1080 texture rotated by 90 the
  // dimension is 1920, and a camera roll of 90 brings it back to 1080.
  if (std::fabs(a - 90.0f) <= 0.1f || std::fabs(a - 270.0f) <= 0.1f) dim = alternative;
  const int r = static_cast<int>(std::fabs(camera->GetTop() - camera->GetBottom()) / camera->GetZoom() * 0.5f *
                                 static_cast<float>(dim));
  if (r == 0) return glm::vec2(0.0f);
  // Integer division gives whole texels. With top 1, bottom -1 and zoom 1, a height of 1920 in a
  // viewport of 480 gives 4, a height of 1000 gives 2, and a source smaller than the viewport
  // gives 0.
  return glm::vec2(static_cast<float>(r / viewportHeight));
}

void TextureRenderObject::applyUniformBlock(Oryol::ShaderStage::Code stage, int32_t slot, const void* data,
                                            int32_t byteSize) {
  // The hash stays 0 when the format or the block is unknown, and the upload is still issued with
  // it.
  uint32_t hash = 0;
  const ShaderSetupMap& setups = shaderSetupMap();
  const auto it = setups.find(textureFormat);
  if (it != setups.end()) {
    const int32_t index = it->second.UniformBlockIndex(stage, slot);
    if (index >= 0) hash = it->second.UniformBlockLayoutHash(index);
  }
  gfx()->ApplyUniformBlock(stage, slot, hash, data, byteSize);
}

}  // namespace orxrender
