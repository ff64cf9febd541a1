// The graphics module in offscreen mode on real GL: resources are created,
// drawn and read back, and the pixels are checked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QOpenGLContext>
#include <cstring>
#include <thread>
#include <vector>

#include "Core/private/qt/qtPlatform.h"
#include "Gfx/private/gl/glCaps.h"
#include "Gfx/private/gl/glEntryPoints.h"
#include "gfx_gl_fixture.h"

namespace orxoryol_gfx_test {
namespace {

using namespace Oryol::_priv;

// Colours are packed as GfxOffscreenTest::rgba packs them, red in the top byte and alpha in the
// lowest: the bytes 0, 255, 0, 255 give 0x00FF00FF.
constexpr uint32 kRed = 0xFF0000FF;
constexpr uint32 kGreen = 0x00FF00FF;
constexpr uint32 kBlue = 0x0000FFFF;
constexpr uint32 kBlack = 0x000000FF;

// Twelve bytes without padding: two floats and four colour bytes. The member order has to agree
// with kColorLayout, because the tests hand arrays of this struct to GL as raw bytes.
struct ColorVertex {
  float x, y;
  uint8 r, g, b, a;
};

// Must describe the same attributes as the input layout in colorShader, since pipelines are built
// from this layout together with that shader.
const VertexLayout kColorLayout({{VertexAttr::Position, VertexFormat::Float2},
                                 {VertexAttr::Color0, VertexFormat::UByte4N}});

class GfxOffscreen : public GfxOffscreenTest {
 protected:
  // The texture brings its own D24S8 depth-stencil buffer, so the same Id can serve as both colour
  // and depth argument of pass(). More than one sample makes passes over it render multisampled
  // and resolve into the texture.
  Id renderTarget(int32 w, int32 h, int32 samples = 1) {
    TextureSetup t = TextureSetup::RenderTarget2D(w, h, PixelFormat::RGBA8, PixelFormat::D24S8);
    t.SampleCount = samples;
    return gfx->CreateResource(t);
  }
  // Without a second argument the depth Id is invalid; pass(tex, tex) also attaches the depth
  // buffer of the target.
  Id pass(const Id& tex, const Id& depth = Id::InvalidId()) { return gfx->CreateResource(PassSetup::From(tex, depth)); }

  // A red triangle over the lower-left half of clip space (x + y < 0).
  Id triangleMesh(IndexType::Code indexType = IndexType::None) {
    // The corners (-1,-1), (1,-1) and (-1,1) put the long edge on the line x + y = 0.
    const ColorVertex v[3] = {{-1, -1, 255, 0, 0, 255}, {1, -1, 255, 0, 0, 255}, {-1, 1, 255, 0, 0, 255}};
    MeshSetup m = MeshSetup::FromData(Usage::Static, Usage::Static);
    m.Layout = kColorLayout;
    m.NumVertices = 3;
    std::vector<uint8> data(sizeof(v));
    std::memcpy(data.data(), v, sizeof(v));
    if (indexType == IndexType::Index16) {
      const uint16 idx[3] = {0, 1, 2};
      m.IndicesType = IndexType::Index16;
      m.NumIndices = 3;
      // Taken before the insert, while the size is still that of the vertices: 3 * 12 = 36. The
      // six index bytes then follow at offset 36, and the whole block is 42 bytes.
      m.IndexDataOffset = int32(data.size());
      data.insert(data.end(), reinterpret_cast<const uint8*>(idx), reinterpret_cast<const uint8*>(idx) + 6);
    }
    // Start 0 and count 3 fit both variants: they count vertices without an index buffer and
    // indices with one.
    m.AddPrimitiveGroup(PrimitiveGroup(0, 3));
    return gfx->CreateResource(m, data.data(), int32(data.size()));
  }

  // Needs an open pass and a pipeline made with textureShader, which samples slot 0 and has no
  // uniforms to apply.
  void drawTextured(const Id& pip, const Id& mesh, const Id& tex) {
    DrawState ds;
    ds.Pipeline = pip;
    ds.Mesh[0] = mesh;
    ds.FSTexture[0] = tex;
    gfx->ApplyDrawState(ds);
    gfx->Draw(0);
  }

