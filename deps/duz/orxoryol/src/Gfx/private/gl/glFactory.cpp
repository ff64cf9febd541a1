/*
 * Creates and destroys the OpenGL objects behind textures, meshes, shaders, pipelines and render
 * passes. An init method reads the Setup of the resource it is given, writes GL names and derived
 * attributes back into that resource and returns Valid or Failed; the matching destroy method
 * releases and clears it. The factory's own setup must come first, because the methods reach the
 * renderer and the pools through the pointers it stores. Creation binds GL objects directly, so
 * the renderer is told to invalidate what it remembers. Shaders must exist before their pipelines,
 * and textures before their render passes.
 */
#include "Gfx/private/gl/glFactory.h"

#include <vector>

#include "Core/Assertion.h"
#include "Core/Log.h"
#include "Gfx/private/gfxResourceContainer.h"
#include "Gfx/private/gl/glCaps.h"
#include "Gfx/private/gl/glRenderer.h"
#include "Gfx/private/gl/glTypes.h"
#include "Gfx/private/gl/gl_impl.h"

namespace Oryol {
namespace _priv {

namespace {

// A resource without a location gives an empty string, so the log calls can print the result as it
// is.
const char* locatorName(const Locator& loc) { return loc.HasValidLocation() ? loc.Location().CStr() : ""; }

// Bytes per pixel of an upload (the two-channel formats included).
int64 uploadPixelSize(PixelFormat::Code fmt) {
  // These two are answered before ByteSize is asked: two channels of 8 bits make 2 bytes, two of
  // 16 bits make 4.
  if (fmt == PixelFormat::RG8) return 2;
  if (fmt == PixelFormat::RG16) return 4;
  return PixelFormat::ByteSize(fmt);
}

// Drops the between-levels half of a minification filter and keeps the within-level half:
// GL_LINEAR_MIPMAP_NEAREST becomes GL_LINEAR. A filter that uses no mipmaps comes back unchanged,
// so applying this twice does no harm.
uint32 nonMipFilter(uint32 f) {
  switch (f) {
    case GL_NEAREST_MIPMAP_NEAREST:
    case GL_NEAREST_MIPMAP_LINEAR: return GL_NEAREST;
    case GL_LINEAR_MIPMAP_NEAREST:
    case GL_LINEAR_MIPMAP_LINEAR: return GL_LINEAR;
    default: return f;
  }
}

// Attaches a texture's image at a colour attachment point of the bound framebuffer.
void attachFramebufferTexture(const texture* tex, int32 attachIndex, const PassSetup::Attachment& att) {
  const GLenum point = GL_COLOR_ATTACHMENT0 + attachIndex;
  const GLuint name = tex->activeGLTexture();
  // Slice means the face for a cube map and the layer in the default branch, which serves 3D and
  // array textures. 2D and rectangle textures ignore it.
  switch (tex->textureAttrs.type) {
    case TextureType::Texture2D:
      gl::glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, name, att.MipLevel);
      break;
    case TextureType::TextureCube:
      gl::glFramebufferTexture2D(GL_FRAMEBUFFER, point, glTypes::asGLCubeFaceTarget(att.Slice), name, att.MipLevel);
      break;
    case TextureType::TextureRectangle:
      gl::glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_RECTANGLE, name, att.MipLevel);
      break;
    default:
      gl::glFramebufferTextureLayer(GL_FRAMEBUFFER, point, name, att.MipLevel, att.Slice);
      break;
  }
}

}  // namespace

void glFactory::setup(const gfxPointers& ptrs) {
  // Setup and discard must alternate; a second setup without a discard between them trips this
  // assertion.
  o_assert(!valid);
  pointers = ptrs;
  valid = true;
}

void glFactory::discard() {
  o_assert(valid);
  pointers = gfxPointers();
  valid = false;
}

bool glFactory::checkFramebufferCompleteness() {
  // The check applies to whatever is bound to GL_FRAMEBUFFER, so the caller binds the framebuffer
  // it means beforehand. A status not listed below is logged as "unknown".
  const GLenum status = gl::glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status == GL_FRAMEBUFFER_COMPLETE) return true;
  const char* reason = "unknown";
  switch (status) {
    case GL_FRAMEBUFFER_UNDEFINED: reason = "GL_FRAMEBUFFER_UNDEFINED"; break;
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: reason = "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT"; break;
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: reason = "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT"; break;
    case GL_FRAMEBUFFER_UNSUPPORTED: reason = "GL_FRAMEBUFFER_UNSUPPORTED"; break;
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: reason = "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE"; break;
    default: break;
  }
  Log::Warn("glRenderPassFactory: framebuffer completeness check failed with '%s'\n", reason);
  return false;
}

