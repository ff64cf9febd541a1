// One sample of an RGB camera image.
vec4 sampleImage(sampler2D image, vec2 c) {
  return IMAGE_BOX(image, c, TexFormatParam[5].xy, TexFormatParam[4].zw) + keepAlive();
}
