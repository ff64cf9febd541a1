/*
 * Feeds each frame to the HDR handle and keeps the handle's output in the form the shader reads. A
 * frame enters through UpdateTextures, which sizes the handle, creates the grid textures if there
 * are none, lets the handle process the pass, uploads the grid if there is one and then passes on
 * to the base class. SetInputTexture and ApplyUniforms supply the draw with the image, the three
 * grids and the parameter block. SetPaths drops the grid textures, because their size follows the
 * model.
 */
#include "Filters/ColorAdjustment/HDRProFilter.h"

#include "Filters/ColorAdjustment/HandleFilterSupport.h"
#include "Filters/FilterObject/FilterPrograms.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

// Writes the diagonal of a 4 x 4 matrix at the start of the block: elements 0, 5, 10 and 15 become
// 1 and the others keep their value, so the block must be zeroed beforehand.
void identityColumns(std::vector<float>& params) {
  for (int i = 0; i < 4; i++) params[size_t(i * 4 + i)] = 1.0f;
}

}  // namespace

HDRProFilter::HDRProFilter() : holder_(std::make_unique<Holder>()) {
  identityColumns(holder_->params);
  holder_->handle.copyMode_ = 1;
}

HDRProFilter::~HDRProFilter() { holder_.reset(); }

bool HDRProFilter::SetPaths(const std::string& gridModelFile, const std::string& guideFolder) {
  holder_->handle.SetPaths(gridModelFile, guideFolder);
  if (!holder_->handle.InitMNN()) {
    LLOG(ERROR) << "Init MNN failed.";
    return false;
  }
  // The next frame makes grids of the model's size and takes the guide.
  holder_->label.Release();
  // Cleared along with the label, so that SetInputTexture does not bind ids of released textures.
  holder_->grids = {};
  return true;
}

void HDRProFilter::SetCopyMode(int32_t mode) {
  if (mode == requestedCopyMode_) return;
  requestedCopyMode_ = mode;
  // The request is stored as given, but the handle only gets 1 or 2. Going from 2 to 5 stores 5,
  // switches the handle to 1 and clears inited_; going from 1 to 5 leaves the handle untouched.
  const int32_t run = mode == 2 ? 2 : 1;
  if (holder_->handle.copyMode_ != run) {
    holder_->handle.copyMode_ = run;
    holder_->handle.inited_ = false;
  }
}

void HDRProFilter::createGrids() {
  HDRProHandle& h = holder_->handle;
  const std::array<int32_t, 4>& shape = h.GridShape();
  // Without a model one cell is enough, since an identity grid is the same everywhere.
  holder_->gridSize = h.ModelReady() ? std::array<int32_t, 3>{shape[0], shape[1], shape[2]}
                                     : std::array<int32_t, 3>{1, 1, 1};
  const auto& [w, d, l] = holder_->gridSize;
  holder_->label.Begin(appContext_);
  for (Oryol::Id& grid : holder_->grids) {
    Oryol::TextureSetup setup =
        Oryol::TextureSetup::Empty3D(w, d, l, 1, Oryol::PixelFormat::RGBA32F, Oryol::Usage::Dynamic);
    setup.Sampler.MinFilter = Oryol::TextureFilterMode::Linear;
    setup.Sampler.MagFilter = Oryol::TextureFilterMode::Linear;
    setup.Sampler.WrapU = Oryol::TextureWrapMode::ClampToEdge;
    setup.Sampler.WrapV = Oryol::TextureWrapMode::ClampToEdge;
    setup.Sampler.WrapW = Oryol::TextureWrapMode::ClampToEdge;
    grid = gfx()->CreateResource(setup);
  }
  holder_->label.End();
  // An identity transform in every cell until the handle has a grid.
  const size_t cells = size_t(w) * size_t(d) * size_t(l);
  for (int channel = 0; channel < 3; channel++) {
    std::vector<float> texels(cells * 4, 0.0f);
    // Each texture holds one row of the transform: channel 0 gets (1, 0, 0, 0), so red out equals
    // red in with no offset.
    for (size_t c = 0; c < cells; c++) texels[c * 4 + size_t(channel)] = 1.0f;
    Oryol::ImageDataLayout layout;
    layout.NumFaces = 1;
    layout.NumMipMaps = 1;
    layout.Sizes[0][0] = int32_t(texels.size() * sizeof(float));
    gfx()->UpdateTexture(holder_->grids[size_t(channel)], texels.data(), layout);
  }
  // The guide block.
  const HDRGuide& g = h.Guide();
  std::vector<float>& p = holder_->params;
  // Also wipes the identity matrix from the constructor, which the guide's own matrix now
  // replaces.
  std::fill(p.begin(), p.end(), 0.0f);
  std::copy(g.colourMatrix.begin(), g.colourMatrix.end(), p.begin());
  // Spreads packed triples over vec4s whose w stays 0: for k = 2, c = 1, shift 7 lands in p[25]
  // and slope 7 in p[89].
  for (int k = 0; k < 16; k++) {
    for (int c = 0; c < 3; c++) {
      p[size_t((4 + k) * 4 + c)] = g.shifts[size_t(k * 3 + c)];
      p[size_t((20 + k) * 4 + c)] = g.slopes[size_t(k * 3 + c)];
    }
  }
  for (int c = 0; c < 3; c++) p[size_t(36 * 4 + c)] = g.mixingWeights[size_t(c)];
  p[37 * 4] = g.mixingBias;
}

