// One sample of a planar 4:2:0 camera image (Y, U, V planes).
vec4 sampleImage(sampler2D y, sampler2D u, sampler2D v, vec2 c) {
  vec2 size = TexFormatParam[5].xy;
  vec2 box = TexFormatParam[4].zw;
  float Y = IMAGE_BOX(y, c, size, box).r;
  float U = IMAGE_BOX(u, c, size * 0.5, box).r;
  float V = IMAGE_BOX(v, c, size * 0.5, box).r;
  return texFormatMatrix() * vec4(Y, U - TexFormatParam[4].x, V - TexFormatParam[4].x, 1.0);
}
