/*
 * Records once per process what the current OpenGL context offers, and answers later queries from
 * that record. Setup fills it under a once-only guard: the code assigns the feature flags itself,
 * while the limits are read from the context, which must therefore be current on the first call.
 * Until then IsValid is false, limits are 0 and flags are false. The print helpers leave the
 * record alone: they ask OpenGL again and write the answer to the log.
 */
#include "Gfx/private/gl/glCaps.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "Core/Assertion.h"
#include "Core/Log.h"
#include "Gfx/private/gl/gl_impl.h"

namespace Oryol {
namespace _priv {

namespace {

// The defaults describe the state before Setup. Entries that Setup does not assign keep them
// afterwards as well.
struct capsRecord {
  bool valid = false;
  int32 profile = 0;
  int32 limits[glCaps::NumLimits] = {};
  bool flags[glCaps::NumFlags] = {};
};

capsRecord caps;
std::once_flag setupOnce;
std::atomic<int32> setupCount{0};

}  // namespace

void glCaps::Setup(int32 profile) {
  // The first call decides: a later call with another profile changes nothing. A thread that
  // arrives during the first run waits until it has finished.
  std::call_once(setupOnce, [profile] {
    caps = capsRecord();
    caps.valid = true;
    caps.profile = profile;

    caps.flags[MSAARenderToTexture] = false;
    // These flags are set without asking the context. PVRTC, ETC2, ATC, half float and debug
    // output are not in the list and so stay false.
    for (Flag f : {InstancedArrays, TextureFloat, MSAARenderTargets, Capability9, Capability10,
                   MultipleRenderTargets, TextureCompressionDXT, Texture3D, TextureArray}) {
      caps.flags[f] = true;
    }
    Log::Info("has gl_multisampled_render_to_texture feature ? %s", "no");

    ::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &caps.limits[MaxTextureSize]);
    ::glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &caps.limits[MaxCubeMapTextureSize]);
    // This query writes two integers, width then height, so it needs an array before the values go
    // to their separate limits.
    GLint dims[2] = {0, 0};
    ::glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    caps.limits[MaxViewPortWidth] = dims[0];
    caps.limits[MaxViewPortHeight] = dims[1];
    ::glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &caps.limits[MaxVertexAttribs]);
    ::glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &caps.limits[MaxCombinedTextureImageUnits]);
    ::glGetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, &caps.limits[MaxVertexTextureImageUnits]);
    ::glGetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &caps.limits[MaxVertexUniformComponents]);
    ::glGetIntegerv(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS, &caps.limits[MaxFragmentUniformComponents]);

    printString(GL_VERSION, "GL_VERSION", false);
    printString(GL_VENDOR, "GL_VENDOR", false);
    printString(GL_RENDERER, "GL_RENDERER", false);
    printString(GL_SHADING_LANGUAGE_VERSION, "GL_SHADING_LANGUAGE_VERSION", false);
    printInt(GL_MAX_TEXTURE_SIZE, "GL_MAX_TEXTURE_SIZE", 1);
    printInt(GL_MAX_CUBE_MAP_TEXTURE_SIZE, "GL_MAX_CUBE_MAP_TEXTURE_SIZE", 1);
    printInt(GL_MAX_VIEWPORT_DIMS, "GL_MAX_VIEWPORT_DIMS", 2);
    printInt(GL_MAX_VERTEX_ATTRIBS, "GL_MAX_VERTEX_ATTRIBS", 1);
    printInt(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, "GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS", 1);
    printInt(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, "GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS", 1);
    printInt(GL_MAX_VERTEX_UNIFORM_COMPONENTS, "GL_MAX_VERTEX_UNIFORM_COMPONENTS", 1);
    printInt(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS, "GL_MAX_FRAGMENT_UNIFORM_COMPONENTS", 1);
    if (caps.flags[MultipleRenderTargets]) printInt(GL_MAX_COLOR_ATTACHMENTS, "GL_MAX_COLOR_ATTACHMENTS", 1);
    if (caps.flags[Texture3D]) printInt(GL_MAX_3D_TEXTURE_SIZE, "GL_MAX_3D_TEXTURE_SIZE", 1);
    setupCount.fetch_add(1);
  });
}

bool glCaps::IsValid() { return caps.valid; }
int32 glCaps::Profile() { return caps.profile; }
int32 glCaps::IntLimit(Limit l) { return caps.limits[l]; }
bool glCaps::HasFeature(Flag f) { return caps.flags[f]; }
int32 glCaps::SetupCount() { return setupCount.load(); }

bool glCaps::HasTextureFormat(PixelFormat::Code fmt) {
  // An uncompressed format passes without a look at the flags. A compressed one needs the flag of
  // its family, so after Setup DXT passes while PVRTC and ETC2 are refused, as is a compressed
  // format of no family tested here.
  if (!PixelFormat::IsCompressedFormat(fmt)) return true;
  if (PixelFormat::IsDXT(fmt)) return caps.flags[TextureCompressionDXT];
  if (PixelFormat::IsPVRTC(fmt)) return caps.flags[TextureCompressionPVRTC];
  if (PixelFormat::IsETC2(fmt)) return caps.flags[TextureCompressionETC2];
  return false;
}

void glCaps::printString(uint32 glName, const char* name, bool extensions) {
  o_assert(name);
  const char* str = reinterpret_cast<const char*>(::glGetString(glName));
  // glGetString answers null on an error, and null must not reach the %s below.
  if (!str) {
    Log::Warn("::glGetString() returned nullptr!\n");
    return;
  }
  if (extensions) {
    Log::Info("%s:\n", name);
    std::string s(str);
    size_t pos = 0;
    while (pos < s.size()) {
      size_t next = s.find(' ', pos);
      if (next == std::string::npos) next = s.size();
      // Neighbouring spaces give an empty piece, which is skipped.
      if (next > pos) Log::Info("  %s\n", s.substr(pos, next - pos).c_str());
      pos = next + 1;
    }
  } else {
    Log::Info("%s: %s\n", name, str);
  }
}

void glCaps::printInt(uint32 glName, const char* name, int32 dim) {
  o_assert(name);
  o_assert((dim >= 0) && (dim < 4));
  // GL writes as many values as the name has, whatever dim says; dim just chooses how many are
  // logged, and 0 logs one like 1.
  GLint v[4] = {0, 0, 0, 0};
  ::glGetIntegerv(glName, v);
  if (dim <= 1) {
    Log::Info("%s: %d\n", name, v[0]);
  } else if (dim == 2) {
    Log::Info("%s: %d %d\n", name, v[0], v[1]);
  } else {
    Log::Info("%s: %d %d %d\n", name, v[0], v[1], v[2]);
  }
}

}  // namespace _priv
}  // namespace Oryol
