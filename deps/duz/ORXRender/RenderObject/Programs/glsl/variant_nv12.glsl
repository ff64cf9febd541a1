// One sample of an NV12 camera image (Y plane, interleaved UV plane).
vec4 sampleImage(sampler2D y, sampler2D uv, vec2 c) {
  vec2 size = TexFormatParam[5].xy;
  vec2 box = TexFormatParam[4].zw;
  float Y = IMAGE_BOX(y, c, size, box).r;
  vec2 UV = IMAGE_BOX(uv, c, size * 0.5, box).rg - TexFormatParam[4].x;
  return texFormatMatrix() * vec4(Y, UV, 1.0);
}
