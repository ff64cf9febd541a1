// The full-screen quad with a four-float position: passed unchanged, the
// texture coordinate goes on as `texcoord`.
out vec2 texcoord;

void main() {
  gl_Position = position;
  texcoord = texcoord0;
}