// Textures

ResourceState::Code glFactory::initTexture(texture& tex, const void* data, int32 size) {
  // The checks that can fail come before the first GL object is created and before pixel-store
  // state is touched, so a Failed return leaves nothing to undo.
  const TextureSetup& setup = tex.Setup;
  if (!glCaps::HasTextureFormat(setup.ColorFormat)) {
    Log::Warn("glTextureFactory: unsupported texture format for resource '%s'\n", locatorName(setup.Locator));
    return ResourceState::Failed;
  }
  if (setup.Type == TextureType::Texture3D && !glCaps::HasFeature(glCaps::Texture3D)) {
    Log::Warn("glTextureFactory: 3D textures not supported\n");
    return ResourceState::Failed;
  }
  if (setup.Type == TextureType::TextureArray && !glCaps::HasFeature(glCaps::TextureArray)) {
    Log::Warn("glTextureFactory: array textures not supported\n");
    return ResourceState::Failed;
  }
  const bool compressed = PixelFormat::IsCompressedFormat(setup.ColorFormat);
  // Pixel data must lie inside the blob it came with.
  if (data && !setup.ShouldSetupFromNativeTexture()) {
    const ImageDataLayout& img = setup.ImageData;
    // A cube map has one row of offsets for each of its six faces. Other types use row 0 alone,
    // with the slices or layers of a level stored in one piece.
    const int32 numFaces = setup.Type == TextureType::TextureCube ? 6 : 1;
    for (int32 f = 0; f < numFaces; f++) {
      for (int32 m = 0; m < img.NumMipMaps && m < setup.NumMipMaps && m < GfxConfig::MaxNumTextureMipMaps; m++) {
        int64 need = img.Sizes[f][m];
        // For an uncompressed level GL reads as many bytes as the dimensions call for, whatever
        // Sizes says, so the need is computed. A compressed upload hands Sizes to GL, so there
        // that value is the one to check.
        if (!compressed) {
          // Each level halves the size, but not below 1. An RG8 image of 5 by 3 needs 5 * 3 * 1 *
          // 2 = 30 bytes at level 0; level 1 is 2 by 1 and needs 4.
          const int64 w = setup.Width >> m > 0 ? setup.Width >> m : 1;
          const int64 h = setup.Height >> m > 0 ? setup.Height >> m : 1;
          int64 d = 1;
          // The depth of a 3D texture shrinks with the level, while an array keeps its number of
          // layers at each level.
          if (setup.Type == TextureType::Texture3D) d = setup.Depth >> m > 0 ? setup.Depth >> m : 1;
          if (setup.Type == TextureType::TextureArray) d = setup.Depth;
          need = w * h * d * uploadPixelSize(setup.ColorFormat);
        }
        // The sum is taken in 64 bits so that a large offset cannot wrap round. An offset of 100
        // with a need of 30 passes for a size of 130 and fails for 129.
        if (img.Offsets[f][m] < 0 || need < 0 || int64(img.Offsets[f][m]) + need > size) {
          Log::Warn("glTextureFactory: pixel data of resource '%s' lies outside the %d bytes given\n",
                    locatorName(setup.Locator), size);
          return ResourceState::Failed;
        }
      }
    }
  }

  // The size check above assumes rows without padding. With GL's default alignment of 4, a row of
  // five RG8 pixels (10 bytes) would be read as 12, past the checked range. The former alignment
  // is put back before returning.
  GLint prevUnpack = 4;
  ::glGetIntegerv(GL_UNPACK_ALIGNMENT, &prevUnpack);
  ::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

  // A streamed texture gets two GL textures, any other usage one; createBuffers follows the same
  // rule for buffers.
  tex.ring.numSlots = (setup.TextureUsage == Usage::Stream) ? 2 : 1;
  const GLenum target = glTypes::asGLTextureTarget(setup.Type);
  const GLenum internalFormat = glTypes::asGLTexImageFormat(setup.ColorFormat);

  if (setup.ShouldSetupFromNativeTexture()) {
    // Handles made elsewhere are adopted, with no parameters set and no pixels uploaded. The flag
    // makes destroyTexture leave them alone, so deleting them stays with their maker.
    tex.nativeHandles = true;
    tex.ring.glNames[0] = static_cast<uint32>(setup.NativeHandle[0]);
    tex.ring.glNames[1] = static_cast<uint32>(setup.NativeHandle[1]);
  } else {
    GLenum minFilter = glTypes::asGLTexFilterMode(static_cast<TextureFilterMode::Code>(setup.Sampler.MinFilter));
    const GLenum magFilter = glTypes::asGLTexFilterMode(static_cast<TextureFilterMode::Code>(setup.Sampler.MagFilter));
    const int32 numFaces = setup.Type == TextureType::TextureCube ? 6 : 1;
    for (int32 k = 0; k < tex.ring.numSlots; k++) {
      // The direct bind below changes texture unit 0 without going through the renderer, so its
      // remembered bindings must be dropped.
      pointers.renderer->invalidateTextureState();
      GLuint name = 0;
      ::glGenTextures(1, &name);
      tex.ring.glNames[k] = name;
      gl::glActiveTexture(GL_TEXTURE0);
      ::glBindTexture(target, name);
      // By default GL expects a long mipmap chain, and a texture with one level under a mipmap
      // filter would count as incomplete. Hence both the level limit and the filter change. In the
      // second round of a streamed texture the filter is already reduced and stays as it is.
      if (setup.NumMipMaps == 1) {
        ::glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
        minFilter = nonMipFilter(minFilter);
      }
      ::glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
      ::glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magFilter);
      // Cube maps clamp to the edge whatever the sampler asks for, which keeps lookups near a face
      // border from wrapping to its opposite side. External textures keep GL's own wrap modes.
      if (setup.Type == TextureType::TextureCube) {
        ::glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        ::glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      } else if (setup.Type != TextureType::TextureExternal) {
        ::glTexParameteri(target, GL_TEXTURE_WRAP_S,
                          glTypes::asGLTexWrapMode(static_cast<TextureWrapMode::Code>(setup.Sampler.WrapU)));
        ::glTexParameteri(target, GL_TEXTURE_WRAP_T,
                          glTypes::asGLTexWrapMode(static_cast<TextureWrapMode::Code>(setup.Sampler.WrapV)));
        if (setup.Type == TextureType::Texture3D) {
          ::glTexParameteri(target, GL_TEXTURE_WRAP_R,
                            glTypes::asGLTexWrapMode(static_cast<TextureWrapMode::Code>(setup.Sampler.WrapW)));
        }
      }
      // External and rectangle textures get a name and sampler parameters here, but no image
      // storage.
      if (setup.Type == TextureType::TextureExternal || setup.Type == TextureType::TextureRectangle) continue;
      for (int32 face = 0; face < numFaces; face++) {
        for (int32 m = 0; m < setup.NumMipMaps; m++) {
          // Null tells glTexImage2D and glTexImage3D to allocate the level with undefined content.
          // That is how a texture without data, or a level beyond those in the image data, gets
          // its storage.
          const void* bytes = nullptr;
          int32 bytesSize = 0;
          if (data && m < setup.ImageData.NumMipMaps) {
            bytes = static_cast<const uint8*>(data) + setup.ImageData.Offsets[face][m];
            bytesSize = setup.ImageData.Sizes[face][m];
          }
          const int32 w = setup.Width >> m > 0 ? setup.Width >> m : 1;
          const int32 h = setup.Height >> m > 0 ? setup.Height >> m : 1;
          const GLenum faceTarget =
              setup.Type == TextureType::TextureCube ? glTypes::asGLCubeFaceTarget(face) : target;
          if (setup.Type == TextureType::Texture2D || setup.Type == TextureType::TextureCube) {
            // A compressed level is specified only when there are bytes for it; the uncompressed
            // branch also allocates without them.
            if (compressed) {
              if (bytes) gl::glCompressedTexImage2D(faceTarget, m, internalFormat, w, h, 0, bytesSize, bytes);
            } else {
              ::glTexImage2D(faceTarget, m, internalFormat, w, h, 0,
                             glTypes::asGLTexImageTransferFormat(setup.ColorFormat),
                             glTypes::asGLTexImageType(setup.ColorFormat), bytes);
            }
          } else {
            const int32 d = setup.Type == TextureType::Texture3D ? (setup.Depth >> m > 0 ? setup.Depth >> m : 1)
                                                                 : setup.Depth;
            if (compressed) {
              if (bytes) gl::glCompressedTexImage3D(target, m, internalFormat, w, h, d, 0, bytesSize, bytes);
            } else {
              gl::glTexImage3D(target, m, internalFormat, w, h, d, 0,
                               glTypes::asGLTexImageTransferFormat(setup.ColorFormat),
                               glTypes::asGLTexImageType(setup.ColorFormat), bytes);
            }
          }
        }
      }
    }
  }

  if (setup.IsRenderTarget) {
    // With multisampling, drawing goes to a separate colour renderbuffer, and the texture created
    // above becomes the target that initRenderPass attaches to a resolve framebuffer.
    const bool msaa = setup.SampleCount > 1 && glCaps::HasFeature(glCaps::MSAARenderTargets);
    if (msaa) {
      gl::glGenRenderbuffers(1, &tex.glMSAARenderbuffer);
      gl::glBindRenderbuffer(GL_RENDERBUFFER, tex.glMSAARenderbuffer);
      gl::glRenderbufferStorageMultisample(GL_RENDERBUFFER, setup.SampleCount, internalFormat, setup.Width,
                                           setup.Height);
    }
    if (setup.HasDepth()) {
      gl::glGenRenderbuffers(1, &tex.glDepthRenderbuffer);
      gl::glBindRenderbuffer(GL_RENDERBUFFER, tex.glDepthRenderbuffer);
      const GLenum depthFormat = glTypes::asGLRenderbufferFormat(setup.DepthFormat);
      // Depth must have the same sample count as colour, otherwise a framebuffer that combines
      // them is incomplete.
      if (msaa) {
        gl::glRenderbufferStorageMultisample(GL_RENDERBUFFER, setup.SampleCount, depthFormat, setup.Width,
                                             setup.Height);
      } else {
        gl::glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, setup.Width, setup.Height);
      }
    }
    gl::glBindRenderbuffer(GL_RENDERBUFFER, 0);
  }

  // Render pass creation reads the texture type and the depth format from this copy, not from
  // Setup.
  glTextureAttrs& a = tex.textureAttrs;
  a.locator = setup.Locator;
  a.type = setup.Type;
  a.colorFormat = setup.ColorFormat;
  a.depthFormat = setup.DepthFormat;
  a.sampleCount = setup.SampleCount;
  a.usage = setup.TextureUsage;
  a.width = setup.Width;
  a.height = setup.Height;
  a.depth = setup.Depth;
  a.numMipMaps = setup.NumMipMaps;
  a.isRenderTarget = setup.IsRenderTarget;
  a.hasDepthBuffer = setup.HasDepth();
  tex.glTarget = target;
  pointers.renderer->invalidateTextureState();
  ::glPixelStorei(GL_UNPACK_ALIGNMENT, prevUnpack);
  return ResourceState::Valid;
}

