#version 300 es
#ifdef GL_EXT_shader_framebuffer_fetch
#extension GL_EXT_shader_framebuffer_fetch : require
#define FETCH_OUT inout
#else
#extension GL_ARM_shader_framebuffer_fetch : require
#define FETCH_OUT out
#endif
// The 3-D colour table applied to the colour already in the framebuffer.
precision mediump float;
uniform highp vec4 FSParams[1];
uniform highp sampler3D lutTexture;
layout(location = 0) FETCH_OUT vec4 fragColor;

void main() {
#ifdef GL_EXT_shader_framebuffer_fetch
  vec4 o = fragColor;
#else
  vec4 o = gl_LastFragColorARM;
#endif
  vec3 n = vec3(textureSize(lutTexture, 0));
  vec3 l = texture(lutTexture, o.rgb * (n - 1.0) / n + 0.5 / n).rgb;
  float x = FSParams[0].x;
  fragColor = vec4(l, o.a) * x + o * (1.0 - x);
}
