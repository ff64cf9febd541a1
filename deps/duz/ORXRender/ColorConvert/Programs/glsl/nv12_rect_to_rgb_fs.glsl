// NV12 in rectangle textures to RGB: texel coordinates (the chroma plane at
// half of them), FSParam [0..3] the YUV-to-RGB matrix (columns); RGB clamped
// to 0..1, alpha 1.
in vec2 uv;

void main() {
  vec4 yuv = vec4(texture(yTexture, uv).r, texture(uvTexture, uv * 0.5).rg - 0.50196, 1.0);
  vec4 rgb = mat4(FSParam[0], FSParam[1], FSParam[2], FSParam[3]) * yuv;
  fragColor = vec4(clamp(rgb.rgb, 0.0, 1.0), 1.0);
}