void glFactory::destroyTexture(texture& tex) {
  // GL may hand out a deleted name again. A binding still remembered under the old name would then
  // seem to match the new texture, so the renderer forgets its bindings first.
  pointers.renderer->invalidateTextureState();
  if (!tex.nativeHandles) {
    // Both slots are visited whatever numSlots says; a name of 0 marks a slot that was not used.
    for (uint32& name : tex.ring.glNames) {
      if (name) ::glDeleteTextures(1, &name);
    }
  }
  if (tex.glMSAARenderbuffer) gl::glDeleteRenderbuffers(1, &tex.glMSAARenderbuffer);
  if (tex.glDepthRenderbuffer) gl::glDeleteRenderbuffers(1, &tex.glDepthRenderbuffer);
  tex.Clear();
}

// Meshes

void glFactory::createBuffers(mesh& msh, int32 bufferIndex, uint32 target, int32 size, const void* data) {
  glObjectRing& ring = msh.buffers[bufferIndex];
  // The usage comes from the mesh's attributes, so callers must fill these in before calling. For
  // a streamed mesh both buffers start with the same data; null data reserves the size without
  // filling it.
  const Usage::Code usage =
      bufferIndex == mesh::vb ? msh.vertexBufferAttrs.usage : msh.indexBufferAttrs.usage;
  ring.numSlots = (usage == Usage::Stream) ? 2 : 1;
  // An unset usage counts as static, and it has already been given a single slot above.
  const GLenum glUsage = glTypes::asGLBufferUsage(usage == Usage::InvalidUsage ? Usage::Static : usage);
  for (int32 k = 0; k < ring.numSlots; k++) {
    pointers.renderer->invalidateMeshState();
    gl::glGenBuffers(1, &ring.glNames[k]);
    gl::glBindBuffer(target, ring.glNames[k]);
    gl::glBufferData(target, size, data, glUsage);
    pointers.renderer->invalidateMeshState();
  }
}

