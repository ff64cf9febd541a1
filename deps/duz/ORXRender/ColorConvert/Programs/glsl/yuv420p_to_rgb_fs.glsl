// Planar 4:2:0 to RGB: FSParam as for NV12; RGB clamped to 0..1, alpha 1.
in vec2 uv;

void main() {
  vec4 yuv = vec4(texture(yTexture, uv).r, texture(uTexture, uv).r - FSParam[4].x,
                  texture(vTexture, uv).r - FSParam[4].x, 1.0);
  vec4 rgb = mat4(FSParam[0], FSParam[1], FSParam[2], FSParam[3]) * yuv;
  fragColor = vec4(clamp(rgb.rgb, 0.0, 1.0), 1.0);
}
