/*
 * Keeps a copy of the GL state it has set and sends only differences, so a frame of similar draws
 * costs few GL calls. beginPass chooses the framebuffer and clears it, applyDrawState makes a
 * pipeline and its meshes current, and draw uses what those left behind. A null curPipeline is the
 * signal that a draw can't go ahead: applyDrawState and applyTextures set it when input is
 * missing, and the later calls then return quietly. The update methods step through rings of GL
 * objects, with the frame index telling them when an object is updated twice in one frame.
 */
#include "Gfx/private/gl/glRenderer.h"

#include <cmath>

#include "Core/Assertion.h"
#include "Core/Log.h"
#include "Gfx/private/gl/glCaps.h"
#include "Gfx/private/gl/glTypes.h"
#include "Gfx/private/gl/gl_impl.h"
#include "Gfx/private/qt/qtDisplayMgr.h"

namespace Oryol {
namespace _priv {

// Needs a current GL context and must be paired with discard, as the assert rejects a second
// setup. The state methods run here so that the cache and GL start out from the same values.
void glRenderer::setup(const GfxSetup& setup, const gfxPointers& ptrs) {
  o_assert(!valid);
  valid = true;
  pointers = ptrs;
  gfxSetup = setup;
  curFrameIndex = 0;
  // Core profile GL has no usable default vertex array, so one is created and stays bound. It must
  // be bound before invalidateMeshState, because the index buffer binding and the attribute arrays
  // are stored in it.
  gl::glGenVertexArrays(1, &glVAO);
  gl::glBindVertexArray(glVAO);
  ::glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
  setupDepthStencilState();
  setupBlendState();
  setupRasterizerState();
  invalidateMeshState();
}

void glRenderer::discard() {
  o_assert(valid);
  // Runs while the vertex array still exists, since it disables attribute arrays that belong to
  // it.
  invalidateMeshState();
  gl::glUseProgram(0);
  invalidateShaderState();
  invalidateTextureState();
  curRenderPass = nullptr;
  curPipeline = nullptr;
  curPrimaryMesh = nullptr;
  if (glVAO) gl::glDeleteVertexArrays(1, &glVAO);
  glVAO = 0;
  pointers = gfxPointers();
  valid = false;
}

// Puts GL and the cache back to the starting values after other code has used the context. Without
// this a cached value could match a request while GL holds something else, and the needed call
// would be skipped.
void glRenderer::resetStateCache() {
  o_assert(valid);
  setupDepthStencilState();
  setupBlendState();
  setupRasterizerState();
  invalidateMeshState();
  gl::glUseProgram(0);
  program = 0;
  invalidateTextureState();
}

// The fresh struct and the GL calls must describe the same values, because applyDepthStencilState
// sends only differences from the struct. A changed default in DepthStencilState needs a matching
// change here.
void glRenderer::setupDepthStencilState() {
  depthStencilState = DepthStencilState();
  ::glEnable(GL_DEPTH_TEST);
  ::glDepthFunc(GL_ALWAYS);
  ::glDepthMask(GL_FALSE);
  ::glDisable(GL_STENCIL_TEST);
  ::glStencilFunc(GL_ALWAYS, 0, 0xFFFFFFFF);
  ::glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  ::glStencilMask(0xFFFFFFFF);
}

// ONE and ZERO with ADD write the source colour unchanged. The blend colour is kept apart from
// BlendState, so it gets its own cached value and call.
void glRenderer::setupBlendState() {
  blendState = BlendState();
  ::glDisable(GL_BLEND);
  gl::glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
  gl::glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  ::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  blendColor = PassColor(1.0f, 1.0f, 1.0f, 1.0f);
  gl::glBlendColor(1.0f, 1.0f, 1.0f, 1.0f);
}

// Front-face winding and polygon offset have no counterpart in applyRasterizerState, so the values
// set here stay in force for later pipelines.
void glRenderer::setupRasterizerState() {
  rasterizerState = RasterizerState();
  ::glDisable(GL_CULL_FACE);
  ::glFrontFace(GL_CW);
  ::glCullFace(GL_BACK);
  ::glDisable(GL_POLYGON_OFFSET_FILL);
  ::glDisable(GL_SCISSOR_TEST);
  ::glEnable(GL_DITHER);
  ::glEnable(GL_MULTISAMPLE);
}

// Most answers come from what glCaps detected. The origin answers are fixed, because GL counts
// framebuffer rows from the bottom, and a feature without a case counts as unsupported.
bool glRenderer::queryFeature(GfxFeature::Code feature) const {
  switch (feature) {
    case GfxFeature::TextureCompressionDXT: return glCaps::HasFeature(glCaps::TextureCompressionDXT);
    case GfxFeature::TextureCompressionPVRTC: return glCaps::HasFeature(glCaps::TextureCompressionPVRTC);
    case GfxFeature::TextureCompressionATC: return glCaps::HasFeature(glCaps::TextureCompressionATC);
    case GfxFeature::TextureCompressionETC2: return glCaps::HasFeature(glCaps::TextureCompressionETC2);
    case GfxFeature::TextureFloat: return glCaps::HasFeature(glCaps::TextureFloat);
    case GfxFeature::TextureHalfFloat: return glCaps::HasFeature(glCaps::TextureHalfFloat);
    case GfxFeature::Instancing: return glCaps::HasFeature(glCaps::InstancedArrays);
    case GfxFeature::OriginBottomLeft: return true;
    case GfxFeature::OriginTopLeft: return false;
    case GfxFeature::MSAARenderTargets: return glCaps::HasFeature(glCaps::MSAARenderTargets);
    case GfxFeature::PackedVertexFormat_10_2: return glCaps::HasFeature(glCaps::Capability10);
    case GfxFeature::MultipleRenderTargets: return glCaps::HasFeature(glCaps::MultipleRenderTargets);
    case GfxFeature::Texture3D: return glCaps::HasFeature(glCaps::Texture3D);
    case GfxFeature::TextureArray: return glCaps::HasFeature(glCaps::TextureArray);
    case GfxFeature::NativeTexture: return true;
    default: return false;
  }
}

int32 glRenderer::queryCapability(int32 number) const {
  if (number == 0) return glCaps::IntLimit(glCaps::MaxTextureSize);
  o_error("capabilityNumber :%d has no implementation\n", number);
}

// Advancing the index lets each ring be updated again without a warning. The pass, pipeline and
// mesh are dropped, so the next frame must apply its draw state anew, but the GL state cache
// carries over.
void glRenderer::commitFrame() {
  o_assert(valid);
  curFrameIndex++;
  rpValid = false;
  curRenderPass = nullptr;
  curPipeline = nullptr;
  curPrimaryMesh = nullptr;
}

void glRenderer::bindDefaultFramebuffer() { pointers.displayMgr->glBindDefaultFramebuffer(); }

// A null pass means the default framebuffer. The order matters: bind the target, open up the
// viewport and write masks, then clear.
void glRenderer::beginPass(renderPass* pass, const PassAction* action) {
  o_assert(valid);
  o_assert(action);
  if (pass) {
    // Attachment 0 is mandatory, because the size, formats and sample count of the whole pass are
    // read from it.
    const texture* tex0 = pass->colorTextures[0];
    o_assert(tex0);
    const glTextureAttrs& a = tex0->textureAttrs;
    rpAttrs = DisplayInfo::FromTextureAttrs(a.width, a.height, a.colorFormat, a.depthFormat, a.sampleCount);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, pass->glFramebuffer);
    GLenum drawBuffers[GfxConfig::MaxNumPassAttachments];
    int32 n = 0;
    // Counting stops at the first empty slot, so attachments must be filled from 0 without gaps.
    // With slots 0 and 1 set, n ends at 2 and shader outputs 0 and 1 go to the attachments of the
    // same number.
    while (n < GfxConfig::MaxNumPassAttachments && pass->colorTextures[n]) {
      drawBuffers[n] = GL_COLOR_ATTACHMENT0 + n;
      n++;
    }
    gl::glDrawBuffers(n, drawBuffers);
  } else {
    rpAttrs = pointers.displayMgr->GetDisplayAttrs();
    bindDefaultFramebuffer();
  }
  curRenderPass = pass;
  rpValid = true;