void glFactory::setupFullScreenQuad(mesh& msh) {
  // The attributes must be set before the createBuffers calls below, which take the usage from
  // them.
  msh.vertexBufferAttrs.numVertices = 4;
  msh.vertexBufferAttrs.layout = msh.Setup.Layout;
  msh.vertexBufferAttrs.usage = Usage::Static;
  msh.indexBufferAttrs.numIndices = 6;
  msh.indexBufferAttrs.type = IndexType::Index16;
  msh.indexBufferAttrs.usage = Usage::Static;
  msh.numPrimGroups = 1;
  msh.primGroups[0] = PrimitiveGroup(0, 6);
  // V normally runs from 0 at the bottom to 1 at the top; FlipV swaps the two.
  const float32 top = msh.Setup.FlipV ? 0.0f : 1.0f;
  const float32 bottom = msh.Setup.FlipV ? 1.0f : 0.0f;
  // Each vertex is five floats, position x, y, z and then u, v, so the layout in Setup has to
  // describe 20 bytes in that order. The corners run top left, top right, bottom right, bottom
  // left.
  const float32 vertices[] = {
      -1.0f, +1.0f, 0.0f, 0.0f, top,     +1.0f, +1.0f, 0.0f, 1.0f, top,
      +1.0f, -1.0f, 0.0f, 1.0f, bottom,  -1.0f, -1.0f, 0.0f, 0.0f, bottom,
  };
  // The quad is two triangles that share the diagonal from vertex 0 to vertex 2. Both run
  // counter-clockwise, which is GL's default front side.
  const uint16 indices[] = {0, 2, 1, 0, 3, 2};
  createBuffers(msh, mesh::vb, GL_ARRAY_BUFFER, sizeof(vertices), vertices);
  createBuffers(msh, mesh::ib, GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices);
}

