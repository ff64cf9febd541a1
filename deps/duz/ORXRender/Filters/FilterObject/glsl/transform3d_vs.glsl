// The quad moved by the matrix VSParam[0..3] (columns).
out vec2 texcoord;

void main() {
  gl_Position = mat4(VSParam[0], VSParam[1], VSParam[2], VSParam[3]) * position;
  texcoord = texcoord0;
}
