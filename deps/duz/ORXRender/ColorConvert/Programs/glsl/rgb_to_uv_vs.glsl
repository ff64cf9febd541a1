// RGB to the interleaved UV plane: VSParam [0..3] MVP, [4].xy the source
// width and height. Two coordinates at the top-left pixels of the two 2 x 2
// blocks the output texel covers.
out vec2 uv0;
out vec2 uv2;

void main() {
  gl_Position = mat4(VSParam[0], VSParam[1], VSParam[2], VSParam[3]) * position;
  vec2 d = vec2(1.0 / VSParam[4].x, 1.0 / VSParam[4].y);
  uv0 = texcoord0 + vec2(-1.5 * d.x, -0.5 * d.y);
  uv2 = texcoord0 + vec2(0.5 * d.x, -0.5 * d.y);
}