ResourceState::Code glFactory::initMesh(mesh& msh, const void* data, int32 size) {
  const MeshSetup& setup = msh.Setup;
  if (setup.ShouldSetupFullScreenQuad()) {
    setupFullScreenQuad(msh);
    return ResourceState::Valid;
  }
  const int32 vbSize = setup.Layout.GetByteSize() * setup.NumVertices;
  const int32 ibSize = IndexType::ByteSize(setup.IndicesType) * setup.NumIndices;
  // Data handed with the mesh must hold what the record says it holds.
  if (data) {
    // A part with no elements is not checked, since nothing is read for it. As an example, 100
    // vertices of 20 bytes at offset 0 and 50 16-bit indices at offset 2000 end at byte 2100, so a
    // size of 2099 fails on the indices.
    const bool vbOutside = setup.NumVertices > 0 &&
                           (setup.VertexDataOffset < 0 || int64(setup.VertexDataOffset) + vbSize > size);
    const bool ibOutside = setup.IndicesType != IndexType::None && setup.NumIndices > 0 &&
                           (setup.IndexDataOffset < 0 || int64(setup.IndexDataOffset) + ibSize > size);
    if (vbOutside || ibOutside) {
      Log::Warn("glMeshFactory: mesh data of resource '%s' does not fit the %d bytes given\n",
                locatorName(setup.Locator), size);
      return ResourceState::Failed;
    }
  }
  msh.vertexBufferAttrs.numVertices = setup.NumVertices;
  msh.vertexBufferAttrs.layout = setup.Layout;
  msh.vertexBufferAttrs.usage = setup.VertexUsage;
  msh.indexBufferAttrs.numIndices = setup.NumIndices;
  msh.indexBufferAttrs.type = setup.IndicesType;
  msh.indexBufferAttrs.usage = setup.IndexUsage;
  msh.numPrimGroups = setup.NumPrimitiveGroups();
  for (int32 i = 0; i < msh.numPrimGroups; i++) msh.primGroups[i] = setup.PrimGroups[i];
  if (setup.NumVertices > 0) {
    // Without data the pointer stays null instead of being moved by the offset, so the buffer is
    // reserved at full size with undefined content.
    const void* bytes = data ? static_cast<const uint8*>(data) + setup.VertexDataOffset : nullptr;
    createBuffers(msh, mesh::vb, GL_ARRAY_BUFFER, vbSize, bytes);
  }
  if (setup.IndicesType != IndexType::None) {
    const void* bytes = data ? static_cast<const uint8*>(data) + setup.IndexDataOffset : nullptr;
    createBuffers(msh, mesh::ib, GL_ELEMENT_ARRAY_BUFFER, ibSize, bytes);
  }
  return ResourceState::Valid;
}

