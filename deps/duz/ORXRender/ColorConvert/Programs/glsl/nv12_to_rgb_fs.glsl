// NV12 to RGB: FSParam [0..3] the YUV-to-RGB matrix (columns), [4].x the
// chroma offset. No clamping; alpha is the matrix's fourth row.
in vec2 uv;

void main() {
  vec4 yuv = vec4(texture(yTexture, uv).r, texture(uvTexture, uv).rg - FSParam[4].x, 1.0);
  fragColor = mat4(FSParam[0], FSParam[1], FSParam[2], FSParam[3]) * yuv;
}
