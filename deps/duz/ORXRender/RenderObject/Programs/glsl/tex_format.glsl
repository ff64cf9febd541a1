// The camera-image sampling of a program with the block TexFormatParam:
// [0..3] YUV-to-RGB matrix (columns), [4].x chroma offset, [4].zw box size,
// [5].xy luma (or RGB) texture size.

// A vanishing term that keeps element 0 of TexFormatParam alive, so that the
// linked program always reports the block.
vec4 keepAlive() {
  return vec4(TexFormatParam[0].x * 1.0e-7 + TexFormatParam[4].x * 1.0e-8, 0.0, 0.0, 0.0);
}

mat4 texFormatMatrix() {
  return mat4(TexFormatParam[0], TexFormatParam[1], TexFormatParam[2], TexFormatParam[3]);
}