  // fsParams: colour factor, then colour addend (8 floats).
  void drawColor(const Id& pip, const Id& mesh, float dx = 0.0f, const float fsParams[8] = nullptr) {
    DrawState ds;
    ds.Pipeline = pip;
    ds.Mesh[0] = mesh;
    // The draw state comes first, because the uniform blocks below are uploaded for the shader of
    // the pipeline it makes current.
    gfx->ApplyDrawState(ds);
    const float vs[4] = {dx, 0, 0, 0};
    // Factor 1 and addend 0 leave the vertex colour unchanged when the caller passes no fsParams.
    const float white[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    float fs[8];
    std::memcpy(fs, white, sizeof(fs));
    if (fsParams) std::memcpy(fs, fsParams, sizeof(fs));
    // Slot, id and size repeat what colorShader declared: block 0 with id 1 and 16 bytes here,
    // block 0 with id 2 and 32 bytes for the fragment stage.
    gfx->ApplyUniformBlock(ShaderStage::VertexShader, 0, 1, vs, sizeof(vs));
    gfx->ApplyUniformBlock(ShaderStage::FragmentShader, 0, 2, fs, sizeof(fs));
    gfx->Draw(0);
  }
};

TEST_F(GfxOffscreen, EntryPointsAndCapabilitiesAreLoadedOncePerProcess) {
  // The fixture has already set up one instance by now, perhaps after other tests in the same
  // process, and the count must still be 1.
  EXPECT_EQ(glEntryPointLoadCount(), 1);
  EXPECT_EQ(glCaps::SetupCount(), 1);
  EXPECT_NE(gl::glBindBuffer, nullptr);
  EXPECT_NE(gl::glVertexAttribDivisor, nullptr);
  // A full cycle inside the test: setupGfx creates a new AppContext and replaces gfx, yet both
  // load counters must stay where they were.
  discardGfx();
  setupGfx(GfxSetup::OffscreenSetup(nullptr));
  EXPECT_EQ(glEntryPointLoadCount(), 1);
  EXPECT_EQ(glCaps::SetupCount(), 1);
  EXPECT_TRUE(gfx->QueryFeature(GfxFeature::MSAARenderTargets));
  EXPECT_FALSE(gfx->QueryFeature(GfxFeature::OriginTopLeft));
  EXPECT_TRUE(gfx->QueryFeature(GfxFeature::TextureCompressionDXT));
  // UnsupportedFormatAndShortDataFail relies on this: its ETC2 texture fails because the format is
  // not available here.
  EXPECT_FALSE(gfx->QueryFeature(GfxFeature::TextureCompressionETC2));
  EXPECT_GE(gfx->QueryCapability(0), 2048);
  EXPECT_EQ(gfx->DisplayInfo().FramebufferWidth, 2);
}

TEST_F(GfxOffscreen, DebugCallbackSeesErrors) {
  // The watchdog itself works: an inserted error message reaches it.
  gl::glDebugMessageInsertARB(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_ERROR, 1, GL_DEBUG_SEVERITY_HIGH, -1,
                              "inserted");
  // Read straight after the insert, so the callback must already have run when the GL call
  // returns.
  EXPECT_EQ(glDebugRecord().errors, 1);
  // The inserted error was wanted; left in the record, it would fail the check in discardGfx.
  glDebugRecord() = GLDebugRecord();
}

TEST_F(GfxOffscreen, ClearsOfPassesAndAttachments) {
  const Id t0 = renderTarget(8, 8);
  const Id t1 = renderTarget(8, 8);
  // Two colour attachments, with the depth buffer taken from the first texture.
  const Id p = gfx->CreateResource(PassSetup::From({t0, t1}, t0));
  ASSERT_EQ(gfx->QueryResourceInfo(p).State, ResourceState::Valid);
  // The clear colours go to the attachments by index, so red lands in t0 and blue in t1.
  gfx->BeginPass(p, PassAction::Clear({PassColor(1, 0, 0, 1), PassColor(0, 0, 1, 1)}));
  gfx->EndPass();
  const std::vector<uint8> a = read(p, 8, 8, 0);
  const std::vector<uint8> b = read(p, 8, 8, 1);
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 8; x++) {
      ASSERT_EQ(rgba(a, 8, x, y), kRed);
      ASSERT_EQ(rgba(b, 8, x, y), kBlue);
    }
  }
  // Load keeps the contents; a colour clear of attachment 0 only.
  gfx->BeginPass(p, PassAction::Load().SetColorClear(0, PassColor(0, 1, 0, 1)));
  gfx->EndPass();
  EXPECT_EQ(rgba(read(p, 8, 8, 0), 8, 3, 3), kGreen);
  EXPECT_EQ(rgba(read(p, 8, 8, 1), 8, 3, 3), kBlue);
  // Both passes fall in the same frame, and the read-backs between them do not count as passes.
  // The counters are zeroed by the frame() call below, so they have to be read before it.
  EXPECT_EQ(gfx->FrameStats().NumPasses, 2);
  frame();
  EXPECT_EQ(gfx->FrameStats().NumPasses, 0);
}

// An attachment the pass lacks reads nothing; an index past the attachment
// slots (single-sample or multisampled pass alike) is a caller's fault.
TEST_F(GfxOffscreen, ReadPixelsChecksTheAttachmentIndex) {
  const Id p = pass(renderTarget(4, 4));
  const Id msaa = pass(renderTarget(4, 4, 4));
  std::vector<uint8> px(4 * 4 * 4, 0xAB);
  // Index 1 is a valid slot number, but this pass has a single colour attachment. The 0xAB fill
  // must survive, which shows that nothing was written.
  gfx->ReadPixels(0, 0, 4, 4, PixelFormat::RGBA8, px.data(), p, 1);
  EXPECT_EQ(px, std::vector<uint8>(px.size(), 0xAB));
  // In this style the child process runs the test binary afresh up to the death statement, so it
  // creates its own GL context instead of continuing with one copied by fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Id& target : {p, msaa}) {
    // These two values sit just outside the accepted range, which runs from 0 to
    // MaxNumPassAttachments - 1.
    for (const int32 index : {-1, GfxConfig::MaxNumPassAttachments}) {
      EXPECT_DEATH(
          {
            dup2(2, 1);  // the assertion report goes to standard output
            gfx->ReadPixels(0, 0, 4, 4, PixelFormat::RGBA8, px.data(), target, index);
          },
          "attachment index out of range");
    }
  }
}

TEST_F(GfxOffscreen, DrawnTriangleMatchesItsHalfOfTheTarget) {
  const Id shd = colorShader();
  ASSERT_TRUE(shd.IsValid());
  const Id tex = renderTarget(8, 8);
  // The texture is passed twice so that its depth-stencil buffer is attached as well.
  const Id p = pass(tex, tex);
  // The mesh is drawn once from plain vertices and once through 16-bit indices; both runs have to
  // give the same picture.
  for (IndexType::Code it : {IndexType::None, IndexType::Index16}) {
    const Id mesh = triangleMesh(it);
    ASSERT_EQ(gfx->QueryResourceInfo(mesh).State, ResourceState::Valid);
    const Id pip = gfx->CreateResource(PipelineSetup::FromLayoutAndShader(kColorLayout, shd));
    ASSERT_EQ(gfx->QueryResourceInfo(pip).State, ResourceState::Valid);
    gfx->BeginPass(p, PassAction::Clear(PassColor(0, 0, 0, 1)));
    drawColor(pip, mesh);
    gfx->EndPass();
    // Row 0 of the result is the bottom row, as in GL, so y grows in the same direction as in clip
    // space.
    const std::vector<uint8> px = read(p, 8, 8);
    for (int y = 0; y < 8; y++) {
      for (int x = 0; x < 8; x++) {
        // The centre of pixel (x, y) has the clip-space sum (x + y + 1) / 4 - 2. Pixel (3,3) gives
        // -0.25 and is inside, (4,4) gives 0.25 and is outside, and x + y = 7 gives exactly 0.
        if (x + y == 7) continue;  // pixel centres on the edge
        ASSERT_EQ(rgba(px, 8, x, y), (x + y < 7) ? kRed : kBlack) << x << "," << y << " index type " << it;
      }
    }
    // Ends the frame and so zeroes the statistics; the counts at the end of the test therefore
    // cover just the last draw.
    frame();
  }
  // Uniforms reach the shaders: a tint and an offset of one half.
  const Id mesh = triangleMesh();
  const Id pip = gfx->CreateResource(PipelineSetup::FromLayoutAndShader(kColorLayout, shd));
  gfx->BeginPass(p, PassAction::Clear(PassColor(0, 0, 0, 1)));
  // Factor (0,0,0,1) and addend (0,1,0,0) turn red (1,0,0,1) into (0,0,0,1) + (0,1,0,0) = green
  // with alpha 1.
  const float toGreen[8] = {0, 0, 0, 1, 0, 1, 0, 0};
  drawColor(pip, mesh, 1.0f, toGreen);  // shifted right by half the target
  gfx->EndPass();
  const std::vector<uint8> px = read(p, 8, 8);
  // Clip space is 2 units wide across 8 pixels, so the offset of 1 moves the triangle 4 pixels
  // right. Column 0 is uncovered, and pixel (4,0) now shows what was at (0,0).
  EXPECT_EQ(rgba(px, 8, 0, 0), kBlack);
  EXPECT_EQ(rgba(px, 8, 4, 0), 0x000000FF | (0xFF << 16));  // green where red was drawn
  EXPECT_EQ(rgba(px, 8, 5, 1), kGreen);
  EXPECT_EQ(gfx->FrameStats().NumDraw, 1);
  // One block for the vertex stage and one for the fragment stage, both applied by drawColor.
  EXPECT_EQ(gfx->FrameStats().NumApplyUniformBlock, 2);
}

