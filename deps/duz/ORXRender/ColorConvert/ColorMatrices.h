#pragma once
// BT.601 colour matrices of the converters and texture frames.
#include <glm/glm.hpp>

namespace orxrender {

// YUV to RGB, full range, column-major, applied to (y, u, v, 1) with u and v
// centred on 0: R = Y + 1.402 V, G = Y - 0.344 U - 0.714 V, B = Y + 1.772 U.
inline glm::mat4 Bt601FullYuvToRgb() {
  return glm::mat4(glm::vec4(1.0f, 1.0f, 1.0f, 0.0f), glm::vec4(0.0f, -0.344f, 1.772f, 0.0f),
                   glm::vec4(1.402f, -0.714f, 0.0f, 0.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
}

// RGB to YUV rows (r, g, b coefficients), full range.
constexpr float kRgbToY[3] = {0.299f, 0.587f, 0.114f};
constexpr float kRgbToU[3] = {-0.16874f, -0.33126f, 0.5f};
constexpr float kRgbToV[3] = {0.5f, -0.41869f, -0.08131f};

}  // namespace orxrender
