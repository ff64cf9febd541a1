/*
 * Owns a texture name through moves and deletes it once, when the handle is destroyed or assigned
 * over.
 */
#include "Media/STex.h"

#include "Gfx/GLFunctions.h"
#include "llog/llog.h"

namespace orxrender {

STex::STex(uint32_t id, int32_t type, int32_t graphicsApi) : id_(id), type_(type), graphicsApi_(graphicsApi) {}

STex::STex(STex&& o) noexcept : id_(o.id_), type_(o.type_), graphicsApi_(o.graphicsApi_) {
  // Zeroing the source makes its later release() do nothing, so the name keeps a single owner.
  o.id_ = 0;
  o.type_ = 0;
  o.graphicsApi_ = 0;
}

STex& STex::operator=(STex&& o) {
  // A self-move would delete the texture and then copy the zeroed id.
  CHECK(&o != this);
  // The texture this handle held is released rather than leaked.
  release();
  id_ = o.id_;
  type_ = o.type_;
  graphicsApi_ = o.graphicsApi_;
  o.id_ = 0;
  o.type_ = 0;
  o.graphicsApi_ = 0;
  return *this;
}

STex::~STex() { release(); }

void STex::release() {
  if (graphicsApi_ != 0) {
    CHECK(false) << "TODO: support this api";
  }
  if (id_ != 0) {
    const GLuint name = id_;
    ::glDeleteTextures(1, &name);
    id_ = 0;
  }
}

}  // namespace orxrender