TEST_F(GfxOffscreen, TopLeftViewportIsFlippedAgainstThePassHeight) {
  const Id shd = textureShader();
  const uint8 red[4] = {255, 0, 0, 255};
  TextureSetup ts = TextureSetup::FromPixelData2D(1, 1, 1, PixelFormat::RGBA8);
  // One RGBA8 texel takes 4 bytes; the size tells the module how much of the passed data belongs
  // to this image.
  ts.ImageData.Sizes[0][0] = 4;
  const Id src = gfx->CreateResource(ts, red, 4);
  const Id quad = gfx->CreateResource(MeshSetup::FullScreenQuad());
  // The layout comes from the quad's own setup, so that pipeline and mesh agree on Float3
  // positions and Float2 texture coordinates.
  const Id pip = gfx->CreateResource(PipelineSetup::FromLayoutAndShader(MeshSetup::FullScreenQuad().Layout, shd));
  const Id tex = renderTarget(8, 16);
  const Id p = pass(tex);
  // The clear covers the whole target, as the viewport is narrowed only after the pass has begun.
  gfx->BeginPass(p, PassAction::Clear(PassColor(0, 0, 0, 1)));
  gfx->ApplyViewPort(0, 0, 4, 4, true);  // top-left quarter column of a 16-high pass
  drawTextured(pip, quad, src);
  gfx->EndPass();
  const std::vector<uint8> px = read(p, 8, 16);
  for (int y = 0; y < 16; y++) {
    for (int x = 0; x < 8; x++) {
      // With a top-left origin, y = 0 and height 4 in a pass 16 high become the GL offset 16 - (0
      // + 4) = 12, that is rows 12 to 15.
      const bool inside = x < 4 && y >= 12;  // GL rows count from the bottom
      ASSERT_EQ(rgba(px, 8, x, y), inside ? kRed : kBlack) << x << "," << y;
    }
  }
}

TEST_F(GfxOffscreen, MultisampledPassIsResolvedIntoItsTexture) {
  const Id shd = colorShader();
  const Id tex = renderTarget(8, 8, 4);
  const Id p = pass(tex, tex);
  // The native info shows both sides of the pass: it is multisampled, and its attachment names a
  // resolve framebuffer plus the same GL texture the render target reports.
  const ResourceNativeInfo info = gfx->QueryResourceNativeInfo(p);
  EXPECT_TRUE(info.IsMSAA);
  EXPECT_EQ(info.NumAttachments, 1);
  EXPECT_NE(info.Attachments[0].ResolveFramebuffer, 0u);
  EXPECT_EQ(info.Attachments[0].Texture, gfx->QueryResourceNativeInfo(tex).Texture);
  const Id mesh = triangleMesh();
  const Id pip = gfx->CreateResource(PipelineSetup::FromLayoutAndShader(kColorLayout, shd));
  gfx->BeginPass(p, PassAction::Clear(PassColor(0, 0, 0, 1)));
  drawColor(pip, mesh);
  gfx->EndPass();
  // Read after EndPass, when the samples have been resolved; what comes back is the single-sample
  // image.
  const std::vector<uint8> px = read(p, 8, 8);
  // Pixels (1,1) and (6,6) lie well away from the edge, so all their samples agree and the resolve
  // leaves pure colours.
  EXPECT_EQ(rgba(px, 8, 1, 1), kRed);
  EXPECT_EQ(rgba(px, 8, 6, 6), kBlack);
  // Pixels on the edge are partly covered: the resolve averaged the samples.
  int partial = 0;
  for (int x = 0; x < 8; x++) {
    // Red byte of pixel (x, 7 - x), which lies on the diagonal the edge runs along. For x = 2 the
    // index is (5 * 8 + 2) * 4 = 168.
    const uint8 r = px[((7 - x) * 8 + x) * 4];
    if (r > 0 && r < 255) partial++;
  }
  EXPECT_GT(partial, 0);
  // The texture holds the resolved image: sample it into a second pass.
  const Id tshd = textureShader();
  const Id quad = gfx->CreateResource(MeshSetup::FullScreenQuad());
  const Id tpip = gfx->CreateResource(PipelineSetup::FromLayoutAndShader(MeshSetup::FullScreenQuad().Layout, tshd));
  const Id out = renderTarget(8, 8);
  const Id outPass = pass(out);
  // Blue occurs nowhere in the resolved image, so a quad that failed to draw could not pass the
  // comparison below.
  gfx->BeginPass(outPass, PassAction::Clear(PassColor(0, 0, 1, 1)));
  drawTextured(tpip, quad, tex);
  gfx->EndPass();
  const std::vector<uint8> copy = read(outPass, 8, 8);
  // Source and target are both 8 x 8, so every pixel samples the centre of one texel and the copy
  // must match byte for byte, edge pixels included.
  EXPECT_EQ(copy, px);
}

TEST_F(GfxOffscreen, BlitCopiesARectangleBetweenPasses) {
  const Id a = pass(renderTarget(8, 8));
  const Id b = pass(renderTarget(8, 8));
  gfx->BeginPass(a, PassAction::Clear(PassColor(0, 1, 0, 1)));
  gfx->EndPass();
  gfx->BeginPass(b, PassAction::Clear(PassColor(0, 0, 0, 1)));
  gfx->EndPass();
  // Both rectangles are given as corner pairs, not as sizes: (0,0)-(4,4) goes to (4,4)-(8,8),
  // unscaled.
  gfx->BlitPass(0, 0, 4, 4, 4, 4, 8, 8, a, b);
  const std::vector<uint8> px = read(b, 8, 8);
  for (int y = 0; y < 8; y++) {
    // The other three quarters must keep the black that the pass over b cleared them to.
    for (int x = 0; x < 8; x++) ASSERT_EQ(rgba(px, 8, x, y), (x >= 4 && y >= 4) ? kGreen : kBlack) << x << "," << y;
  }
  // From a multisampled pass the resolved copy is read.
  const Id ms = pass(renderTarget(8, 8, 4));
  gfx->BeginPass(ms, PassAction::Clear(PassColor(1, 0, 0, 1)));
  gfx->EndPass();
  // Covers all of b, so the green quarter and the black rest from the first blit are both
  // overwritten.
  gfx->BlitPass(0, 0, 8, 8, 0, 0, 8, 8, ms, b);
  EXPECT_EQ(rgba(read(b, 8, 8), 8, 2, 6), kRed);
}