  const int32 w = rpAttrs.FramebufferWidth;
  const int32 h = rpAttrs.FramebufferHeight;
  // Each pass starts with a viewport over the whole target, whatever the last pass left.
  if (viewPortX != 0 || viewPortY != 0 || viewPortWidth != w || viewPortHeight != h) {
    viewPortX = 0;
    viewPortY = 0;
    viewPortWidth = w;
    viewPortHeight = h;
    ::glViewport(0, 0, w, h);
  }
  // GL clears obey the scissor test and the colour, depth and stencil write masks, so a pipeline
  // from an earlier pass could limit the clear below. The cached fields change together with GL to
  // keep later comparisons truthful.
  if (rasterizerState.ScissorTestEnabled) {
    rasterizerState.ScissorTestEnabled = 0;
    ::glDisable(GL_SCISSOR_TEST);
  }
  if (blendState.ColorWriteMask != PixelChannel::RGBA) {
    blendState.ColorWriteMask = PixelChannel::RGBA;
    ::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }
  if (!depthStencilState.DepthWriteEnabled) {
    depthStencilState.DepthWriteEnabled = 1;
    ::glDepthMask(GL_TRUE);
  }
  if (depthStencilState.StencilWriteMask != 0xFF) {
    depthStencilState.StencilWriteMask = 0xFF;
    ::glStencilMask(0xFF);
  }

