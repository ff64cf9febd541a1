// The outcome record of the vision and compute libraries, and the names of
// their compute back ends, pixel formats, input kinds and effect levels.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace rir {

// Status codes. 0 is success; every failure is negative.
enum StatusCode : int32_t {
  kOk = 0,
  kNotImplement = -2,
  kUnsupport = -3,
  kException = -4,
  kCanceled = -5,
  kInvalidParam = -10,
  kUninited = -11,
  kEagain = -20,
  kEof = -21,
  kMetalError = -30,
  kOpenCL2Error = -40,
  kOpenGLError = -50,
  kVulkanError = -60,
  kCudaError = -70,  // no name of its own: prints "unknown"
};

// Name of a status code ("ok", "uninited", ...; "unknown" for any other).
const char* StatusCodeName(int32_t code);

struct Status {
  int32_t code = 0;
  std::string message;
  std::string domain = "rir";

  Status() = default;
  Status(int32_t c, std::string msg = {}, std::string dom = "rir")
      : code(c), message(std::move(msg)), domain(std::move(dom)) {}
  Status(const Status&) = default;
  Status& operator=(const Status&) = default;
  // Moving takes the code and both texts and leaves the source's texts empty.
  Status(Status&& other) noexcept;
  Status& operator=(Status&& other) noexcept;

  bool ok() const { return code == 0; }
  // "<domain> <code>:<name> <message>", e.g. "rir -11:uninited not open".
  std::string ToString() const;
};

std::ostream& PrintStatus(std::ostream& os, const Status& status);
std::ostream& operator<<(std::ostream& os, const Status& status);

// Execution back ends.
enum ComputeType : int32_t {
  kComputeAuto = 0,
  kComputeCpu = 1,
  kComputeSimd = 2,
  kComputeMetal = 3,
  kComputeOpenCL = 4,
  kComputeCuda = 5,
  kComputeOpenGL = 6,
  kComputeVulkan = 7,
};

const char* ComputeTypeName(int32_t type);
// Exact, case-sensitive reverse of the names; "simd" and unknown texts give -1.
int32_t ComputeTypeFromName(const std::string& name);

// Pixel formats of the algorithm facades. 5 (Y, U, V in every pixel) and
// 9 (grey) have no printed name.
enum PixelFormat : int32_t {
  kPixelRGB24 = 1,
  kPixelBGR24 = 2,
  kPixelBGRA32 = 3,
  kPixelYUV420 = 4,  // planar I420 in one 8-bit image: Y, then U, then V
  kPixelYUV444 = 5,
  kPixelGray = 9,
};
const char* PixelFormatName(int32_t format);

enum InputKind : int32_t { kInputVideo = 1, kInputImage = 2 };
const char* InputKindName(int32_t kind);

enum EffectLevel : int32_t { kEffectNormal = 0, kEffectSoft = 1 };
const char* EffectLevelName(int32_t level);

std::ostream& PrintComputeType(std::ostream& os, int32_t type);
std::ostream& PrintPixelFormat(std::ostream& os, int32_t format);
std::ostream& PrintInputKind(std::ostream& os, int32_t kind);
std::ostream& PrintEffectLevel(std::ostream& os, int32_t level);

}  // namespace rir
