// The camera models the render engine knows, as fixed named descriptors.
//
// Exactly the descriptors listed in CORVANA_CAMERA_LIST exist; they are static
// objects living for the whole process and are identified by address: assets
// hand out pointers to them and callers compare the pointers.
#pragma once

#include <string>

// X(identifier, name), in lookup order.
#define CORVANA_CAMERA_LIST(X)          \
  X(Heron2, "Corvana Heron2")           \
  X(Heron, "Corvana Heron")             \
  X(Kestrel, "Corvana Kestrel")         \
  X(Zephyr, "Corvana ZEPHYR")           \
  X(KestrelS, "Corvana Kestrel S")      \
  X(Robin, "Corvana Robin")             \
  X(Plover, "Corvana Plover")           \
  X(Tern, "Corvana Tern")               \
  X(Quill, "Corvana Quill")             \
  X(HeronR, "Corvana HeronR")           \
  X(HeronX2, "Corvana Heron X2")        \
  X(HeronH, "Corvana Heron H")          \
  X(Quill2, "Corvana QUILL 2")

namespace orxrender {

class CorvanaCamera {
 public:
  explicit CorvanaCamera(const char* name) : name_(name) {}
  CorvanaCamera(const CorvanaCamera&) = delete;
  CorvanaCamera& operator=(const CorvanaCamera&) = delete;

  const std::string& GetName() const { return name_; }

  // The descriptor of that exact name (case-sensitive, lookup order); else,
  // when the lower-cased name contains "plover", the Plover descriptor; else
  // null.
  static const CorvanaCamera* CameraByName(const std::string& name);

 private:
  const std::string name_;
};

// The descriptors themselves (kHeron2Camera, kHeronCamera, ...).
#define CORVANA_CAMERA_DECLARE(id, name) extern const CorvanaCamera k##id##Camera;
CORVANA_CAMERA_LIST(CORVANA_CAMERA_DECLARE)
#undef CORVANA_CAMERA_DECLARE

}  // namespace orxrender