  if (pass) {
    // The clear flags are consecutive bits, so attachment 2 is tested with ClearC0 shifted left by
    // 2. The index passed to GL is a draw buffer number, which equals the attachment number thanks
    // to the table set above. Attachments without a flag keep their contents.
    for (int32 i = 0; i < GfxConfig::MaxNumPassAttachments; i++) {
      if (pass->colorTextures[i] && (action->Flags & (PassAction::ClearC0 << i))) {
        gl::glClearBufferfv(GL_COLOR, i, action->Color[i].data());
      }
    }
    if (pass->depthStencilTexture && (action->Flags & PassAction::ClearDS)) {
      // Clears depth and stencil in one call; GL requires draw buffer 0 for this form.
      gl::glClearBufferfi(GL_DEPTH_STENCIL, 0, action->Depth, action->Stencil);
    }
  } else {
    GLbitfield mask = 0;
    if (action->Flags & PassAction::ClearC0) {
      const PassColor& c = action->Color[0];
      ::glClearColor(c.r, c.g, c.b, c.a);
      mask |= GL_COLOR_BUFFER_BIT;
    }
    if (action->Flags & PassAction::ClearDS) {
      ::glClearDepth(action->Depth);
      ::glClearStencil(action->Stencil);
      mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    }
    if (mask) ::glClear(mask);
  }
}

// For a multisampled pass this copies each colour attachment into its own single-sample resolve
// framebuffer, which readPixels and blit later read from. Depth and stencil are not resolved.
void glRenderer::endPass() {
  o_assert(valid);
  renderPass* pass = curRenderPass;
  if (pass && pass->colorTextures[0] && pass->colorTextures[0]->glMSAARenderbuffer) {
    gl::glBindFramebuffer(GL_READ_FRAMEBUFFER, pass->glFramebuffer);
    const int32 w = pass->colorTextures[0]->textureAttrs.width;
    const int32 h = pass->colorTextures[0]->textureAttrs.height;
    for (int32 i = 0; i < GfxConfig::MaxNumPassAttachments && pass->colorTextures[i]; i++) {
      gl::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, pass->glMSAAResolveFramebuffers[i]);
      ::glReadBuffer(GL_COLOR_ATTACHMENT0 + i);
      // Each resolve framebuffer holds its texture at attachment 0, so only the read side moves on
      // with i.
      const GLenum drawBuf = GL_COLOR_ATTACHMENT0;
      gl::glDrawBuffers(1, &drawBuf);
      // Source and destination rectangles are the same because GL can't scale while it resolves
      // samples.
      gl::glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
  }
  bindDefaultFramebuffer();
  curRenderPass = nullptr;
  rpValid = false;
}

// Needs the target height that beginPass stored in rpAttrs. For a top-left origin on a target 600
// high, y 10 with height 100 becomes 600 - 10 - 100 = 490, the lower edge counted from the bottom.
void glRenderer::applyViewPort(int32 x, int32 y, int32 width, int32 height, bool originTopLeft) {
  if (originTopLeft) y = rpAttrs.FramebufferHeight - y - height;
  if (x == viewPortX && y == viewPortY && width == viewPortWidth && height == viewPortHeight) return;
  viewPortX = x;
  viewPortY = y;
  viewPortWidth = width;
  viewPortHeight = height;
  ::glViewport(x, y, width, height);
}

// Flips y as applyViewPort does. The rectangle is set even while the scissor test is off; the
// pipeline's rasterizer state decides whether it takes effect.
void glRenderer::applyScissorRect(int32 x, int32 y, int32 width, int32 height, bool originTopLeft) {
  if (originTopLeft) y = rpAttrs.FramebufferHeight - y - height;
  if (x == scissorX && y == scissorY && width == scissorWidth && height == scissorHeight) return;
  scissorX = x;
  scissorY = y;
  scissorWidth = width;
  scissorHeight = height;
  ::glScissor(x, y, width, height);
}

void glRenderer::applyDepthStencilState(const DepthStencilState& dss) {
  // A reference to the cached struct, not a copy, so the assignment at the end must stay after the
  // last comparison. The blend and rasterizer versions work the same way.
  const DepthStencilState& cur = depthStencilState;
  if (dss == cur) return;
  if (dss.Hash != cur.Hash) {
    if (dss.DepthCmpFunc != cur.DepthCmpFunc) {
      ::glDepthFunc(glTypes::CompareFuncs[dss.DepthCmpFunc]);
      stateCalls++;
    }
    if (dss.DepthWriteEnabled != cur.DepthWriteEnabled) {
      ::glDepthMask(dss.DepthWriteEnabled ? GL_TRUE : GL_FALSE);
      stateCalls++;
    }
    if (dss.StencilEnabled != cur.StencilEnabled) {
      if (dss.StencilEnabled) ::glEnable(GL_STENCIL_TEST);
      else ::glDisable(GL_STENCIL_TEST);
      stateCalls++;
    }
  }
  const GLenum faces[2] = {GL_FRONT, GL_BACK};
  for (int32 f = 0; f < 2; f++) {
    const StencilState& ns = f == 0 ? dss.StencilFront : dss.StencilBack;
    const StencilState& cs = f == 0 ? cur.StencilFront : cur.StencilBack;
    // Reference value and masks are shared by both faces, so a change to one of them touches front
    // and back. A new StencilRef alone gives two glStencilFuncSeparate calls and raises stateCalls
    // by 2.
    const bool maskRefChanged = dss.StencilReadMask != cur.StencilReadMask || dss.StencilRef != cur.StencilRef ||
                                dss.StencilWriteMask != cur.StencilWriteMask;
    if (ns == cs && !maskRefChanged) continue;
    if (ns.CmpFunc != cs.CmpFunc || dss.StencilReadMask != cur.StencilReadMask || dss.StencilRef != cur.StencilRef) {
      gl::glStencilFuncSeparate(faces[f], glTypes::CompareFuncs[ns.CmpFunc], dss.StencilRef, dss.StencilReadMask);
      stateCalls++;
    }
    if (ns.FailOp != cs.FailOp || ns.DepthFailOp != cs.DepthFailOp || ns.PassOp != cs.PassOp) {
      gl::glStencilOpSeparate(faces[f], glTypes::StencilOps[ns.FailOp], glTypes::StencilOps[ns.DepthFailOp],
                              glTypes::StencilOps[ns.PassOp]);
      stateCalls++;
    }
    if (dss.StencilWriteMask != cur.StencilWriteMask) {
      gl::glStencilMaskSeparate(faces[f], dss.StencilWriteMask);
      stateCalls++;
    }
  }
  depthStencilState = dss;
}

void glRenderer::applyBlendState(const BlendState& bs) {
  const BlendState& cur = blendState;
  if (bs == cur) return;
  if (bs.BlendEnabled != cur.BlendEnabled) {
    if (bs.BlendEnabled) ::glEnable(GL_BLEND);
    else ::glDisable(GL_BLEND);
    stateCalls++;
  }
  // GL takes the four factors in a single call, so one changed factor sends them all. The same
  // holds for the two blend operations below.
  if (bs.SrcFactorRGB != cur.SrcFactorRGB || bs.DstFactorRGB != cur.DstFactorRGB ||
      bs.SrcFactorAlpha != cur.SrcFactorAlpha || bs.DstFactorAlpha != cur.DstFactorAlpha) {
    gl::glBlendFuncSeparate(glTypes::BlendFactors[bs.SrcFactorRGB], glTypes::BlendFactors[bs.DstFactorRGB],
                            glTypes::BlendFactors[bs.SrcFactorAlpha], glTypes::BlendFactors[bs.DstFactorAlpha]);
    stateCalls++;
  }
  if (bs.OpRGB != cur.OpRGB || bs.OpAlpha != cur.OpAlpha) {
    gl::glBlendEquationSeparate(glTypes::BlendOps[bs.OpRGB], glTypes::BlendOps[bs.OpAlpha]);
    stateCalls++;
  }
  if (bs.ColorWriteMask != cur.ColorWriteMask) {
    ::glColorMask((bs.ColorWriteMask & PixelChannel::Red) != 0, (bs.ColorWriteMask & PixelChannel::Green) != 0,
                  (bs.ColorWriteMask & PixelChannel::Blue) != 0, (bs.ColorWriteMask & PixelChannel::Alpha) != 0);
    stateCalls++;
  }
  blendState = bs;
}

void glRenderer::applyBlendColor(const PassColor& c) {
  // A NaN compares unequal, so it always counts as a change.
  if (c.r == blendColor.r && c.g == blendColor.g && c.b == blendColor.b && c.a == blendColor.a) return;
  blendColor = c;
  gl::glBlendColor(c.r, c.g, c.b, c.a);
  stateCalls++;
}

void glRenderer::applyRasterizerState(const RasterizerState& rs) {
  const RasterizerState& cur = rasterizerState;
  if (rs == cur) return;
  if (rs.CullFaceEnabled != cur.CullFaceEnabled) {
    if (rs.CullFaceEnabled) ::glEnable(GL_CULL_FACE);
    else ::glDisable(GL_CULL_FACE);
    stateCalls++;
  }
  if (rs.CullFace != cur.CullFace) {
    ::glCullFace(glTypes::Faces[rs.CullFace]);
    stateCalls++;
  }
  if (rs.ScissorTestEnabled != cur.ScissorTestEnabled) {
    if (rs.ScissorTestEnabled) ::glEnable(GL_SCISSOR_TEST);
    else ::glDisable(GL_SCISSOR_TEST);
    stateCalls++;
  }
  if (rs.DitherEnabled != cur.DitherEnabled) {
    if (rs.DitherEnabled) ::glEnable(GL_DITHER);
    else ::glDisable(GL_DITHER);
    stateCalls++;
  }
  // GL knows only on and off here. Going from 2 to 4 samples enables an already enabled state,
  // which has no effect but still counts as a call.
  if (rs.SampleCount != cur.SampleCount) {
    if (rs.SampleCount > 1) ::glEnable(GL_MULTISAMPLE);
    else ::glDisable(GL_MULTISAMPLE);
    stateCalls++;
  }
  rasterizerState = rs;
}

// Checks its input before any GL call. When something is missing it clears curPipeline, so the
// following applyTextures, applyUniformBlock and draw calls do nothing until a complete draw state
// arrives.
void glRenderer::applyDrawState(pipeline* pip, mesh** meshes, int32 numMeshes) {
  o_assert(valid);
  bool complete = pip != nullptr;
  for (int32 i = 0; complete && i < numMeshes; i++) complete = meshes[i] != nullptr;
  if (complete && numMeshes < 1) complete = false;
  for (int32 a = 0; complete && a < VertexAttr::NumVertexAttrs; a++) {
    // An enabled attribute must point at a mesh that was passed in. With one mesh, a meshIndex of
    // 1 makes the state incomplete.
    if (pip->glAttrs[a].enabled && pip->glAttrs[a].meshIndex >= numMeshes) complete = false;
  }
  if (!complete) {
    curPipeline = nullptr;
    return;
  }
  curPipeline = pip;
  const PipelineSetup& ps = pip->Setup;
  applyDepthStencilState(ps.DepthStencilState);
  applyBlendState(ps.BlendState);
  applyBlendColor(ps.BlendColor);
  applyRasterizerState(ps.RasterizerState);
  useProgram(pip->shd->glProgram);

  // The first mesh alone supplies the index buffer, the index type and the primitive groups;
  // further meshes contribute only vertex data.
  curPrimaryMesh = meshes[0];
  bindIndexBuffer(meshes[0]->buffers[mesh::ib].active());
  for (int32 a = 0; a < VertexAttr::NumVertexAttrs; a++) {
    const glVertexAttr& attr = pip->glAttrs[a];
    glVertexAttr& cur = glAttrs[a];
    // This is the ring's current buffer. After updateVertices moves a ring of several buffers on,
    // the name differs from the cached one and the pointer is set again, even if the layout is
    // unchanged.
    const uint32 vb = meshes[attr.meshIndex]->buffers[mesh::vb].active();
    if (vb == glAttrVBs[a] && attr == cur) continue;
    if (attr.enabled) {
      glAttrVBs[a] = vb;
      // The bind must come first, as glVertexAttribPointer records whichever buffer is bound to
      // GL_ARRAY_BUFFER at that moment.
      bindVertexBuffer(vb);
      gl::glVertexAttribPointer(attr.index, attr.size, attr.type, attr.normalized, attr.stride,
                                reinterpret_cast<const void*>(static_cast<intptr_t>(attr.offset)));
      stateCalls++;
      if (!cur.enabled) {
        gl::glEnableVertexAttribArray(attr.index);
        stateCalls++;
      }
    } else if (cur.enabled) {
      gl::glDisableVertexAttribArray(attr.index);
      stateCalls++;
    }
    if (attr.divisor != cur.divisor) {
      gl::glVertexAttribDivisor(attr.index, attr.divisor);
      stateCalls++;
    }
    cur = attr;
  }
}

// Needs a successful applyDrawState, whose shader maps slots to texture units.
void glRenderer::applyTextures(ShaderStage::Code stage, texture** textures, int32 numTextures) {
  if (!curPipeline) return;
  for (int32 j = 0; j < numTextures; j++) {
    // One null texture drops the pipeline, so the draw is skipped rather than made with a stale
    // texture. This is checked for the whole array before the first bind.
    if (!textures[j]) {
      curPipeline = nullptr;
      return;
    }
  }
  const int32 maxSlots =
      stage == ShaderStage::VertexShader ? GfxConfig::MaxNumVSTextureSlots : GfxConfig::MaxNumFSTextureSlots;
  for (int32 j = 0; j < numTextures && j < maxSlots; j++) {
    const int32 unit = curPipeline->shd->textureUnit(stage, j);
    // The shader has no texture unit for this slot, so there is nothing to bind.
    if (unit == -1) continue;
    bindTexture(unit, textures[j]->glTarget, textures[j]->activeGLTexture());
  }
}

void glRenderer::applyUniformBlock(ShaderStage::Code stage, int32 slot, uint32 /*layoutHash*/, const void* data,
                                   int32 byteSize) {
  if (!curPipeline) return;
  if (slot < 0 || slot >= GfxConfig::MaxNumUniformSlotsPerStage) return;
  const int32 loc = curPipeline->shd->uniformBlockLocation(stage, slot);
  if (loc == -1) return;
  // Uploads the block as an array of vec4, so 64 bytes become 4 elements and a remainder below 16
  // bytes is not sent. GL writes to the program in use, which is why applyDrawState has to come
  // before.
  gl::glUniform4fv(loc, byteSize / 16, static_cast<const GLfloat*>(data));
}

void glRenderer::draw(int32 primGroupIndex, int32 numInstances) {
  if (!curPipeline || !curPrimaryMesh) return;
  // An index outside the mesh's groups draws nothing.
  if (primGroupIndex < 0 || primGroupIndex >= curPrimaryMesh->numPrimGroups) return;
  const PrimitiveGroup& g = curPrimaryMesh->primGroups[primGroupIndex];
  draw(g.BaseElement, g.NumElements, numInstances);
}

void glRenderer::draw(int32 baseElement, int32 numElements, int32 numInstances) {
  if (!curPipeline || !curPrimaryMesh) return;
  const GLenum prim = curPipeline->glPrimType;
  const IndexType::Code it = curPrimaryMesh->indexBufferAttrs.type;
  if (it != IndexType::None) {
    const GLenum glIt = glTypes::asGLIndexType(it);
    // With a bound index buffer GL reads this pointer as a byte offset: element 6 with two-byte
    // indices gives 12. Widening before the multiplication keeps large offsets from overflowing 32
    // bits.
    const void* offset =
        reinterpret_cast<const void*>(static_cast<intptr_t>(baseElement) * IndexType::ByteSize(it));
    if (numInstances == 1) ::glDrawElements(prim, numElements, glIt, offset);
    else gl::glDrawElementsInstanced(prim, numElements, glIt, offset, numInstances);
  } else {
    if (numInstances == 1) ::glDrawArrays(prim, baseElement, numElements);
    else gl::glDrawArraysInstanced(prim, baseElement, numElements, numInstances);
  }
}

// The data must fit the buffer's allocated size. Attribute pointers still refer to the previous
// buffer of the ring, so call applyDrawState again before drawing from the new data.
void glRenderer::updateVertices(mesh* msh, const void* data, int32 numBytes) {
  o_assert(msh);
  glObjectRing& ring = msh->buffers[mesh::vb];
  if (ring.updateFrameIndex == curFrameIndex) Log::Warn("Update buffer data more than once per buffer and frame!\n");
  ring.updateFrameIndex = curFrameIndex;
  // Moves on to the next buffer so that GL needn't wait for draws still reading the last one. With
  // two slots the index goes 0, 1, 0; with one it stays at 0 and the same buffer is rewritten.
  ring.activeSlot = static_cast<uint8>((ring.activeSlot + 1) % ring.numSlots);
  bindVertexBuffer(ring.active());
  gl::glBufferSubData(GL_ARRAY_BUFFER, 0, numBytes, data);
}

// Works like updateVertices, but the bind also replaces the index buffer that draws read, so apply
// the draw state again before the next draw.
void glRenderer::updateIndices(mesh* msh, const void* data, int32 numBytes) {
  o_assert(msh);
  glObjectRing& ring = msh->buffers[mesh::ib];
  if (ring.updateFrameIndex == curFrameIndex) Log::Warn("Update buffer data more than once per buffer and frame!\n");
  ring.updateFrameIndex = curFrameIndex;
  ring.activeSlot = static_cast<uint8>((ring.activeSlot + 1) % ring.numSlots);
  bindIndexBuffer(ring.active());
  gl::glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, numBytes, data);
}

