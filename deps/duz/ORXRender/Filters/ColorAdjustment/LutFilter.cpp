/*
 * Uploads a 3-D colour table and draws with it, either as an ordinary pass or inside a pass that
 * is already open. The table waits in data_ until the filter has its resources, then createTable
 * moves it to a texture and frees the bytes. The flag inPass_ selects the program, the table's
 * slot and the uniform block, so these three must stay in step.
 */
#include "Filters/ColorAdjustment/LutFilter.h"

#include <cstring>

#include "Filters/FilterObject/FilterPrograms.h"
#include "Gfx/GLFunctions.h"
#include "llog/llog.h"

namespace orxrender {

LutFilter::LutFilter(int32_t inPass) : inPass_(inPass != 0 ? 1 : 0) { SetIntensity(1.0f); }

LutFilter::LutFilter(const LutSize& size, std::vector<uint8_t> data, int32_t inPass) : LutFilter(inPass) {
  SetLutData(size, std::move(data));
}

LutFilter::~LutFilter() = default;

bool LutFilter::acceptable(const LutSize& size, const std::vector<uint8_t>& data) {
  // Positive sizes come first, because a negative one would turn into a huge unsigned factor
  // below. A 32 x 32 x 32 table needs 98304 bytes.
  if (size.width <= 0 || size.height <= 0 || size.depth <= 0) return false;
  const uint64_t expected = uint64_t(size.width) * uint64_t(size.height) * uint64_t(size.depth) * 3u;
  return expected == data.size();
}

bool LutFilter::SetLutData(const LutSize& size, std::vector<uint8_t> data) {
  if (!acceptable(size, data)) {
    LLOG(ERROR) << "lut data refused: " << data.size() << " bytes for a table of " << size.width << "x"
                << size.height << "x" << size.depth;
    return false;
  }
  size_ = size;
  data_ = std::move(data);
  if (IsInitialized()) createTable();
  return true;
}

void LutFilter::SetIntensity(float intensity) {
  // Both blocks get the value, so the intensity holds even if InitResources falls back to the
  // ordinary pass.
  uniforms_[0] = intensity;
  uniforms_[4] = intensity;
}

float LutFilter::GetIntensity() const { return inPass_ ? uniforms_[4] : uniforms_[0]; }

void LutFilter::SetInputTexture(const Oryol::Id& texture) {
  // In pass, slot 0 belongs to the table, and writing the input there would displace it.
  if (!inPass_) drawState_.FSTexture[0] = texture;
}

bool LutFilter::FramebufferFetchAvailable() {
  GLint count = 0;
  ::glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; i++) {
    const char* name = reinterpret_cast<const char*>(Oryol::gl::glGetStringi(GL_EXTENSIONS, GLuint(i)));
    // Compares whole names, as a substring search would also accept longer extension names that
    // contain this one.
    if (name != nullptr && std::strcmp(name, "GL_EXT_shader_framebuffer_fetch") == 0) return true;
  }
  return false;
}

void LutFilter::InitResources() {
  // Settled before anything else is set up, since the shader, the slot and the uniform block all
  // depend on inPass_.
  if (inPass_ && !FramebufferFetchAvailable()) {
    LLOG(ERROR) << "filter in pass refused: the context has no GL_EXT_shader_framebuffer_fetch";
    inPass_ = 0;
  }
  FilterObject::InitResources();
  // Empty when no table has been set yet; SetLutData then uploads it on arrival.
  if (!data_.empty()) createTable();
  LLOG(INFO) << "filter in pass: " << inPass_;
}

void LutFilter::createTable() {
  table_.Begin(appContext_);
  Oryol::Gfx* g = gfx();
  Oryol::TextureSetup setup =
      Oryol::TextureSetup::FromPixelData3D(size_.width, size_.height, size_.depth, 1, Oryol::PixelFormat::RGB8);
  setup.Sampler.MinFilter = Oryol::TextureFilterMode::Linear;
  setup.Sampler.MagFilter = Oryol::TextureFilterMode::Linear;
  setup.Sampler.WrapU = Oryol::TextureWrapMode::ClampToEdge;
  setup.Sampler.WrapV = Oryol::TextureWrapMode::ClampToEdge;
  setup.Sampler.WrapW = Oryol::TextureWrapMode::ClampToEdge;
  const int bytes = static_cast<int>(data_.size());
  setup.ImageData.NumFaces = 1;
  setup.ImageData.NumMipMaps = 1;
  setup.ImageData.Offsets[0][0] = 0;
  setup.ImageData.Sizes[0][0] = bytes;
  const Oryol::Id table = g->CreateResource(setup, data_.data(), bytes);
  table_.End();
  // Uses the slot of the mode in force now; a later SetInPass does not move the table.
  drawState_.FSTexture[inPass_ ? 0 : 1] = table;
  // clear alone would keep the capacity, so shrink_to_fit asks for the memory back.
  data_.clear();
  data_.shrink_to_fit();
}

void LutFilter::ApplyUniforms() {
  ApplyFilterBlock(gfx(), Oryol::ShaderStage::FragmentShader, 0, "FSParams", uniforms_.data() + (inPass_ ? 4 : 0),
                   1);
}

Oryol::ShaderSetup LutFilter::GetShaderSetup() { return inPass_ ? LutProgramGL::Setup() : LutProgram::Setup(); }

}  // namespace orxrender