void glFactory::destroyMesh(mesh& msh) {
  pointers.renderer->invalidateMeshState();
  // Covers the vertex and index rings with all their slots; a name of 0 means no buffer was
  // created there.
  for (glObjectRing& ring : msh.buffers) {
    for (uint32& name : ring.glNames) {
      if (name) gl::glDeleteBuffers(1, &name);
    }
  }
  msh.Clear();
}

// Shaders

uint32 glFactory::compileShader(ShaderStage::Code stage, const String& source) {
  const GLuint glShader = gl::glCreateShader(glTypes::asGLShaderType(stage));
  const GLchar* src = source.CStr();
  // With an explicit length GL does not look for a terminating zero in the source.
  const GLint len = source.Length();
  gl::glShaderSource(glShader, 1, &src, &len);
  gl::glCompileShader(glShader);
  GLint status = 0;
  gl::glGetShaderiv(glShader, GL_COMPILE_STATUS, &status);
  if (!status) {
    Log::Warn(stage == ShaderStage::VertexShader ? "Compile Vertex shader failed.\n"
                                                 : "Compile Fragment shader failed.\n");
    GLint logLen = 0;
    gl::glGetShaderiv(glShader, GL_INFO_LOG_LENGTH, &logLen);
    if (logLen > 0) {
      // One element more than the log length, all zero at first, keeps the text terminated for the
      // %s below.
      std::vector<GLchar> log(logLen + 1, 0);
      gl::glGetShaderInfoLog(glShader, logLen, nullptr, log.data());
      Log::Warn("%s\n", log.data());
    }
    // The failed object is deleted here, and the caller gets 0, which GL does not use as a shader
    // name, so it can serve as the failure mark.
    gl::glDeleteShader(glShader);
    return 0;
  }
  return glShader;
}

ResourceState::Code glFactory::initShader(shader& shd) {
  const ShaderSetup& setup = shd.Setup;
  pointers.renderer->invalidateShaderState();
  const GLuint vs = compileShader(ShaderStage::VertexShader, setup.VertexShaderSource(ShaderLang::GLSL330));
  if (!vs) return ResourceState::Failed;
  const GLuint fs = compileShader(ShaderStage::FragmentShader, setup.FragmentShaderSource(ShaderLang::GLSL330));
  if (!fs) {
    // The vertex shader has compiled by now and would otherwise stay behind without an owner.
    gl::glDeleteShader(vs);
    return ResourceState::Failed;
  }
  const GLuint prog = gl::glCreateProgram();
  gl::glAttachShader(prog, vs);
  gl::glAttachShader(prog, fs);
  // Bound locations take effect at the next link, so this loop must stay before glLinkProgram. The
  // location equals the attribute's code, and initPipeline relies on that when it uses the same
  // code as the attribute index.
  for (int32 a = 0; a < VertexAttr::NumVertexAttrs; a++) {
    const auto attr = static_cast<VertexAttr::Code>(a);
    if (setup.InputLayout().Contains(attr)) gl::glBindAttribLocation(prog, a, VertexAttr::ToString(attr));
  }
  gl::glLinkProgram(prog);
  // The linked program needs its shader objects no more: detached, they go
  // with their delete at once instead of living (source and compiled form)
  // as long as the program, which for the shader cache's programs is the
  // renderer's whole life.
  gl::glDetachShader(prog, vs);
  gl::glDetachShader(prog, fs);
  gl::glDeleteShader(vs);
  gl::glDeleteShader(fs);
  GLint linked = 0;
  gl::glGetProgramiv(prog, GL_LINK_STATUS, &linked);
  if (!linked) {
    Log::Warn("Failed to link program '%s'\n", locatorName(setup.Locator));
    GLint logLen = 0;
    gl::glGetProgramiv(prog, GL_INFO_LOG_LENGTH, &logLen);
    if (logLen > 0) {
      std::vector<GLchar> log(logLen + 1, 0);
      gl::glGetProgramInfoLog(prog, logLen, nullptr, log.data());
      Log::Warn("%s\n", log.data());
    }
    gl::glDeleteProgram(prog);
    return ResourceState::Failed;
  }
  shd.glProgram = prog;
  // glUniform1i below writes to the program in use, so the new program has to be made current
  // first.
  pointers.renderer->useProgram(prog);

  for (int32 i = 0; i < setup.NumUniformBlocks(); i++) {
    const GLint loc = gl::glGetUniformLocation(prog, setup.UniformBlockType(i).CStr());
    // The linker may remove a uniform the shader does not use, which also gives -1. That is worth
    // a warning but does not fail the shader.
    if (loc == -1) {
      Log::Warn("Uniform '%s' not found on shader, will be ignored!\n", setup.UniformBlockType(i).CStr());
      continue;
    }
    const int32 stage = setup.UniformBlockBindStage(i);
    const int32 slot = setup.UniformBlockBindSlot(i);
    if (slot >= 0 && slot < GfxConfig::MaxNumUniformSlotsPerStage) {
      // The table is flat, one run of slots after another for each stage: the index is the stage
      // times the slots per stage, plus the slot. The range check keeps a slot from landing in
      // another stage's run.
      shd.uniformBlockLocations[stage * GfxConfig::MaxNumUniformSlotsPerStage + slot] = loc;
    }
  }
  // Texture units are handed out in order across both stages, and a texture that is skipped takes
  // none. If the second of three is not found in the program, the first gets unit 0 and the third
  // unit 1.
  int32 unit = 0;
  for (int32 i = 0; i < setup.NumTextures(); i++) {
    const GLint loc = gl::glGetUniformLocation(prog, setup.TexName(i).CStr());
    if (loc == -1) continue;
    const ShaderStage::Code stage = setup.TexBindStage(i);
    const int32 slot = setup.TexBindSlot(i);
    const int32 maxSlots =
        stage == ShaderStage::VertexShader ? GfxConfig::MaxNumVSTextureSlots : GfxConfig::MaxNumFSTextureSlots;
    if (slot < 0 || slot >= maxSlots || unit >= GfxConfig::MaxNumTextureUnits) continue;
    // Vertex-stage slots come first in this table, and fragment-stage slots start at
    // MaxNumVSTextureSlots.
    shd.textureUnits[(stage == ShaderStage::VertexShader ? 0 : GfxConfig::MaxNumVSTextureSlots) + slot] = unit;
    gl::glUniform1i(loc, unit);
    unit++;
  }
  pointers.renderer->invalidateShaderState();
  return ResourceState::Valid;
}