TEST_F(GfxOffscreen, StreamedTextureAlternatesBetweenTwoGLTextures) {
  const Id shd = textureShader();
  const Id quad = gfx->CreateResource(MeshSetup::FullScreenQuad());
  const Id pip = gfx->CreateResource(PipelineSetup::FromLayoutAndShader(MeshSetup::FullScreenQuad().Layout, shd));
  const Id outPass = pass(renderTarget(4, 4));
  const uint8 green[4 * 4] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
  TextureSetup ts = TextureSetup::FromPixelData2D(2, 2, 1, PixelFormat::RGBA8);
  // Stream usage is what gives the texture two GL objects; updates take turns between them, so one
  // can be written while the other may still be in use by earlier draws.
  ts.TextureUsage = Usage::Stream;
  ts.ImageData.Sizes[0][0] = 16;
  const Id tex = gfx->CreateResource(ts, green, 16);
  // Draws the texture over the whole target and returns one pixel. The clear to black keeps a
  // result from an earlier call from being mistaken for a new one.
  auto sampled = [&] {
    gfx->BeginPass(outPass, PassAction::Clear(PassColor(0, 0, 0, 1)));
    drawTextured(pip, quad, tex);
    gfx->EndPass();
    return rgba(read(outPass, 4, 4), 4, 1, 2);
  };
  // Kept to recognise the first GL texture when the updates come round to it again.
  const uint32 name0 = gfx->QueryResourceNativeInfo(tex).Texture;
  EXPECT_EQ(sampled(), kGreen);

  ImageDataLayout layout;
  layout.NumFaces = 1;
  layout.NumMipMaps = 1;
  layout.Sizes[0][0] = 16;
  uint8 red[16], blue[16];
  // Fills the four texels of a 2 x 2 image, 4 bytes each, which makes the 16 bytes stated in the
  // layout.
  for (int i = 0; i < 4; i++) {
    const uint8 r[4] = {255, 0, 0, 255}, b[4] = {0, 0, 255, 255};
    std::memcpy(red + i * 4, r, 4);
    std::memcpy(blue + i * 4, b, 4);
  }
  gfx->UpdateTexture(tex, red, layout);
  const uint32 name1 = gfx->QueryResourceNativeInfo(tex).Texture;
  // The update went into the other GL texture and made that one current, so the same Id now
  // reports another GL name.
  EXPECT_NE(name1, name0);
  EXPECT_EQ(sampled(), kRed);
  frame();
  gfx->UpdateTexture(tex, blue, layout);
  // The second update switches back: name0, then name1, then name0 again.
  EXPECT_EQ(gfx->QueryResourceNativeInfo(tex).Texture, name0);
  EXPECT_EQ(sampled(), kBlue);
  // The red update belongs to the frame that ended above, so just the blue one is counted.
  EXPECT_EQ(gfx->FrameStats().NumUpdateTextures, 1);
  frame();
  // Back on the second texture, which still holds the red image.
  testing::internal::CaptureStdout();
  gfx->UpdateTexture(tex, red, layout);
  gfx->UpdateTexture(tex, blue, layout);  // twice in one frame: warned, allowed
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Update texture data more than once per texture and frame!"), std::string::npos);
  // Each of the two updates switched textures, first to name1 and then back to name0, which ends
  // up holding blue.
  EXPECT_EQ(gfx->QueryResourceNativeInfo(tex).Texture, name0);
  EXPECT_EQ(sampled(), kBlue);
}

TEST_F(GfxOffscreen, StreamedMeshWritesTheBufferNotDrawnFrom) {
  const Id shd = colorShader();
  // Created without data, so the vertices have to be written by UpdateVertices before the mesh is
  // drawn.
  MeshSetup m = MeshSetup::Empty(3, Usage::Stream);
  m.Layout = kColorLayout;
  m.AddPrimitiveGroup(PrimitiveGroup(0, 3));
  const Id mesh = gfx->CreateResource(m);
  const Id pip = gfx->CreateResource(PipelineSetup::FromLayoutAndShader(kColorLayout, shd));
  const Id p = pass(renderTarget(8, 8));
  {
    // Looks into the module's internal pool, because the number of buffers behind a mesh does not
    // show through the Ids. The two slots must also be distinct GL buffers.
    _priv::mesh* msh = gfx->State()->resourceContainer.meshes.Lookup(mesh);
    ASSERT_NE(msh, nullptr);
    EXPECT_EQ(msh->buffers[_priv::mesh::vb].numSlots, 2);
    EXPECT_NE(msh->buffers[_priv::mesh::vb].glNames[0], msh->buffers[_priv::mesh::vb].glNames[1]);
  }
  const ColorVertex blueTri[3] = {{-1, -1, 0, 0, 255, 255}, {1, -1, 0, 0, 255, 255}, {-1, 1, 0, 0, 255, 255}};
  // Writes 3 * 12 = 36 bytes, exactly the capacity of the buffer. The blue pixel read below shows
  // that the draw uses the buffer just written.
  gfx->UpdateVertices(mesh, blueTri, sizeof(blueTri));
  gfx->BeginPass(p, PassAction::Clear(PassColor(0, 0, 0, 1)));
  drawColor(pip, mesh);
  gfx->EndPass();
  EXPECT_EQ(rgba(read(p, 8, 8), 8, 1, 1), kBlue);
  // Too many bytes for the buffer are refused.
  std::vector<uint8> tooMuch(sizeof(blueTri) + 12, 0);
  gfx->UpdateVertices(mesh, tooMuch.data(), int32(tooMuch.size()));
  EXPECT_EQ(gfx->State()->resourceContainer.meshes.Lookup(mesh)->buffers[_priv::mesh::vb].updateFrameIndex, 0);
}

TEST_F(GfxOffscreen, UniformBlockUploadsAllItsVec4s) {
  ShaderSetup s;
  s.SetProgramFromSources(ShaderLang::GLSL330,
                          "#version 330\nin vec4 position;\nvoid main() { gl_Position = position; }\n",
                          "#version 330\nuniform vec4 FSParams[38];\nout vec4 c;\n"
                          "void main() { c = FSParams[0] + FSParams[37]; }\n");
  s.SetInputLayout(VertexLayout({{VertexAttr::Position, VertexFormat::Float2}}));
  // 38 vec4s of 16 bytes make 608 bytes. The shader reads elements 0 and 37, so the linker has to
  // keep the array at its full length.
  s.AddUniformBlock("FSParams", "_44", 7, 608, ShaderStage::FragmentShader, 0);
  // The sources contain no uniform called Missing; declaring it must not make the shader fail.
  s.AddUniformBlock("Missing", "_45", 8, 16, ShaderStage::FragmentShader, 1);
  const Id shd = gfx->CreateResource(s);
  ASSERT_TRUE(shd.IsValid());
  const Id mesh = gfx->CreateResource(MeshSetup::Empty(3, Usage::Dynamic));
  const Id pip = gfx->CreateResource(PipelineSetup::FromShader(shd));
  DrawState ds;
  ds.Pipeline = pip;
  ds.Mesh[0] = mesh;
  // No pass is open and nothing is drawn; this only makes the program current for the uploads that
  // follow.
  gfx->ApplyDrawState(ds);
  std::vector<float> data(38 * 4);
  for (size_t i = 0; i < data.size(); i++) data[i] = float(i);
  // The id 7 and the size 608 repeat the declaration of block 0 above.
  gfx->ApplyUniformBlock(ShaderStage::FragmentShader, 0, 7, data.data(), 608);
  gfx->ApplyUniformBlock(ShaderStage::FragmentShader, 1, 8, data.data(), 16);  // not in the program
  _priv::shader* sh = gfx->State()->resourceContainer.shaders.Lookup(shd);
  ASSERT_NE(sh, nullptr);
  // GL reports -1 for a uniform name that is not active, and it ignores uploads to that location
  // without raising an error.
  EXPECT_EQ(sh->uniformBlockLocation(ShaderStage::FragmentShader, 1), -1);
  const GLint loc37 = gl::glGetUniformLocation(sh->glProgram, "FSParams[37]");
  float v[4] = {};
  gl::glGetUniformfv(sh->glProgram, loc37, v);
  // Element 37 starts at float 37 * 4 = 148 and ends at 151. As each float holds its own index,
  // these values prove that the upload reached the last vec4.
  EXPECT_EQ(v[0], 148.0f);
  EXPECT_EQ(v[3], 151.0f);
  gfx->CommitFrame();
}

