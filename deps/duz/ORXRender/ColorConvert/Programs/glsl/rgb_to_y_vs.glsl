// RGB to the Y plane: VSParam [0..3] MVP, [4].x the source width. Four
// coordinates 1.5 and 0.5 source pixels left and right of the output texel's
// centre: the four luma values it packs.
out vec2 uv0;
out vec2 uv1;
out vec2 uv2;
out vec2 uv3;

void main() {
  gl_Position = mat4(VSParam[0], VSParam[1], VSParam[2], VSParam[3]) * position;
  float dx = 1.0 / VSParam[4].x;
  uv0 = texcoord0 + vec2(-1.5 * dx, 0.0);
  uv1 = texcoord0 + vec2(-0.5 * dx, 0.0);
  uv2 = texcoord0 + vec2(0.5 * dx, 0.0);
  uv3 = texcoord0 + vec2(1.5 * dx, 0.0);
}
