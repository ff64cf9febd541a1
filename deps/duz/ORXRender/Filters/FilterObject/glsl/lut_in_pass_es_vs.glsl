#version 300 es
layout(location = 0) in vec3 position;
layout(location = 2) in vec2 texcoord0;
out vec2 texcoord;

void main() {
  gl_Position = vec4(position, 1.0);
  texcoord = texcoord0;
}