void glRenderer::updateTexture(texture* tex, const void* data, const ImageDataLayout& layout) {
  o_assert(tex);
  const glTextureAttrs& a = tex->textureAttrs;
  // Other texture types are left untouched, without a message.
  if (a.type != TextureType::Texture2D && a.type != TextureType::Texture3D) return;
  glObjectRing& ring = tex->ring;
  if (ring.updateFrameIndex == curFrameIndex) Log::Warn("Update texture data more than once per texture and frame!\n");
  ring.updateFrameIndex = curFrameIndex;
  ring.activeSlot = static_cast<uint8>((ring.activeSlot + 1) % ring.numSlots);
  bindTexture(0, tex->glTarget, ring.active());
  const GLenum fmt = glTypes::asGLTexImageTransferFormat(a.colorFormat);
  const GLenum type = glTypes::asGLTexImageType(a.colorFormat);
  // Rows in the source data are tightly packed. With GL's default alignment of 4, a row of 3
  // one-byte pixels would be read as 4 bytes and the image would shear. The earlier value is
  // restored at the end.
  GLint prevUnpack = 4;
  ::glGetIntegerv(GL_UNPACK_ALIGNMENT, &prevUnpack);
  ::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int32 m = 0; m < layout.NumMipMaps && m < a.numMipMaps; m++) {
    // Shifting binds tighter than the comparison, so this halves the size m times and stops at 1.
    // A 256 by 1 texture at level 3 gives 32 by 1.
    const int32 w = a.width >> m > 0 ? a.width >> m : 1;
    const int32 h = a.height >> m > 0 ? a.height >> m : 1;
    const uint8* bytes = static_cast<const uint8*>(data) + layout.Offsets[0][m];
    if (a.type == TextureType::Texture2D) {
      ::glTexSubImage2D(tex->glTarget, m, 0, 0, w, h, fmt, type, bytes);
    } else {
      const int32 d = a.depth >> m > 0 ? a.depth >> m : 1;
      gl::glTexSubImage3D(tex->glTarget, m, 0, 0, 0, w, h, d, fmt, type, bytes);
    }
  }
  ::glPixelStorei(GL_UNPACK_ALIGNMENT, prevUnpack);
}

