/*
 * Gives names to the numeric codes through small constant tables, and moves and prints Status
 * values. The name functions share one lookup, and the stream printers are built on them, so a new
 * table entry shows up in both.
 */
#include "rir/status.h"

#include <iterator>
#include <sstream>

namespace rir {

namespace {

struct CodeName {
  int32_t code;
  const char* name;
};

constexpr CodeName kStatusNames[] = {
    {0, "ok"},          {-2, "not implement"}, {-3, "unspport"},     {-4, "exception"},
    {-5, "canceled"},   {-10, "invalid param"}, {-11, "uninited"},   {-20, "eagain"},
    {-21, "eof"},       {-30, "metal error"},   {-40, "opencl2 error"}, {-50, "opengl error"},
    {-60, "vulkan error"},
};

constexpr CodeName kComputeTypeNames[] = {
    {kComputeAuto, "auto"},     {kComputeCpu, "cpu"},       {kComputeSimd, "simd"},
    {kComputeMetal, "metal"},   {kComputeOpenCL, "opencl"}, {kComputeCuda, "cuda"},
    {kComputeOpenGL, "opengl"}, {kComputeVulkan, "vulkan"},
};

constexpr CodeName kPixelFormatNames[] = {
    {kPixelRGB24, "RGB24"}, {kPixelBGR24, "BGR24"}, {kPixelBGRA32, "BGRA32"},
    {kPixelYUV420, "YUV420"},
};

constexpr CodeName kInputKindNames[] = {{kInputVideo, "video"}, {kInputImage, "image"}};

constexpr CodeName kEffectLevelNames[] = {{kEffectNormal, "normal"}, {kEffectSoft, "soft"}};

// Scans from the front and returns the first match, or "unknown" for a code that is not listed.
// The names are string literals, so callers may keep the pointer and must not free it.
template <size_t N>
const char* Lookup(const CodeName (&table)[N], int32_t code) {
  for (const auto& e : table) {
    if (e.code == code) return e.name;
  }
  return "unknown";
}

}  // namespace

const char* StatusCodeName(int32_t code) { return Lookup(kStatusNames, code); }
const char* ComputeTypeName(int32_t type) { return Lookup(kComputeTypeNames, type); }
const char* PixelFormatName(int32_t format) { return Lookup(kPixelFormatNames, format); }
const char* InputKindName(int32_t kind) { return Lookup(kInputKindNames, kind); }
const char* EffectLevelName(int32_t level) { return Lookup(kEffectLevelNames, level); }

int32_t ComputeTypeFromName(const std::string& name) {
  for (const auto& e : kComputeTypeNames) {
    // "simd" is refused as an input name although ComputeTypeName can return it, so the two
    // functions are not full inverses. The match is exact and case matters; no match gives -1.
    if (e.code != kComputeSimd && name == e.name) return e.code;
  }
  return -1;
}

Status::Status(Status&& other) noexcept
    : code(other.code), message(std::move(other.message)), domain(std::move(other.domain)) {
  // A moved-from string has unspecified content, so clearing makes sure the source ends up empty.
  // Its code is kept.
  other.message.clear();
  other.domain.clear();
}

Status& Status::operator=(Status&& other) noexcept {
  // Without this test a self-move would clear the object's own message and domain.
  if (this != &other) {
    code = other.code;
    message = std::move(other.message);
    domain = std::move(other.domain);
    other.message.clear();
    other.domain.clear();
  }
  return *this;
}

std::string Status::ToString() const {
  std::ostringstream os;
  // Domain "d", code -10 and message "m" give "d -10:invalid param m". The separators are written
  // even when a text is empty.
  os << domain << " " << code << ":" << StatusCodeName(code) << " " << message;
  return os.str();
}

std::ostream& PrintStatus(std::ostream& os, const Status& status) {
  const Status copy = status;
  return os << copy.ToString();
}

std::ostream& operator<<(std::ostream& os, const Status& status) { return PrintStatus(os, status); }

std::ostream& PrintComputeType(std::ostream& os, int32_t type) { return os << ComputeTypeName(type); }
std::ostream& PrintPixelFormat(std::ostream& os, int32_t format) {
  return os << PixelFormatName(format);
}
std::ostream& PrintInputKind(std::ostream& os, int32_t kind) { return os << InputKindName(kind); }
std::ostream& PrintEffectLevel(std::ostream& os, int32_t level) {
  return os << EffectLevelName(level);
}

}  // namespace rir