void glFactory::destroyShader(shader& shd) {
  pointers.renderer->invalidateShaderState();
  if (shd.glProgram) gl::glDeleteProgram(shd.glProgram);
  shd.Clear();
}

// Pipelines

ResourceState::Code glFactory::initPipeline(pipeline& pip) {
  const PipelineSetup& setup = pip.Setup;
  // The shader must already be in the pool; if it is not found, the pipeline is left unwritten.
  // The pipeline stores a plain pointer to the pool's shader, not a copy.
  shader* shd = pointers.shaderPool->Lookup(setup.Shader);
  if (!shd) return ResourceState::Failed;
  pip.shd = shd;
  // Resetting each attribute first means that those no layout supplies hold defaults, not values
  // from an earlier use.
  for (int32 a = 0; a < VertexAttr::NumVertexAttrs; a++) {
    pip.glAttrs[a] = glVertexAttr();
    pip.glAttrs[a].index = static_cast<uint8>(a);
  }
  const VertexLayout& input = shd->Setup.InputLayout();
  for (int32 i = 0; i < GfxConfig::MaxNumMeshSlots; i++) {
    const VertexLayout& layout = setup.Layouts[i];
    for (int32 c = 0; c < layout.GetNumComponents(); c++) {
      const VertexLayout::Component& comp = layout.ComponentAt(c);
      // Components the shader does not take as input are skipped. When two mesh slots supply the
      // same attribute, the later slot overwrites the earlier one.
      if (!comp.IsValid() || !input.Contains(comp.GetAttr())) continue;
      glVertexAttr& ga = pip.glAttrs[comp.Attr];
      const glTypes::vertexAttr va = glTypes::asGLVertexAttr(comp.GetFormat());
      ga.enabled = 1;
      ga.meshIndex = static_cast<uint8>(i);
      // A divisor of 0 moves the attribute on with each vertex. For instance data, a StepRate of 2
      // moves it on after every second instance.
      ga.divisor = layout.StepFunction == VertexStepFunction::PerInstance ? layout.StepRate : 0;
      ga.stride = layout.ByteSize;
      ga.offset = layout.OffsetOf(c);
      ga.size = static_cast<uint8>(va.count);
      ga.type = va.type;
      ga.normalized = va.normalized ? 1 : 0;
    }
  }
  pip.glPrimType = glTypes::asGLPrimitiveType(setup.PrimType);
  return ResourceState::Valid;
}