void glRenderer::readPixels(int32 x, int32 y, int32 width, int32 height, PixelFormat::Code format, void* dst,
                            renderPass* pass, int32 attachmentIndex) {
  o_assert_msg(attachmentIndex >= 0 && attachmentIndex < GfxConfig::MaxNumPassAttachments,
               "readPixels: attachment index out of range");
  // Returns with dst unwritten when the pass lacks the attachment.
  if (pass && !pass->colorTextures[attachmentIndex]) {
    Log::Warn("Gfx::ReadPixels(): the pass has no colour attachment %d\n", attachmentIndex);
    return;
  }
  GLint prevFb = 0;
  ::glGetIntegerv(GL_FRAMEBUFFER_BINDING, &prevFb);
  if (!pass) {
    pointers.displayMgr->glBindDefaultReadFramebuffer();
  } else if (pass->colorTextures[0] && pass->colorTextures[0]->glMSAARenderbuffer) {
    // glReadPixels can't read multisampled framebuffers, so this reads the resolved copy, which is
    // as recent as the last endPass.
    gl::glBindFramebuffer(GL_FRAMEBUFFER, pass->glMSAAResolveFramebuffers[attachmentIndex]);
    ::glReadBuffer(GL_COLOR_ATTACHMENT0);
  } else {
    gl::glBindFramebuffer(GL_FRAMEBUFFER, pass->glFramebuffer);
    ::glReadBuffer(GL_COLOR_ATTACHMENT0 + attachmentIndex);
  }
  // Rows are written without padding, so dst needs room for exactly width times height pixels.
  GLint prevPack = 4;
  ::glGetIntegerv(GL_PACK_ALIGNMENT, &prevPack);
  ::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Float formats read 32-bit float channels, every other format 8-bit ones.
  const bool floats = format == PixelFormat::RGBA32F || format == PixelFormat::R32F;
  ::glReadPixels(x, y, width, height, glTypes::asGLTexImageTransferFormat(format), floats ? GL_FLOAT : GL_UNSIGNED_BYTE,
                 dst);
  ::glPixelStorei(GL_PACK_ALIGNMENT, prevPack);
  // Binds both the read and the draw target again, so a pass in progress can carry on.
  gl::glBindFramebuffer(GL_FRAMEBUFFER, prevFb);
}