TEST_F(GfxOffscreen, IdenticalDrawStatesIssueNoGLStateCalls) {
  const Id shd = colorShader();
  const Id mesh = triangleMesh();
  PipelineSetup ps = PipelineSetup::FromLayoutAndShader(kColorLayout, shd);
  const Id pip = gfx->CreateResource(ps);
  // The second pipeline is made from the same setup with just this field changed, so any
  // additional state calls come from it.
  ps.DepthStencilState.StencilRef = 5;
  const Id pipRef = gfx->CreateResource(ps);
  const Id p = pass(renderTarget(8, 8));
  gfx->BeginPass(p, PassAction::Clear());
  DrawState ds;
  ds.Pipeline = pip;
  ds.Mesh[0] = mesh;
  gfx->ApplyDrawState(ds);
  // Counted after the first apply, which had to bring GL from the state left by BeginPass to that
  // of the pipeline.
  const int32 before = gfx->State()->renderer.numStateCalls();
  gfx->ApplyDrawState(ds);
  EXPECT_EQ(gfx->State()->renderer.numStateCalls(), before);
  ds.Pipeline = pipRef;  // only the stencil reference differs: one call per face
  gfx->ApplyDrawState(ds);
  EXPECT_EQ(gfx->State()->renderer.numStateCalls(), before + 2);
  // A draw state with a missing mesh drops the pipeline: draws do nothing.
  DrawState broken = ds;
  // An Id made by hand that no mesh was created with, so the lookup finds nothing.
  broken.Mesh[0] = Id(12345, 3, GfxResourceType::Mesh);
  gfx->ApplyDrawState(broken);
  EXPECT_EQ(gfx->State()->renderer.currentPipeline(), nullptr);
  gfx->EndPass();
}

TEST_F(GfxOffscreen, IdsLabelsAndDeferredDestroy) {
  // Resources created until the matching pop carry this label and can be destroyed together by it.
  const ResourceLabel label = gfx->PushResourceLabel();
  TextureSetup shared = TextureSetup::Empty2D(4, 4, 1, PixelFormat::RGBA8, Usage::Dynamic);
  shared.Locator = Locator("shared-tex");
  const Id t1 = gfx->CreateResource(shared);
  // A second create with the same locator returns the existing resource and takes no new slot.
  const Id t2 = gfx->CreateResource(shared);
  EXPECT_EQ(t1, t2);
  // These two setups have no locator, so equal contents still give two separate textures.
  const Id t3 = gfx->CreateResource(TextureSetup::Empty2D(4, 4, 1, PixelFormat::RGBA8, Usage::Dynamic));
  const Id t4 = gfx->CreateResource(TextureSetup::Empty2D(4, 4, 1, PixelFormat::RGBA8, Usage::Dynamic));
  EXPECT_NE(t3, t4);
  ShaderSetup ss;
  ss.Locator = Locator("shared-shader");
  ss.SetProgramFromSources(ShaderLang::GLSL330, "#version 330\nvoid main() { gl_Position = vec4(0.0); }\n",
                           "#version 330\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
  const Id shd = gfx->CreateResource(ss);
  ASSERT_TRUE(shd.IsValid());
  EXPECT_EQ(gfx->PopResourceLabel(), label);
  const int32 freeBefore = gfx->QueryFreeSlots(GfxResourceType::Texture);
  // Four creates used three slots, because the shared one was found again: 128 - 3 = 125.
  EXPECT_EQ(freeBefore, 128 - 3);

  // Works in two steps: the locator is forgotten at once, while the resources themselves stay
  // usable until frame() commits. Draws already issued in this frame thus keep what they refer to.
  gfx->DestroyResources(label);
  EXPECT_FALSE(gfx->LookupResource(Locator("shared-tex")).IsValid());
  EXPECT_EQ(gfx->QueryResourceInfo(t1).State, ResourceState::Valid);  // until the frame is committed
  EXPECT_EQ(gfx->QueryTextureSetup(t1).Width, 4);
  frame();
  EXPECT_EQ(gfx->QueryResourceInfo(t1).State, ResourceState::InvalidState);
  EXPECT_EQ(gfx->QueryTextureSetup(t1).Width, 1);  // a default record
  EXPECT_EQ(gfx->QueryFreeSlots(GfxResourceType::Texture), 128);
  // The shader was created under the same label, but its locator makes it shared, and a destroy by
  // that label passes over it.
  EXPECT_EQ(gfx->LookupResource(Locator("shared-shader")), shd);  // shared shaders survive labels
  // Slots are reused first in, first out; the stamp is new.
  const Id t5 = gfx->CreateResource(TextureSetup::Empty2D(4, 4, 1, PixelFormat::RGBA8, Usage::Dynamic));
  // Slots 0 to 2 were used first and went to the back of the queue when they were freed, so slot 3
  // is next.
  EXPECT_EQ(t5.SlotIndex, 3);
  // The stamp keeps an old Id from matching a newer resource that lands in the same slot.
  EXPECT_GT(t5.UniqueStamp, t4.UniqueStamp);
  // Frames age a resource; render passes stay at 0.
  const Id p = pass(renderTarget(4, 4));
  frame();
  frame();
  EXPECT_EQ(gfx->QueryResourceInfo(t5).StateAge, 2);
  EXPECT_EQ(gfx->QueryResourceInfo(p).StateAge, 0);
  // The two used slots are t5 and the render target under the pass.
  EXPECT_EQ(gfx->QueryPoolInfo(GfxResourceType::Texture).NumUsedSlots, 2);
  // Unlike the single label above, All reaches the shared shader too; its slot and its locator are
  // gone after the next frame.
  gfx->DestroyResources(ResourceLabels::All);
  frame();
  EXPECT_FALSE(gfx->LookupResource(Locator("shared-shader")).IsValid());
  EXPECT_EQ(gfx->QueryFreeSlots(GfxResourceType::Shader), 128);
}

TEST_F(GfxOffscreen, FailedShaderReportsItsLogAndLeavesNoSlot) {
  const int32 freeBefore = gfx->QueryFreeSlots(GfxResourceType::Shader);
  ShaderSetup bad;
  bad.SetProgramFromSources(ShaderLang::GLSL330, "#version 330\nvoid main() { gl_Position = undeclared; }\n",
                            "#version 330\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
  // The module logs to standard output, so the messages are captured around the create call and
  // searched afterwards.
  testing::internal::CaptureStdout();
  const Id id = gfx->CreateResource(bad);
  std::string out = testing::internal::GetCapturedStdout();
  // A failed shader gives back an invalid Id and its slot, whereas a failed pass keeps a valid Id
  // in state Failed.
  EXPECT_FALSE(id.IsValid());
  EXPECT_NE(out.find("Compile Vertex shader failed."), std::string::npos);
  EXPECT_NE(out.find("undeclared"), std::string::npos) << out;  // the compiler's info log
  EXPECT_EQ(gfx->QueryFreeSlots(GfxResourceType::Shader), freeBefore);
  // The driver reports the compile error through debug output as well.
  EXPECT_GE(glDebugRecord().errors, 1);
  // These errors were provoked on purpose and must not reach the check in discardGfx.
  glDebugRecord() = GLDebugRecord();

  // Both stages compile, but they do not link (the varying's types differ).
  ShaderSetup unlinked;
  unlinked.Locator = Locator("unlinked");
  unlinked.SetProgramFromSources(ShaderLang::GLSL330,
                                 "#version 330\nout vec2 mismatched;\n"
                                 "void main() { mismatched = vec2(0.0); gl_Position = vec4(0.0); }\n",
                                 "#version 330\nin vec3 mismatched;\nout vec4 c;\n"
                                 "void main() { c = vec4(mismatched, 1.0); }\n");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(gfx->CreateResource(unlinked).IsValid());
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Failed to link program 'unlinked'"), std::string::npos) << out;
  EXPECT_NE(out.find("mismatched"), std::string::npos) << out;  // the linker's info log
  EXPECT_EQ(gfx->QueryFreeSlots(GfxResourceType::Shader), freeBefore);
  // Reset without a check on the count, so the test does not depend on whether the driver also
  // reports link errors through debug output.
  glDebugRecord() = GLDebugRecord();
  // A failed create must not leave its locator behind, or a later create under that name would
  // find a dead Id.
  EXPECT_FALSE(gfx->LookupResource(Locator("unlinked")).IsValid());

  // A pipeline over no valid shader fails.
  const Id pip = gfx->CreateResource(PipelineSetup::FromShader(id));
  EXPECT_EQ(gfx->QueryResourceInfo(pip).State, ResourceState::Failed);
}

TEST_F(GfxOffscreen, IncompleteFramebufferMakesThePassFailed) {
  // A depth texture cannot be a colour attachment.
  const Id depthTex = gfx->CreateResource(TextureSetup::Empty2D(4, 4, 1, PixelFormat::D16, Usage::Static));
  ASSERT_EQ(gfx->QueryResourceInfo(depthTex).State, ResourceState::Valid);
  // Only the first failing pass is captured, so the text checked below belongs to the depth
  // texture.
  testing::internal::CaptureStdout();
  const Id p = pass(depthTex);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("glRenderPassFactory: framebuffer completeness check failed with "
                     "'GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT'"),
            std::string::npos)
      << out;
  // The Id stays valid so that callers can query it; the failure shows in the state alone.
  EXPECT_TRUE(p.IsValid());
  EXPECT_EQ(gfx->QueryResourceInfo(p).State, ResourceState::Failed);
  EXPECT_EQ(gfx->QueryPassSetup(p).ColorAttachments[0].Texture, Id());  // never resolves
  // A pass without a valid colour attachment fails as well.
  EXPECT_EQ(gfx->QueryResourceInfo(pass(Id())).State, ResourceState::Failed);
}

TEST_F(GfxOffscreen, UnsupportedFormatAndShortDataFail) {
  testing::internal::CaptureStdout();
  TextureSetup etc = TextureSetup::FromPixelData2D(4, 4, 1, PixelFormat::ETC2_RGB8);
  etc.Locator = Locator("etc-tex");
  const Id t = gfx->CreateResource(etc);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("glTextureFactory: unsupported texture format for resource 'etc-tex'"), std::string::npos);
  EXPECT_EQ(gfx->QueryResourceInfo(t).State, ResourceState::Failed);
  // Pixel data shorter than the image is refused instead of read past its end.
  const uint8 fewBytes[8] = {};
  // A 4 x 4 RGBA8 image needs 64 bytes, and only 8 are passed.
  const Id shortTex = gfx->CreateResource(TextureSetup::FromPixelData2D(4, 4, 1, PixelFormat::RGBA8), fewBytes, 8);
  EXPECT_EQ(gfx->QueryResourceInfo(shortTex).State, ResourceState::Failed);
  MeshSetup m = MeshSetup::FromData();
  m.Layout = kColorLayout;
  m.NumVertices = 3;
  // Three vertices of 12 bytes need 36 bytes, and again only 8 are passed.
  const Id shortMesh = gfx->CreateResource(m, fewBytes, 8);
  EXPECT_EQ(gfx->QueryResourceInfo(shortMesh).State, ResourceState::Failed);
}