void glFactory::destroyPipeline(pipeline& pip) {
  // Pipeline creation makes no GL object, so there is none to delete here.
  pointers.renderer->invalidateMeshState();
  pip.Clear();
}

// Render passes

ResourceState::Code glFactory::initRenderPass(renderPass& rp) {
  const PassSetup& setup = rp.Setup;
  for (int32 i = 0; i < GfxConfig::MaxNumPassAttachments; i++) {
    rp.colorTextures[i] = pointers.texturePool->Lookup(setup.ColorAttachments[i].Texture);
  }
  rp.depthStencilTexture = pointers.texturePool->Lookup(setup.DepthStencilTexture);
  // The first colour attachment is required. The others and the depth texture may be null and are
  // then passed over.
  if (!rp.colorTextures[0]) return ResourceState::Failed;
  // The first attachment decides for the whole pass: if its texture has a multisample
  // renderbuffer, the renderbuffers are attached, otherwise the textures themselves.
  const bool msaa = rp.colorTextures[0]->glMSAARenderbuffer != 0;

  // The current binding is remembered and restored on success and failure alike, so creating a
  // pass does not redirect drawing.
  GLint prevFb = 0;
  ::glGetIntegerv(GL_FRAMEBUFFER_BINDING, &prevFb);
  gl::glGenFramebuffers(1, &rp.glFramebuffer);
  gl::glBindFramebuffer(GL_FRAMEBUFFER, rp.glFramebuffer);
  for (int32 i = 0; i < GfxConfig::MaxNumPassAttachments; i++) {
    const texture* tex = rp.colorTextures[i];
    if (!tex) continue;
    if (msaa) {
      gl::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_RENDERBUFFER,
                                    tex->glMSAARenderbuffer);
    } else {
      attachFramebufferTexture(tex, i, setup.ColorAttachments[i]);
    }
  }
  if (rp.depthStencilTexture && rp.depthStencilTexture->glDepthRenderbuffer) {
    const GLuint rb = rp.depthStencilTexture->glDepthRenderbuffer;
    gl::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb);
    // A packed format keeps depth and stencil in one renderbuffer, so the same name is attached at
    // both points.
    if (PixelFormat::IsDepthStencilFormat(rp.depthStencilTexture->textureAttrs.depthFormat)) {
      gl::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
    }
  }
  bool complete = checkFramebufferCompleteness();
  if (complete && msaa) {
    // Each multisampled colour attachment gets a framebuffer of its own at the same index, with
    // its texture at attachment point 0 whatever i is.
    for (int32 i = 0; i < GfxConfig::MaxNumPassAttachments; i++) {
      const texture* tex = rp.colorTextures[i];
      if (!tex) continue;
      gl::glGenFramebuffers(1, &rp.glMSAAResolveFramebuffers[i]);
      gl::glBindFramebuffer(GL_FRAMEBUFFER, rp.glMSAAResolveFramebuffers[i]);
      attachFramebufferTexture(tex, 0, setup.ColorAttachments[i]);
      // The check stands on the left of && so that it still runs, and logs its reason, after an
      // earlier one has failed.
      complete = checkFramebufferCompleteness() && complete;
    }
  }
  gl::glBindFramebuffer(GL_FRAMEBUFFER, prevFb);
  pointers.renderer->invalidateTextureState();
  if (!complete) {
    // A pass that cannot be rendered into is not a pass.
    gl::glDeleteFramebuffers(1, &rp.glFramebuffer);
    for (uint32& fb : rp.glMSAAResolveFramebuffers) {
      if (fb) gl::glDeleteFramebuffers(1, &fb);
    }
    // With the names back at 0, a later destroyRenderPass does not delete them a second time, when
    // GL may already have given them to other framebuffers.
    rp.glFramebuffer = 0;
    for (uint32& fb : rp.glMSAAResolveFramebuffers) fb = 0;
    for (auto& t : rp.colorTextures) t = nullptr;
    rp.depthStencilTexture = nullptr;
    return ResourceState::Failed;
  }
  return ResourceState::Valid;
}

void glFactory::destroyRenderPass(renderPass& rp) {
  // Just the framebuffers are deleted. The attached textures and renderbuffers belong to the
  // texture resources and are released by destroyTexture.
  if (rp.glFramebuffer) gl::glDeleteFramebuffers(1, &rp.glFramebuffer);
  for (uint32& fb : rp.glMSAAResolveFramebuffers) {
    if (fb) gl::glDeleteFramebuffers(1, &fb);
  }
  rp.Clear();
}

}  // namespace _priv
}  // namespace Oryol