// Copies colour only, from attachment 0 of the source. At least one side must be a pass, and null
// stands for the default framebuffer.
void glRenderer::blit(int32 srcX0, int32 srcY0, int32 srcX1, int32 srcY1, int32 dstX0, int32 dstY0, int32 dstX1,
                      int32 dstY1, renderPass* srcPass, renderPass* dstPass) {
  o_assert(srcPass != nullptr || dstPass != nullptr);
  GLint prevFb = 0;
  ::glGetIntegerv(GL_FRAMEBUFFER_BINDING, &prevFb);
  // Comes before the source is bound, so that the read binding chosen below is the one in force at
  // the copy.
  if (!dstPass) bindDefaultFramebuffer();
  if (srcPass) {
    const bool msaa = srcPass->colorTextures[0] && srcPass->colorTextures[0]->glMSAARenderbuffer;
    gl::glBindFramebuffer(GL_READ_FRAMEBUFFER, msaa ? srcPass->glMSAAResolveFramebuffers[0] : srcPass->glFramebuffer);
    ::glReadBuffer(GL_COLOR_ATTACHMENT0);
  } else {
    pointers.displayMgr->glBindDefaultReadFramebuffer();
  }
  if (dstPass) gl::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dstPass->glFramebuffer);
  gl::glBlitFramebuffer(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gl::glBindFramebuffer(GL_FRAMEBUFFER, prevFb);
}

