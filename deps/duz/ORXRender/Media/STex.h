#pragma once
// The owning handle of one OpenGL texture name. Destroy it on a thread where
// the context that made the texture (or one sharing with it) is current.
#include <cstdint>

namespace orxrender {

class STex {
 public:
  STex() = default;
  // Takes ownership of the texture name. type: an Oryol::TextureType code
  // (0 plain 2-D, 5 rectangle); graphicsApi 0: OpenGL.
  STex(uint32_t id, int32_t type, int32_t graphicsApi);
  STex(STex&& o) noexcept;
  STex& operator=(STex&& o);
  STex(const STex&) = delete;
  STex& operator=(const STex&) = delete;
  virtual ~STex();

  bool IsValid() const { return id_ != 0; }
  uint32_t GetId() const { return id_; }
  int32_t GetType() const { return type_; }
  int32_t GetGraphicsApi() const { return graphicsApi_; }

 private:
  void release();

  uint32_t id_ = 0;
  int32_t type_ = 0;
  int32_t graphicsApi_ = 0;
};

}  // namespace orxrender
