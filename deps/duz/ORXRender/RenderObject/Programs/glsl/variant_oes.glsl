// One sample of an external camera image.
vec4 sampleImage(samplerExternalOES image, vec2 c) {
  return IMAGE_BOX(image, c, TexFormatParam[5].xy, TexFormatParam[4].zw) + keepAlive();
}