// Unbinds the buffers and disables the arrays that the cache lists as enabled, so the next
// applyDrawState sets its attributes from scratch.
void glRenderer::invalidateMeshState() {
  gl::glBindBuffer(GL_ARRAY_BUFFER, 0);
  gl::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  vertexBuffer = 0;
  indexBuffer = 0;
  for (int32 a = 0; a < VertexAttr::NumVertexAttrs; a++) {
    if (glAttrs[a].enabled) gl::glDisableVertexAttribArray(glAttrs[a].index);
    glAttrs[a] = glVertexAttr();
    glAttrVBs[a] = 0;
  }
}

void glRenderer::invalidateShaderState() {
  gl::glUseProgram(0);
  program = 0;
}

void glRenderer::invalidateTextureState() {
  // Zero never equals a real texture name, so the next bind on each unit reaches GL. GL's own
  // bindings are left as they are.
  for (auto& t : samplers2D) t = 0;
}

void glRenderer::useProgram(uint32 prog) {
  if (prog == program) return;
  program = prog;
  gl::glUseProgram(prog);
  stateCalls++;
}

void glRenderer::bindVertexBuffer(uint32 vb) {
  if (vb == vertexBuffer) return;
  vertexBuffer = vb;
  gl::glBindBuffer(GL_ARRAY_BUFFER, vb);
  stateCalls++;
}

// The index binding is part of the vertex array object. The cache can hold a single value because
// the renderer keeps to one such object.
void glRenderer::bindIndexBuffer(uint32 ib) {
  if (ib == indexBuffer) return;
  indexBuffer = ib;
  gl::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib);
  stateCalls++;
}

void glRenderer::bindTexture(int32 unit, uint32 target, uint32 tex) {
  o_assert((unit >= 0) && (unit < GfxConfig::MaxNumTextureUnits));
  if (samplers2D[unit] == tex) return;
  samplers2D[unit] = tex;
  gl::glActiveTexture(GL_TEXTURE0 + unit);
  ::glBindTexture(target, tex);
  stateCalls++;
}

}  // namespace _priv
}  // namespace Oryol