TEST_F(GfxOffscreen, FullScreenQuadFlipAndSingleMipFilter) {
  const Id shd = textureShader();
  // Two rows: v = 0 red (first row of the data), v = 1 blue. The sampler asks
  // for mipmapping on a single-level texture: it samples as plain linear.
  const uint8 rows[8] = {255, 0, 0, 255, 0, 0, 255, 255};
  TextureSetup ts = TextureSetup::FromPixelData2D(1, 2, 1, PixelFormat::RGBA8);
  // In GL a mipmapping filter needs every level up to the texture's maximum level; a texture that
  // lacks them is incomplete and samples as black. The red and blue checks below would catch that.
  ts.Sampler.MinFilter = TextureFilterMode::LinearMipmapLinear;
  ts.Sampler.MagFilter = TextureFilterMode::Nearest;
  ts.Sampler.WrapU = TextureWrapMode::ClampToEdge;
  // Clamping keeps the top and bottom edges from mixing with the opposite row, as repeat wrapping
  // could under linear filtering.
  ts.Sampler.WrapV = TextureWrapMode::ClampToEdge;
  ts.ImageData.Sizes[0][0] = 8;
  const Id tex = gfx->CreateResource(ts, rows, 8);
  const Id p = pass(renderTarget(4, 4));
  for (bool flip : {false, true}) {
    const Id quad = gfx->CreateResource(MeshSetup::FullScreenQuad(flip));
    // The layout of the unflipped quad serves both runs, since flipping alters the texture
    // coordinates and not the vertex format.
    const Id pip = gfx->CreateResource(PipelineSetup::FromLayoutAndShader(MeshSetup::FullScreenQuad().Layout, shd));
    gfx->BeginPass(p, PassAction::Clear(PassColor(0, 0, 0, 1)));
    drawTextured(pip, quad, tex);
    gfx->EndPass();
    const std::vector<uint8> px = read(p, 4, 4);
    // GL row 3 is the top edge (y = +1).
    EXPECT_EQ(rgba(px, 4, 1, 3), flip ? kRed : kBlue) << "flip " << flip;
    // Unflipped, the bottom of the target has v near 0 and shows the first data row, red; flipping
    // swaps the two ends.
    EXPECT_EQ(rgba(px, 4, 1, 0), flip ? kBlue : kRed) << "flip " << flip;
  }
}

TEST_F(GfxOffscreen, WrappedNativeTextureIsNeverDeleted) {
  GLuint name = 0;
  ::glGenTextures(1, &name);
  ::glBindTexture(GL_TEXTURE_2D, name);
  ::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // The raw GL calls above changed the texture binding behind the module's back, so its cached
  // idea of the GL state has to be dropped before it is used again.
  gfx->ResetStateCache();
  const ResourceLabel label = gfx->PushResourceLabel();
  const Id tex = gfx->CreateResource(
      TextureSetup::FromNativeTexture(2, 2, 1, TextureType::Texture2D, PixelFormat::RGBA8, Usage::Dynamic, name));
  gfx->PopResourceLabel();
  ASSERT_EQ(gfx->QueryResourceInfo(tex).State, ResourceState::Valid);
  EXPECT_EQ(gfx->QueryResourceNativeInfo(tex).Texture, name);
  // The label holds just the wrapper, so nothing else is destroyed here.
  gfx->DestroyResources(label);
  frame();
  EXPECT_EQ(gfx->QueryResourceInfo(tex).State, ResourceState::InvalidState);
  // The wrapper is gone but the GL texture is not: ownership stays with whoever generated the
  // name, which is why the test deletes it itself.
  EXPECT_EQ(::glIsTexture(name), GL_TRUE);
  ::glDeleteTextures(1, &name);
}

