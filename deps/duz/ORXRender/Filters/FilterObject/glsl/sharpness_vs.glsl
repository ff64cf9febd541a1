out vec2 textureCoordinate;

void main() {
  gl_Position = vec4(position, 1.0);
  textureCoordinate = texcoord0;
}
