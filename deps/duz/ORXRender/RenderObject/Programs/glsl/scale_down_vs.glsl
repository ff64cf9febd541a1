// ScaleDown: positions with y mirrored, no matrix.
out vec2 uv;

void main() {
  gl_Position = vec4(position.x, -position.y, position.z, 1.0);
  uv = texcoord0;
}
