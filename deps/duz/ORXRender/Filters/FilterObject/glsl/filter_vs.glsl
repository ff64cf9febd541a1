// The full-screen quad of the filters: positions pass unchanged, the texture
// coordinate goes on as `texcoord`.
out vec2 texcoord;

void main() {
  gl_Position = vec4(position, 1.0);
  texcoord = texcoord0;
}