TEST_F(GfxOffscreen, DisplayHandlersAndDiscardReport) {
  int events = 0;
  const Gfx::EventHandlerId h0 = gfx->Subscribe([&](const GfxEvent&) { events++; });
  // Adds 10 where the other handler adds 1, so an unexpected total would tell which of them had
  // run.
  const Gfx::EventHandlerId h1 = gfx->Subscribe([&](const GfxEvent&) { events += 10; });
  EXPECT_EQ(h1, h0 + 1);
  gfx->Unsubscribe(h0);
  gfx->Unsubscribe(12345);  // never handed out: nothing happens
  EXPECT_EQ(gfx->Subscribe([](const GfxEvent&) {}), h1 + 1);  // ids are not reused
  // Events would be delivered as frames pass; h1 is still subscribed here and captures a local
  // variable, which lives until the test ends.
  frame();
  frame();
  EXPECT_EQ(events, 0);  // an offscreen display keeps its size
  testing::internal::CaptureStdout();
  // Discarded here rather than in discardGfx so that its output can be captured. TearDown then
  // calls Discard a second time on the same module.
  gfx->Discard();
  const std::string out = testing::internal::GetCapturedStdout();
  // The start and end markers follow each other directly, which means that no GL message was
  // collected.
  EXPECT_NE(out.find("==== start dump gl message ===\n==== end dump gl message finish ===\n"), std::string::npos)
      << out;
}

TEST(GfxOffscreenThread, AnEngineInstanceRendersOnItsOwnThread) {
  uint32 pixel = 0;
  // Starts at -1 so that an early return from the thread is noticed: errors then stays -1 and
  // pixel stays 0, and both checks after the join fail.
  int errors = -1;
  std::thread renderThread([&] {
    AppContext ctx;
    ctx.core()->Setup();
    Gfx* gfx = ctx.gfx();
    gfx->SetAppContext(&ctx);
    GfxSetup setup = GfxSetup::OffscreenSetup(nullptr);
    setup.SampleCount = 4;  // a multisample-capable pooled surface
    gfx->Setup(setup);
    if (!gfx->IsValid()) return;
    // Setup, callback, drawing and discard all run on this thread, because a GL context is current
    // on one thread at a time.
    glDebugRecord() = GLDebugRecord();
    installGLDebugCallback();
    const Id tex = gfx->CreateResource(TextureSetup::RenderTarget2D(4, 4));
    const Id p = gfx->CreateResource(PassSetup::From(tex));
    gfx->BeginPass(p, PassAction::Clear(PassColor(0, 0, 1, 1)));
    gfx->EndPass();
    uint8 px[4 * 4 * 4] = {};
    gfx->ReadPixels(0, 0, 4, 4, PixelFormat::RGBA8, px, p);
    // Pixel (1,1) of a target 4 wide starts at byte (1 * 4 + 1) * 4 = 20, and it is packed like
    // the colour constants.
    pixel = (uint32(px[20]) << 24) | (uint32(px[21]) << 16) | (uint32(px[22]) << 8) | px[23];
    gfx->CommitFrame();
    gfx->Discard();
    ctx.core()->Discard();
    // Read after both discards, so errors raised during the teardown are included.
    errors = glDebugRecord().errors;
  });
  // The join has to come before the checks: it ends the thread's writes to pixel and errors and
  // keeps the captured locals alive long enough.
  renderThread.join();
  EXPECT_EQ(pixel, kBlue);
  EXPECT_EQ(errors, 0) << glDebugRecord().text;
}

TEST_F(GfxOffscreen, BeginPassClearsEverythingWhateverThePipelineMasked) {
  const Id shd = colorShader();
  PipelineSetup ps = PipelineSetup::FromLayoutAndShader(kColorLayout, shd);
  // GL clears obey the scissor test and the write masks. This pipeline sets all of them against a
  // clear, so a BeginPass that did not reset them would leave old contents behind.
  ps.RasterizerState.ScissorTestEnabled = 1;
  ps.BlendState.ColorWriteMask = 0;
  ps.DepthStencilState.DepthWriteEnabled = 0;
  ps.DepthStencilState.StencilWriteMask = 0;
  const Id pip = gfx->CreateResource(ps);
  const Id mesh = triangleMesh();
  const Id p = pass(renderTarget(8, 8));
  gfx->BeginPass(p, PassAction::Clear(PassColor(0, 0, 0, 1)));
  // Leaves a scissor of a single pixel active; if it held for the next pass, the clear would turn
  // just one pixel green.
  gfx->ApplyScissorRect(0, 0, 1, 1);
  drawColor(pip, mesh);  // writes nothing: colour writes are masked
  gfx->EndPass();
  EXPECT_EQ(rgba(read(p, 8, 8), 8, 1, 1), kBlack);
  gfx->BeginPass(p, PassAction::Clear(PassColor(0, 1, 0, 1)));
  gfx->EndPass();
  const std::vector<uint8> px = read(p, 8, 8);
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 8; x++) ASSERT_EQ(rgba(px, 8, x, y), kGreen) << x << "," << y;
  }
  GLboolean mask[4] = {};
  ::glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  // No pipeline has been applied since the second BeginPass, so the values queried here are the
  // ones that BeginPass itself has set.
  EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
  EXPECT_FALSE(::glIsEnabled(GL_SCISSOR_TEST));
  GLboolean depthMask = GL_FALSE;
  ::glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  EXPECT_TRUE(depthMask);
}

TEST(GfxOffscreenPool, ExhaustedSurfacePoolLeavesTheModuleInvalid) {
  // The pool's single-sample surfaces, then one more instance than it holds.
  constexpr int kSingle = OffscreenSurfacePoolSize - OffscreenSurfacePoolMultisample;
  std::vector<std::unique_ptr<AppContext>> ctxs;
  // The bound is inclusive, so the loop makes kSingle + 1 instances and the last one finds the
  // pool empty. This needs earlier tests to have given their surfaces back.
  for (int i = 0; i <= kSingle; i++) {
    auto ctx = std::make_unique<AppContext>();
    ctx->core()->Setup();
    ctx->gfx()->SetAppContext(ctx.get());
    testing::internal::CaptureStdout();
    ctx->gfx()->Setup(GfxSetup::OffscreenSetup(nullptr));
    const std::string out = testing::internal::GetCapturedStdout();
    if (i < kSingle) {
      EXPECT_TRUE(ctx->gfx()->IsValid()) << i;
    } else {
      EXPECT_FALSE(ctx->gfx()->IsValid());
      EXPECT_NE(out.find("Offscreen surface resource insufficient!"), std::string::npos);
      EXPECT_NE(out.find("Gfx::Setup failed. DisplayManager is invalid."), std::string::npos);
    }
    // Holding on to every context keeps its surface taken; without this the pool would not run
    // out.
    ctxs.push_back(std::move(ctx));
  }
  for (auto& ctx : ctxs) {
    // Also called on the last instance, whose Setup failed, so Discard has to cope with a module
    // that was not valid.
    ctx->gfx()->Discard();
    ctx->core()->Discard();
  }
  // Released surfaces serve the next instance.
  AppContext again;
  again.core()->Setup();
  again.gfx()->SetAppContext(&again);
  again.gfx()->Setup(GfxSetup::OffscreenSetup(nullptr));
  EXPECT_TRUE(again.gfx()->IsValid());
  again.gfx()->Discard();
  again.core()->Discard();
}

