// Colour converters: VSParam [0..3] MVP.
out vec2 uv;

void main() {
  gl_Position = mat4(VSParam[0], VSParam[1], VSParam[2], VSParam[3]) * position;
  uv = texcoord0;
}