void HDRProFilter::uploadGrid() {
  HDRProHandle& h = holder_->handle;
  const int bytes = h.GetGridPartBytes();
  const auto* data = reinterpret_cast<const uint8_t*>(h.Grid().data());
  // The handle's grid holds the three channel parts back to back; the part size is in bytes, hence
  // the byte pointer for the offsets.
  for (int channel = 0; channel < 3; channel++) {
    Oryol::ImageDataLayout layout;
    layout.NumFaces = 1;
    layout.NumMipMaps = 1;
    layout.Sizes[0][0] = bytes;
    gfx()->UpdateTexture(holder_->grids[size_t(channel)], data + size_t(channel) * size_t(bytes), layout);
    holder_->uploaded[size_t(channel)] = bytes;
  }
}

void HDRProFilter::UpdateTextures(const std::vector<Oryol::Id>& textures,
                                  const std::vector<Oryol::PooledPass*>& passes) {
  int width = 0, height = 0;
  if (!HandleInputSize(gfx(), textures, passes, width, height)) return;
  HDRProHandle& h = holder_->handle;
  if (!h.Init(appContext_, width, height)) {
    LLOG(ERROR) << "Init GPU Resource failed.";
  } else {
    if (!holder_->label.IsSet()) createGrids();
    if (h.ModelReady()) {
      // A failed Process uploads nothing, so the textures keep the last grid or the identity one,
      // and the frame still goes on to the base class.
      if (!h.Process(gfx(), textures.front(), passes)) {
        LLOG(ERROR) << "HDRProHandle Init failed.";
      } else if (h.HasGrid()) {
        uploadGrid();
      }
    }
  }
  FilterObject::UpdateTextures(textures);
}

void HDRProFilter::SetInputTexture(const Oryol::Id& texture) {
  // Tests the request rather than the handle's mode, because only the request still shows an
  // invalid value.
  if (requestedCopyMode_ == 2) {
    // Before the handle processed a frame there is no copy yet: the input.
    const Oryol::Id copy = holder_->handle.GetRenderTexture();
    drawState_.FSTexture[0] = copy.IsValid() ? copy : texture;
  } else {
    if (requestedCopyMode_ != 1) LLOG(ERROR) << "false failed. CopyModel invalid. mode:" << requestedCopyMode_;
    drawState_.FSTexture[0] = texture;
  }
  for (int i = 0; i < 3; i++) drawState_.FSTexture[1 + i] = holder_->grids[size_t(i)];
}

void HDRProFilter::ApplyUniforms() {
  ApplyFilterBlock(gfx(), Oryol::ShaderStage::FragmentShader, 0, "FSParams", holder_->params.data(), kParamVec4s);
}

Oryol::ShaderSetup HDRProFilter::GetShaderSetup() { return HDRProShaderProgram::Setup(); }

}  // namespace orxrender
