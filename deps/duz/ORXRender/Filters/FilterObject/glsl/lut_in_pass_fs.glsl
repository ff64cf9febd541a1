#version 330
#extension GL_EXT_shader_framebuffer_fetch : require
// The 3-D colour table applied to the colour already in the framebuffer.
uniform vec4 FSParams[1];
uniform sampler3D lutTexture;
layout(location = 0) inout vec4 fragColor;

void main() {
  vec4 o = fragColor;
  vec3 n = vec3(textureSize(lutTexture, 0));
  vec3 l = texture(lutTexture, o.rgb * (n - 1.0) / n + 0.5 / n).rgb;
  float x = FSParams[0].x;
  fragColor = vec4(l, o.a) * x + o * (1.0 - x);
}