// The same fixture with a texture pool of two slots, so that a test can fill it with a few
// creates. The inherited TearDown still discards the module and checks for GL errors.
class GfxOffscreenSmallPools : public GfxOffscreenTest {
 protected:
  void SetUp() override {
    GfxSetup s = GfxSetup::OffscreenSetup(nullptr);
    s.ResourcePoolSize[GfxResourceType::Texture] = 2;
    setupGfx(s);
  }
};

TEST_F(GfxOffscreenSmallPools, FullPoolRefusesTheNextResource) {
  const Id a = gfx->CreateResource(TextureSetup::Empty2D(2, 2, 1, PixelFormat::RGBA8, Usage::Static));
  const Id b = gfx->CreateResource(TextureSetup::Empty2D(2, 2, 1, PixelFormat::RGBA8, Usage::Static));
  EXPECT_TRUE(a.IsValid());
  EXPECT_TRUE(b.IsValid());
  testing::internal::CaptureStdout();
  const Id c = gfx->CreateResource(TextureSetup::Empty2D(2, 2, 1, PixelFormat::RGBA8, Usage::Static));
  const std::string out = testing::internal::GetCapturedStdout();
  // A full pool gives back an invalid Id, not a valid one in state Failed, as there is no slot to
  // hold the state.
  EXPECT_FALSE(c.IsValid());
  EXPECT_NE(out.find("pool full"), std::string::npos);
  EXPECT_EQ(gfx->QueryPoolInfo(GfxResourceType::Texture).NumUsedSlots, 2);
  // After a destroy the slot is available again.
  gfx->DestroyResources(ResourceLabels::Default);
  // Required before the next create: the destroyed textures release their slots when the frame is
  // committed.
  frame();
  EXPECT_TRUE(gfx->CreateResource(TextureSetup::Empty2D(2, 2, 1, PixelFormat::RGBA8, Usage::Static)).IsValid());
}

}  // namespace
}  // namespace orxoryol_gfx_test

namespace orxoryol_gfx_test {
namespace {

// A setup may declare 3-D (type 2) and external-image (type 4) textures: the
// types are kept, a 3-D sampler gets its unit in declaration order and reads
// its texture, and a declared sampler that the source lacks gets no unit and
// no error.
TEST_F(GfxOffscreen, SetupsAcceptThreeDimensionalAndExternalTextures) {
  ShaderSetup s(Locator("Volume3DProgram"));
  s.SetProgramFromSources(ShaderLang::GLSL330,
                          "#version 330\n"
                          "layout(location = 0) in vec4 position;\n"
                          "layout(location = 2) in vec2 texcoord0;\n"
                          "out vec2 uv;\n"
                          "void main() { gl_Position = vec4(position.xyz, 1.0); uv = texcoord0; }\n",
                          "#version 330\n"
                          "uniform sampler3D volume;\n"
                          "in vec2 uv;\n"
                          "out vec4 fragColor;\n"
                          "void main() { fragColor = texture(volume, vec3(uv, 0.75)); }\n");
  s.SetInputLayout(MeshSetup::FullScreenQuad().Layout);
  // Declared at slot 0 although the fragment source has no such sampler, so volume has to be
  // matched by name and not by its place in the list.
  s.AddTexture("externalFrame", TextureType::TextureExternal, ShaderStage::FragmentShader, 0);
  s.AddTexture("volume", TextureType::Texture3D, ShaderStage::FragmentShader, 1);
  EXPECT_EQ(int(s.TexType(0)), 4);
  EXPECT_EQ(int(s.TexType(1)), 2);
  const Id shd = gfx->CreateResource(s);
  ASSERT_TRUE(shd.IsValid());
  // Two slices of 1 x 1: red below, green above; nearest filtering.
  const uint8 texels[8] = {255, 0, 0, 255, 0, 255, 0, 255};
  TextureSetup ts = TextureSetup::FromPixelData3D(1, 1, 2, 1, PixelFormat::RGBA8);
  // The size covers both slices: 1 x 1 x 2 texels of 4 bytes each.
  ts.ImageData.Sizes[0][0] = 8;
  const Id volume = gfx->CreateResource(ts, texels, 8);
  ASSERT_TRUE(volume.IsValid());
  const Id quad = gfx->CreateResource(MeshSetup::FullScreenQuad());
  const Id pip = gfx->CreateResource(PipelineSetup::FromLayoutAndShader(MeshSetup::FullScreenQuad().Layout, shd));
  const Id p = pass(renderTarget(4, 4));
  gfx->BeginPass(p, PassAction::Clear(PassColor(0, 0, 0, 1)));
  DrawState ds;
  ds.Pipeline = pip;
  ds.Mesh[0] = quad;
  ds.FSTexture[0] = volume;  // slot 0: the external sampler, not in the source
  // The slot must equal the 1 declared for volume above.
  ds.FSTexture[1] = volume;
  gfx->ApplyDrawState(ds);
  gfx->Draw(0);
  gfx->EndPass();
  // The shader samples at depth 0.75, and 0.75 * 2 = 1.5 is the centre of the second slice, which
  // is green.
  EXPECT_EQ(rgba(read(p, 4, 4), 4, 1, 1), kGreen);
}

// Float targets read back as 32-bit floats.
TEST_F(GfxOffscreen, FloatTargetsReadBackFloats) {
  const Id tex = gfx->CreateResource(TextureSetup::RenderTarget2D(2, 2, PixelFormat::RGBA32F));
  const Id p = pass(tex);
  // A value above 1, a negative one and a very small one: an 8-bit normalised format could hold
  // none of them, so a conversion on the way would show.
  gfx->BeginPass(p, PassAction::Clear(PassColor(1.5f, -0.25f, 1e-7f, 1.0f)));
  gfx->EndPass();
  float px[16] = {};
  gfx->ReadPixels(0, 0, 2, 2, PixelFormat::RGBA32F, px, p);
  // Four floats per pixel, so index 12 starts the last pixel, (1,1), of the 2 x 2 target.
  EXPECT_FLOAT_EQ(px[12], 1.5f);
  EXPECT_FLOAT_EQ(px[13], -0.25f);
  EXPECT_FLOAT_EQ(px[14], 1e-7f);
  EXPECT_FLOAT_EQ(px[15], 1.0f);
}

}  // namespace
}  // namespace orxoryol_gfx_test
